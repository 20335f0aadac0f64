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
    // What process gives for a buffer holding input[i] * scale, written to output, without that
    // buffer being written first: one positive finite factor scales the peak as it scales every
    // sample. Another scale goes through the buffer.
    void processScaled (const float* input, float scale, float* output, int numSamples, int channel,
                        const EnvelopeFollowerParameters& parameters);

    std::vector<float> envelope;
    float minimum = 0.0f;
    float maximum = 1.0f;

private:
    // The factor of a constant input gain (kept while its bits hold), or 0 for a moving one.
    float constantInputFactor (const ParameterInput& gain, int n) noexcept;
    // Moves the envelope towards level and writes it into b.
    void follow (float* b, int n, int channel, float level, const EnvelopeFollowerParameters& p) noexcept;

    // The per-sample step of an attack or release time, kept while the time's bits and the
    // sample rate hold (a division every block otherwise).
    struct Speed
    {
        float of (float ms, double rate) noexcept;

        std::uint32_t bits = 0;
        double rate = 0.0;
        float speed = 1.0f;
        bool known = false;
    };
    Speed attackSpeed, releaseSpeed;

    std::vector<float> work;
    Gain gain;
    // The factor of the last constant input gain, and that gain's bits.
    float inputFactor = 1.0f;
    std::uint32_t inputFactorBits = 0;
    bool inputFactorKnown = false;
};
