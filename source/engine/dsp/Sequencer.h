#pragma once

#include "engine/dsp/ProcessBlock.h"

// Plain step sequencer: each trigger moves to the next step (or to the step of the song
// position) and the output holds that step's value plus a random offset.
class Sequencer : public ProcessBlock
{
public:
    static constexpr int kMaxSteps = 16;

    Sequencer();

    virtual void process (const float* triggers, float* out, int numSamples, int samplesBefore);
    virtual void restart();

    int startStep = -1;
    bool songLocked = true;
    float randomness = 0.0f; // percent
    int stepsPerTrigger = 1;
    std::vector<float> values;
    double stepsPerBeat = 4.0;
    int currentStep = -1;
    int stepCount = kMaxSteps;
    double position = 0.0;
    double bpm = 120.0;
    int triggerCounter = 0;
    float output = 0.0f;
    float randomOffset = 0.0f;

protected:
    // stepCount limited to the steps that exist.
    int activeSteps() const noexcept { return std::clamp (stepCount, 1, kMaxSteps); }
    double beatsPerSample() const noexcept
    {
        const double b = bpm / 60.0 / sampleRate;
        return std::isfinite (b) ? b : 0.0;
    }
};
