#include "engine/dsp/CurveSequencer.h"
#include "engine/dsp/VectorLevel.h"

#include "engine/dsp/RandomGenerator.h"

#include <array>
#include <bit>
#include <cfloat>
#include <limits>
#include <type_traits>

// A product of two 64-bit counts, exact.
__extension__ typedef __int128 Int128;

namespace
{
constexpr double kPi = 3.14159265358979323846;

float ease (double t) { return (float) (std::sin (kPi * t - kPi / 2.0) * 0.5 + 0.5); }

// What stays fixed between two step changes.
struct RunLevels
{
    float currentLevel, curRandom, nextLevel, nextRandom, base;
};

// The two ends of the step's curve for one sample's randomness and depth.
template <int curve, bool nextRampsDown>
inline void stepEnds (const RunLevels& r, float rnd, float d, float& start, float& end) noexcept
{
    start = rnd * r.curRandom + r.currentLevel;
    end = start;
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
}

template <int curve, bool nextRampsDown>
inline float stepLevel (const RunLevels& r, float rnd, float d, double phase) noexcept
{
    float start, end;
    stepEnds<curve, nextRampsDown> (r, rnd, d, start, end);
    const double t = curve == CurveType::EaseToNext ? (double) ease (phase) : phase;
    return (float) ((1.0 - t) * start + t * end);
}

// out[i] = the straight curve from start to end at phases[i], as stepLevel computes it.
TARVEL_VECTORISED (void, lineLevels, (float* out, const double* phases, int count, float start, float end), (out, phases, count, start,
                   end))
{
    const double s = start, e = end;
    for (int i = 0; i < count; ++i)
    {
        const double t = phases[i];
        const float v = (float) ((1.0 - t) * s + t * e);
        out[i] = std::isfinite (v) ? v : 0.0f;
    }
}

// A song-locked phase: the place in the step, clamped to 0...1, NaN read as 0.
inline double songPhase (double position, double spb, double step) noexcept
{
    const double p = position * spb - step;
    const double clamped = p < 0.0 ? 0.0 : (1.0 < p ? 1.0 : p);
    return clamped != clamped ? 0.0 : clamped;
}

// phases[k] = the song-locked phase at position start + (k + 1) * increment.
TARVEL_VECTORISED (void, songPhases, (double* phases, int count, double start, double increment, double spb, double step), (phases, count,
                   start, increment, spb, step))
{
    for (int k = 0; k < count; ++k)
        phases[k] = songPhase (start + (double) (k + 1) * increment, spb, step);
}

TARVEL_VECTORISED (void, toBipolar, (float* out, int n), (out, n))
{
    for (int i = 0; i < n; ++i)
        out[i] = 2.0f * out[i] - 1.0f;
}

TARVEL_VECTORISED (void, fillLevels, (float* out, int count, float level), (out, count, level))
{
    for (int i = 0; i < count; ++i)
        out[i] = level;
}

// out[i] = the level of a held step for each sample's randomness and depth, as stepLevel gives it
// at phase 0: s + 0 * s is s for every finite s, and what is not finite becomes 0 either way.
TARVEL_VECTORISED (void, holdLevels, (float* out, const float* rnd, const float* depth, int count, RunLevels r), (out, rnd, depth, count,
                   r))
{
    for (int i = 0; i < count; ++i)
    {
        float start, end;
        stepEnds<CurveType::Hold, false> (r, rnd[i], depth[i], start, end);
        out[i] = std::isfinite (start) ? start : 0.0f;
    }
}

TARVEL_VECTORISED (bool, anyPositive, (const float* x, int count), (x, count))
{
    int positive = 0;
    for (int i = 0; i < count; ++i)
        positive |= x[i] > 0.0f ? 1 : 0;
    return positive != 0;
}

TARVEL_VECTORISED (bool, allEqual, (const float* x, int count), (x, count))
{
    int differing = 0;
    for (int i = 1; i < count; ++i)
        differing |= x[i] != x[0] ? 1 : 0;
    return differing == 0;
}

// The glide samples need a sine each. After the glide a step without phases (a song-locked Hold
// step, whose phases all lie in 0...1) reads the phase as 0, which gives the level exactly as any
// phase in 0...1 does; with one randomness and one depth for the whole run, a straight curve is a
// vectorised line (an eased curve still needs a sine per sample).
//
// Returns where the levels it wrote end: end, or where a held level begins that it wrote already
// bipolar (when asked to, as 2 * level - 1, the bits toBipolar gives it), that level then in held.
template <int curve, bool nextRampsDown>
int renderLevels (const RunLevels& r, const float* depth, const float* rnd, const double* phases, float* out, int begin, int end,
                  int glideCount, float glideStart, int since, GlideWeights& glide, bool inputsHold, bool bipolar, float& held) noexcept
{
    const auto phaseAt = [phases] (int i) { return phases != nullptr ? phases[i] : 0.0; };
    int i = begin;
    for (; i < begin + glideCount; ++i, ++since)
    {
        float v = stepLevel<curve, nextRampsDown> (r, rnd[i], depth[i], phaseAt (i));
        const float a = glide.at (since);
        v = (1.0f - a) * glideStart + a * v;
        out[i] = DspMath::finiteOr (v, 0.0f);
    }
    if (i == end)
        return end;

    if (curve == CurveType::Hold && phases == nullptr)
    {
        if (! inputsHold)
        {
            holdLevels (out + i, rnd + i, depth + i, end - i, r);
            return end;
        }
        // One randomness and one depth: every sample's level is the first one's, written in its
        // final form in one pass.
        float level, unused;
        stepEnds<CurveType::Hold, false> (r, rnd[i], depth[i], level, unused);
        held = std::isfinite (level) ? level : 0.0f;
        fillLevels (out + i, end - i, bipolar ? 2.0f * held - 1.0f : held);
        return bipolar ? i : end;
    }
    if (curve != CurveType::EaseToNext && (inputsHold || (allEqual (rnd + i, end - i) && allEqual (depth + i, end - i))))
    {
        float start, stop;
        stepEnds<curve, nextRampsDown> (r, rnd[i], depth[i], start, stop);
        lineLevels (out + i, phases + i, end - i, start, stop);
        return end;
    }

    for (; i < end; ++i)
        out[i] = DspMath::finiteOr (stepLevel<curve, nextRampsDown> (r, rnd[i], depth[i], phaseAt (i)), 0.0f);
    return end;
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

void GlideWeights::reserve (int capacity)
{
    weights.assign ((size_t) std::max (capacity, 0), 0.0f);
    filled = 0;
}

void GlideWeights::use (int newLength) noexcept
{
    if (newLength != length)
    {
        length = newLength;
        filled = 0;
    }
}

float GlideWeights::at (int k) noexcept
{
    if (k >= 0 && k < filled)
        return weights[(size_t) k];
    const float a = ease ((double) k / (double) length);
    // Glides run from their first sample on, so the weights fill from the front.
    if (k == filled && k < (int) weights.size())
    {
        weights[(size_t) k] = a;
        ++filled;
    }
    return a;
}

CurveSequencer::CurveSequencer() = default;

void CurveSequencer::prepare (int newNumChannels, double newSampleRate)
{
    Sequencer::prepare (newNumChannels, newSampleRate);
    const double oneSecond = std::isfinite (newSampleRate) ? std::clamp (std::ceil (newSampleRate), 0.0, 1.0e6) : 0.0;
    glideWeights.reserve ((int) oneSecond + 1);
}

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

void CurveSequencer::refreshSteps() noexcept
{
    const int count = activeSteps();
    if (currentStep < 0 || currentStep > count - 1)
        return;
    const int next = currentStep + 1 > count - 1 ? 0 : currentStep + 1;
    currentLevel = steps[currentStep].level;
    currentCurve = steps[currentStep].curve;
    nextLevel = steps[next].level;
    nextCurve = steps[next].curve;
}

void CurveSequencer::followStepEdits() noexcept
{
    const float level = currentLevel, next = nextLevel;
    const int curve = currentCurve, following = nextCurve;
    refreshSteps();
    if (level == currentLevel && next == nextLevel && curve == currentCurve && following == nextCurve)
        return;
    glideStart = lastOutput;
    samplesSinceStep = 0;
}

void CurveSequencer::restOnSongStep (double beatsPerSampleAtTempo)
{
    const int count = activeSteps();
    const double spb = std::isfinite (stepsPerBeat) ? stepsPerBeat : 0.0;
    const double s = songStepAt (position, spb, std::isfinite (beatsPerSampleAtTempo) ? beatsPerSampleAtTempo : 0.0);
    const bool first = currentStep < 0;
    int step = first ? 0 : currentStep;
    if (std::isfinite (s) && std::abs (s) < 2.0e9)
    {
        songStep = (int) s;
        step = ((songStep % count) + count) % count;
    }
    if (! first && step == currentStep)
        return;
    // A step taken at rest: the steps' levels and curves, gliding from the last output (the first
    // step ever taken starts without a glide). No random offset is drawn: the triggers of a
    // playing song draw theirs in the same order wherever the song was started.
    currentStep = step;
    refreshSteps();
    glideStart = lastOutput;
    samplesSinceStep = first ? std::max (smoothSamples, 0) : 0;
}

void CurveSequencer::renderRun (const float* depth, const float* randomAmounts, const double* phases, float* out, int begin, int end)
{
    const RunLevels r { currentLevel, curRandom, nextLevel, nextRandom, base };
    if (phaseFree())
        phases = nullptr;
    const int length = end - begin;
    const int since = samplesSinceStep;
    const int glideCount = since < smoothSamples ? std::min (smoothSamples - since, length) : 0;
    if (glideCount > 0)
        glideWeights.use (smoothSamples);
    const bool rampsDown = nextCurve == CurveType::RampDown;
    float held = 0.0f;
    int plainEnd = end;

    // The levels of the run through the curve's own renderLevels; returns where the plain ones end.
    const auto render = [&] (auto curve, auto nextRampsDown)
    {
        return renderLevels<decltype (curve)::value, decltype (nextRampsDown)::value> (r, depth, randomAmounts, phases, out, begin, end, glideCount,
                                                                                      glideStart, since, glideWeights, inputsHold, bipolarOutput,
                                                                                      held);
    };
    const std::true_type down;
    const std::false_type notDown;
    switch (currentCurve)
    {
        case CurveType::LineToNext:
            plainEnd = rampsDown ? render (std::integral_constant<int, CurveType::LineToNext>(), down)
                                 : render (std::integral_constant<int, CurveType::LineToNext>(), notDown);
            break;
        case CurveType::EaseToNext:
            plainEnd = rampsDown ? render (std::integral_constant<int, CurveType::EaseToNext>(), down)
                                 : render (std::integral_constant<int, CurveType::EaseToNext>(), notDown);
            break;
        case CurveType::RampUp: plainEnd = render (std::integral_constant<int, CurveType::RampUp>(), notDown); break;
        case CurveType::RampDown: plainEnd = render (std::integral_constant<int, CurveType::RampDown>(), notDown); break;
        default: plainEnd = render (std::integral_constant<int, CurveType::Hold>(), notDown); break;
    }

    // The output is bipolar; a run's last plain level is where the next step's glide starts.
    lastOutput = plainEnd < end ? held : out[end - 1];
    if (bipolarOutput && plainEnd > begin)
        toBipolar (out + begin, plainEnd - begin);

    // Only a held step past its glide, with held inputs and no phases, fills its run with one level.
    const bool heldStep = currentCurve != CurveType::LineToNext && currentCurve != CurveType::EaseToNext && currentCurve != CurveType::RampUp
                          && currentCurve != CurveType::RampDown;
    if (runsHold)
    {
        const auto bits = std::bit_cast<std::uint32_t> (out[begin]);
        runsHold = heldStep && phases == nullptr && inputsHold && glideCount == 0 && (! anyRun || bits == heldBits);
        heldBits = bits;
        anyRun = true;
    }

    samplesSinceStep = since > std::numeric_limits<int>::max() - length ? std::numeric_limits<int>::max() : since + length;
}

void CurveSequencer::process (const float* triggers, const float* depth, const float* randomAmounts, float* out, int numSamples, bool inputsHoldThroughCall)
{
    const int n = limitLength (numSamples);
    runsHold = n > 0;
    anyRun = false;
    if (n == 0)
        return;
    this->inputsHold = inputsHoldThroughCall;

    const double b = beatsPerSample();
    const int count = activeSteps();
    const double spb = std::isfinite (stepsPerBeat) ? stepsPerBeat : 0.0;

    for (int offset = 0; offset < n; offset += kChunk)
    {
        const int m = std::min (kChunk, n - offset);
        processChunk (triggers != nullptr ? triggers + offset : nullptr,
                      depth != nullptr ? depth + offset : nullptr,
                      randomAmounts != nullptr ? randomAmounts + offset : nullptr,
                      out + offset, m, b, count, spb);
    }
}

// The step state machine runs per sample and only records each sample's phase; the levels are
// rendered a run at a time, a run ending wherever the step changes (the glide starts from the
// last output before the change, so the run before it has to be rendered first).
inline void CurveSequencer::processChunk (const float* triggers, const float* depth, const float* randomAmounts, float* out,
                                          int numSamples, double b, int count, double spb)
{
    static constexpr auto zeros = filledWith<kChunk> (0.0f);
    static constexpr auto ones = filledWith<kChunk> (1.0f);
    const float* const d = depth != nullptr ? depth : ones.data();
    const float* const rnd = randomAmounts != nullptr ? randomAmounts : zeros.data();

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
                    const double s = songStepAt (position, spb, b);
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

// Adding b to x over and over rounds every sum; while the sums stay inside x's binade the grid
// they round to is fixed, so each addition adds the same amount: b rounded to that grid. This
// returns how many of the next additions (at most maxCount) give exactly x + k * increment,
// which can then be computed for all k at once; 0 when the next sum must be taken on its own
// (x not positive and normal, b not positive, b halfway between two grid points, the binade ending).
// What one addition adds depends only on the binade and b, so the grid remembers it.
inline int CurveSequencer::exactSums (SumGrid& grid, double x, double b, int maxCount, double& increment) noexcept
{
    // A stopped tempo adds nothing to any sum (-0 turns into +0 at the first addition either way).
    if (b == 0.0)
    {
        increment = 0.0;
        return maxCount;
    }

    // x = m * 2^(e - 1075) with the whole number m in [2^52, 2^53): the grid spacing of x's binade
    // is u = 2^(e - 1075), and in units of u every value of the binade is a whole number below 2^53.
    // Binades below 2^-970 are left to the plain sums, which keeps every power of two used normal.
    constexpr std::uint64_t mantissaBits = (std::uint64_t (1) << 52) - 1;
    constexpr double top = 9007199254740992.0; // 2^53
    const auto bits = std::bit_cast<std::uint64_t> (x);
    const auto biased = (int) (bits >> 52);
    if (biased < 53 || biased > 2046)
        return 0;

    if (biased != grid.binade || ! (b == grid.step))
    {
        const auto powerOfTwo = [] (int exponent) { return std::bit_cast<double> ((std::uint64_t) (exponent + 1023) << 52); };
        grid.binade = biased;
        grid.step = b;
        grid.units = -1;
        const double steps = b * powerOfTwo (1075 - biased); // b / u, exact: scaling by a power of two
        if (b > 0.0 && steps < top)
        {
            const double whole = std::floor (steps);
            if (steps - whole != 0.5)
            {
                grid.units = (std::int64_t) whole + (steps - whole > 0.5 ? 1 : 0);
                grid.increment = (double) grid.units * powerOfTwo (biased - 1075);
            }
        }
    }
    if (grid.units < 0)
        return 0;
    increment = grid.increment;
    if (grid.units == 0)
        return maxCount;
    // A sum at most 2^53 - 1 units keeps the exact next sum (within half a unit of it) in the binade.
    const auto start = (std::int64_t) ((bits & mantissaBits) | (mantissaBits + 1));
    const std::int64_t room = (std::int64_t) top - 1 - start;
    if ((Int128) grid.units * maxCount <= room) // usually the whole request fits; known without a division
        return maxCount;
    return (int) std::min<std::int64_t> (room / grid.units, maxCount);
}

bool CurveSequencer::phaseFree() const noexcept
{
    const int c = currentCurve;
    const bool moves = c == CurveType::LineToNext || c == CurveType::EaseToNext || c == CurveType::RampUp || c == CurveType::RampDown;
    return songLocked && ! moves;
}

namespace
{
// The first sample at or after i that holds a trigger (numSamples when none does). Whole groups of
// samples are tested at once, which vectorises; triggers are rare.
int nextTrigger (const float* triggers, int i, int numSamples) noexcept
{
    if (triggers == nullptr)
        return numSamples;
    constexpr int group = 64;
    for (; i < numSamples; i += group)
        if (anyPositive (triggers + i, std::min (group, numSamples - i)))
            break;
    i = std::min (i, numSamples);
    while (i < numSamples && ! (triggers[i] > 0.0f))
        ++i;
    return i;
}
} // namespace

// Samples without a trigger or a step change only move the song position and the step phase;
// this runs them apart from the full machine and returns the first sample that needs it.
int CurveSequencer::quietRun (const float* triggers, double* phases, int i, int numSamples, double b, double spb) noexcept
{
    double pos = position, time = stepTime, phase = stepPhase;
    const bool advancing = running;

    if (songLocked)
    {
        // The running sums of position and step time are taken a stretch at a time in closed
        // form where that gives the very same sums; the phases are needed only for a moving curve.
        const double step = (double) songStep;
        const bool wantPhases = ! phaseFree();
        const int end = nextTrigger (triggers, i, numSamples);
        while (i < end)
        {
            double posIncrement = 0.0, timeIncrement = 0.0;
            int count = exactSums (positionGrid, pos, b, end - i, posIncrement);
            if (advancing && count > 0)
                count = std::min (count, exactSums (stepTimeGrid, time, b, count, timeIncrement));
            if (count == 0)
            {
                pos += b;
                if (advancing)
                    time += b;
                phase = songPhase (pos, spb, step);
                if (wantPhases)
                    phases[i] = phase;
                ++i;
                continue;
            }
            if (wantPhases)
                songPhases (phases + i, count, pos, posIncrement, spb, step);
            pos += (double) count * posIncrement;
            if (advancing)
                time += (double) count * timeIncrement;
            phase = songPhase (pos, spb, step);
            i += count;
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
