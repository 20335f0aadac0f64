/*
 * Advances a song position sample by sample and, at each positive trigger sample, draws a new
 * offset and may change step; the output then holds, across blocks too, until the next trigger.
 */
#include "engine/dsp/Sequencer.h"

#include "engine/dsp/RandomGenerator.h"

Sequencer::Sequencer() : values ((size_t) kMaxSteps, 0.0f) {}

void Sequencer::process (const float* triggers, float* out, int numSamples, int samplesBefore)
{
    const int n = limitLength (numSamples);
    if (n == 0)
        return;

    const double b = beatsPerSample();
    const int steps = activeSteps();
    position += (double) samplesBefore * b;

    for (int i = 0; i < n; ++i)
    {
        position += b;
        if (triggers != nullptr && triggers[i] > 0.0f)
        {
            randomOffset = (float) (((double) RandomGenerator::next() / RandomGenerator::kRandomMax - 0.5) * 2.0 * randomness / 100.0);
            if (songLocked)
            {
                const double songStep = songStepAt (position, stepsPerBeat, b);
                // Adding steps and wrapping again brings positions before the song start into
                // range: step -3 of 16 becomes 13.
                if (std::isfinite (songStep))
                    currentStep = (int) (std::fmod (std::fmod (songStep, (double) steps) + steps, (double) steps));
            }
            else if (++triggerCounter >= stepsPerTrigger)
            {
                triggerCounter = 0;
                currentStep = (currentStep + 1) % steps;
            }
            // A trigger that took no new step may find currentStep still at -1, or past a
            // stepCount lowered since.
            output = currentStep < 0 ? 0.0f : randomOffset + values[(size_t) std::min (currentStep, steps - 1)];
        }
        out[i] = output;
    }
}

void Sequencer::restart()
{
    // From a startStep of -1, the first advance without song lock lands on step 0.
    currentStep = startStep;
    output = 0.0f;
    randomOffset = 0.0f;
    triggerCounter = 0;
}
