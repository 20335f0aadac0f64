#include "engine/dsp/Clock.h"

#include "engine/dsp/RandomGenerator.h"

#include <bit>
#include <cstdint>

namespace
{
std::int64_t floorMod (std::int64_t a, std::int64_t b) noexcept
{
    // Tick numbers usually fit in 32 bits, where the division is several times quicker; the
    // remainder is the same.
    constexpr std::uint64_t narrow = std::uint64_t (1) << 32;
    if ((std::uint64_t) a < narrow && (std::uint64_t) b < narrow && b > 0)
        return (std::int64_t) ((std::uint32_t) a % (std::uint32_t) b);
    const std::int64_t r = a % b;
    return r < 0 ? r + b : r;
}

// Song positions beyond this many beats are not meaningful and would overflow the tick count.
constexpr double kMaxBeats = 1.0e12;
constexpr double kTickTolerance = 1.0e-7;
} // namespace

bool Clock::randomGate() const
{
    return std::round (probability * 10.0) >= (double) (RandomGenerator::next() % 1001);
}

void Clock::process (float* out, int numSamples, int samplesBefore)
{
    if (synced != 0)
        processSynced (out, numSamples, samplesBefore);
    else
        processFree (out, numSamples);
}

void Clock::processSynced (float* out, int numSamples, int samplesBefore)
{
    pulses = 0;
    const int n = limitLength (numSamples);
    if (n == 0)
        return;

    // A resolution of "Off" (0 steps per beat), a stopped or invalid tempo or a lost song
    // position define no step grid: no trigger fires and the sequencer holds its step. Whether
    // the grid exists is known from the tempo, the rate and the resolution, so it is kept with them.
    const auto bpmBits = std::bit_cast<std::uint64_t> (bpm), rateBits = std::bit_cast<std::uint64_t> (sampleRate),
               stepsBits = std::bit_cast<std::uint64_t> (stepsPerBeat);
    if (! grid.known || grid.bpmBits != bpmBits || grid.rateBits != rateBits || grid.stepsBits != stepsBits
        || grid.ticksPerBeat != ticksPerBeat || grid.stepOffset != stepOffset)
    {
        grid.exists = stepsPerBeat > 0.0 && std::isfinite (stepsPerBeat) && bpm > 0.0 && std::isfinite (bpm) && sampleRate > 0.0
                      && ticksPerBeat > 0;
        if (grid.exists)
        {
            grid.beatsPerSample = bpm / 60.0 / sampleRate;
            grid.ticksPerStep = std::max<std::int64_t> (1, (std::int64_t) std::llround ((double) ticksPerBeat / stepsPerBeat));
            // The tick that arms a step is the same for every sample. The sample's place in its step
            // (an integer division) matters only for a swung odd step, so it is taken only there.
            grid.armingTick = floorMod (stepOffset + grid.ticksPerStep, grid.ticksPerStep);
            grid.nextArming = grid.armingTick;
        }
        grid.bpmBits = bpmBits;
        grid.rateBits = rateBits;
        grid.stepsBits = stepsBits;
        grid.ticksPerBeat = ticksPerBeat;
        grid.stepOffset = stepOffset;
        grid.known = true;
    }
    if (! grid.exists || ! std::isfinite (position) || std::abs (position) > kMaxBeats)
        return;
    const double beatsPerSample = grid.beatsPerSample;
    const std::int64_t ticksPerStep = grid.ticksPerStep;
    const std::int64_t armingTick = grid.armingTick;
    const double blockStart = position + (double) samplesBefore * beatsPerSample;

    // Without swing a trigger fires on the very sample that arms it, so only the samples where the
    // tick reaches an arming value matter; they are found by search instead of sample by sample.
    // Tick numbers and step lengths stay far from overflow here, which the search's arithmetic needs.
    const double furthest = std::max (std::abs (blockStart), std::abs (blockStart + (double) n * beatsPerSample));
    if (! (swing > 0.0) && (double) ticksPerBeat * (furthest + 1.0) < 1.0e15 && ticksPerStep < (std::int64_t (1) << 52))
    {
        processSyncedUnswung (out, n, blockStart, beatsPerSample, ticksPerStep, armingTick);
        return;
    }

    const double samplesPerBeat = std::trunc (60.0 / bpm * sampleRate);
    const auto stepLength = std::max<std::int64_t> (1, (std::int64_t) std::floor (samplesPerBeat / stepsPerBeat));
    const auto start = (std::int64_t) std::trunc (samplesPerBeat * position);
    const auto delay = (std::int64_t) std::floor (swing * (double) stepLength);

    // The loop state lives in locals so it stays in registers; the members get it back at the end.
    const double tickScale = (double) ticksPerBeat;
    std::int64_t last = lastTick;
    bool arm = armed;
    double pos = position;
    for (int i = 0; i < n; ++i)
    {
        // Positions are computed from the block start rather than summed, and the tick is taken
        // with a small tolerance, so a step boundary that falls exactly on a sample is not lost to
        // rounding (steps of exactly 6000 samples at 120 BPM and 48 kHz, not 5999 and 6001).
        pos = blockStart + (double) (i + 1) * beatsPerSample;
        const auto tick = (std::int64_t) std::floor (tickScale * pos + kTickTolerance);

        if (tick != last)
        {
            if (armingTick == floorMod (tick, ticksPerStep))
                arm = true;
            last = tick;
        }

        if (arm)
        {
            const bool oddStep = floorMod (tick / ticksPerStep - (tick % ticksPerStep < 0 ? 1 : 0), 2) == 1;
            bool swungAway = false;
            if (oddStep && swing > 0.0)
            {
                const std::int64_t r = floorMod (start + i, stepLength);
                swungAway = ! ((double) r >= (double) delay && (double) r < 0.95 * (double) stepLength);
            }
            if (! swungAway)
            {
                arm = false;
                out[i] = (playing != 0 && randomGate()) ? 1.0f : 0.0f;
                pulses += out[i] > 0.0f ? 1 : 0;
            }
        }
    }
    position = pos;
    lastTick = last;
    armed = arm;
}

[[gnu::always_inline]] inline void Clock::processSyncedUnswung (float* out, int n, double blockStart, double beatsPerSample,
                                                                std::int64_t ticksPerStep, std::int64_t armingTick)
{
    // Exactly the tick the sample-by-sample loop computes for sample i. It never decreases with i,
    // since every operation in it rounds monotonically, which is what makes the search exact.
    const double tickScale = (double) ticksPerBeat;
    const auto tickAt = [=] (int i)
    { return (std::int64_t) std::floor (tickScale * (blockStart + (double) (i + 1) * beatsPerSample) + kTickTolerance); };
    const auto fire = [this, out] (int i)
    {
        out[i] = (playing != 0 && randomGate()) ? 1.0f : 0.0f;
        pulses += out[i] > 0.0f ? 1 : 0;
    };
    // The first matching tick after t. The last one found stays the answer while t is within the
    // step before it, as it is from block to block at a steady tempo, which spares the division.
    const auto nextArming = [this, armingTick, ticksPerStep] (std::int64_t t)
    {
        if (! (t < grid.nextArming && t >= grid.nextArming - ticksPerStep))
            grid.nextArming = t + 1 + floorMod (armingTick - (t + 1), ticksPerStep);
        return grid.nextArming;
    };

    // The first sample arms when its tick differs from the last one of the previous block; a step
    // armed earlier (under swing) fires there too.
    std::int64_t tick = tickAt (0);
    if (armed || (tick != lastTick && armingTick == floorMod (tick, ticksPerStep)))
        fire (0);

    // Every later sample whose tick is new (above its predecessor's) and matches arms and fires.
    // The first sample at or past the next matching tick is estimated from the tempo, then moved
    // to the exact place; if ticks were skipped there, the tick it lands on is checked instead.
    const std::int64_t endTick = tickAt (n - 1);
    int i = 0;
    for (std::int64_t target = nextArming (tick); target <= endTick; target = nextArming (tick))
    {
        const int lo = i + 1;
        const double beatsNeeded = ((double) target - kTickTolerance) / tickScale;
        double estimate = std::ceil ((beatsNeeded - blockStart) / beatsPerSample) - 1.0;
        if (! (estimate >= (double) lo))
            estimate = (double) lo;
        if (! (estimate <= (double) (n - 1)))
            estimate = (double) (n - 1);
        i = (int) estimate;
        while (i > lo && tickAt (i - 1) >= target)
            --i;
        while (i < n - 1 && tickAt (i) < target)
            ++i;
        tick = tickAt (i);
        if (armingTick == floorMod (tick, ticksPerStep))
            fire (i);
    }

    position = blockStart + (double) n * beatsPerSample;
    lastTick = endTick;
    armed = false;
}

void Clock::processFree (float* out, int numSamples)
{
    pulses = 0;
    const int n = limitLength (numSamples);
    if (n == 0)
        return;

    const double period = (double) freePeriodMs / 1000.0 * sampleRate;
    if (! std::isfinite (period) || ! std::isfinite (swing))
        return;

    const double longest = std::trunc ((1.0 + swing) * period);
    const double shortest = std::trunc ((1.0 - swing) * period);

    for (int i = 0; i < n; ++i)
    {
        if (freeCounter == 0)
        {
            out[i] = randomGate() ? 1.0f : 0.0f;
            pulses += out[i] > 0.0f ? 1 : 0;
        }
        ++freeCounter;
        // >= rather than == so a period of zero samples restarts every sample instead of never.
        if ((double) freeCounter >= (freeToggle ? shortest : longest))
        {
            freeCounter = 0;
            freeToggle = ! freeToggle;
        }
    }
}
