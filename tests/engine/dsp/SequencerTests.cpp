/*
 * Pins down how a clock turns song position into step triggers and how sequencers turn triggers
 * into levels with curves, glides and random offsets. A position handed over is the one just
 * before the first sample, since each sample advances it before use. Stage tests set the transport
 * ahead of each block and then render it. The direct CurveSequencer tests check at bit level that
 * block size and caller hints leave the output unchanged. Draws come from one shared generator, so
 * compared runs reseed it.
 */
#include "TransportFixtures.h"
#include "engine/dsp/RandomGenerator.h"
#include "engine/dsp/SequencerStage.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <tuple>
#include <vector>

TEST (Clock, SyncedStepsLast6000SamplesAt120BpmAnd48kHz)
{
    Clock clock;
    clock.prepare (1, 48000.0);
    clock.playing = 1;
    // The clock adds one sample's beats before it tests a sample, so the position has to start one
    // sample early for index 0 to trigger.
    clock.position = -120.0 / 60.0 / 48000.0; // the first sample is beat 0
    std::vector<float> out (4096 * 6, 0.0f);
    // The position is set just once, so the clock must carry it from block to block. The 24576
    // samples cover triggers at 0, 6000, 12000, 18000 and 24000.
    for (int start = 0; start < (int) out.size(); start += 4096)
        clock.process (out.data() + start, 4096, 0);
    const auto positions = triggerPositions (out);
    ASSERT_GE (positions.size(), 4u);
    EXPECT_EQ (positions[0], 0);
    for (size_t k = 1; k < positions.size(); ++k)
        EXPECT_EQ (positions[k] - positions[k - 1], 6000);
    // Every trigger falls on a tick that is a multiple of 96 / 4 = 24.
    for (const int p : positions)
    {
        // Sample 6000 is beat 0.25, which is tick 24. The small addition keeps a product that
        // rounds just under a whole tick from flooring to the tick before.
        const double beats = p * 120.0 / 60.0 / 48000.0;
        EXPECT_EQ ((long) std::floor (96.0 * beats + 1.0e-9) % 24, 0) << p;
    }
}

TEST (Clock, ResolutionOffTempoZeroAndStoppedTransportFireNothing)
{
    // The first four rows each spoil one thing a synced clock needs: a step length, a tempo above
    // zero or a running transport. In the last, 96 ticks over 500 steps rounds to zero ticks and
    // is raised to one.
    for (const auto& [stepsPerBeat, bpm, playing] : { std::tuple { 0.0, 120.0, 1 }, std::tuple { 4.0, 0.0, 1 }, std::tuple { 4.0, -30.0, 1 },
                                                      std::tuple { 4.0, 120.0, 0 }, std::tuple { 500.0, 120.0, 1 } })
    {
        Clock clock;
        clock.prepare (1, 48000.0);
        clock.stepsPerBeat = stepsPerBeat;
        clock.bpm = bpm;
        clock.playing = playing;
        std::vector<float> out (4096, 0.0f);
        clock.process (out.data(), 4096, 0);
        if (stepsPerBeat > 100.0)
            EXPECT_FALSE (triggerPositions (out).empty()); // finer than a tick still steps every tick
        else
            EXPECT_TRUE (triggerPositions (out).empty()) << stepsPerBeat << " " << bpm << " " << playing;
    }
}

TEST (Clock, FreePeriodAndSwing)
{
    Clock clock;
    // At 1000 Hz a sample is a millisecond, so the period is 100 samples. Swing 0.2 makes one step
    // 120 and the next 80, which keeps each pair at 200.
    clock.prepare (1, 1000.0);
    clock.synced = 0;
    clock.freePeriodMs = 100.0f;
    clock.swing = 0.2;
    std::vector<float> out (1000, 0.0f);
    clock.process (out.data(), 1000, 0);
    const auto positions = triggerPositions (out);
    ASSERT_GE (positions.size(), 4u);
    EXPECT_EQ (positions[0], 0);
    EXPECT_EQ (positions[1] - positions[0], 120);
    EXPECT_EQ (positions[2] - positions[1], 80);
    EXPECT_EQ (positions[3] - positions[2], 120);
}

// Holds one stage set up for repeatable rendering: fixed seed, no glide, looping, one step per
// trigger. Some tests call SetUp again to start afresh between renderings; it sets no step levels
// or curves itself, so tests give those themselves.
class CurveSequencerStageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RandomGenerator::seed (1234u);
        stage.prepare (48000.0);
        stage.kind = 1;
        stage.mode = 1;
        stage.enabled = true;
        auto& s = stage.sequencer;
        s.stepsPerTrigger = 1;
        s.ignoreTriggers = false;
        s.advanceFromAnyStep = true;
        s.loop = true;
        s.restart();
        stage.setSmoothingTime (0.0f);
    }

    // Runs n samples from song position `beats` in blocks of up to 4096; returns the 0...1 output.
    std::vector<float> run (double beats, int n, float resolution = 4.0f, float randomness = 0.0f)
    {
        // Both input buffers hold one value throughout, so each block reads them from the start
        // and must not exceed their 4096 samples.
        std::vector<float> out ((size_t) n), res (4096, resolution), rnd (4096, randomness);
        for (int start = 0; start < n; start += 4096)
        {
            const int length = std::min (4096, n - start);
            // At 120 BPM a sample is 2/48000 beat. Starting 1/48000 beat, half a sample, before a
            // step keeps rounding from moving the boundary: from -1/48000, sample i sits at (2i +
            // 1)/48000 beat, and beat 0.25 is first passed at i = 6000.
            stage.setTransport (playingTransport (120.0, beats + start * 2.0 / 48000.0), true);
            stage.processCurves (out.data() + start, length, res.data(), rnd.data());
        }
        // The stage writes -1...1; mapping back lets tests compare with the levels they set.
        for (auto& v : out)
            v = (v + 1.0f) * 0.5f;
        return out;
    }

    CurveSequencerStage stage;
};

TEST_F (CurveSequencerStageTest, StepsFollowTheSongPosition)
{
    for (int i = 0; i < 16; ++i)
    {
        stage.setStepValue (i, (float) i / 16.0f);
        stage.sequencer.steps[i].curve = CurveType::Hold;
    }
    // Beat 2.5 at 4 steps per beat is step 10; the next step starts 6000 samples later at 48 kHz.
    auto out = run (2.5 - 1.0 / 48000.0, 6100);
    // Sample 6000 is the first of step 11 and the run goes on for 100 samples, so the sequencer
    // has already moved on from step 10.
    EXPECT_EQ (stage.sequencer.currentStep, 11);
    EXPECT_NEAR (out[100], 10.0 / 16.0, 1.0e-6);
    EXPECT_NEAR (out[5999], 10.0 / 16.0, 1.0e-6);
    EXPECT_NEAR (out[6001], 11.0 / 16.0, 1.0e-6);
}

TEST_F (CurveSequencerStageTest, CurvesWithinAStep)
{
    auto& seq = stage.sequencer;
    stage.setStepValue (0, 0.2f);
    stage.setStepValue (1, 0.8f);
    struct Case
    {
        int curve, nextCurve;
        double atStart, atQuarter, atMiddle;
    };
    const double pi = 3.14159265358979323846;
    // A half cosine is about 0.146 a quarter of the way along, so the ease reaches about 0.288
    // there.
    const double easeQuarter = std::sin (pi * 0.25 - pi / 2.0) * 0.5 + 0.5;
    // Step 0 is 0.2 and step 1 is 0.8. RampUp heads for 1, so a quarter in it is 0.2 + 0.8 x 0.25
    // = 0.4; RampDown falls from 1 to the step's level. A line aims at where the next step begins,
    // which for RampDown is 1 and not 0.8: hence 0.4 in the last row where the second has 0.35.
    const Case cases[] = {
        { CurveType::Hold, CurveType::Hold, 0.2, 0.2, 0.2 },
        { CurveType::LineToNext, CurveType::Hold, 0.2, 0.35, 0.5 },
        { CurveType::EaseToNext, CurveType::Hold, 0.2, 0.2 + 0.6 * easeQuarter, 0.5 },
        { CurveType::RampUp, CurveType::Hold, 0.2, 0.4, 0.6 },
        { CurveType::RampDown, CurveType::Hold, 1.0, 0.8, 0.6 },
        { CurveType::LineToNext, CurveType::RampDown, 0.2, 0.4, 0.6 },
    };
    for (const auto& c : cases)
    {
        SetUp();
        stage.setStepValue (0, 0.2f);
        stage.setStepValue (1, 0.8f);
        seq.steps[0].curve = c.curve;
        seq.steps[1].curve = c.nextCurve;
        // Start just before beat 0 so the first sample triggers step 0.
        auto out = run (-1.0 / 48000.0, 6000);
        // Sample 0 is already 1/12000 of the way through the step, so a ramp has moved by up to
        // 0.00007; the tolerance leaves room for that.
        EXPECT_NEAR (out[0], c.atStart, 1.0e-3) << c.curve;
        EXPECT_NEAR (out[1500], c.atQuarter, 1.0e-3) << c.curve;
        EXPECT_NEAR (out[3000], c.atMiddle, 1.0e-3) << c.curve;
    }
}

TEST_F (CurveSequencerStageTest, GlideAfterEachStepChange)
{
    stage.setSmoothingTime (10.0f);
    EXPECT_EQ (stage.sequencer.smoothSamples, 480);
    for (int i = 0; i < 16; ++i)
    {
        stage.setStepValue (i, i % 2 == 0 ? 0.0f : 1.0f);
        stage.sequencer.steps[i].curve = CurveType::Hold;
    }
    auto out = run (-1.0 / 48000.0, 12000);
    // From step 0 (level 0) into step 1 (level 1) at sample 6000: a half-cosine glide of 480 samples.
    const double pi = 3.14159265358979323846;
    // The weight starts at 0, so the glide's first sample repeats the last output. It is 0.5 at k
    // = 240, and at k = 480 the glide is over and the level stands alone.
    for (int k = 0; k < 480; k += 40)
    {
        const double a = std::sin (pi * k / 480.0 - pi / 2.0) * 0.5 + 0.5;
        EXPECT_NEAR (out[(size_t) (6000 + k)], a, 1.0e-4) << k;
    }
    EXPECT_NEAR (out[6000 + 480], 1.0, 1.0e-6);
}

TEST_F (CurveSequencerStageTest, RandomnessMovesLevelsByUpToHalfAndRedrawsPerStep)
{
    for (int i = 0; i < 16; ++i)
    {
        stage.setStepValue (i, 0.5f);
        stage.sequencer.steps[i].curve = CurveType::Hold;
    }
    // Replay the generator: each trigger draws once for the clock's random gate, then the step change
    // draws the next step's offset; step k plays the offset drawn at change k - 1.
    RandomGenerator::seed (99u);
    // Comes after the seeding, so the replay below fits only because restarting draws nothing.
    stage.sequencer.restart();
    auto out = run (-1.0 / 48000.0, 6000 * 6, 4.0f, 1.0f);
    RandomGenerator::seed (99u);
    std::vector<double> draws;
    for (int k = 0; k < 7; ++k)
    {
        // The gate's draw is thrown away. It is taken even though the trigger passes, and leaving
        // it out would pair each offset with the wrong number.
        RandomGenerator::next();
        draws.push_back (((double) RandomGenerator::next() / 32767.0 - 0.5) * 2.0 * 0.5);
    }
    std::set<float> distinct;
    // Step 0 is left out because its offset is not among the replayed draws; step 1 plays
    // draws[0].
    for (int step = 1; step < 6; ++step)
    {
        const float level = out[(size_t) (step * 6000 + 3000)];
        EXPECT_NEAR (level, std::clamp (0.5 + draws[(size_t) step - 1], 0.0, 1.0), 1.0e-5) << step;
        EXPECT_LE (std::abs (level - 0.5f), 0.5f);
        distinct.insert (level);
    }
    // Five steps are sampled, so at least four different levels rule out one offset kept for the
    // whole run.
    EXPECT_GT (distinct.size(), 3u);

    SetUp();
    for (int i = 0; i < 16; ++i)
        stage.setStepValue (i, 0.5f);
    auto exact = run (-1.0 / 48000.0, 6000 * 3, 4.0f, 0.0f);
    EXPECT_NEAR (exact[9000], 0.5, 1.0e-6);
}

TEST_F (CurveSequencerStageTest, BipolarOutputOffResolutionAndStoppedHost)
{
    stage.setStepValue (0, 0.5f);
    stage.sequencer.steps[0].curve = CurveType::Hold;
    std::vector<float> out (100), res (100, 4.0f);
    stage.setTransport (playingTransport (120.0, -1.0 / 48000.0), true);
    stage.processCurves (out.data(), 100, res.data(), nullptr);
    EXPECT_NEAR (out[50], 0.0, 1.0e-6); // level 0.5 maps to 0

    // Resolution Off: no triggers, the step holds.
    const int held = stage.sequencer.currentStep;
    // 8192 samples outlast a step at resolution 4, so a clock still running would have moved on.
    // The level is not pinned down here, only that it stays finite without a step length.
    auto off = run (3.0, 8192, 0.0f);
    EXPECT_EQ (stage.sequencer.currentStep, held);
    for (float v : off)
        ASSERT_TRUE (std::isfinite (v));

    // Host stopped: no triggers; the sequencer stands on the step of the position the host
    // reports (beat 5 is step 20, that is 4) and stays there, the phase following that position.
    TransportState stopped = playingTransport (120.0, 5.0);
    stopped.isPlaying = false;
    // Beat 5 begins step 20 exactly, so the phase is 0. Repeating the block shows that the
    // position does not creep forward while stopped.
    for (int block = 0; block < 3; ++block)
    {
        stage.setTransport (stopped, false);
        stage.processCurves (out.data(), 100, res.data(), nullptr);
        EXPECT_EQ (stage.sequencer.currentStep, 4);
        EXPECT_EQ (stage.sequencer.stepPhase, 0.0);
    }
    // Without this, step 4 could be just where the earlier blocks left the sequencer.
    EXPECT_NE (held, 4);

    stage.enabled = false;
    stage.processCurves (out.data(), 100, res.data(), nullptr);
    EXPECT_EQ (out[10], 0.0f);
}

TEST_F (CurveSequencerStageTest, PrepareGivesTheHostRateToClockAndSequencer)
{
    stage.prepare (96000.0);
    EXPECT_EQ (stage.clock.sampleRate, 96000.0);
    EXPECT_EQ (stage.sequencer.sampleRate, 96000.0);
    stage.setSmoothingTime (10.0f);
    EXPECT_EQ (stage.sequencer.smoothSamples, 960);
    // The smoothing time is not set again: prepare works out the samples afresh from the 10 ms, so
    // 960 halves to 480 with the rate.
    stage.prepare (48000.0);
    EXPECT_EQ (stage.sequencer.smoothSamples, 480);
}

TEST (Sequencer, PlainStepsCountTriggersOrFollowTheSong)
{
    Sequencer sequencer;
    sequencer.songLocked = false;
    sequencer.stepCount = 3;
    sequencer.values = std::vector<float> (16, 0.0f);
    sequencer.values[0] = 0.1f;
    sequencer.values[1] = 0.2f;
    sequencer.values[2] = 0.3f;
    sequencer.restart();
    std::vector<float> triggers (8, 0.0f), out (8);
    // Output is 0 until the first trigger, which plays step 0 and not step 1. The fourth trigger
    // wraps past step 2 back to 0.1.
    triggers[1] = triggers[3] = triggers[5] = triggers[7] = 1.0f;
    sequencer.process (triggers.data(), out.data(), 8, 0);
    EXPECT_EQ (out, (std::vector<float> { 0.0f, 0.1f, 0.1f, 0.2f, 0.2f, 0.3f, 0.3f, 0.1f }));

    sequencer.songLocked = true;
    // Beat 2.5 at four steps per beat is step 10, which a count of 3 would fold to step 1.
    sequencer.stepCount = 16;
    sequencer.position = 2.5;
    sequencer.values[10] = 0.9f;
    std::vector<float> one { 1.0f };
    sequencer.process (one.data(), out.data(), 1, 0);
    EXPECT_EQ (sequencer.currentStep, 10);
    EXPECT_FLOAT_EQ (out[0], 0.9f);
}

// A block is rendered a run of samples at a time between step changes; fed one sample per call
// every sample is its own run, which is the plain per-sample machine. Both must agree bit for bit.
namespace
{
// Seven steps a few hundred samples long, with every curve (and one value that is none of them)
// and levels spread over 0...1.
void fastSevenStepSequencer (CurveSequencer& s, bool songLocked, bool bipolar, int smoothSamples)
{
    s.prepare (1, 48000.0);
    // 1500 BPM is 25 beats a second; at four steps per beat a step is 480 samples.
    s.bpm = 1500.0;
    s.stepsPerBeat = 4.0;
    s.stepCount = 7;
    s.songLocked = songLocked;
    s.bipolarOutput = bipolar;
    s.smoothSamples = smoothSamples;
    // Depth scales the distance from base to the level: before any bipolar mapping, level 0.875 at
    // depth 0.5 gives 0.25 + 0.625 x 0.5 = 0.5625.
    s.base = 0.25f;
    for (int i = 0; i < Sequencer::kMaxSteps; ++i)
    {
        s.steps[i].level = (float) ((i * 5) % 9) / 8.0f;
        s.steps[i].curve = i % 6;
    }
}
} // namespace

TEST (CurveSequencer, WholeBlocksMatchOneSampleAtATime)
{
    struct Case
    {
        const char* name;
        bool songLocked, useTriggers, ignoreTriggers, loop, withDepth, withRandomness, bipolar;
        int smoothSamples;
    };
    // Against a step of 480 samples, glides of 7 and 30 end early and 300 takes up much of it. One
    // of 5000 is cut off by each next step, so every new glide starts from an unfinished one.
    const Case cases[] = {
        { "song locked, triggers", true, true, false, true, true, true, true, 30 },
        { "free running, no triggers", false, false, false, true, true, true, false, 30 },
        { "free running, triggers, one shot", false, true, false, false, true, true, true, 7 },
        { "ignore triggers", false, true, true, true, true, true, false, 30 },
        { "no depth or randomness buffers", true, true, false, true, false, false, true, 300 },
        { "glide longer than a step", false, false, false, true, true, true, true, 5000 },
    };

    constexpr int total = 3000;
    std::vector<float> triggers (total, 0.0f), depth (total), randomness (total);
    for (int i = 0; i < total; ++i)
    {
        triggers[(size_t) i] = i % 97 == 5 || i % 251 == 0 ? 1.0f : 0.0f;
        depth[(size_t) i] = 0.5f + 0.5f * (float) std::sin (0.01 * i);
        randomness[(size_t) i] = 0.3f + 0.2f * (float) std::cos (0.003 * i);
    }
    const int blockSizes[] = { 64, 512, 3, 300, 1, 257, 128 };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto make = [&c]
        {
            CurveSequencer s;
            fastSevenStepSequencer (s, c.songLocked, c.bipolar, c.smoothSamples);
            s.ignoreTriggers = c.ignoreTriggers;
            s.loop = c.loop;
            s.startStep = 2;
            s.restart();
            return s;
        };

        // The generator is shared, so each rendering is seeded alike and finished before the other
        // begins; interleaving them would split the draws between the two.
        RandomGenerator::seed (77u);
        auto single = make();
        std::vector<float> expected (total);
        for (int i = 0; i < total; ++i)
            single.process (c.useTriggers ? triggers.data() + i : nullptr, c.withDepth ? depth.data() + i : nullptr,
                            c.withRandomness ? randomness.data() + i : nullptr, expected.data() + i, 1);

        RandomGenerator::seed (77u);
        auto blocks = make();
        std::vector<float> actual (total);
        for (int start = 0, k = 0; start < total; ++k)
        {
            const int length = std::min (blockSizes[k % 7], total - start);
            blocks.process (c.useTriggers ? triggers.data() + start : nullptr, c.withDepth ? depth.data() + start : nullptr,
                            c.withRandomness ? randomness.data() + start : nullptr, actual.data() + start, length);
            start += length;
        }

        // Two flat signals would agree without proving anything, so the output has to move often
        // first.
        int changes = 0;
        for (int i = 1; i < total; ++i)
            changes += expected[(size_t) i] != expected[(size_t) i - 1] ? 1 : 0;
        EXPECT_GT (changes, 100);
        // Comparing bits is stricter than comparing floats: it tells 0 from -0 and accepts a NaN
        // only where both have the same one.
        for (int i = 0; i < total; ++i)
            ASSERT_EQ (std::bit_cast<std::uint32_t> (actual[(size_t) i]), std::bit_cast<std::uint32_t> (expected[(size_t) i]))
                << "sample " << i;
        // A difference in state would show only in the samples of a following call, so it is
        // compared as well.
        EXPECT_EQ (blocks.currentStep, single.currentStep);
        EXPECT_EQ (blocks.samplesSinceStep, single.samplesSinceStep);
        EXPECT_EQ (blocks.lastOutput, single.lastOutput);
    }
}

// A caller that knows the depth and randomness hold one value each through a call says so; the
// held step's level is then worked out once and straight curves skip their scans. The output, its
// state and the glide that starts from it are the bits of the same buffers not so marked.
TEST (CurveSequencer, HeldInputsToldGiveTheBitsOfTheirBuffers)
{
    struct Case
    {
        const char* name;
        bool songLocked;
        float depth, randomness; // NaN: no buffer
        int smoothSamples;
        bool bipolar = true;
    };
    const float none = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        { "song locked, both buffers", true, 0.6f, 0.35f, 0 },
        { "song locked, randomness only, glide", true, none, 0.8f, 40 },
        { "free running, both buffers, glide", false, 0.3f, 0.5f, 25 },
        { "free running, no buffers", false, none, none, 0 },
        { "song locked, full depth, no randomness", true, 1.0f, 0.0f, 500 },
        { "song locked, both buffers, unipolar, glide", true, 0.6f, 0.35f, 40, false },
    };
    constexpr int total = 4000;
    std::vector<float> triggers (total, 0.0f);
    for (int i = 0; i < total; ++i)
        triggers[(size_t) i] = i % 89 == 3 || i % 233 == 0 ? 1.0f : 0.0f;
    const int blockSizes[] = { 512, 64, 3, 300, 1, 1024 };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A NaN setting fills its buffer with NaN, but render passes nullptr in its place, so
        // those samples are not read.
        const std::vector<float> depth (total, c.depth), randomness (total, c.randomness);
        const auto render = [&] (bool told)
        {
            RandomGenerator::seed (91u);
            CurveSequencer s;
            fastSevenStepSequencer (s, c.songLocked, c.bipolar, c.smoothSamples);
            s.restart();
            std::vector<float> out (total);
            for (int start = 0, k = 0; start < total; ++k)
            {
                const int length = std::min (blockSizes[k % 6], total - start);
                s.process (triggers.data() + start, std::isnan (c.depth) ? nullptr : depth.data() + start,
                           std::isnan (c.randomness) ? nullptr : randomness.data() + start, out.data() + start, length, told);
                start += length;
            }
            // Adding the final state to the samples lets the one memcmp cover it too.
            out.push_back (s.lastOutput);
            return out;
        };
        const auto scanned = render (false), told = render (true);
        EXPECT_EQ (0, std::memcmp (scanned.data(), told.data(), sizeof (float) * scanned.size()));
        EXPECT_GT (std::set<float> (scanned.begin(), scanned.end()).size(), 8u);
    }
}

// A block the sequencer says holds one level is one level, bit for bit, whether its runs were
// held steps, glides, curves or step changes; and the sequencer does say so for held steps.
TEST (CurveSequencer, OutputSaidToHoldIsOneLevel)
{
    struct Case
    {
        const char* name;
        bool songLocked, told, allHold;
        int smoothSamples;
    };
    const Case cases[] = {
        { "song locked, told, no glide", true, true, false, 0 },
        { "song locked, told, glide", true, true, false, 40 },
        { "song locked, not told", true, false, false, 0 },
        { "free running, told, glide", false, true, false, 25 },
        // Blocks across a change from one held step to the next: two held runs, two levels.
        { "song locked, told, held steps only", true, true, true, 0 },
    };
    constexpr int total = 6000;
    // Constant depth and randomness make the promise given by told true. The untold row passes the
    // same buffers, so only the flag differs.
    std::vector<float> triggers (total, 0.0f), depth (total, 0.7f), randomness (total, 0.0f);
    for (int i = 0; i < total; ++i)
        triggers[(size_t) i] = i % 89 == 3 || i % 233 == 0 ? 1.0f : 0.0f;
    const int blockSizes[] = { 64, 512, 3, 300, 1, 1024, 128, 17 };

    int held = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RandomGenerator::seed (5u);
        CurveSequencer s;
        fastSevenStepSequencer (s, c.songLocked, true, c.smoothSamples);
        // Without glides or curves only step changes move the output, so a block made of two flat
        // runs at different levels must not be reported as holding.
        if (c.allHold)
            for (auto& step : s.steps)
                step.curve = CurveType::Hold;
        s.restart();
        std::vector<float> out (total);
        for (int start = 0, k = 0; start < total; ++k)
        {
            const int length = std::min (blockSizes[k % 8], total - start);
            s.process (triggers.data() + start, depth.data() + start, randomness.data() + start, out.data() + start, length, c.told);
            if (s.outputHolds())
            {
                ++held;
                for (int i = 1; i < length; ++i)
                    ASSERT_EQ (std::bit_cast<std::uint32_t> (out[(size_t) (start + i)]), std::bit_cast<std::uint32_t> (out[(size_t) start]))
                        << "block at " << start << ", sample " << i;
            }
            start += length;
        }
    }
    // Blocks not reported as holding go unchecked, so without this count the test would pass if
    // outputHolds always said no.
    EXPECT_GT (held, 2);
}

// An edit of a step's level reaches the output at that step's next start while the song plays
// (with the glide of a step change), never in the middle of the step; at rest the step held
// follows the edit, gliding there.
TEST_F (CurveSequencerStageTest, StepEditsWaitForTheirStepWhilePlayingAndGlideAtRest)
{
    const double pi = 3.14159265358979323846;
    const auto glide = [pi] (int k) { return std::sin (pi * k / 480.0 - pi / 2.0) * 0.5 + 0.5; };
    const double start = -1.0 / 48000.0;
    // Makes 188 blocks of 64. The edit at 1024 falls on a block start, which the equality test
    // needs, while step 1 starts at 6000, 48 samples into its block.
    std::vector<float> out (12032);
    std::vector<float> res (64, 4.0f), rnd (64, 0.0f);
    for (const bool playing : { true, false })
    {
        SCOPED_TRACE (playing ? "playing" : "at rest");
        SetUp();
        stage.setSmoothingTime (10.0f);
        for (int i = 0; i < 16; ++i)
        {
            stage.setStepValue (i, 0.25f);
            stage.sequencer.steps[i].curve = CurveType::Hold;
        }
        for (int at = 0; at < (int) out.size(); at += 64)
        {
            // Both the step playing and the next one change in the middle of step 0.
            if (at == 1024)
            {
                stage.setStepValue (0, 0.75f);
                stage.setStepValue (1, 0.75f);
            }
            TransportState t = playingTransport (120.0, playing ? start + at * 2.0 / 48000.0 : 0.0);
            t.isPlaying = playing;
            stage.setTransport (t, playing);
            stage.processCurves (out.data() + at, 64, res.data(), rnd.data());
        }
        for (auto& v : out)
            v = (v + 1.0f) * 0.5f;
        if (playing)
        {
            // Step 0 was edited too, so an edit leaking into the running step would show here as a
            // move towards 0.75.
            EXPECT_NEAR (out[1024 + 100], 0.25, 1.0e-6);
            EXPECT_NEAR (out[5990], 0.25, 1.0e-6);
            for (int k = 0; k < 480; k += 40)
                EXPECT_NEAR (out[(size_t) (6000 + k)], 0.25 + 0.5 * glide (k), 1.0e-4) << k;
        }
        else
        {
            // At rest there is no next start to wait for, so the same glide begins at the first
            // sample after the edit.
            for (int k = 0; k < 480; k += 40)
                EXPECT_NEAR (out[(size_t) (1024 + k)], 0.25 + 0.5 * glide (k), 1.0e-4) << k;
        }
        // Both ways end at 0.75: playing through step 1, which spans 6000 to 11999, and at rest
        // through step 0.
        EXPECT_NEAR (out[11000], 0.75, 1.0e-6);
    }
}
