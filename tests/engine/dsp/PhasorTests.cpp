#include "engine/dsp/Oscillator.h"
#include "engine/dsp/Phasor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
double wrap (double x) { return x - std::floor (x); }
}

TEST (Phasor, QuarterCycleStepsContinueAcrossBlocks)
{
    Phasor phasor;
    phasor.prepare (1, 4.0);
    std::vector<float> out (4);
    phasor.process (out.data(), 4, 0, { nullptr, nullptr, nullptr, nullptr, ParameterInput::constant (1.0f) });
    EXPECT_EQ (out, (std::vector<float> { 0.0f, 0.25f, 0.5f, 0.75f }));
    phasor.process (out.data(), 1, 0, { nullptr, nullptr, nullptr, nullptr, ParameterInput::constant (1.0f) });
    EXPECT_EQ (out[0], 0.0f);
}

TEST (Phasor, SamePhaseForBlocksOf1And64And4096)
{
    const double fs = 48000.0;
    const int total = 3 * 4096;
    for (const int blockLength : { 1, 64, 4096 })
    {
        for (const bool rateBuffer : { false, true })
        {
            Phasor phasor;
            phasor.prepare (1, fs);
            std::vector<float> out (total), rates (total, 3.7f);
            for (int start = 0; start < total; start += blockLength)
            {
                const ParameterInput rate = rateBuffer ? ParameterInput::fromBuffer (rates.data() + start) : ParameterInput::constant (3.7f);
                phasor.process (out.data() + start, blockLength, 0, { nullptr, nullptr, nullptr, nullptr, rate });
            }
            for (int i = 0; i < total; i += 7)
            {
                const double expected = wrap ((double) (float) (3.7 / fs) * i);
                const double distance = std::abs (out[(size_t) i] - expected);
                ASSERT_LT (std::min (distance, 1.0 - distance), 2.0e-4) << "block " << blockLength << " sample " << i;
            }
        }
    }
}

TEST (Phasor, ChangingRateAccumulatesARunningSum)
{
    const double fs = 1000.0;
    const int n = 500;
    Phasor phasor;
    phasor.prepare (1, fs);
    std::vector<float> rates (2 * n), out (2 * n);
    for (int i = 0; i < 2 * n; ++i)
        rates[(size_t) i] = 1.0f + (float) i / (float) (2 * n);
    phasor.process (out.data(), n, 0, { nullptr, nullptr, nullptr, nullptr, ParameterInput::fromBuffer (rates.data()) });
    phasor.process (out.data() + n, n, 0, { nullptr, nullptr, nullptr, nullptr, ParameterInput::fromBuffer (rates.data() + n) });
    double sum = 0.0;
    for (int i = 0; i < 2 * n; ++i)
    {
        ASSERT_NEAR (out[(size_t) i], wrap (sum), 1.0e-4) << i;
        sum += rates[(size_t) i] / fs;
    }
}

TEST (Phasor, SyncedRestartsAtTriggerPulses)
{
    Phasor phasor;
    phasor.prepare (1, 100.0);
    phasor.setSynced (true);
    std::vector<float> rates (40, 1.0f), trigger (40, 0.0f), out (40);
    trigger[10] = 1.0f;
    trigger[30] = 1.0f;
    phasor.process (out.data(), 40, 0, { nullptr, nullptr, nullptr, trigger.data(), ParameterInput::fromBuffer (rates.data()) });
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR (out[(size_t) i], 0.01 * i, 1.0e-6);
    for (int i = 10; i < 30; ++i)
        EXPECT_NEAR (out[(size_t) i], 0.01 * (i - 10), 1.0e-6);
    for (int i = 30; i < 40; ++i)
        EXPECT_NEAR (out[(size_t) i], 0.01 * (i - 30), 1.0e-6);

    // A pulse at the first sample starts the block from 0 instead of the stored phase.
    std::fill (trigger.begin(), trigger.end(), 0.0f);
    trigger[0] = 1.0f;
    phasor.process (out.data(), 5, 0, { nullptr, nullptr, nullptr, trigger.data(), ParameterInput::fromBuffer (rates.data()) });
    EXPECT_EQ (out[0], 0.0f);
}

TEST (Phasor, OffsetsShapeAndWrapping)
{
    Phasor phasor;
    phasor.prepare (2, 4.0);
    std::vector<float> offset (4, 0.25f), channelOffset (4, 0.7f), out (4);
    float* channelOffsets[] = { nullptr, channelOffset.data() };
    phasor.process (out.data(), 4, 1, { channelOffsets, offset.data(), nullptr, nullptr, ParameterInput::constant (1.0f) });
    const double expected[] = { 0.95, 0.2, 0.45, 0.7 };
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR (out[(size_t) i], expected[i], 1.0e-6) << i;

    // The fold time shape with amount 1 pulls 0.5 to 0.01.
    Phasor shaped;
    shaped.prepare (1, 4.0);
    std::vector<float> shape (4, 1.0f);
    shaped.process (out.data(), 4, 0, { nullptr, nullptr, shape.data(), nullptr, ParameterInput::constant (1.0f) });
    EXPECT_NEAR (out[2], 0.01, 1.0e-6);

    shaped.resetPhase (0);
    EXPECT_EQ (shaped.phases[0], 0.0f);
}

TEST (BeatPhasor, LockedToTheSongOrFreeFromTheTempo)
{
    BeatPhasor phasor;
    phasor.prepare (1, 48000.0);
    phasor.rateBars = 0.5f;
    phasor.playing = true;
    phasor.beatPosition = 6.0;
    std::vector<float> out (4096);
    phasor.process (out.data(), 64, 0, { nullptr, nullptr, nullptr, nullptr, true });
    EXPECT_NEAR (out[0], 0.0, 1.0e-6);
    EXPECT_NEAR (out[48], 2.0 / 48000.0 * 48.0 / 2.0, 1.0e-6);

    // Not playing: 120 BPM over 2 beats per cycle is 1 Hz from the stored phase.
    phasor.playing = false;
    phasor.process (out.data(), 4096, 0, { nullptr, nullptr, nullptr, nullptr, true });
    for (int i = 0; i < 4096; i += 100)
        ASSERT_NEAR (out[(size_t) i], i / 48000.0, 1.0e-5);
}

TEST (BeatPhasor, SongLockedPhaseIsTheSameForBlocksOf1And64And4096)
{
    const double fs = 44100.0, bps = 140.0 / 60.0, start = 1000.25;
    const int total = 2 * 4096;
    for (const int blockLength : { 1, 64, 4096 })
    {
        BeatPhasor phasor;
        phasor.prepare (1, fs);
        phasor.rateBars = 0.375f;
        phasor.playing = true;
        phasor.beatsPerSecond = bps;
        std::vector<float> out (total);
        for (int s = 0; s < total; s += blockLength)
        {
            phasor.beatPosition = start + bps / fs * s;
            phasor.process (out.data() + s, blockLength, 0, { nullptr, nullptr, nullptr, nullptr, true });
        }
        for (int i = 0; i < total; i += 13)
        {
            const double expected = wrap ((start + bps / fs * i) / (4.0 * 0.375));
            const double distance = std::abs (out[(size_t) i] - expected);
            ASSERT_LT (std::min (distance, 1.0 - distance), 1.0e-5) << "block " << blockLength << " sample " << i;
        }
    }
}

TEST (TriggerDetector, PulseMaximaAndRisingCrossings)
{
    TriggerDetector pulses (0);
    const float pulseTrain[] = { 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f };
    EXPECT_EQ (pulses.detect (pulseTrain, 7), (std::vector<std::uint64_t> { 1, 4, 5 }));
    const float descending[] = { 0.5f, 1.0f, 0.3f, 0.2f, 0.0f };
    EXPECT_EQ (pulses.detect (descending, 5), (std::vector<std::uint64_t> { 1, 2, 3 }));
    EXPECT_TRUE (pulses.detect (nullptr, 5).empty());

    TriggerDetector crossings (1);
    const float ramp[] = { 0.3f, 0.6f, 0.9f, 0.2f, 0.5f };
    EXPECT_EQ (crossings.detect (ramp, 5), (std::vector<std::uint64_t> { 1, 4 }));
    // The previous block ended at 0.5 (centred 0), not below: no crossing at the start.
    const float next[] = { 0.1f, 0.7f };
    EXPECT_EQ (crossings.detect (next, 2), (std::vector<std::uint64_t> { 1 }));
    // It ended above: a block starting below and rising again crosses once more.
    const float low[] = { 0.2f };
    crossings.detect (low, 1);
    const float high[] = { 0.8f };
    EXPECT_EQ (crossings.detect (high, 1), (std::vector<std::uint64_t> { 0 }));
}

TEST (Phasor, OffsetsWrapEveryKindOfValueToAPhase)
{
    // A phasor at 0 Hz writes exactly its offsets, wrapped: x - trunc (x), non-finite as 0.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> values { 0.0f,       -0.0f,      0.25f,       -0.25f,      1.0f,       -1.0f,      0.99999994f, -3.75f,
                                      7.5f,       123.456f,   -0.5f,       8388607.5f,  -8388607.5f, 8388608.0f, 8388609.0f, -8388609.0f,
                                      1.0e30f,    -1.0e30f,   1.0e-40f,    -1.0e-40f,   inf,        -inf,       nan };
    const int n = (int) values.size();
    const std::vector<float> half (n, 0.5f);
    struct Case
    {
        const char* name;
        const float* offset;
        const float* channelOffset;
    };
    const Case cases[] = { { "offset", values.data(), nullptr },
                           { "channel offset", nullptr, values.data() },
                           { "both", values.data(), half.data() } };
    for (const auto& c : cases)
    {
        Phasor phasor;
        phasor.prepare (1, 48000.0);
        std::vector<float> out (n);
        float* channelOffsets[] = { const_cast<float*> (c.channelOffset) };
        phasor.process (out.data(), n, 0,
                        { c.channelOffset != nullptr ? channelOffsets : nullptr, c.offset, nullptr, nullptr, ParameterInput::constant (0.0f) });
        for (int i = 0; i < n; ++i)
        {
            float x = 0.0f;
            if (c.offset != nullptr)
                x += c.offset[i];
            if (c.channelOffset != nullptr)
                x += c.channelOffset[i];
            const double wrapped = std::isfinite (x) ? (double) x - std::trunc ((double) x) : 0.0;
            EXPECT_EQ (out[(size_t) i], (float) wrapped) << c.name << " " << values[(size_t) i];
            EXPECT_FALSE (std::signbit (out[(size_t) i]) && out[(size_t) i] == 0.0f) << c.name << " " << values[(size_t) i];
        }
    }
}

TEST (Phasor, TimeShapeOfZeroLeavesPhasesAsNoShapeDoes)
{
    // Only a shape that is zero (of either sign) throughout the block may leave the fold out; one
    // non-zero sample anywhere folds that sample and leaves the others as they were. The offset
    // keeps every phase away from 0, which the fold leaves alone.
    const int n = 300;
    const double fs = 1000.0;
    const std::vector<float> offset (n, 0.3f);
    struct Case
    {
        const char* name;
        int foldedSample; // -1: none
        float zero;
    };
    const Case cases[] = { { "all zero", -1, 0.0f }, { "all negative zero", -1, -0.0f }, { "first sample", 0, 0.0f },
                           { "middle sample", 150, 0.0f }, { "last sample", n - 1, 0.0f } };
    for (const auto& c : cases)
    {
        Phasor plain, shaped;
        plain.prepare (1, fs);
        shaped.prepare (1, fs);
        std::vector<float> shape (n, c.zero), rates (n), expected (n), out (n);
        for (int i = 0; i < n; ++i)
            rates[(size_t) i] = 3.0f + 0.01f * (float) i;
        if (c.foldedSample >= 0)
            shape[(size_t) c.foldedSample] = 0.8f;
        plain.process (expected.data(), n, 0, { nullptr, offset.data(), nullptr, nullptr, ParameterInput::fromBuffer (rates.data()) });
        shaped.process (out.data(), n, 0, { nullptr, offset.data(), shape.data(), nullptr, ParameterInput::fromBuffer (rates.data()) });
        for (int i = 0; i < n; ++i)
        {
            if (i != c.foldedSample)
            {
                ASSERT_EQ (out[(size_t) i], expected[(size_t) i]) << c.name << " sample " << i;
                continue;
            }
            const double x = expected[(size_t) i], k = 0.98 * 0.8;
            EXPECT_NEAR (out[(size_t) i], x * (1.0 - k) / (1.0 + k - 2.0 * k * x), 1.0e-6) << c.name;
            EXPECT_NE (out[(size_t) i], expected[(size_t) i]) << c.name;
        }
        EXPECT_EQ (shaped.phases[0], plain.phases[0]) << c.name;
    }
}

TEST (Phasor, DifferentRatesWithOneIncrementStillSumOneByOne)
{
    // Two neighbouring rates whose increments round to the same float: a block alternating them
    // is not a uniform rate, and its phase is the running sum of the increments, added one by
    // one in single precision (the running sum is exact behaviour that blocks of any length
    // repeat), not a ramp of one slope.
    const double fs = 48000.0;
    const float scale = (float) (1.0 / fs);
    float r1 = 1.5f;
    while (r1 * scale != std::nextafter (r1, 2.0f * r1) * scale)
        r1 = std::nextafter (r1, 2.0f * r1);
    const float r2 = std::nextafter (r1, 2.0f * r1);
    ASSERT_LT (r1, 2.0f);

    const int n = 4096;
    std::vector<float> rates (n), out (n);
    for (int i = 0; i < n; ++i)
        rates[(size_t) i] = i % 2 == 0 ? r1 : r2;
    Phasor phasor;
    phasor.prepare (1, fs);
    phasor.process (out.data(), n, 0, { nullptr, nullptr, nullptr, nullptr, ParameterInput::fromBuffer (rates.data()) });

    float sum = 0.0f;
    bool differsFromRamp = false;
    for (int i = 0; i < n; ++i)
    {
        ASSERT_EQ (out[(size_t) i], sum) << i;
        differsFromRamp |= sum != r1 * scale * (float) i;
        sum += rates[(size_t) i] * scale;
    }
    EXPECT_TRUE (differsFromRamp) << "the case must tell a running sum from a ramp";
}

TEST (Phasor, SinesInOnePassMatchPhasesThenSines)
{
    // processSine must give, bit for bit, what process followed by sineOfPhases gives, and leave
    // the same phase behind, for each way the rate and the offsets can arrive; the blocks are of
    // several lengths so that whole chunks, a partial chunk and single samples all occur.
    const double fs = 48000.0;
    const int total = 3000;
    std::vector<float> moving (total), steady (total, 2.5f), offset (total), channelOffset (total), zeros (total, 0.0f);
    for (int i = 0; i < total; ++i)
    {
        moving[(size_t) i] = 2.0f + 1.5f * std::sin (0.002f * (float) i) + (i % 97 == 0 ? -9.0f : 0.0f);
        offset[(size_t) i] = 0.3f * std::cos (0.01f * (float) i) - 0.6f;
        channelOffset[(size_t) i] = i > 1500 ? 0.25f : -0.125f;
    }
    moving[1234] = std::numeric_limits<float>::quiet_NaN();
    offset[2222] = std::numeric_limits<float>::infinity();

    struct Case
    {
        const char* name;
        const float* rates; // nullptr: the constant 3.25 Hz
        const float* offset;
        const float* channelOffset;
        const float* shape;
    };
    const Case cases[] = { { "constant rate", nullptr, nullptr, nullptr, nullptr },
                           { "steady rate buffer, time offset", steady.data(), offset.data(), nullptr, nullptr },
                           { "moving rate", moving.data(), nullptr, nullptr, nullptr },
                           { "moving rate, time offset", moving.data(), offset.data(), nullptr, zeros.data() },
                           { "moving rate, channel offset", moving.data(), nullptr, channelOffset.data(), nullptr },
                           { "moving rate, both offsets", moving.data(), offset.data(), channelOffset.data(), zeros.data() },
                           { "constant rate, both offsets", nullptr, offset.data(), channelOffset.data(), nullptr } };
    const int lengths[] = { 512, 1, 37, 64, 200, 16, 33, 4096 };
    for (const auto& c : cases)
    {
        for (const int quadrants : { 0, 1 })
        {
            Phasor separate, fused;
            separate.prepare (1, fs);
            fused.prepare (1, fs);
            std::vector<float> expected (kMaxBlockSamples), out (kMaxBlockSamples);
            for (int start = 0, b = 0; start < total; ++b)
            {
                const int n = std::min (lengths[b % 8], total - start);
                const float* channelOffsets[] = { c.channelOffset != nullptr ? c.channelOffset + start : nullptr };
                const PhasorParameters p { c.channelOffset != nullptr ? const_cast<float**> (channelOffsets) : nullptr,
                                           c.offset != nullptr ? c.offset + start : nullptr, c.shape != nullptr ? c.shape + start : nullptr, nullptr,
                                           c.rates != nullptr ? ParameterInput::fromBuffer (c.rates + start) : ParameterInput::constant (3.25f) };
                separate.process (expected.data(), n, 0, p);
                QandelDSP::sineOfPhases (expected.data(), n, 0.75f, quadrants);
                ASSERT_TRUE (fused.processSine (out.data(), n, 0, p, 0.75f, quadrants)) << c.name;
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (std::bit_cast<std::uint32_t> (out[(size_t) i]), std::bit_cast<std::uint32_t> (expected[(size_t) i]))
                        << c.name << " quadrants " << quadrants << " sample " << start + i;
                ASSERT_EQ (fused.phases[0], separate.phases[0]) << c.name << " after sample " << start + n;
                start += n;
            }
        }
    }
}

TEST (Phasor, SinesInOnePassMatchPhasesThenSinesOnTheGrid)
{
    // On the owner's grid a moving rate is summed per cell; processSine's exact sines must still be,
    // bit for bit, what process followed by sineOfPhases gives, for cells longer than a pass's
    // chunks and calls that end anywhere in them (a pass turns its sums into phases a chunk behind),
    // and for cells longer than the longest call, which no call holds whole.
    const double fs = 48000.0;
    std::vector<float> rates (3 * kMaxBlockSamples);
    for (size_t i = 0; i < rates.size(); ++i)
        rates[i] = 2.0f + 1.5f * std::sin (0.002f * (float) i);
    struct Case
    {
        int cell;
        std::vector<int> calls;
    };
    const Case cases[] = { { 80, { 80 } },
                           { 200, { 130, 70 } },
                           { 200, { 33, 95, 1, 71 } },
                           { 4096, { 1000, 97, 2400 } },
                           { 2 * kMaxBlockSamples, { kMaxBlockSamples } } };
    for (const auto& c : cases)
    {
        const int total = c.cell > kMaxBlockSamples ? (int) rates.size() : 2400;
        Phasor separate, fused;
        separate.prepare (1, fs);
        fused.prepare (1, fs);
        separate.blockSize = fused.blockSize = (std::uint64_t) c.cell;
        fused.turnSines = false;
        std::vector<float> expected (kMaxBlockSamples), out (kMaxBlockSamples);
        for (int start = 0, b = 0; start < total; ++b)
        {
            const int n = std::min ({ c.calls[(size_t) b % c.calls.size()], total - start, c.cell - start % c.cell });
            separate.cellPosition = fused.cellPosition = start % c.cell;
            const PhasorParameters p { nullptr, nullptr, nullptr, nullptr, ParameterInput::fromBuffer (rates.data() + start) };
            separate.process (expected.data(), n, 0, p);
            QandelDSP::sineOfPhases (expected.data(), n, 0.75f, 0);
            ASSERT_TRUE (fused.processSine (out.data(), n, 0, p, 0.75f, 0));
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (std::bit_cast<std::uint32_t> (out[(size_t) i]), std::bit_cast<std::uint32_t> (expected[(size_t) i]))
                    << "cells of " << c.cell << ", sample " << start + i;
            ASSERT_EQ (fused.phases[0], separate.phases[0]) << "cells of " << c.cell << ", after sample " << start + n;
            start += n;
        }
    }
}

TEST (Phasor, SinesInOnePassDeclineRestartsAndShapes)
{
    // Restarts, a folding shape and a sine offset too large for the shortened sine need the
    // separate steps: processSine leaves them, and the phase, alone.
    std::vector<float> rates (64, 2.0f), trigger (64, 0.0f), shape (64, 0.0f);
    trigger[10] = 1.0f;
    shape[63] = 0.5f;
    Phasor phasor;
    phasor.prepare (1, 1000.0);
    phasor.phases[0] = 0.4f;
    phasor.setSynced (true);
    std::vector<float> out (64, 7.0f);
    EXPECT_FALSE (phasor.processSine (out.data(), 64, 0, { nullptr, nullptr, nullptr, trigger.data(), ParameterInput::fromBuffer (rates.data()) }, 0.0f, 0));
    EXPECT_FALSE (phasor.processSine (out.data(), 64, 0, { nullptr, nullptr, shape.data(), nullptr, ParameterInput::fromBuffer (rates.data()) }, 0.0f, 0));
    phasor.setSynced (false);
    EXPECT_FALSE (phasor.processSine (out.data(), 64, 0, { nullptr, nullptr, nullptr, nullptr, ParameterInput::fromBuffer (rates.data()) }, 5.0e6f, 0));
    EXPECT_EQ (out, std::vector<float> (64, 7.0f));
    EXPECT_EQ (phasor.phases[0], 0.4f);
}

TEST (BeatPhasor, SinesInOnePassMatchPhasesThenSinesUnlessSongLocked)
{
    // Free from the tempo, the beat phasor's sines in one pass are those of its phases; locked to
    // a playing song it declines, and its phases come from the song position instead.
    std::vector<float> offset (512);
    for (int i = 0; i < 512; ++i)
        offset[(size_t) i] = 0.001f * (float) i - 0.2f;
    for (const bool withOffset : { false, true })
    {
        BeatPhasor separate, fused;
        for (auto* phasor : { &separate, &fused })
        {
            phasor->prepare (1, 44100.0);
            phasor->rateBars = 0.375f;
            phasor->beatsPerSecond = 2.3;
            phasor->playing = true;
        }
        std::vector<float> expected (512), out (512);
        const BeatPhasorParameters p { nullptr, withOffset ? offset.data() : nullptr, nullptr, nullptr, false };
        for (const int n : { 512, 7, 64, 300 })
        {
            separate.process (expected.data(), n, 0, p);
            QandelDSP::sineOfPhases (expected.data(), n, 0.75f, 1);
            ASSERT_TRUE (fused.processSine (out.data(), n, 0, p, 0.75f, 1));
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (std::bit_cast<std::uint32_t> (out[(size_t) i]), std::bit_cast<std::uint32_t> (expected[(size_t) i])) << n << " " << i;
            ASSERT_EQ (fused.phases[0], separate.phases[0]);
        }
        EXPECT_FALSE (fused.processSine (out.data(), 64, 0, { nullptr, nullptr, nullptr, nullptr, true }, 0.75f, 1));
    }
}

// The tempo, the cycle's length in bars, the bar's length in beats and the sample rate each
// reach the next block, however long the ones before held them: the phase steps by the tempo over
// the cycle's beats at the sample rate (not at all for a cycle of no length, or a tempo that is no
// number or too fast for any rate), and the sines in one pass stay those of the phases. Each block is a cell of the grid.
TEST (BeatPhasor, EachChangeOfTempoCycleOrRateTakesEffectInTheNextBlock)
{
    struct Change
    {
        const char* name;
        void (*apply) (BeatPhasor&);
    };
    const Change changes[] = {
        { "tempo", [] (BeatPhasor& b) { b.beatsPerSecond = 3.1; } },
        { "cycle", [] (BeatPhasor& b) { b.rateBars = 0.125f; } },
        { "bar", [] (BeatPhasor& b) { b.beatsPerBar = 3.0f; } },
        { "sample rate", [] (BeatPhasor& b) { b.prepare (1, 96000.0); } },
        { "cycle of no length", [] (BeatPhasor& b) { b.rateBars = 0.0f; } },
        { "tempo of no number", [] (BeatPhasor& b) { b.beatsPerSecond = std::numeric_limits<double>::quiet_NaN(); } },
        { "tempo beyond any rate", [] (BeatPhasor& b) { b.beatsPerSecond = 1.0e300; } },
    };
    const int n = 64;
    for (const auto& change : changes)
    {
        BeatPhasor phases, sines;
        for (auto* b : { &phases, &sines })
        {
            b->prepare (1, 48000.0);
            b->rateBars = 0.5f;
            b->beatsPerSecond = 2.0;
            // Exact sines, which the phases' sines match bit for bit.
            b->turnSines = false;
        }
        const BeatPhasorParameters p { nullptr, nullptr, nullptr, nullptr, false };
        std::vector<float> out ((size_t) n), sined ((size_t) n);
        for (int block = 0; block < 6; ++block)
        {
            if (block == 3)
                for (auto* b : { &phases, &sines })
                    change.apply (*b);
            const double cycleBeats = (double) phases.beatsPerBar * (double) phases.rateBars;
            // A rate beyond a float's range stands for 0 Hz, as one of no number does.
            const double hertz = cycleBeats > 0.0 && std::isfinite ((float) (phases.beatsPerSecond / cycleBeats))
                                     ? phases.beatsPerSecond / cycleBeats
                                     : 0.0;
            const double step = hertz / phases.sampleRate;
            phases.cellPosition = 0;
            phases.process (out.data(), n, 0, p);
            for (int i = 1; i < n; ++i)
                ASSERT_NEAR (wrap ((double) out[(size_t) i] - (double) out[(size_t) i - 1] + 0.5) - 0.5, step, 1.0e-6)
                    << change.name << ", block " << block << ", sample " << i;

            std::copy (out.begin(), out.end(), sined.begin());
            QandelDSP::sineOfPhases (sined.data(), n, 0.25f, 0);
            sines.cellPosition = 0;
            ASSERT_TRUE (sines.processSine (out.data(), n, 0, p, 0.25f, 0));
            ASSERT_EQ (0, std::memcmp (out.data(), sined.data(), sizeof (float) * (size_t) n)) << change.name << ", block " << block;
        }
    }
}

TEST (Phasor, CellsCutByCallsGiveTheBitsOfWholeCells)
{
    // On the owner's grid of 64-sample cells a cell's phases are the same bits however the calls
    // cut it, whether its rate is held (here at the LFO's lowest rate, whose increment is a few
    // units of the phase's last place), moves, or is held for part of the cell: a call that ends
    // inside a held stretch runs it as a ramp, while a call holding the whole cell sums it. So are
    // the exact sines; the turned ones (turned from different points in a ramp and a sum) stay
    // within 1e-6 of the whole cells'.
    constexpr int cell = 64, cells = 8, total = cell * cells;
    constexpr float lowest = 0.015625f;
    struct Case
    {
        const char* name;
        float (*rateAt) (int cellIndex, int k);
    };
    const Case cases[] = {
        { "held at the lowest rate", [] (int, int) { return lowest; } },
        { "held, then moving within each cell", [] (int, int k) { return k < 40 ? lowest : lowest + 0.05f * (float) (k - 39); } },
        { "moving, then held", [] (int, int k) { return k < 20 ? 3.0f + 0.1f * (float) k : lowest; } },
        { "moving throughout", [] (int c, int k) { return 2.0f + 1.5f * std::sin (0.01f * (float) (c * cell + k)); } },
        { "two held rates in turn", [] (int c, int k) { return (k < 30) == (c % 2 == 0) ? lowest : 7.25f; } },
    };
    enum Output
    {
        phases,
        exactSines,
        turnedSines
    };
    // Calls of these lengths in turn, each told where it starts in the grid.
    const auto render = [] (const std::vector<float>& rates, const std::vector<int>& calls, Output output)
    {
        Phasor phasor;
        phasor.prepare (1, 48000.0);
        phasor.phases[0] = 0.9f; // where a unit of the last place is largest
        phasor.turnSines = output == turnedSines;
        std::vector<float> out (total);
        for (int at = 0, c = 0; at < total; ++c)
        {
            const int n = std::min (calls[(size_t) c % calls.size()], total - at);
            phasor.cellPosition = at % cell;
            const PhasorParameters p { nullptr, nullptr, nullptr, nullptr, ParameterInput::fromBuffer (rates.data() + at) };
            if (output == phases)
                phasor.process (out.data() + at, n, 0, p);
            else
                EXPECT_TRUE (phasor.processSine (out.data() + at, n, 0, p, 0.0f, 0));
            at += n;
        }
        out.push_back (phasor.phases[0]); // and the phase left for the next cell
        return out;
    };
    const std::vector<std::vector<int>> cuts { { 1 }, { 17 }, { 5, 40, 3, 64, 23 }, { total } };
    for (const auto& c : cases)
    {
        std::vector<float> rates (total);
        for (int i = 0; i < total; ++i)
            rates[(size_t) i] = c.rateAt (i / cell, i % cell);
        for (const Output output : { phases, exactSines, turnedSines })
        {
            const auto whole = render (rates, { cell }, output);
            for (const auto& calls : cuts)
            {
                const auto cut = render (rates, calls, output);
                for (int i = 0; i <= total; ++i)
                {
                    SCOPED_TRACE (std::string (c.name) + ", output " + std::to_string ((int) output) + ", calls of " + std::to_string (calls[0])
                                  + (calls.size() > 1 ? " and others" : "") + ", sample " + std::to_string (i));
                    if (output == turnedSines && i < total)
                        ASSERT_NEAR (cut[(size_t) i], whole[(size_t) i], 1.0e-6f);
                    else
                        ASSERT_EQ (std::bit_cast<std::uint32_t> (cut[(size_t) i]), std::bit_cast<std::uint32_t> (whole[(size_t) i]));
                }
            }
        }
    }
}

// A call of whole grid cells whose rate moves runs them in one pass; its phases and sines, turned
// or exact, with and without a time offset, are the bits of calls of one cell each, also where
// cells holding one rate (ramps) break the runs, and so is the phase it leaves. Calls of half a
// cell, which go the general way, sample by sample from the cell's sum so far, give them too.
template <int cell>
static void checkRunsOfWholeCells()
{
    constexpr int cells = 12, total = cell * cells;
    struct Case
    {
        const char* name;
        float (*rateAt) (int cellIndex, int k);
        float (*offsetAt) (int i); // null: no time offset
    };
    const Case cases[] = {
        { "moving throughout", [] (int c, int k) { return 2.0f + 1.5f * std::sin (0.01f * (float) (c * cell + k)); }, nullptr },
        { "every third cell held", [] (int c, int k) { return c % 3 == 1 ? 0.5f : 40.0f + (float) (c * cell + k); }, nullptr },
        { "fast and moving", [] (int c, int k) { return 900.0f + 3.0f * (float) (c * cell + k); }, nullptr },
        { "moving, offset from zeros to moving", [] (int c, int k) { return 3.0f - 0.002f * (float) (c * cell + k); },
          [] (int i) { return i < total / 2 ? 0.0f : 0.001f * (float) (i - total / 2); } },
    };
    const auto render = [] (const std::vector<float>& rates, const std::vector<float>& offsets, const std::vector<int>& calls, bool turn)
    {
        Phasor phasor;
        phasor.prepare (1, 48000.0);
        phasor.blockSize = cell;
        phasor.phases[0] = 0.9f;
        phasor.turnSines = turn;
        std::vector<float> out (total);
        for (int at = 0, c = 0; at < total; ++c)
        {
            const int n = std::min (calls[(size_t) c % calls.size()], total - at);
            phasor.cellPosition = at % cell;
            const PhasorParameters p { nullptr, offsets.empty() ? nullptr : offsets.data() + at, nullptr, nullptr,
                                       ParameterInput::fromBuffer (rates.data() + at) };
            EXPECT_TRUE (phasor.processSine (out.data() + at, n, 0, p, 0.0f, 0));
            at += n;
        }
        out.push_back (phasor.phases[0]);
        return out;
    };
    for (const auto& c : cases)
    {
        std::vector<float> rates (total), offsets;
        for (int i = 0; i < total; ++i)
            rates[(size_t) i] = c.rateAt (i / cell, i % cell);
        if (c.offsetAt != nullptr)
            for (int i = 0; i < total; ++i)
                offsets.push_back (c.offsetAt (i));
        for (const bool turn : { true, false })
        {
            const auto oneCellEach = render (rates, offsets, { cell }, turn);
            for (const auto& calls : std::vector<std::vector<int>> { { cell / 2 }, { 2 * cell }, { 3 * cell, cell, 4 * cell }, { total } })
            {
                SCOPED_TRACE (std::string (c.name) + ", cells of " + std::to_string (cell) + (turn ? ", turned" : ", exact") + ", calls of " + std::to_string (calls[0]) + " first");
                const auto runs = render (rates, offsets, calls, turn);
                ASSERT_EQ (0, std::memcmp (runs.data(), oneCellEach.data(), sizeof (float) * runs.size()));
            }
        }
    }
}

// The grid's own cells of 64 samples, and cells of a length found only at run time.
TEST (Phasor, RunsOfWholeCellsGiveTheBitsOfOneCallPerCell)
{
    checkRunsOfWholeCells<64>();
    checkRunsOfWholeCells<48>();
}

TEST (Phasor, TurnedRampsWithoutOffsetsGiveTheBitsOfAnOffsetOfZeros)
{
    // On the grid a ramp's sines are turned on stride by stride. Without offsets every stride's
    // first sines are computed side by side; with a time offset of zeros each stride goes on its
    // own (the general way, which gives a zero offset the bits of none). The two must agree bit for
    // bit, and leave the same phase, for every stride (64 down to 8, and exact sines above), cells
    // of a power of two, of none, of one sample and longer than a call, calls that cut the cells and
    // calls of more strides than are computed at once.
    const double fs = 48000.0;
    struct Case
    {
        const char* name;
        int cell;
        std::vector<int> calls;
    };
    const Case cases[] = {
        { "cells of 64, calls of 64", 64, { 64 } },
        { "cells of 64, calls of whole cells", 64, { 512, 4096, 128 } },
        { "cells of 64, calls that cut cells", 64, { 17, 100, 1, 64, 45, 300 } },
        { "cells of 80", 80, { 80, 800, 33, 4000 } },
        { "cells of 1", 1, { 1, 4096, 100 } },
        { "cells of 4096", 4096, { 4096, 1000, 96 } },
    };
    // Strides of 64, 32, 16 and 8 samples, then exact sines.
    const float rates[] = { 3.0f, 150.0f, 300.0f, 600.0f, 2000.0f };
    const int total = 3 * 4096;
    const std::vector<float> zeros ((size_t) total, 0.0f);
    for (const auto& c : cases)
        for (const float rate : rates)
            for (const int quadrants : { 0, 1 })
            {
                Phasor plain, zeroOffset;
                for (Phasor* phasor : { &plain, &zeroOffset })
                {
                    phasor->prepare (1, fs);
                    phasor->blockSize = (std::uint64_t) c.cell;
                    phasor->phases[0] = 0.9f;
                }
                std::vector<float> expected (kMaxBlockSamples), out (kMaxBlockSamples);
                for (int start = 0, b = 0; start < total; ++b)
                {
                    const int n = std::min (c.calls[(size_t) b % c.calls.size()], total - start);
                    plain.cellPosition = zeroOffset.cellPosition = start % c.cell;
                    const PhasorParameters withZeros { nullptr, zeros.data() + start, nullptr, nullptr, ParameterInput::constant (rate) };
                    const PhasorParameters without { nullptr, nullptr, nullptr, nullptr, ParameterInput::constant (rate) };
                    ASSERT_TRUE (zeroOffset.processSine (expected.data(), n, 0, withZeros, 0.75f, quadrants));
                    ASSERT_TRUE (plain.processSine (out.data(), n, 0, without, 0.75f, quadrants));
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ (std::bit_cast<std::uint32_t> (out[(size_t) i]), std::bit_cast<std::uint32_t> (expected[(size_t) i]))
                            << c.name << ", " << rate << " Hz, quadrants " << quadrants << ", sample " << start + i;
                    ASSERT_EQ (std::bit_cast<std::uint32_t> (plain.phases[0]), std::bit_cast<std::uint32_t> (zeroOffset.phases[0]))
                        << c.name << ", " << rate << " Hz, after sample " << start + n;
                    start += n;
                }
            }
}
