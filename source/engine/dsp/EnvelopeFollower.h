#pragma once

#include "engine/dsp/Gain.h"

struct EnvelopeFollowerParameters
{
    ParameterInput attack;    // ms
    ParameterInput release;   // ms
    ParameterInput scale;     // factor applied to the output
    ParameterInput inputGain; // dB, applied to the copy that is measured
};

// Follows the block peak of a signal with attack and release times; the output is the squared
// envelope, so a steady input of peak p settles at p.
class EnvelopeFollower : public MultiChannelProcessBlock<EnvelopeFollowerParameters>
{
public:
    EnvelopeFollower();

    void prepare (int numChannels, double sampleRate) override;
    void reset() override;
    // The buffer holds the input on entry and the envelope on return.
    void process (float* buffer, int numSamples, int channel, const EnvelopeFollowerParameters& parameters) override;

    std::vector<float> envelope;
    float minimum = 0.0f;
    float maximum = 1.0f;

private:
    std::vector<float> work;
    Gain gain;
    // The factor of the last constant input gain, and that gain's bits.
    float inputFactor = 1.0f;
    std::uint32_t inputFactorBits = 0;
    bool inputFactorKnown = false;
};
