#pragma once

#include "engine/dsp/TriggerDetector.h"
#include "engine/dsp/ProcessBlock.h"

// Holds one value per cycle of a trigger source: at each rising crossing of 0.5 the output steps to
// the value sampled at the previous crossing.
class SampleAndHold : public ProcessBlock
{
public:
    void prepare (int numChannels, double sampleRate) override;
    void reset() override;

    // out may be the same buffer as triggerSource.
    void process (const float* values, const float* triggerSource, float* out, int channel, int numSamples);

    bool passThrough = false;
    std::vector<float> held, next;

private:
    TriggerDetector detector { 1 };
};
