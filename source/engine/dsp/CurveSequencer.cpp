#include "engine/dsp/CurveSequencer.h"

#include "engine/RandomGenerator.h"

#include <limits>

namespace
{
constexpr double kPi = 3.14159265358979323846;

float ease (double t) { return (float) (std::sin (kPi * t - kPi / 2.0) * 0.5 + 0.5); }
} // namespace

CurveSequencer::CurveSequencer() = default;

void CurveSequencer::restart()
{
    Sequencer::restart();
    stepTime = 0.0;
    samplesSinceStep = 0;
    glideStart = 0.0f;
}

void CurveSequencer::advance (int count)
{
    if (linked && linkedCounter != nullptr)
    {
        currentStep = (*linkedCounter + 1) % count;
        *linkedCounter = currentStep;
    }
    else
    {
        currentStep = (currentStep + 1) % count;
    }
}

void CurveSequencer::changeStep()
{
    const int count = activeSteps();
    if (currentStep < 0)
        currentStep = 0;
    currentStep = std::min (currentStep, count - 1);
    const int next = currentStep + 1 > count - 1 ? 0 : currentStep + 1;

    currentLevel = steps[currentStep].level;
    currentCurve = steps[currentStep].curve;
    nextLevel = steps[next].level;
    nextCurve = steps[next].curve;

    glideStart = lastOutput;
    curRandom = nextRandom;
    nextRandom = (float) (((double) RandomGenerator::next() / RandomGenerator::kRandomMax - 0.5) * 2.0 * 0.5);
    samplesSinceStep = 0;
}

void CurveSequencer::process (const float* triggers, const float* depth, const float* randomness, float* out, int numSamples)
{
    const int n = limitLength (numSamples);
    if (n == 0)
        return;

    const double b = beatsPerSample();
    const int count = activeSteps();
    const double spb = std::isfinite (stepsPerBeat) ? stepsPerBeat : 0.0;

    for (int i = 0; i < n; ++i)
    {
        position += b;
        if (ignoreTriggers || running)
            stepTime += b;

        if (! ignoreTriggers)
        {
            if (triggers != nullptr && triggers[i] > 0.0f)
            {
                if (songLocked)
                {
                    const double s = std::floor (position * spb);
                    if (std::isfinite (s) && std::abs (s) < 2.0e9)
                    {
                        songStep = (int) s;
                        currentStep = ((songStep % count) + count) % count;
                    }
                }
                else if (advanceFromAnyStep || currentStep == startStep)
                {
                    ++triggerCounter;
                    stepTime = 0.0;
                    if (triggerCounter >= stepsPerTrigger)
                    {
                        advance (count);
                        triggerCounter = 0;
                        running = true;
                    }
                }
                changeStep();
            }
        }
        else if (currentStep == startStep)
        {
            changeStep();
        }

        if (songLocked)
        {
            stepPhase = std::clamp (position * spb - (double) songStep, 0.0, 1.0);
            if (std::isnan (stepPhase))
                stepPhase = 0.0;
        }
        else
        {
            const double f = stepTime * spb;
            if (f <= 1.0 || ! std::isfinite (f))
            {
                stepPhase = std::isfinite (f) ? f : 0.0;
            }
            else
            {
                if (! loop && autoAdvances >= 1 && currentStep == count - 1)
                {
                    running = false;
                    stepTime -= b;
                    autoAdvances = 0;
                }
                else
                {
                    stepPhase = f - 1.0;
                    stepTime = spb > 0.0 ? (f - 1.0) / spb : 0.0;
                    advance (count);
                }
                ++autoAdvances;
                changeStep();
            }
        }

        const float rnd = randomness != nullptr ? randomness[i] : 0.0f;
        float start = rnd * curRandom + currentLevel;
        float end = start;
        switch (currentCurve)
        {
            case CurveType::LineToNext:
            case CurveType::EaseToNext:
                end = nextCurve == CurveType::RampDown ? 1.0f : rnd * nextRandom + nextLevel;
                break;
            case CurveType::RampUp:
                end = 1.0f;
                break;
            case CurveType::RampDown:
                end = start;
                start = 1.0f;
                break;
            default:
                break;
        }
        start = DspMath::clampFinite (start, 0.0f, 1.0f);
        end = DspMath::clampFinite (end, 0.0f, 1.0f);
        const float d = depth != nullptr ? depth[i] : 1.0f;
        start = base - (base - start) * d;
        end = base - (base - end) * d;

        const double t = currentCurve == CurveType::EaseToNext ? (double) ease (stepPhase) : stepPhase;
        float v = (float) ((1.0 - t) * start + t * end);

        if (samplesSinceStep < smoothSamples)
        {
            const float a = ease ((double) samplesSinceStep / (double) smoothSamples);
            v = (1.0f - a) * glideStart + a * v;
        }

        v = DspMath::finiteOr (v, 0.0f);
        out[i] = lastOutput = v;
        if (samplesSinceStep < std::numeric_limits<int>::max())
            ++samplesSinceStep;
    }

    if (bipolarOutput)
        for (int i = 0; i < n; ++i)
            out[i] = 2.0f * out[i] - 1.0f;
}
