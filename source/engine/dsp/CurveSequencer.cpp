#include "engine/dsp/CurveSequencer.h"

#include "engine/RandomGenerator.h"

#include <array>
#include <limits>

namespace
{
constexpr double kPi = 3.14159265358979323846;

float ease (double t) { return (float) (std::sin (kPi * t - kPi / 2.0) * 0.5 + 0.5); }

// What stays fixed between two step changes.
struct RunLevels
{
    float currentLevel, curRandom, nextLevel, nextRandom, base;
};

template <int curve, bool nextRampsDown>
inline float stepLevel (const RunLevels& r, float rnd, float d, double phase) noexcept
{
    float start = rnd * r.curRandom + r.currentLevel;
    float end = start;
    if constexpr (curve == CurveType::LineToNext || curve == CurveType::EaseToNext)
    {
        end = nextRampsDown ? 1.0f : rnd * r.nextRandom + r.nextLevel;
    }
    else if constexpr (curve == CurveType::RampUp)
    {
        end = 1.0f;
    }
    else if constexpr (curve == CurveType::RampDown)
    {
        end = start;
        start = 1.0f;
    }
    start = DspMath::clampFinite (start, 0.0f, 1.0f);
    end = DspMath::clampFinite (end, 0.0f, 1.0f);
    start = r.base - (r.base - start) * d;
    end = r.base - (r.base - end) * d;

    const double t = curve == CurveType::EaseToNext ? (double) ease (phase) : phase;
    return (float) ((1.0 - t) * start + t * end);
}

// The glide samples need a sine each; the rest of the run is a plain loop the compiler vectorises
// (apart from the eased curve, which needs a sine per sample anyway).
template <int curve, bool nextRampsDown>
void renderLevels (const RunLevels& r, const float* depth, const float* rnd, const double* phases, float* out,
                   int begin, int end, int glideCount, float glideStart, int since, int smoothSamples) noexcept
{
    int i = begin;
    for (; i < begin + glideCount; ++i, ++since)
    {
        float v = stepLevel<curve, nextRampsDown> (r, rnd[i], depth[i], phases[i]);
        const float a = ease ((double) since / (double) smoothSamples);
        v = (1.0f - a) * glideStart + a * v;
        out[i] = DspMath::finiteOr (v, 0.0f);
    }
    for (; i < end; ++i)
        out[i] = DspMath::finiteOr (stepLevel<curve, nextRampsDown> (r, rnd[i], depth[i], phases[i]), 0.0f);
}

template <std::size_t size>
constexpr std::array<float, size> filledWith (float value)
{
    std::array<float, size> a {};
    for (auto& x : a)
        x = value;
    return a;
}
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

void CurveSequencer::renderRun (const float* depth, const float* randomness, const double* phases, float* out, int begin, int end)
{
    const RunLevels r { currentLevel, curRandom, nextLevel, nextRandom, base };
    const int length = end - begin;
    const int since = samplesSinceStep;
    const int glideCount = since < smoothSamples ? std::min (smoothSamples - since, length) : 0;
    const bool rampsDown = nextCurve == CurveType::RampDown;

    switch (currentCurve)
    {
        case CurveType::LineToNext:
            if (rampsDown)
                renderLevels<CurveType::LineToNext, true> (r, depth, randomness, phases, out, begin, end, glideCount, glideStart, since, smoothSamples);
            else
                renderLevels<CurveType::LineToNext, false> (r, depth, randomness, phases, out, begin, end, glideCount, glideStart, since, smoothSamples);
            break;
        case CurveType::EaseToNext:
            if (rampsDown)
                renderLevels<CurveType::EaseToNext, true> (r, depth, randomness, phases, out, begin, end, glideCount, glideStart, since, smoothSamples);
            else
                renderLevels<CurveType::EaseToNext, false> (r, depth, randomness, phases, out, begin, end, glideCount, glideStart, since, smoothSamples);
            break;
        case CurveType::RampUp:
            renderLevels<CurveType::RampUp, false> (r, depth, randomness, phases, out, begin, end, glideCount, glideStart, since, smoothSamples);
            break;
        case CurveType::RampDown:
            renderLevels<CurveType::RampDown, false> (r, depth, randomness, phases, out, begin, end, glideCount, glideStart, since, smoothSamples);
            break;
        default:
            renderLevels<CurveType::Hold, false> (r, depth, randomness, phases, out, begin, end, glideCount, glideStart, since, smoothSamples);
            break;
    }

    lastOutput = out[end - 1];
    samplesSinceStep = since > std::numeric_limits<int>::max() - length ? std::numeric_limits<int>::max() : since + length;
}

void CurveSequencer::process (const float* triggers, const float* depth, const float* randomness, float* out, int numSamples)
{
    const int n = limitLength (numSamples);
    if (n == 0)
        return;

    const double b = beatsPerSample();
    const int count = activeSteps();
    const double spb = std::isfinite (stepsPerBeat) ? stepsPerBeat : 0.0;

    for (int offset = 0; offset < n; offset += kChunk)
    {
        const int m = std::min (kChunk, n - offset);
        processChunk (triggers != nullptr ? triggers + offset : nullptr,
                      depth != nullptr ? depth + offset : nullptr,
                      randomness != nullptr ? randomness + offset : nullptr,
                      out + offset, m, b, count, spb);
    }

    if (bipolarOutput)
        for (int i = 0; i < n; ++i)
            out[i] = 2.0f * out[i] - 1.0f;
}

// The step state machine runs per sample and only records each sample's phase; the levels are
// rendered a run at a time, a run ending wherever the step changes (the glide starts from the
// last output before the change, so the run before it has to be rendered first).
void CurveSequencer::processChunk (const float* triggers, const float* depth, const float* randomness, float* out,
                                   int numSamples, double b, int count, double spb)
{
    static constexpr auto zeros = filledWith<kChunk> (0.0f);
    static constexpr auto ones = filledWith<kChunk> (1.0f);
    const float* const d = depth != nullptr ? depth : ones.data();
    const float* const rnd = randomness != nullptr ? randomness : zeros.data();

    double phases[kChunk];
    int runStart = 0;
    const auto newStep = [&] (int i)
    {
        if (i > runStart)
            renderRun (d, rnd, phases, out, runStart, i);
        runStart = i;
        changeStep();
    };

    for (int i = 0; i < numSamples; ++i)
    {
        if (! ignoreTriggers)
        {
            i = quietRun (triggers, phases, i, numSamples, b, spb);
            if (i == numSamples)
                break;
        }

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
                newStep (i);
            }
        }
        else if (currentStep == startStep)
        {
            newStep (i);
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
                newStep (i);
            }
        }

        phases[i] = stepPhase;
    }

    if (numSamples > runStart)
        renderRun (d, rnd, phases, out, runStart, numSamples);
}

// Samples without a trigger or a step change only move the song position and the step phase;
// this runs them in a tight loop and returns the first sample that needs the full machine.
int CurveSequencer::quietRun (const float* triggers, double* phases, int i, int numSamples, double b, double spb) noexcept
{
    double pos = position, time = stepTime, phase = stepPhase;
    const bool advancing = running;

    if (songLocked)
    {
        const double step = (double) songStep;
        for (; i < numSamples && ! (triggers != nullptr && triggers[i] > 0.0f); ++i)
        {
            pos += b;
            if (advancing)
                time += b;
            phase = std::clamp (pos * spb - step, 0.0, 1.0);
            if (std::isnan (phase))
                phase = 0.0;
            phases[i] = phase;
        }
    }
    else
    {
        for (; i < numSamples && ! (triggers != nullptr && triggers[i] > 0.0f); ++i)
        {
            const double nextTime = advancing ? time + b : time;
            const double f = nextTime * spb;
            if (! (f <= 1.0 || ! std::isfinite (f)))
                break;
            pos += b;
            time = nextTime;
            phase = std::isfinite (f) ? f : 0.0;
            phases[i] = phase;
        }
    }

    position = pos;
    stepTime = time;
    stepPhase = phase;
    return i;
}
