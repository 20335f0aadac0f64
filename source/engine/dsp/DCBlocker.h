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
    // Channels firstChannel ... firstChannel + count - 1 (buffers[k] holds channel firstChannel + k),
    // each getting exactly what process gives it, their recursions side by side.
    void processChannels (float* const* buffers, int firstChannel, int count, int numSamples, const DCBlockerParameters& parameters);

    // The pole that puts the blocker's corner where 0.999 puts it at 48 kHz: exactly 0.999 there,
    // nearer 1 at higher rates, so bass keeps its level whatever the rate.
    static float coefficientFor (double sampleRate) noexcept;

    std::vector<float> x1, y1;
};
} // namespace QandelDSP
