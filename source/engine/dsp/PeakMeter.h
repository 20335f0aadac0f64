#pragma once

#include "engine/dsp/ProcessBlock.h"

// Peak level of the last windowSize samples of channels 0 and 1, in dB.
class PeakMeter : public MultiChannelProcessBlock<ProcessBlockParameters>
{
public:
    explicit PeakMeter (bool offsetLevels = true);

    // Measures only; the buffer is unchanged.
    void process (float* buffer, int numSamples, int channel, const ProcessBlockParameters& parameters) override;
    void process (const float* buffer, int numSamples, int channel);

    int windowSize = 1024;
    // Last measured level per channel.
    float levels[2] = { 0.0f, 0.0f };
    // Levels as max(dB + 100, 0): silence reads 0 and full scale 100.
    bool offsetLevels;

private:
    std::vector<float> windows[2];
};
