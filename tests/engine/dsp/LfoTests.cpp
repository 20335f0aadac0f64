#include "engine/dsp/Lfo2.h"

#include <numbers>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace
{

QandelDSP::Lfo2Parameters freeParameters (const std::vector<float>& rate, const std::vector<float>& zeros)
{
    QandelDSP::Lfo2Parameters p;
    p.freeRate = ParameterInput::fromBuffer (rate.data());
    p.syncRate = ParameterInput::fromBuffer (zeros.data());
    p.smooth = ParameterInput::fromBuffer (zeros.data());
    return p;
}
} // namespace

TEST (Lfo2, WaveformsOverOneCycle)
{
    const double fs = 1000.0;
    const int n = 1000; // one cycle at 1 Hz
    struct Case
    {
        int oscillatorWaveform;
        double (*reference) (double);
    };
    const Case cases[] = {
        { QandelDSP::OscillatorWaveform::Cosine, [] (double p) { return std::sin (2.0 * std::numbers::pi * p); } },
        { QandelDSP::OscillatorWaveform::Triangle, [] (double p) { return p < 0.25 ? 4 * p : (p < 0.75 ? 2 - 4 * p : 4 * p - 4); } },
        { QandelDSP::OscillatorWaveform::Saw, [] (double p) { return 2 * p - 1; } },
        { QandelDSP::OscillatorWaveform::InverseSaw, [] (double p) { return 1 - 2 * p; } },
        { QandelDSP::OscillatorWaveform::Square, [] (double p) { return p == 0.0 ? 0.5 : (p < 0.5 ? 1.0 : (p > 0.5 ? -1.0 : 0.5)); } },
    };
    const std::vector<float> rate (n, 1.0f), zeros (n, 0.0f);
    for (const auto& c : cases)
    {
        QandelDSP::Lfo2 lfo;
        lfo.oscillator.waveform = c.oscillatorWaveform;
        lfo.prepare (1, fs);
        std::vector<float> out (n);
        lfo.process (out.data(), n, 0, freeParameters (rate, zeros));
        for (int i = 0; i < n; ++i)
        {
            if (c.oscillatorWaveform == QandelDSP::OscillatorWaveform::Square && (i == 500))
                continue; // exactly on the edge
            ASSERT_NEAR (out[(size_t) i], c.reference (i / fs), 1.0e-4) << "waveform " << c.oscillatorWaveform << " sample " << i;
        }
    }
}

TEST (Lfo2, AmountBiasAndClamp)
{
    const int n = 100;
    const std::vector<float> rate (n, 2.5f), zeros (n, 0.0f), amount (n, 3.0f), bias (n, 0.5f);
    QandelDSP::Lfo2 lfo;
    lfo.prepare (1, 1000.0);
    auto p = freeParameters (rate, zeros);
    p.amount = ParameterInput::fromBuffer (amount.data());
    p.bias = ParameterInput::fromBuffer (bias.data());
    std::vector<float> out (n);
    lfo.process (out.data(), n, 0, p);
    for (int i = 0; i < n; ++i)
        ASSERT_NEAR (out[(size_t) i], std::clamp (3.0 * std::sin (2.0 * std::numbers::pi * 2.5 * i / 1000.0) + 0.5, -1.0, 1.0), 1.0e-4) << i;
}

TEST (Lfo2, SyncRatesQuantiseTripletsUnlessAllowed)
{
    QandelDSP::Lfo2 lfo;
    const std::pair<float, float> cases[] = {
        { 1.0f / 3.0f, 0.25f }, { 1.0f / 6.0f, 0.125f }, { 1.0f / 12.0f, 0.0625f }, { 1.0f / 24.0f, 0.03125f },
        { 0.375f, 0.375f },     { 0.1875f, 0.1875f },    { 4.0f, 4.0f },
    };
    for (const auto& [rate, expected] : cases)
        EXPECT_FLOAT_EQ (lfo.quantiseSyncRate (rate), expected) << rate;
    lfo.allowTriplets = true;
    EXPECT_FLOAT_EQ (lfo.quantiseSyncRate (1.0f / 3.0f), 1.0f / 3.0f);

    // In Sync mode a 1/3-bar rate at 120 BPM runs at 1/4 bar: one cycle per 0.5 s.
    QandelDSP::Lfo2 synced;
    synced.syncMode = QandelDSP::Lfo2::Sync;
    synced.oscillator.waveform = QandelDSP::OscillatorWaveform::Saw;
    synced.prepare (1, 1000.0);
    const std::vector<float> syncRate (500, 1.0f / 3.0f), zeros (500, 0.0f);
    auto p = freeParameters (zeros, zeros);
    p.syncRate = ParameterInput::fromBuffer (syncRate.data());
    std::vector<float> out (500);
    synced.process (out.data(), 500, 0, p);
    EXPECT_FLOAT_EQ (synced.beatPhasor.rateBars, 0.25f);
    for (int i = 0; i < 500; i += 25)
        ASSERT_NEAR (out[(size_t) i], 2.0 * (i / 500.0) - 1.0, 1.0e-4) << i;
}

TEST (Lfo2, BeatModeInstancesAgreeWhateverTheirStart)
{
    const int n = 256;
    const std::vector<float> syncRate (n, 0.5f), zeros (n, 0.0f);
    QandelDSP::Lfo2 a, b;
    for (auto* lfo : { &a, &b })
    {
        lfo->syncMode = QandelDSP::Lfo2::Beat;
        lfo->prepare (1, 48000.0);
        lfo->beatPhasor.playing = true;
    }
    auto p = freeParameters (zeros, zeros);
    p.syncRate = ParameterInput::fromBuffer (syncRate.data());
    std::vector<float> outA (n), outB (n);
    a.beatPhasor.beatPosition = 0.0;
    a.process (outA.data(), n, 0, p); // a ran one block earlier
    a.beatPhasor.beatPosition = 3.3;
    b.beatPhasor.beatPosition = 3.3;
    a.process (outA.data(), n, 0, p);
    b.process (outB.data(), n, 0, p);
    EXPECT_EQ (outA, outB);
}

TEST (Lfo2, RandomSourceHoldsOneValuePerCycleAndRepeatsAcrossInstances)
{
    const double fs = 1000.0;
    const int n = 1000;
    const std::vector<float> rate (n, 4.0f), zeros (n, 0.0f);
    QandelDSP::Lfo2 a, b;
    for (auto* lfo : { &a, &b })
    {
        lfo->source = 1;
        lfo->randomOscillator.sampleAndHold.passThrough = false;
        lfo->prepare (1, fs);
    }
    std::vector<float> outA (n), outB (n);
    a.process (outA.data(), n, 0, freeParameters (rate, zeros));
    b.process (outB.data(), n, 0, freeParameters (rate, zeros));
    EXPECT_EQ (outA, outB);

    int changes = 0;
    for (int i = 1; i < n; ++i)
        if (outA[(size_t) i] != outA[(size_t) i - 1])
            ++changes;
    EXPECT_GE (changes, 3);
    EXPECT_LE (changes, 4);
    // Each cycle's value is constant over the whole cycle (after the first crossing).
    EXPECT_EQ (outA[260], outA[490]);
}

TEST (Noise, LinearCongruentialSequence)
{
    QandelDSP::Noise noise;
    std::vector<float> values (1000);
    noise.fill (values.data(), 500);
    noise.fill (values.data() + 500, 500);
    std::uint64_t s = 404933u;
    for (size_t i = 0; i < values.size(); ++i)
    {
        const double expected = ((double) (s & 0x7FFFFFFFu) - 1073741824.0) / 1073741824.0;
        ASSERT_NEAR (values[i], expected, 1.0e-7) << i;
        ASSERT_GE (values[i], -1.0f);
        ASSERT_LT (values[i], 1.0f);
        s = (s * 435898247u + 382842987u) % 4294967296u;
    }
}

TEST (Noise, SameSequenceForAnyBlockLengths)
{
    // Short blocks step one state at a time, long ones several states side by side; every
    // partition of the sequence must give the same values.
    const int blockLengths[] = { 1, 7, 15, 16, 17, 63, 64, 4096 };
    for (const int length : blockLengths)
    {
        QandelDSP::Noise noise;
        std::vector<float> values (3 * 4096);
        for (int start = 0; start + length <= (int) values.size(); start += length)
            noise.fill (values.data() + start, length);
        const int filled = (int) values.size() / length * length;
        std::uint64_t s = 404933u;
        for (int i = 0; i < filled; ++i)
        {
            const double expected = ((double) (s & 0x7FFFFFFFu) - 1073741824.0) / 1073741824.0;
            ASSERT_NEAR (values[(size_t) i], expected, 1.0e-7) << "blocks of " << length << ", value " << i;
            s = (s * 435898247u + 382842987u) % 4294967296u;
        }
    }
}

TEST (SampleAndHold, StepsToTheValueSampledAtThePreviousCrossing)
{
    SampleAndHold sh;
    sh.prepare (1, 1000.0);
    const std::vector<float> values { 10, 11, 12, 13, 14, 15, 16, 17 };
    const std::vector<float> source { 0.2f, 0.6f, 0.7f, 0.1f, 0.3f, 0.8f, 0.9f, 0.2f };
    std::vector<float> out (8);
    sh.process (values.data(), source.data(), out.data(), 0, 8);
    EXPECT_EQ (out, (std::vector<float> { 0, 0, 0, 0, 0, 11, 11, 11 }));
    sh.passThrough = true;
    sh.process (values.data(), source.data(), out.data(), 0, 8);
    EXPECT_EQ (out, values);
}

TEST (Smooth, OnePoleWithTimeInSamples)
{
    QandelDSP::Smooth smooth;
    smooth.prepare (1, 48000.0);
    std::vector<float> x (1000, 1.0f);
    const std::vector<float> zero (1000, 0.0f), tenMs (1000, 10.0f);
    smooth.process (x.data(), 1000, 0, { ParameterInput::fromBuffer (zero.data()) });
    EXPECT_EQ (x[999], 1.0f);

    smooth.process (x.data(), 500, 0, { ParameterInput::fromBuffer (tenMs.data()) });
    smooth.process (x.data() + 500, 500, 0, { ParameterInput::fromBuffer (tenMs.data()) });
    double y = 0.0;
    for (int i = 0; i < 1000; ++i)
    {
        y += (1.0 - y) / 480.0;
        ASSERT_NEAR (x[(size_t) i], y, 1.0e-5) << i;
    }
}

TEST (Oscillator, BandLimitedTablesFollowTheirHarmonicSums)
{
    const auto& tables = QandelDSP::BandLimitedTables::get();
    ASSERT_EQ (tables.saw.size(), 752640u);
    // Row 1 of the saw table is one sine; row 3 of the triangle is sin x - sin 3x / 9, normalised.
    for (int i = 0; i < 1024; i += 64)
        EXPECT_NEAR (tables.saw[1024 + (size_t) i], std::sin (2.0 * std::numbers::pi * i / 1024.0), 1.0e-6);
    double peak = 0.0;
    for (int i = 0; i < 1024; ++i)
        peak = std::max (peak, std::abs (std::sin (2.0 * std::numbers::pi * i / 1024.0) - std::sin (6.0 * std::numbers::pi * i / 1024.0) / 9.0));
    for (int i = 0; i < 1024; i += 32)
        EXPECT_NEAR (tables.triangle[3 * 1024 + (size_t) i],
                     (std::sin (2.0 * std::numbers::pi * i / 1024.0) - std::sin (6.0 * std::numbers::pi * i / 1024.0) / 9.0) / peak, 1.0e-6);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ (tables.saw[(size_t) i], 0.0f);

    QandelDSP::Oscillator osc;
    osc.bandLimited = true;
    osc.waveform = QandelDSP::OscillatorWaveform::Saw;
    osc.prepare (1, 48000.0);
    std::vector<float> out (480);
    osc.process (out.data(), 480, 0, { ParameterInput::constant (100.0f), {}, nullptr, false });
    for (const float v : out)
        ASSERT_LE (std::abs (v), 1.0001f);
}

TEST (Lfo2, AmountBiasOrNeitherThenClampWithNaNAsZero)
{
    const int n = 200;
    const double fs = 1000.0;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> amount (n, 2.0f), bias (n, 0.25f);
    amount[50] = nan;
    bias[120] = nan;
    struct Case
    {
        const char* name;
        bool useAmount, useBias;
    };
    const Case cases[] = { { "amount", true, false }, { "bias", false, true }, { "both", true, true }, { "neither", false, false } };
    const std::vector<float> rate (n, 3.0f), zeros (n, 0.0f);
    for (const auto& c : cases)
    {
        QandelDSP::Lfo2 lfo;
        lfo.prepare (1, fs);
        auto p = freeParameters (rate, zeros);
        if (c.useAmount)
            p.amount = ParameterInput::fromBuffer (amount.data());
        if (c.useBias)
            p.bias = ParameterInput::fromBuffer (bias.data());
        std::vector<float> out (n);
        lfo.process (out.data(), n, 0, p);
        for (int i = 0; i < n; ++i)
        {
            double v = std::sin (2.0 * std::numbers::pi * 3.0 * i / fs);
            if (c.useAmount)
                v *= amount[(size_t) i];
            if (c.useBias)
                v += bias[(size_t) i];
            const double expected = std::isnan (v) ? 0.0 : std::clamp (v, -1.0, 1.0);
            ASSERT_NEAR (out[(size_t) i], expected, 1.0e-4) << c.name << " sample " << i;
        }
    }
}

// The output's limit is told from the bits: every kind of value must come out with exactly the
// bits x == x ? std::clamp (x, -1, 1) : +0 gives it (signed zeros, values next to 1, subnormals,
// infinities, NaNs of either sign and any payload).
TEST (Lfo2, LimitGivesTheBitsOfAClampWithNaNAsZero)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float specials[] = { std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                               std::bit_cast<float> (0x7f800001u), std::bit_cast<float> (0xffffffffu), inf, -inf,
                               std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), std::nextafter (1.0f, 2.0f),
                               1.0f, std::nextafter (1.0f, 0.0f), -std::nextafter (1.0f, 2.0f), -1.0f, -std::nextafter (1.0f, 0.0f),
                               0.5f, -0.25f, std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
                               0.0f, -0.0f, 3.0f, -7.5f };
    const int n = 256;
    std::vector<float> values ((size_t) n), zeros ((size_t) n, 0.0f);
    for (int i = 0; i < n; ++i)
        values[(size_t) i] = specials[(size_t) i % std::size (specials)];
    const std::vector<float> rate ((size_t) n, 90.0f);
    const auto reference = [] (float x) { return x == x ? std::clamp (x, -1.0f, 1.0f) : 0.0f; };

    // The LFO's own output, which lies within -1...1 and so passes the limit unchanged.
    QandelDSP::Lfo2 plain;
    plain.prepare (1, 48000.0);
    std::vector<float> wave ((size_t) n);
    plain.process (wave.data(), n, 0, freeParameters (rate, zeros));

    struct Case
    {
        const char* name;
        bool amount, bias;
        float (*input) (float wave, float value);
    };
    const Case cases[] = { { "as amounts", true, false, [] (float w, float v) { return w * v; } },
                           { "as biases", false, true, [] (float w, float v) { return w + v; } },
                           { "as biases after an amount of 0", true, true, [] (float w, float v) { return w * 0.0f + v; } } };
    for (const auto& c : cases)
    {
        QandelDSP::Lfo2 lfo;
        lfo.prepare (1, 48000.0);
        auto p = freeParameters (rate, zeros);
        if (c.amount)
            p.amount = ParameterInput::fromBuffer (c.bias ? zeros.data() : values.data());
        if (c.bias)
            p.bias = ParameterInput::fromBuffer (values.data());
        std::vector<float> out ((size_t) n);
        lfo.process (out.data(), n, 0, p);
        for (int i = 0; i < n; ++i)
        {
            const float expected = reference (c.input (wave[(size_t) i], values[(size_t) i]));
            ASSERT_EQ (std::bit_cast<std::uint32_t> (out[(size_t) i]), std::bit_cast<std::uint32_t> (expected))
                << c.name << ", sample " << i << ": " << values[(size_t) i] << " on " << wave[(size_t) i];
        }
    }
}

// The limit takes a block of one grid cell in a pass of that length and longer blocks in passes
// of theirs: a low-passed square, whose overshoot the limit cuts, gives the same bits either way,
// with an amount, a bias, both or neither (values beyond the limit and NaNs among them).
TEST (Lfo2, LimitGivesTheSameBitsInBlocksOfOneCellAsInLongerOnes)
{
    const int total = 64 * 60;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> rate ((size_t) total, 40.0f), amount ((size_t) total), bias ((size_t) total);
    for (int i = 0; i < total; ++i)
    {
        amount[(size_t) i] = i % 97 == 5 ? nan : 0.5f + 1.5f * (float) (i % 301) / 300.0f;
        bias[(size_t) i] = i % 89 == 7 ? nan : -1.5f + 3.0f * (float) (i % 211) / 210.0f;
    }
    struct Case
    {
        const char* name;
        bool amount, bias;
    };
    const Case cases[] = { { "neither", false, false }, { "amount", true, false }, { "bias", false, true }, { "both", true, true } };
    for (const auto& c : cases)
    {
        const auto render = [&] (int blockLength)
        {
            QandelDSP::Lfo2 lfo;
            lfo.filterEnabled = true;
            lfo.oscillator.waveform = QandelDSP::OscillatorWaveform::Square;
            lfo.prepare (1, 48000.0);
            std::vector<float> out ((size_t) total);
            for (int at = 0; at < total; at += blockLength)
            {
                QandelDSP::Lfo2Parameters p;
                p.freeRate = ParameterInput::fromBuffer (rate.data() + at);
                if (c.amount)
                    p.amount = ParameterInput::fromBuffer (amount.data() + at);
                if (c.bias)
                    p.bias = ParameterInput::fromBuffer (bias.data() + at);
                lfo.setGridPosition (at);
                lfo.process (out.data() + at, std::min (blockLength, total - at), 0, p);
            }
            return out;
        };
        const auto cells = render (64);
        int limited = 0;
        for (const float v : cells)
            limited += std::fabs (v) == 1.0f ? 1 : 0;
        EXPECT_GT (limited, 0) << c.name;
        for (const int blockLength : { 192, 320, total })
        {
            const auto longer = render (blockLength);
            for (int i = 0; i < total; ++i)
                ASSERT_EQ (std::bit_cast<std::uint32_t> (cells[(size_t) i]), std::bit_cast<std::uint32_t> (longer[(size_t) i]))
                    << c.name << ", blocks of " << blockLength << ", sample " << i;
        }
    }
}

TEST (Smooth, MovingTimeTakesEachSamplesCoefficient)
{
    // Per-sample times (with NaN, negative and zero ones read as the shortest time) against a
    // double-precision one-pole; and a block whose time steps once gives exactly what two
    // blocks of constant times give.
    const double fs = 48000.0;
    const int n = 600;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> x (n), times (n);
    for (int i = 0; i < n; ++i)
    {
        x[(size_t) i] = (float) std::sin (0.05 * i);
        times[(size_t) i] = 1.0f + 0.05f * (float) i;
    }
    times[100] = nan;
    times[200] = -3.0f;
    times[300] = 0.0f;

    QandelDSP::Smooth smooth;
    smooth.prepare (1, fs);
    std::vector<float> y = x;
    smooth.process (y.data(), n, 0, { ParameterInput::fromBuffer (times.data()) });
    double state = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double t = times[(size_t) i] >= 0.01f ? times[(size_t) i] : 0.01;
        const double a = std::clamp (1000.0 / (t * fs), -1.0, 1.0);
        state = (1.0 - a) * state + a * x[(size_t) i];
        ASSERT_NEAR (y[(size_t) i], state, 1.0e-5) << i;
    }

    const std::pair<float, float> steps[] = { { 10.0f, 20.0f }, { 0.5f, 0.005f }, { 3.0f, nan }, { -1.0f, 400.0f } };
    for (const auto& [first, second] : steps)
    {
        std::vector<float> stepped (n, first), firstTimes (n, first), secondTimes (n, second);
        std::fill (stepped.begin() + n / 2, stepped.end(), second);
        QandelDSP::Smooth whole, split;
        whole.prepare (1, fs);
        split.prepare (1, fs);
        std::vector<float> a = x, b = x;
        whole.process (a.data(), n, 0, { ParameterInput::fromBuffer (stepped.data()) });
        split.process (b.data(), n / 2, 0, { ParameterInput::fromBuffer (firstTimes.data()) });
        split.process (b.data() + n / 2, n - n / 2, 0, { ParameterInput::fromBuffer (secondTimes.data()) });
        EXPECT_EQ (a, b) << first << " then " << second;
        EXPECT_EQ (whole.previous, split.previous) << first << " then " << second;
    }
}

TEST (Smooth, HeldInputsSettleExactlyAsTheRecursionDoes)
{
    // Inputs held long enough for the output to stop changing (where the smoother may stop
    // computing) give, bit for bit, what the single-precision recursion gives, in blocks of any
    // length, and the state carries on from the same value.
    const double fs = 48000.0;
    const int total = 3 * 4096;
    struct Case
    {
        const char* name;
        float timeMs, first, second; // the input holds first, then second from the middle on
        float start;
    };
    const Case cases[] = { { "short time, step up", 0.05f, 1.0f, -0.3f, 0.0f },
                           { "long time, step up", 10.0f, 0.7f, 0.2f, 0.0f },
                           { "negative zero held", 0.05f, -0.0f, 0.0f, -0.0f },
                           { "zero after negative zero", 0.05f, 0.0f, -0.0f, -0.0f },
                           { "tiny values", 0.05f, 1.0e-38f, -1.0e-39f, 0.0f } };
    for (const auto& c : cases)
    {
        const float scale = (float) (1000.0 / fs);
        const float a = std::clamp (scale / std::max (c.timeMs, 0.01f), -1.0f, 1.0f), b = 1.0f - a;
        std::vector<float> input (total, c.first);
        std::fill (input.begin() + total / 2, input.end(), c.second);
        std::vector<float> expected (total);
        float y = c.start;
        for (int i = 0; i < total; ++i)
            expected[(size_t) i] = y = b * y + a * input[(size_t) i];

        // The time as a buffer that holds it, or as the one value (as a block is given a time
        // that holds still): the same bits either way.
        for (const bool oneValue : { false, true })
            for (const int length : { 1, 64, 4096 })
            {
                QandelDSP::Smooth smooth;
                smooth.prepare (1, fs);
                smooth.previous[0] = c.start;
                const std::vector<float> times (4096, c.timeMs);
                const ParameterInput time = oneValue ? ParameterInput::constant (c.timeMs) : ParameterInput::fromBuffer (times.data());
                std::vector<float> out = input;
                for (int start = 0; start < total; start += length)
                    smooth.process (out.data() + start, length, 0, { time });
                for (int i = 0; i < total; ++i)
                    ASSERT_EQ (std::bit_cast<std::uint32_t> (out[(size_t) i]), std::bit_cast<std::uint32_t> (expected[(size_t) i]))
                        << c.name << ", blocks of " << length << (oneValue ? ", one value" : "") << ", sample " << i;
                EXPECT_EQ (std::bit_cast<std::uint32_t> (smooth.previous[0]), std::bit_cast<std::uint32_t> (y)) << c.name;
            }
    }
}

// The processor hands a time offset and a time shape held at 0 to the LFO as no buffer at all:
// every waveform in every sync mode gives what buffers of zeros give.
TEST (Lfo2, ZeroOffsetAndShapeAsNoBufferGiveTheSamplesOfZeroBuffers)
{
    const int n = 4096;
    const std::vector<float> rate (n, 3.0f), bars (n, 0.25f), zeros (n, 0.0f);
    for (const int mode : { QandelDSP::Lfo2::Free, QandelDSP::Lfo2::Sync, QandelDSP::Lfo2::Beat })
        for (const int waveform : { (int) QandelDSP::OscillatorWaveform::Cosine, (int) QandelDSP::OscillatorWaveform::Triangle,
                                    (int) QandelDSP::OscillatorWaveform::Square })
        {
            std::vector<float> outs[2];
            for (int withBuffers = 0; withBuffers < 2; ++withBuffers)
            {
                QandelDSP::Lfo2 lfo;
                lfo.smoothEnabled = true;
                lfo.filterEnabled = true;
                lfo.syncMode = mode;
                lfo.oscillator.waveform = waveform;
                lfo.prepare (1, 48000.0);
                lfo.beatPhasor.playing = true;
                outs[withBuffers].resize (n);
                for (int at = 0; at < n; at += 64)
                {
                    QandelDSP::Lfo2Parameters p;
                    p.freeRate = ParameterInput::fromBuffer (rate.data() + at);
                    p.syncRate = ParameterInput::fromBuffer (bars.data() + at);
                    p.smooth = ParameterInput::constant (2.0f);
                    p.timeOffset = withBuffers ? ParameterInput::fromBuffer (zeros.data() + at) : ParameterInput::constant (0.0f);
                    p.timeShape = withBuffers ? ParameterInput::fromBuffer (zeros.data() + at) : ParameterInput::constant (0.0f);
                    lfo.beatPhasor.beatPosition = 2.0 * at / 48000.0;
                    lfo.setGridPosition (at % 64);
                    lfo.process (outs[withBuffers].data() + at, 64, 0, p);
                }
            }
            EXPECT_EQ (outs[0], outs[1]) << "mode " << mode << " waveform " << waveform;
            EXPECT_NE (outs[0][(size_t) n - 1], 0.0f) << "mode " << mode << " waveform " << waveform;
        }
}

// The LFO as the processor runs it, smoothed and low-passed, on the grid: however long the host's
// blocks, its output is the same to the bit as in blocks of one grid cell.
TEST (Lfo2, SmoothedAndFilteredOutputIsTheSameAtEveryHostBlockSize)
{
    const double fs = 48000.0;
    const int total = 4 * 4096;
    const std::vector<float> rate ((size_t) total, 7.0f), zeros ((size_t) total, 0.0f);
    const auto render = [&] (int waveform, const std::vector<int>& lengths)
    {
        QandelDSP::Lfo2 lfo;
        lfo.smoothEnabled = true;
        lfo.filterEnabled = true;
        lfo.oscillator.waveform = waveform;
        lfo.prepare (1, fs);
        std::vector<float> out ((size_t) total);
        for (int start = 0, k = 0; start < total; ++k)
        {
            const int n = std::min (lengths[(size_t) k % lengths.size()], total - start);
            QandelDSP::Lfo2Parameters p;
            p.freeRate = ParameterInput::fromBuffer (rate.data() + start);
            p.syncRate = ParameterInput::fromBuffer (zeros.data() + start);
            p.smooth = ParameterInput::constant (2.0f);
            lfo.setGridPosition (start % 64);
            lfo.process (out.data() + start, n, 0, p);
            start += n;
        }
        return out;
    };

    // Blocks of whole cells always; blocks that cut cells where the cascade for whole cells is the
    // plain recursion the cut cells run (see BiquadFilterTests).
    std::vector<std::pair<const char*, std::vector<int>>> patterns = {
        { "64", { 64 } }, { "512", { 512 } }, { "4096", { 4096 } }, { "ragged whole cells", { 128, 64, 1024, 192, 4096, 320 } }
    };
    if (! isBiquadCascadeVariantAvailable (BiquadCascadeVariant::wide256) && ! isBiquadCascadeVariantAvailable (BiquadCascadeVariant::wide512))
        patterns.insert (patterns.end(), { { "1", { 1 } }, { "17", { 17 } }, { "100", { 100 } },
                                           { "ragged", { 32, 17, 100, 1, 64, 45, 300, 7, 128, 63, 96, 1000, 5 } } });
    for (const int waveform : { (int) QandelDSP::OscillatorWaveform::Cosine, (int) QandelDSP::OscillatorWaveform::Square })
    {
        const auto reference = render (waveform, { 64 });
        for (const auto& [name, lengths] : patterns)
        {
            const auto out = render (waveform, lengths);
            int differing = 0, first = -1;
            for (int i = 0; i < total; ++i)
                if (std::bit_cast<std::uint32_t> (out[(size_t) i]) != std::bit_cast<std::uint32_t> (reference[(size_t) i]))
                {
                    first = first < 0 ? i : first;
                    ++differing;
                }
            EXPECT_EQ (differing, 0) << "waveform " << waveform << ", host blocks of " << name << ": first at " << first << " of " << total;
        }
    }
}

// The owner may give its sample count as it is, or any number that lies a whole number of cells
// from it: the LFO takes it modulo the cell. Blocks that cut cells, so that the position matters,
// in free mode and synced (where the sync rate is read where each cell starts).
TEST (Lfo2, GridPositionIsTakenModuloTheCell)
{
    const double fs = 48000.0;
    const int total = 4096;
    std::vector<float> hertz ((size_t) total), bars ((size_t) total);
    for (int i = 0; i < total; ++i)
    {
        // Held, then moving, changing inside the blocks.
        hertz[(size_t) i] = 3.0f + 2.0f * (float) (i / 300 % 2);
        bars[(size_t) i] = i / 300 % 2 == 0 ? 0.25f : 0.0625f;
    }
    const std::vector<int> lengths = { 32, 17, 100, 1, 64, 45, 300, 7, 128, 63, 96 };
    const auto render = [&] (int syncMode, auto positionOf)
    {
        QandelDSP::Lfo2 lfo;
        lfo.smoothEnabled = true;
        lfo.filterEnabled = true;
        lfo.syncMode = syncMode;
        lfo.prepare (1, fs);
        std::vector<float> out ((size_t) total);
        for (int start = 0, k = 0; start < total; ++k)
        {
            const int n = std::min (lengths[(size_t) k % lengths.size()], total - start);
            QandelDSP::Lfo2Parameters p;
            p.freeRate = ParameterInput::fromBuffer (hertz.data() + start);
            p.syncRate = ParameterInput::fromBuffer (bars.data() + start);
            p.smooth = ParameterInput::constant (2.0f);
            lfo.setGridPosition (positionOf (start));
            lfo.process (out.data() + start, n, 0, p);
            start += n;
        }
        return out;
    };

    struct Case
    {
        const char* name;
        int (*positionOf) (int);
    };
    const Case cases[] = { { "the count itself", [] (int start) { return start; } },
                           { "whole cells later", [] (int start) { return start + 64 * 1000; } },
                           { "whole cells before 0", [] (int start) { return start - 64 * 1000; } },
                           { "one cell before", [] (int start) { return start % 64 - 64; } } };
    for (const int syncMode : { (int) QandelDSP::Lfo2::Free, (int) QandelDSP::Lfo2::Sync })
    {
        const auto reference = render (syncMode, [] (int start) { return start % 64; });
        for (const auto& c : cases)
        {
            const auto out = render (syncMode, c.positionOf);
            for (int i = 0; i < total; ++i)
                ASSERT_EQ (std::bit_cast<std::uint32_t> (out[(size_t) i]), std::bit_cast<std::uint32_t> (reference[(size_t) i]))
                    << "sync mode " << syncMode << ", " << c.name << ", sample " << i;
        }
    }
}

// The LFO leaves the smoother out when its time is held at 0; every other time, held or moving
// (a buffer that starts at 0 included), is smoothed as the smoother does it after an unsmoothed LFO.
TEST (Lfo2, SmoothingTimesGiveWhatTheSmootherGivesAfterTheLfo)
{
    const double fs = 48000.0;
    const int n = 512;
    const std::vector<float> rate ((size_t) n, 40.0f), zeros ((size_t) n, 0.0f);
    std::vector<float> rising ((size_t) n);
    for (int i = 0; i < n; ++i)
        rising[(size_t) i] = i < 100 ? 0.0f : 3.0f;
    struct Case
    {
        const char* name;
        ParameterInput time;
    };
    const Case cases[] = { { "held at 0", ParameterInput::constant (0.0f) },
                           { "held at -0", ParameterInput::constant (-0.0f) },
                           { "held at 2 ms", ParameterInput::constant (2.0f) },
                           { "a buffer of zeros", ParameterInput::fromBuffer (zeros.data()) },
                           { "a buffer from 0 to 3 ms", ParameterInput::fromBuffer (rising.data()) } };
    for (const auto& c : cases)
    {
        const auto render = [&] (bool smoothInside)
        {
            QandelDSP::Lfo2 lfo;
            lfo.oscillator.waveform = QandelDSP::OscillatorWaveform::Square;
            lfo.smoothEnabled = smoothInside;
            lfo.prepare (1, fs);
            QandelDSP::Smooth smooth;
            smooth.prepare (1, fs);
            std::vector<float> out ((size_t) n);
            for (int block = 0; block < 3; ++block)
            {
                auto p = freeParameters (rate, zeros);
                p.smooth = c.time;
                lfo.process (out.data(), n, 0, p);
                if (! smoothInside)
                    smooth.process (out.data(), n, 0, QandelDSP::SmoothParameters { c.time });
            }
            return out;
        };
        const auto inside = render (true), after = render (false);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (std::bit_cast<std::uint32_t> (inside[(size_t) i]), std::bit_cast<std::uint32_t> (after[(size_t) i]))
                << c.name << ", sample " << i;
    }
}

namespace
{
// An LFO as the processor runs it: smoothed and low-passed (or, with shapeOnly, neither: the shape
// as the phasor and the oscillator give it), its phase made on the processor's grid of 64-sample
// cells, with a time shape of 0.
struct GriddedLfo
{
    static constexpr double fs = 48000.0;
    static constexpr double beatsPerSecond = 2.0;

    // waveform: an OscillatorWaveform, or -1 for the random source.
    GriddedLfo (int syncMode, int waveform, bool turn, bool shapeOnly)
    {
        lfo.smoothEnabled = ! shapeOnly;
        lfo.filterEnabled = ! shapeOnly;
        lfo.syncMode = syncMode;
        lfo.source = waveform < 0 ? 1 : 0;
        if (waveform >= 0)
            lfo.oscillator.waveform = waveform;
        else
            lfo.randomOscillator.sampleAndHold.passThrough = false;
        lfo.phasor.turnSines = turn;
        lfo.beatPhasor.turnSines = turn;
        lfo.prepare (1, fs);
        lfo.beatPhasor.playing = true;
        lfo.beatPhasor.beatsPerSecond = beatsPerSecond;
    }

    // Renders rates (Hz in free mode, bars when synced) in host blocks of the given lengths, in turn,
    // with the time offsets when there are any. With heldAsValues a block whose sync rates hold one
    // value gets that value rather than their buffer, as the processor hands a held rate over.
    std::vector<float> render (const std::vector<float>& rates, const std::vector<float>& offsets, const std::vector<int>& blocks, float smoothMs,
                               bool heldAsValues = false)
    {
        const int n = (int) rates.size();
        const std::vector<float> zeros ((size_t) n, 0.0f);
        std::vector<float> out ((size_t) n);
        for (int at = 0, b = 0; at < n; ++b)
        {
            const int count = std::min (blocks[(size_t) b % blocks.size()], n - at);
            QandelDSP::Lfo2Parameters p;
            p.freeRate = ParameterInput::fromBuffer (rates.data() + at);
            p.syncRate = ParameterInput::fromBuffer (rates.data() + at);
            const auto sameBits = [&] (float r) { return std::bit_cast<std::uint32_t> (r) == std::bit_cast<std::uint32_t> (rates[(size_t) at]); };
            if (heldAsValues && std::all_of (rates.begin() + at, rates.begin() + at + count, sameBits))
                p.syncRate = ParameterInput::constant (rates[(size_t) at]);
            if (! offsets.empty())
                p.timeOffset = ParameterInput::fromBuffer (offsets.data() + at);
            p.timeShape = ParameterInput::fromBuffer (zeros.data() + at);
            p.smooth = ParameterInput::constant (smoothMs);
            lfo.beatPhasor.beatPosition = beatsPerSecond * (double) at / fs;
            lfo.setGridPosition (at % 64);
            lfo.process (out.data() + at, count, 0, p);
            at += count;
        }
        return out;
    }

    QandelDSP::Lfo2 lfo;
};

float largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    float worst = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max (worst, std::fabs (a[i] - b[i]));
    return worst;
}
} // namespace

// A synced LFO reads its rate where each grid cell starts. Handed a held rate as one value, it
// gives the bits it gives for a buffer of that value, whether a cell starts in the block or not, and
// whether the rate stepped to it in an earlier block (mid-cell, to a triplet it quantises, to NaN).
TEST (Lfo2, AHeldSyncRateAsOneValueGivesTheBitsOfItsBuffer)
{
    const int n = 6000;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::pair<int, float> steps[] = { { 0, 0.25f }, { 1000, 0.125f }, { 2085, 1.0f / 3.0f }, { 3000, nan }, { 3530, 0.0625f },
                                            { 4100, 1.0f / 256.0f } };
    std::vector<float> rates ((size_t) n);
    for (const auto& [from, bars] : steps)
        std::fill (rates.begin() + from, rates.end(), bars);
    const std::vector<int> hostBlocks[] = { { 64 }, { 17, 200, 64, 5 }, { 1024, 37 }, { 31 } };
    for (const int mode : { QandelDSP::Lfo2::Sync, QandelDSP::Lfo2::Beat })
        for (const int waveform : { (int) QandelDSP::OscillatorWaveform::Cosine, (int) QandelDSP::OscillatorWaveform::Triangle })
            for (const auto& blocks : hostBlocks)
            {
                SCOPED_TRACE (testing::Message() << "mode " << mode << " waveform " << waveform << " blocks from " << blocks[0]);
                const auto buffers = GriddedLfo (mode, waveform, true, false).render (rates, {}, blocks, 2.0f);
                const auto values = GriddedLfo (mode, waveform, true, false).render (rates, {}, blocks, 2.0f, true);
                EXPECT_EQ (0, std::memcmp (buffers.data(), values.data(), sizeof (float) * (size_t) n));
                EXPECT_NE (buffers[(size_t) n - 1], 0.0f);
            }
}

// Sines of a ramp are computed exactly only where a stride of the grid cell starts and turned on
// from there; those of a running sum (a moving rate) are turned from the cell's first phase while
// they stay within an eighth of a turn of it. Against the exact sines (the reference) in the same
// host blocks, for every waveform, sync mode and rate (held, moving, with and without a time
// offset): the shape itself stays within -114 dB and the LFO's output, smoothed and low-passed,
// within -90 dB; waveforms that are not sines and held rates of more than 1/64 turn a sample (which
// keep their exact sines) keep exactly their bits.
TEST (Lfo2, TurnedSinesStayCloseToExactSines)
{
    const float shapeLimit = std::pow (10.0f, -114.0f / 20.0f);
    const float outputLimit = std::pow (10.0f, -90.0f / 20.0f);
    const int n = (int) GriddedLfo::fs * 2;
    struct RateCase
    {
        int syncMode;
        float from, to; // Hz or bars, moved linearly over the render
        bool offset;    // a time offset, 0 for the first half of the render and moving in the second
        bool exact;     // a held rate too fast to turn: the exact sines throughout
    };
    const RateCase rates[] = {
        { QandelDSP::Lfo2::Free, 0.01f, 0.01f, false, false },    { QandelDSP::Lfo2::Free, 0.5f, 0.5f, false, false },
        { QandelDSP::Lfo2::Free, 2.0f, 2.0f, false, false },      { QandelDSP::Lfo2::Free, 7.5f, 7.5f, false, false },
        { QandelDSP::Lfo2::Free, 40.0f, 40.0f, false, false },    { QandelDSP::Lfo2::Free, 0.2f, 12.0f, false, false },
        { QandelDSP::Lfo2::Free, -3.0f, -3.0f, false, false },    { QandelDSP::Lfo2::Free, 2.0f, 2.0f, true, false },
        { QandelDSP::Lfo2::Free, 300.0f, 300.0f, false, false },  { QandelDSP::Lfo2::Free, 800.0f, 800.0f, false, true },
        { QandelDSP::Lfo2::Free, 900.0f, 3000.0f, true, false },   { QandelDSP::Lfo2::Sync, 4.0f, 4.0f, false, false },
        { QandelDSP::Lfo2::Sync, 0.25f, 0.25f, false, false },    { QandelDSP::Lfo2::Sync, 0.0625f, 0.0625f, false, false },
        { QandelDSP::Lfo2::Sync, 1.0f / 256.0f, 1.0f / 256.0f, true, false }, { QandelDSP::Lfo2::Sync, 2.0f, 0.03125f, false, false },
        { QandelDSP::Lfo2::Beat, 1.0f, 1.0f, false, false },      { QandelDSP::Lfo2::Beat, 0.125f, 0.125f, false, false },
    };
    const int waveforms[] = { QandelDSP::OscillatorWaveform::Cosine, QandelDSP::OscillatorWaveform::Sine, QandelDSP::OscillatorWaveform::Triangle,
                              QandelDSP::OscillatorWaveform::Saw,    QandelDSP::OscillatorWaveform::InverseSaw, QandelDSP::OscillatorWaveform::Square,
                              -1 };
    const std::vector<int> hostBlocks[] = { { 64 }, { 37, 128, 5, 300, 1, 64 } };
    const float smoothTimes[] = { 0.0f, 20.0f };

    float worstTurned = 0.0f;
    for (const auto& r : rates)
    {
        std::vector<float> rate ((size_t) n), offsets;
        for (int i = 0; i < n; ++i)
            rate[(size_t) i] = r.from + (r.to - r.from) * (float) i / (float) n;
        if (r.offset)
            for (int i = 0; i < n; ++i)
                offsets.push_back (i < n / 2 ? 0.0f : 0.3f * (float) (i - n / 2) / (float) n);
        for (const int waveform : waveforms)
        {
            const bool sine = waveform == QandelDSP::OscillatorWaveform::Cosine || waveform == QandelDSP::OscillatorWaveform::Sine;
            for (const auto& blocks : hostBlocks)
            {
                SCOPED_TRACE (testing::Message() << "mode " << r.syncMode << " rate " << r.from << "..." << r.to << (r.offset ? " with offset" : "")
                                                 << " waveform " << waveform << " blocks from " << blocks[0]);
                const auto shapeOf = [&] (bool turn) { return GriddedLfo (r.syncMode, waveform, turn, true).render (rate, offsets, blocks, 0.0f); };
                const auto shape = shapeOf (true), exactShape = shapeOf (false);
                EXPECT_LE (largestDifference (shape, exactShape), shapeLimit);
                if (! sine || r.exact)
                    EXPECT_EQ (shape, exactShape);
                else
                    worstTurned = std::max (worstTurned, largestDifference (shape, exactShape));

                for (const float smooth : smoothTimes)
                {
                    const auto outputOf = [&] (bool turn)
                    { return GriddedLfo (r.syncMode, waveform, turn, false).render (rate, offsets, blocks, smooth); };
                    EXPECT_LE (largestDifference (outputOf (true), outputOf (false)), outputLimit) << "smooth " << smooth;
                }
            }
        }

        // The turned shape is the same whatever the host blocks.
        const auto shapeIn = [&] (const std::vector<int>& blocks)
        { return GriddedLfo (r.syncMode, QandelDSP::OscillatorWaveform::Cosine, true, true).render (rate, offsets, blocks, 0.0f); };
        EXPECT_EQ (shapeIn (hostBlocks[0]), shapeIn (hostBlocks[1])) << "mode " << r.syncMode << " rate " << r.from << "..." << r.to;
    }
    // The turned sines do differ from the exact ones somewhere: they were taken.
    EXPECT_GT (worstTurned, 0.0f);
}
