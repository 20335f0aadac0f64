#pragma once

#include "engine/dsp/ProcessBlock.h"

namespace QandelDSP
{
struct DCBlockerParameters
{
    float coefficient = 0.999f;
};

// First-order DC blocker: y = R y1 + x - x1.
class DCBlocker : public MultiChannelProcessBlock<DCBlockerParameters>
{
public:
    void prepare (int numChannels, double sampleRate) override;
    void reset() override;
    void process (float* buffer, int numSamples, int channel, const DCBlockerParameters& parameters) override;

    std::vector<float> x1, y1;
};
} // namespace QandelDSP
