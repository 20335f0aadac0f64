#pragma once

#include "engine/dsp/ProcessBlock.h"

namespace QandelDSP
{
struct SmoothParameters
{
    ParameterInput time; // ms
};

// One-pole smoother whose coefficient is 1 / (time in samples).
class Smooth : public MultiChannelProcessBlock<SmoothParameters>
{
public:
    Smooth();

    void prepare (int numChannels, double sampleRate) override;
    void reset() override;
    void process (float* buffer, int numSamples, int channel, const SmoothParameters& parameters) override;

    std::vector<float> previous;

private:
    std::vector<float> coefficients, complements;
};
} // namespace QandelDSP
