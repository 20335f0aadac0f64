#pragma once

#include "engine/dsp/Noise.h"
#include "engine/dsp/SampleAndHold.h"

namespace QandelDSP
{
struct RandomOscillatorParameters
{
};

// Stepped random values: noise sampled and held once per cycle of the phase in the buffer.
class RandomOscillator : public MultiChannelProcessBlock<RandomOscillatorParameters>
{
public:
    RandomOscillator();

    void prepare (int numChannels, double sampleRate) override;
    void reset() override;
    // The buffer holds the phase on entry and the held values on return.
    void process (float* buffer, int numSamples, int channel, const RandomOscillatorParameters& parameters) override;

    Noise noise;
    SampleAndHold sampleAndHold;

private:
    std::vector<float> noiseBuffer;
};
} // namespace QandelDSP
