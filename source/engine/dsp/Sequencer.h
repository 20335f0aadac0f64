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

    // The song step a trigger at this position starts. The clock fires on the first sample whose
    // position reaches a step (allowing for rounding), while the position here is a running sum
    // that may sit a hair below that boundary: flooring it as it is would take the step before,
    // and hold it for a whole step. Half a sample's worth of beats lifts such a position over its
    // boundary without ever reaching the next step (steps last many samples).
    static double songStepAt (double position, double stepsPerBeat, double beatsPerSample) noexcept
    {
        return std::floor ((position + 0.5 * beatsPerSample) * stepsPerBeat);
    }

protected:
    // stepCount limited to the steps that exist.
    int activeSteps() const noexcept { return std::clamp (stepCount, 1, kMaxSteps); }
    double beatsPerSample() const noexcept
    {
        const double b = bpm / 60.0 / sampleRate;
        return std::isfinite (b) ? b : 0.0;
    }
};
