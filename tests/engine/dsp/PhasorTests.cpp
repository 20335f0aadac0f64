#include "engine/dsp/Phasor.h"

#include <gtest/gtest.h>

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
