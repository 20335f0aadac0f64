#include "TransportFixtures.h"
#include "engine/dsp/RandomGenerator.h"
#include "engine/dsp/SequencerStage.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
// Ways to cut a long stretch into blocks: whole, one sample at a time, the host sizes, and uneven.
const std::vector<std::vector<int>> partitions = { { 4096 }, { 1 }, { 64 }, { 512 }, { 3, 300, 1, 257, 128, 4096, 77 } };

template <typename Block>
void forEachBlock (const std::vector<int>& sizes, int total, Block block)
{
    for (int start = 0, k = 0; start < total; ++k)
    {
        const int length = std::min (sizes[(size_t) k % sizes.size()], total - start);
        block (start, length);
        start += length;
    }
}

std::int64_t floorModulo (std::int64_t a, std::int64_t b) { return ((a % b) + b) % b; }
} // namespace

// The clock fires where the tick (ticksPerBeat x song position, a boundary up to 1e-7 ticks past a
// sample counting at that sample) becomes a new multiple of the step's ticks, shifted by the step
// offset. The reference walks every sample in long double from the song start; the clock must
// give the same samples however the stretch is cut into blocks.
TEST (Clock, TriggersFallOnTheSamplesThatReachAStepForEveryBlockSize)
{
    struct Case
    {
        const char* name;
        double bpm, sampleRate, stepsPerBeat;
        int ticksPerBeat, stepOffset;
        double startBeat, probability;
    };
    const Case cases[] = {
        { "sixteenths at 97 BPM", 97.0, 44100.0, 4.0, 96, 0, 0.3, 100.0 },
        { "triplets with a step offset, from before the song start", 133.0, 48000.0, 3.0, 96, 5, -0.01, 100.0 },
        { "half notes", 174.0, 48000.0, 0.5, 96, 0, 7.01, 100.0 },
        { "ticks skipped between samples", 1200.0, 1000.0, 4.0, 96, 0, 0.001, 100.0 },
        { "a step every tick", 90.0, 44100.0, 500.0, 96, 0, 0.0123, 100.0 },
        { "far into the song", 140.0, 48000.0, 4.0, 96, 0, 1.0e6 + 0.01, 100.0 },
        { "half the triggers gated away", 151.0, 48000.0, 8.0, 96, 0, 0.2, 50.0 },
    };
    constexpr int total = 120000;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const long double beatsPerSample = (long double) c.bpm / 60.0L / (long double) c.sampleRate;
        const auto ticksPerStep = std::max<std::int64_t> (1, std::llround (c.ticksPerBeat / c.stepsPerBeat));
        const std::int64_t arming = floorModulo (c.stepOffset, ticksPerStep);

        std::vector<int> stepStarts;
        std::int64_t last = -1;
        for (int i = 0; i < total; ++i)
        {
            const long double beats = (long double) c.startBeat + (long double) (i + 1) * beatsPerSample;
            const auto tick = (std::int64_t) std::floor ((long double) c.ticksPerBeat * beats + 1.0e-7L);
            if (tick != last && floorModulo (tick, ticksPerStep) == arming)
                stepStarts.push_back (i);
            last = tick;
        }
        ASSERT_GE (stepStarts.size(), 3u);

        // Each step start draws once for the gate; replaying the generator tells which ones pass.
        RandomGenerator::seed (5u);
        std::vector<int> expected;
        for (const int p : stepStarts)
            if (std::round (c.probability * 10.0) >= (double) (RandomGenerator::next() % 1001))
                expected.push_back (p);

        for (const auto& sizes : partitions)
        {
            SCOPED_TRACE (sizes.size() == 1 ? sizes[0] : -1);
            RandomGenerator::seed (5u);
            Clock clock;
            clock.prepare (1, c.sampleRate);
            clock.playing = 1;
            clock.bpm = c.bpm;
            clock.stepsPerBeat = c.stepsPerBeat;
            clock.ticksPerBeat = c.ticksPerBeat;
            clock.stepOffset = c.stepOffset;
            clock.probability = c.probability;
            std::vector<float> out (total, 0.0f);
            int pulses = 0;
            forEachBlock (sizes, total, [&] (int start, int length)
                          {
                              // As a host does: the song position of every block's start.
                              clock.position = c.startBeat + (double) start * (c.bpm / 60.0 / c.sampleRate);
                              clock.process (out.data() + start, length, 0);
                              pulses += clock.pulses;
                          });
            EXPECT_EQ (triggerPositions (out), expected);
            EXPECT_EQ (pulses, (int) expected.size());
        }
    }
}

// Song-locked, the position and the step time are running sums of the beats per sample, and every
// sample's place in its step comes from the position. The reference sums sample by sample in double
// precision and takes each level from the curve's formula; blocks of any size must agree bit for bit.
TEST (CurveSequencer, SongLockedSumsAndCurvesMatchAPlainRunningSum)
{
    struct Case
    {
        const char* name;
        double bpm, sampleRate, stepsPerBeat, startBeat;
        int curve;
    };
    const double halfwayBpm = 60.0 * 1.5 * 0x1p-52; // 1.5 grid steps of [1, 2) per sample at 1 Hz
    const Case cases[] = {
        { "from before the song start", 120.0, 48000.0, 4.0, -3.0e-4, CurveType::LineToNext },
        { "across beat 1", 120.0, 48000.0, 1.0, 1.0 - 0.01, CurveType::LineToNext },
        { "across beat 2^20", 137.0, 44100.0, 0.25, 1048576.0 - 0.02, CurveType::RampUp },
        { "far into the song", 93.0, 96000.0, 2.0, 1.0e8 + 0.25, CurveType::RampDown },
        { "an increment halfway between grid steps", halfwayBpm, 1.0, 1.0, 1.5, CurveType::LineToNext },
        { "an increment below half a grid step", 1.0e-6, 48000.0, 1.0, 1.0e9 + 0.5, CurveType::LineToNext },
        { "held steps", 120.0, 48000.0, 4.0, 3.0 - 1.0e-3, CurveType::Hold },
        { "a stopped tempo", 0.0, 48000.0, 4.0, 2.3, CurveType::LineToNext },
        { "a stopped tempo at the song start", 0.0, 48000.0, 4.0, -0.0, CurveType::RampUp },
    };
    constexpr int total = 5000;
    constexpr int count = 16;
    std::vector<float> triggers (total, 0.0f);
    triggers[0] = 1.0f; // the step is taken from the song position at the first sample only

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        float levels[count];
        for (int k = 0; k < count; ++k)
            levels[k] = (float) ((k * 7) % count) / 15.0f;

        const double b = c.bpm / 60.0 / c.sampleRate;
        std::vector<float> expected (total);
        double position = c.startBeat, stepTime = 0.0, songStep = 0.0;
        for (int i = 0; i < total; ++i)
        {
            position += b;
            stepTime += b;
            if (i == 0)
                songStep = std::floor (position * c.stepsPerBeat);
            const auto step = (int) floorModulo ((std::int64_t) songStep, count);
            const double level = levels[step], next = levels[(step + 1) % count];
            double from = level, to = level;
            if (c.curve == CurveType::LineToNext)
                to = next;
            else if (c.curve == CurveType::RampUp)
                to = 1.0;
            else if (c.curve == CurveType::RampDown)
                from = 1.0;
            const double t = std::clamp (position * c.stepsPerBeat - songStep, 0.0, 1.0);
            expected[(size_t) i] = (float) ((1.0 - t) * from + t * to);
        }

        for (const auto& sizes : partitions)
        {
            SCOPED_TRACE (sizes.size() == 1 ? sizes[0] : -1);
            CurveSequencer s;
            s.prepare (1, c.sampleRate);
            s.bpm = c.bpm;
            s.stepsPerBeat = c.stepsPerBeat;
            s.songLocked = true;
            s.smoothSamples = 0;
            for (int k = 0; k < count; ++k)
            {
                s.steps[k].level = levels[k];
                s.steps[k].curve = c.curve;
            }
            s.restart();
            s.position = c.startBeat;

            std::vector<float> out (total);
            forEachBlock (sizes, total, [&] (int start, int length)
                          { s.process (triggers.data() + start, nullptr, nullptr, out.data() + start, length); });
            for (int i = 0; i < total; ++i)
                ASSERT_EQ (std::bit_cast<std::uint32_t> (out[(size_t) i]), std::bit_cast<std::uint32_t> (expected[(size_t) i]))
                    << "sample " << i << ": " << out[(size_t) i] << " instead of " << expected[(size_t) i];
            EXPECT_EQ (std::bit_cast<std::uint64_t> (s.position), std::bit_cast<std::uint64_t> (position));
            EXPECT_EQ (std::bit_cast<std::uint64_t> (s.stepTime), std::bit_cast<std::uint64_t> (stepTime));
        }
    }
}

// A song-locked step that holds its level outputs base - (base - level) x depth for every sample,
// whatever the depth does within the step.
TEST (CurveSequencer, HeldStepsFollowAMovingDepth)
{
    constexpr int total = 3000;
    std::vector<float> triggers (total, 0.0f), depth (total);
    for (int i = 0; i < total; ++i)
    {
        triggers[(size_t) i] = i % 700 == 0 ? 1.0f : 0.0f;
        depth[(size_t) i] = 0.5f + 0.5f * (float) std::sin (0.013 * i);
    }
    for (const auto& sizes : partitions)
    {
        CurveSequencer s;
        s.prepare (1, 48000.0);
        s.bpm = 600.0;
        s.stepsPerBeat = 4.0;
        s.smoothSamples = 0;
        s.base = 0.25f;
        for (int k = 0; k < Sequencer::kMaxSteps; ++k)
        {
            s.steps[k].level = (float) k / 15.0f;
            s.steps[k].curve = CurveType::Hold;
        }
        s.restart();
        std::vector<float> out (total);
        forEachBlock (sizes, total, [&] (int start, int length)
                      { s.process (triggers.data() + start, depth.data() + start, nullptr, out.data() + start, length); });

        // 600 BPM at 48 kHz is 1/4800 beat a sample; the step is the song step at the last trigger.
        for (int i = 0; i < total; ++i)
        {
            const int trigger = i - i % 700;
            const int step = (int) std::floor ((double) (trigger + 1) / 4800.0 * 4.0) % Sequencer::kMaxSteps;
            const float level = (float) step / 15.0f;
            const float held = 0.25f - (0.25f - level) * depth[(size_t) i];
            ASSERT_EQ (out[(size_t) i], held) << "sample " << i;
        }
    }
}

// The motion sequencer as the product runs it: steps change exactly every 6000 samples at 120 BPM,
// 48 kHz and four steps per beat, for every block size (blocks without a step change included).
TEST (CurveSequencerStage, StepChangesAndLevelsDoNotDependOnTheBlockSize)
{
    constexpr int total = 6000 * 7 + 123;
    const double startBeat = -1.0 / 48000.0; // the first sample is beat 1/48000
    const auto runWith = [&] (const std::vector<int>& sizes, int curve, float smoothMs, float randomness)
    {
        RandomGenerator::seed (21u);
        CurveSequencerStage stage;
        stage.prepare (48000.0);
        stage.kind = 1;
        stage.mode = 1;
        stage.enabled = true;
        for (int k = 0; k < Sequencer::kMaxSteps; ++k)
        {
            stage.setStepValue (k, (float) ((k * 5) % 16) / 15.0f);
            stage.sequencer.steps[k].curve = curve;
        }
        stage.sequencer.restart();
        stage.setSmoothingTime (smoothMs);
        std::vector<float> out (total), resolution (4096, 4.0f), amount (4096, randomness);
        forEachBlock (sizes, total, [&] (int start, int length)
                      {
                          stage.setTransport (playingTransport (120.0, startBeat + start * 2.0 / 48000.0), true);
                          stage.processCurves (out.data() + start, length, resolution.data(), amount.data());
                      });
        return out;
    };

    for (const auto& sizes : partitions)
    {
        SCOPED_TRACE (sizes.size() == 1 ? sizes[0] : -1);
        const auto held = runWith (sizes, CurveType::Hold, 0.0f, 0.0f);
        for (int i = 0; i < total; ++i)
        {
            const float level = (float) (((i / 6000) * 5) % 16) / 15.0f;
            ASSERT_EQ (held[(size_t) i], 2.0f * level - 1.0f) << "sample " << i;
        }

        // Moving curves, glides and randomness: the same as in whole blocks, to rounding of the
        // song position each block starts from.
        for (const int curve : { CurveType::LineToNext, CurveType::RampUp, CurveType::RampDown, CurveType::EaseToNext })
        {
            const auto whole = runWith ({ 4096 }, curve, 5.0f, 0.3f);
            const auto cut = runWith (sizes, curve, 5.0f, 0.3f);
            for (int i = 0; i < total; ++i)
                ASSERT_NEAR (cut[(size_t) i], whole[(size_t) i], 1.0e-6) << "curve " << curve << ", sample " << i;
        }
    }
}

// Each trigger moves to the next held step and glides there from the last output along a half
// cosine of the smoothing length; glides after the first, and after the length changes (even in the
// middle of a glide), must follow the formula to the bit like the first one.
TEST (CurveSequencer, EveryGlideFollowsTheHalfCosine)
{
    constexpr int total = 6000;
    constexpr int count = 5;
    const float levels[count] = { 0.1f, 0.9f, 0.3f, 0.75f, 0.0f };
    std::vector<float> triggers (total, 0.0f);
    for (int i = 0; i < total; i += 700)
        triggers[(size_t) i] = 1.0f;
    // The glide length in force from a sample on.
    const auto lengthAt = [] (int i) { return i < 2500 ? 300 : (i < 4000 ? 1000 : 7); };

    const double pi = 3.14159265358979323846;
    std::vector<float> expected (total);
    float last = 1.0f, from = 0.0f;
    int step = -1, since = 0;
    for (int i = 0; i < total; ++i)
    {
        if (triggers[(size_t) i] > 0.0f)
        {
            step = (step + 1) % count;
            from = last;
            since = 0;
        }
        float v = levels[step];
        const int length = lengthAt (i);
        if (since < length)
        {
            const auto a = (float) (std::sin (pi * ((double) since / (double) length) - pi / 2.0) * 0.5 + 0.5);
            const float kept = (1.0f - a) * from;
            const float taken = a * v;
            v = kept + taken;
        }
        expected[(size_t) i] = v;
        last = v;
        ++since;
    }

    for (const auto& sizes : partitions)
    {
        SCOPED_TRACE (sizes.size() == 1 ? sizes[0] : -1);
        CurveSequencer s;
        s.prepare (1, 48000.0);
        s.songLocked = false;
        s.stepsPerBeat = 0.0; // no step ends on its own
        s.stepCount = count;
        for (int k = 0; k < count; ++k)
        {
            s.steps[k].level = levels[k];
            s.steps[k].curve = CurveType::Hold;
        }
        s.restart();
        std::vector<float> out (total);
        // Blocks are cut where the length changes, as a new setting arrives between blocks.
        forEachBlock (sizes, total, [&] (int start, int length)
                      {
                          for (int i = start; i < start + length;)
                          {
                              int stop = i + 1;
                              while (stop < start + length && lengthAt (stop) == lengthAt (i))
                                  ++stop;
                              s.smoothSamples = lengthAt (i);
                              s.process (triggers.data() + i, nullptr, nullptr, out.data() + i, stop - i);
                              i = stop;
                          }
                      });
        for (int i = 0; i < total; ++i)
            ASSERT_EQ (std::bit_cast<std::uint32_t> (out[(size_t) i]), std::bit_cast<std::uint32_t> (expected[(size_t) i]))
                << "sample " << i << ": " << out[(size_t) i] << " instead of " << expected[(size_t) i];
    }
}

// Tempo, rate, resolution, tick count and step offset may change from one block to the next: each
// block fires where a clock made afresh with the same settings and the same song state fires.
// A host that loops or jumps moves the song position anywhere between two blocks: each block fires
// where a clock that starts there (knowing only the last block's tick) fires, whatever the clock
// found in the blocks before.
TEST (Clock, PositionJumpsBetweenBlocksFireWhereAFreshClockFires)
{
    // Song positions in beats, one per block; a step is a quarter beat (24 ticks), a block 1000
    // samples (about 4 ticks at 120 BPM and 48 kHz).
    const double positions[] = { 0.0,  0.2,  0.23, 0.24, 0.49, 0.23, 0.48, 0.01, 0.24, 7.74,
                                 7.74, 0.23, 0.72, 0.47, 12.0, 11.99, 0.0, 0.24, -0.02, 0.23 };
    constexpr int blockSize = 1000;

    Clock clock;
    clock.prepare (1, 48000.0);
    clock.playing = 1;
    int fired = 0;
    for (const double position : positions)
    {
        Clock fresh;
        fresh.prepare (1, 48000.0);
        fresh.playing = 1;
        fresh.lastTick = clock.lastTick;
        fresh.armed = clock.armed;
        fresh.position = position;
        clock.position = position;
        std::vector<float> out (blockSize, 0.0f), expected (blockSize, 0.0f);
        fresh.process (expected.data(), blockSize, 0);
        clock.process (out.data(), blockSize, 0);
        EXPECT_EQ (triggerPositions (out), triggerPositions (expected)) << "block at beat " << position;
        fired += clock.pulses;
    }
    EXPECT_GT (fired, 8);
}

TEST (Clock, SettingsChangedBetweenBlocksTakeEffectInTheNextBlock)
{
    struct Settings
    {
        double bpm, sampleRate, stepsPerBeat;
        int ticksPerBeat, stepOffset;
    };
    const Settings changes[] = {
        { 120.0, 48000.0, 4.0, 96, 0 },   { 120.0, 48000.0, 4.0, 96, 0 },  { 175.0, 48000.0, 4.0, 96, 0 },
        { 175.0, 44100.0, 4.0, 96, 0 },   { 175.0, 44100.0, 8.0, 96, 0 },  { 175.0, 44100.0, 8.0, 960, 0 },
        { 175.0, 44100.0, 8.0, 960, 37 }, { 61.0, 96000.0, 3.0, 96, -5 },  { 61.0, 96000.0, 3.0, 96, -5 },
        { 300.0, 8000.0, 16.0, 24, 2 },   { 120.0, 48000.0, 4.0, 96, 0 },
        // Settings that define no step grid, each between blocks that have one.
        { 120.0, 48000.0, 0.0, 96, 0 },   { 120.0, 48000.0, 4.0, 96, 0 },  { 0.0, 48000.0, 4.0, 96, 0 },
        { -30.0, 48000.0, 4.0, 96, 0 },   { 175.0, 44100.0, 8.0, 960, 0 }, { std::nan (""), 44100.0, 8.0, 960, 0 },
        { 175.0, 44100.0, 8.0, 0, 0 },    { 175.0, 0.0, 8.0, 960, 0 },     { 175.0, 44100.0, 8.0, 960, 0 },
    };
    constexpr int blockSize = 3000;

    Clock clock;
    clock.playing = 1;
    double position = 0.37;
    int fired = 0;
    for (int round = 0; round < 3; ++round)
        for (const auto& s : changes)
        {
            Clock fresh;
            fresh.playing = 1;
            fresh.lastTick = clock.lastTick;
            fresh.armed = clock.armed;
            for (Clock* c : { &clock, &fresh })
            {
                c->prepare (1, s.sampleRate);
                c->bpm = s.bpm;
                c->stepsPerBeat = s.stepsPerBeat;
                c->ticksPerBeat = s.ticksPerBeat;
                c->stepOffset = s.stepOffset;
                c->position = position;
            }
            std::vector<float> out (blockSize, 0.0f), expected (blockSize, 0.0f);
            fresh.process (expected.data(), blockSize, 0);
            clock.process (out.data(), blockSize, 0);
            ASSERT_EQ (triggerPositions (out), triggerPositions (expected)) << s.bpm << " BPM, " << s.sampleRate << " Hz, " << s.stepsPerBeat << " steps per beat";
            EXPECT_EQ (std::bit_cast<std::uint64_t> (clock.position), std::bit_cast<std::uint64_t> (fresh.position));
            fired += clock.pulses;
            position = clock.position;
        }
    EXPECT_GT (fired, 20);
}
