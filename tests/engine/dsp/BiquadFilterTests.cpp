#include "engine/dsp/BiFilterStage.h"
#include "engine/dsp/BiquadFilter.h"
#include "engine/dsp/RangeConverters.h"
#include "engine/dsp/VectorLevel.h"
#include "support/VectorLevels.h"

#include <numbers>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <utility>
#include <vector>

namespace
{
using Complex = std::complex<double>;

// Analog prototype of each design, evaluated on the bilinear-warped axis: the digital response at
// f equals H(s) at s = j tan(pi f / fs) / tan(pi f0 / fs).
double analyticMagnitude (int type, double f0, double resonance, double gain, double f, double fs)
{
    const Complex s (0.0, std::tan (std::numbers::pi * f / fs) / std::tan (std::numbers::pi * f0 / fs));
    const double Q = std::pow (10.0, resonance / 20.0);
    const double d = type == BiquadFilterType::Bell ? gain : resonance;
    const double V = std::pow (10.0, std::abs (d) / 20.0);
    const bool boost = d >= 0.0;
    const Complex s2 = s * s;
    const Complex poles = s2 + s / Q + 1.0;
    const double r2 = std::sqrt (2.0), r2V = std::sqrt (2.0 * V);

    Complex h;
    switch (type)
    {
        case BiquadFilterType::LowPass: h = 1.0 / poles; break;
        case BiquadFilterType::HighPass: h = s2 / poles; break;
        case BiquadFilterType::BandPass: h = (s / Q) / poles; break;
        case BiquadFilterType::Notch: h = (s2 + 1.0) / poles; break;
        case BiquadFilterType::AllPass: h = (s2 - s / Q + 1.0) / poles; break;
        case BiquadFilterType::Bell:
            h = (s2 + s * V / Q + 1.0) / poles;
            if (! boost)
                h = 1.0 / h;
            break;
        case BiquadFilterType::LowShelf:
            h = (s2 + r2V * s + V) / (s2 + r2 * s + 1.0);
            if (! boost)
                h = 1.0 / h;
            break;
        case BiquadFilterType::HighShelf:
            h = (V * s2 + r2V * s + 1.0) / (s2 + r2 * s + 1.0);
            if (! boost)
                h = 1.0 / h;
            break;
        default: break;
    }
    return std::abs (h);
}

// Steady-state gain of a sine through the filter, by correlation over one whole second.
double measuredGain (BiquadFilter& filter, double f, double fs, const BiquadFilterParameters& p)
{
    const int settle = (int) fs * 2, measure = (int) fs;
    std::vector<float> block (4096);
    double sumSin = 0.0, sumCos = 0.0;
    for (int start = 0; start < settle + measure; start += 4096)
    {
        const int n = std::min (4096, settle + measure - start);
        for (int i = 0; i < n; ++i)
            block[(size_t) i] = (float) std::sin (2.0 * std::numbers::pi * f * (start + i) / fs);
        filter.process (block.data(), n, 0, p);
        for (int i = 0; i < n; ++i)
        {
            const int t = start + i;
            if (t >= settle)
            {
                sumSin += block[(size_t) i] * std::sin (2.0 * std::numbers::pi * f * t / fs);
                sumCos += block[(size_t) i] * std::cos (2.0 * std::numbers::pi * f * t / fs);
            }
        }
    }
    return 2.0 / measure * std::hypot (sumSin, sumCos);
}
} // namespace

namespace
{
// One filter design under test: type, cut-off or centre in Hz, resonance and gain in dB.
struct Design
{
    int type;
    float f0, resonance, gain;
};
} // namespace

TEST (BiquadFilter, SteadyStateSineGainOfEveryTypeMatchesTheAnalyticResponse)
{
    const double fs = 48000.0;
    const Design designs[] = {
        { BiquadFilterType::LowPass, 1000.0f, -3.0103f, 0.0f },  { BiquadFilterType::LowPass, 5000.0f, 6.0f, 0.0f },
        { BiquadFilterType::HighPass, 800.0f, -3.0103f, 0.0f },  { BiquadFilterType::BandPass, 2000.0f, 3.0f, 0.0f },
        { BiquadFilterType::Notch, 1500.0f, 0.0f, 0.0f },        { BiquadFilterType::Bell, 1000.0f, 0.0f, 6.0f },
        { BiquadFilterType::Bell, 1000.0f, 0.0f, -6.0f },        { BiquadFilterType::LowShelf, 500.0f, 6.0f, 0.0f },
        { BiquadFilterType::LowShelf, 500.0f, -9.0f, 0.0f },     { BiquadFilterType::HighShelf, 3000.0f, 6.0f, 0.0f },
        { BiquadFilterType::HighShelf, 3000.0f, -6.0f, 0.0f },   { BiquadFilterType::AllPass, 1200.0f, 0.0f, 0.0f },
    };
    const double probes[] = { 50.0, 500.0, 1000.0, 3000.0, 12000.0 };

    for (const auto& d : designs)
    {
        for (int sections = 1; sections <= 2; ++sections)
        {
            for (const double f : probes)
            {
                BiquadFilter filter (d.type, sections);
                filter.prepare (1, fs);
                const BiquadFilterParameters p { ParameterInput::constant (d.f0), ParameterInput::constant (d.resonance),
                                                 ParameterInput::constant (d.gain) };
                const double expected = std::pow (analyticMagnitude (d.type, d.f0, d.resonance, d.gain, f, fs), sections);
                const double measured = measuredGain (filter, f, fs, p);
                EXPECT_NEAR (measured, expected, 2.0e-3 + 3.0e-3 * expected)
                    << "type " << d.type << " f0 " << d.f0 << " sections " << sections << " probe " << f;
            }
        }
    }
}

TEST (BiquadFilter, ProductExamples)
{
    const double fs = 48000.0;
    BiquadFilter lowPass (BiquadFilterType::LowPass, 1);
    lowPass.prepare (1, fs);
    const BiquadFilterParameters butterworth { ParameterInput::constant (1000.0f), ParameterInput::constant (-3.0103f),
                                               ParameterInput::constant (0.0f) };
    EXPECT_NEAR (20.0 * std::log10 (measuredGain (lowPass, 1000.0, fs, butterworth)), -3.0103, 0.02);

    BiquadCoefficients c;
    c.sampleRate = (float) fs;
    c.compute (1000.0f, 0.0f, 0.0f, BiquadFilterType::LowPass);
    EXPECT_NEAR ((c.b0 + c.b1 + c.b2) / (1.0 + c.a1 + c.a2), 1.0, 1.0e-4); // unity at DC

    const BiquadCoefficients before = c;
    c.compute (1000.0f, 0.0f, 0.0f, 8);
    EXPECT_EQ (c.b0, before.b0);
    EXPECT_EQ (c.a2, before.a2);
}

// A calculator that designs one section after another gives each design exactly what a fresh
// one gives: what it keeps from earlier designs must follow every change of resonance and gain.
TEST (BiquadCoefficients, ADesignAfterOthersEqualsAFreshOne)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float frequency, resonance, gain;
        int type;
    } designs[] = {
        { 1000.0f, 0.0f, 0.0f, BiquadFilterType::LowPass },  { 1200.0f, 0.0f, 0.0f, BiquadFilterType::LowPass },
        { 1200.0f, 6.0f, 0.0f, BiquadFilterType::LowPass },  { 300.0f, 6.0f, -9.0f, BiquadFilterType::Bell },
        { 300.0f, 6.0f, 9.0f, BiquadFilterType::Bell },      { 300.0f, -0.0f, 9.0f, BiquadFilterType::Bell },
        { 80.0f, -12.0f, 0.0f, BiquadFilterType::HighPass }, { 5000.0f, 3.0f, 0.0f, BiquadFilterType::Notch },
        { 5000.0f, nan, 0.0f, BiquadFilterType::Notch },     { 5000.0f, 3.0f, 0.0f, BiquadFilterType::Notch },
        { 700.0f, 4.0f, -4.0f, BiquadFilterType::Bell },     { 700.0f, 4.0f, 4.0f, BiquadFilterType::Bell },
    };

    BiquadCoefficients reused;
    reused.sampleRate = 48000.0f;
    for (const auto& d : designs)
    {
        BiquadCoefficients fresh;
        fresh.sampleRate = 48000.0f;
        fresh.compute (d.frequency, d.resonance, d.gain, d.type);
        reused.compute (d.frequency, d.resonance, d.gain, d.type);
        for (const auto& [a, b] : { std::pair { reused.b0, fresh.b0 }, std::pair { reused.b1, fresh.b1 }, std::pair { reused.b2, fresh.b2 },
                                    std::pair { reused.a1, fresh.a1 }, std::pair { reused.a2, fresh.a2 } })
            EXPECT_EQ (std::bit_cast<std::uint32_t> (a), std::bit_cast<std::uint32_t> (b)) << d.frequency << " " << d.resonance << " " << d.gain;
    }
}

TEST (BiquadFilter, FrequencyAtOrAboveNyquistIsLimitedAndStable)
{
    const double fs = 32000.0;
    for (const float f : { 15999.0f, 16000.0f, 20000.0f, 1.0e9f })
    {
        BiquadCoefficients c;
        c.sampleRate = (float) fs;
        c.compute (f, 6.0f, 0.0f, BiquadFilterType::LowPass);
        // Both poles inside the unit circle: |a2| < 1 and |a1| < 1 + a2.
        EXPECT_LT (std::abs (c.a2), 1.0f) << f;
        EXPECT_LT (std::abs (c.a1), 1.0f + c.a2) << f;

        BiquadCoefficients limit;
        limit.sampleRate = (float) fs;
        limit.compute ((float) (0.49 * fs), 6.0f, 0.0f, BiquadFilterType::LowPass);
        EXPECT_EQ (c.b0, limit.b0) << f;
        EXPECT_EQ (c.a1, limit.a1) << f;
    }
}

TEST (BiquadFilter, CoefficientChangesEvery64SamplesKeepTheFilterMemory)
{
    const double fs = 48000.0;
    const int n = 1024;
    std::vector<float> frequency (n), resonance (n, 0.0f), gain (n, 0.0f), signal (n);
    for (int i = 0; i < n; ++i)
    {
        frequency[(size_t) i] = 200.0f + 3.0f * (float) i;
        signal[(size_t) i] = (float) (std::sin (0.01 * i) + 0.3 * std::sin (0.37 * i));
    }

    BiquadFilter filter (BiquadFilterType::LowPass, 2);
    filter.prepare (1, fs);
    std::vector<float> out = signal;
    filter.process (out.data(), 512, 0,
                    { ParameterInput::fromBuffer (frequency.data()), ParameterInput::fromBuffer (resonance.data()),
                      ParameterInput::fromBuffer (gain.data()) });
    filter.process (out.data() + 512, 512, 0,
                    { ParameterInput::fromBuffer (frequency.data() + 512), ParameterInput::fromBuffer (resonance.data() + 512),
                      ParameterInput::fromBuffer (gain.data() + 512) });

    // Double-precision transposed direct form II whose state runs on through every design change.
    double z[2][2] = { { 0.0, 0.0 }, { 0.0, 0.0 } };
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    for (int i = 0; i < n; ++i)
    {
        if (i % 64 == 0)
        {
            const double K = std::tan (std::numbers::pi * frequency[(size_t) i] / fs), K2 = K * K;
            const double norm = 1.0 / (1.0 + K + K2);
            b0 = K2 * norm;
            b1 = 2.0 * b0;
            b2 = b0;
            a1 = 2.0 * (K2 - 1.0) * norm;
            a2 = (1.0 - K + K2) * norm;
        }
        double x = signal[(size_t) i];
        for (auto& state : z)
        {
            const double y = b0 * x + state[0];
            state[0] = b1 * x - a1 * y + state[1];
            state[1] = b2 * x - a2 * y;
            x = y;
        }
        ASSERT_NEAR (out[(size_t) i], x, 2.0e-4) << i;
    }
}

TEST (BiquadFilter, ResetAndTypeChangesKeepTheMemoryPrepareClearsIt)
{
    const BiquadFilterParameters p { ParameterInput::constant (500.0f), ParameterInput::constant (0.0f), ParameterInput::constant (0.0f) };
    BiquadFilter filter (BiquadFilterType::LowPass, 1);
    filter.prepare (1, 48000.0);
    std::vector<float> ones (256, 1.0f);
    filter.process (ones.data(), 256, 0, p);

    std::vector<float> silence (4, 0.0f);
    filter.reset();
    filter.type = BiquadFilterType::Bell;
    filter.process (silence.data(), 4, 0, p);
    EXPECT_NE (silence[0], 0.0f); // the ringing of the earlier input continues

    filter.prepare (1, 48000.0);
    std::fill (silence.begin(), silence.end(), 0.0f);
    filter.process (silence.data(), 4, 0, p);
    EXPECT_EQ (silence[0], 0.0f);
}

TEST (BiFilterStage, PlacementTypeAndMix)
{
    const double fs = 48000.0;
    const int n = 512;
    BiFilterStage stage;
    stage.prepare (1, fs);
    stage.setTwoStages();
    stage.setPlacement (1, 1.4f); // rounds to Pre
    stage.setPlacement (2, 2.0f);
    stage.setFilterType (1, 0);
    EXPECT_EQ (stage.getSlot (1).filter->type, BiquadFilterType::HighPass);
    stage.setFilterType (2, 2);
    EXPECT_EQ (stage.getSlot (2).filter->type, BiquadFilterType::Notch);
    stage.setFilterType (2, 7);
    EXPECT_EQ (stage.getSlot (2).filter->type, BiquadFilterType::LowPass);
    stage.setFilterType (1, 1);
    EXPECT_EQ (stage.getSlot (1).type, BiquadFilterType::Bell);
    stage.setFilterType (1, 0);

    // Note 69 is 440 Hz.
    std::vector<float> notes (n, 69.0f), res (n, -3.0103f), gain (n, 0.0f), full (n, 100.0f), none (n, 0.0f);
    std::vector<float> input (n);
    for (int i = 0; i < n; ++i)
        input[(size_t) i] = (float) std::sin (0.02 * i) + 0.5f * (float) std::sin (0.9 * i);

    const FilterSlotBuffers slot1Full { notes.data(), res.data(), gain.data(), full.data() };
    const FilterSlotBuffers slot2Dry { notes.data(), res.data(), gain.data(), none.data() };

    std::vector<float> pre = input;
    stage.processPre (pre.data(), n, 0, slot1Full, slot2Dry);

    BiquadFilter reference (BiquadFilterType::HighPass, 2);
    reference.prepare (1, fs);
    std::vector<float> expected = input;
    reference.process (expected.data(), n, 0,
                       { ParameterInput::constant (440.0f), ParameterInput::constant (-3.0103f), ParameterInput::constant (0.0f) });
    for (int i = 0; i < n; ++i)
        ASSERT_NEAR (pre[(size_t) i], expected[(size_t) i], 1.0e-3) << i;

    // Slot 2 sits after the shaper with a 0 % mix: the signal passes untouched; slot 1 is not Post.
    std::vector<float> post = input;
    stage.processPost (post.data(), n, 0, slot1Full, slot2Dry);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ (post[(size_t) i], input[(size_t) i]) << i;

    stage.setPlacement (1, 0.0f);
    std::vector<float> off = input;
    stage.processPre (off.data(), n, 0, slot1Full, slot2Dry);
    EXPECT_EQ (off, input);
}

namespace
{
// Transposed direct form II in double precision with float coefficients, one design per call.
struct ReferenceSection
{
    double z1 = 0.0, z2 = 0.0;

    void run (const BiquadCoefficients& c, float* x, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            const double in = x[i];
            const double y = (double) c.b0 * in + z1;
            z1 = (double) c.b1 * in - (double) c.a1 * y + z2;
            z2 = (double) c.b2 * in - (double) c.a2 * y;
            x[i] = (float) y;
        }
    }
};
} // namespace

// Block processing against the plain recursion, for designs from a low cut-off (poles close to
// 1) to a resonant one near Nyquist, over block lengths that leave remainders of every size.
TEST (BiquadFilter, BlockProcessingFollowsTheRecursionForEveryDesign)
{
    const double fs = 48000.0;
    const Design designs[] = {
        { BiquadFilterType::HighPass, 20.0f, -3.0f, 0.0f },   { BiquadFilterType::LowPass, 30.0f, 12.0f, 0.0f },
        { BiquadFilterType::LowPass, 1000.0f, -3.0f, 0.0f },  { BiquadFilterType::Bell, 300.0f, 6.0f, -12.0f },
        { BiquadFilterType::Notch, 5000.0f, 0.0f, 0.0f },     { BiquadFilterType::LowPass, 20000.0f, 18.0f, 0.0f },
        { BiquadFilterType::HighShelf, 8000.0f, 9.0f, 0.0f }, { BiquadFilterType::AllPass, 100.0f, 3.0f, 0.0f },
    };
    const int lengths[] = { 1, 15, 16, 17, 64, 100, 511, 4096 };

    for (const auto& d : designs)
    {
        BiquadFilter filter (d.type, 1);
        filter.prepare (1, fs);
        BiquadCoefficients c;
        c.sampleRate = (float) fs;
        c.compute (d.f0, d.resonance, d.gain, d.type);
        ReferenceSection reference;

        // A constant with a sine on top: the constant checks the response at DC.
        std::uint32_t seed = 99u;
        int t = 0;
        for (int round = 0; round < 40; ++round)
        {
            const int n = lengths[round % 8];
            std::vector<float> x ((size_t) n);
            for (int i = 0; i < n; ++i, ++t)
            {
                seed = seed * 1664525u + 1013904223u;
                x[(size_t) i] = 0.5f + 0.3f * (float) std::sin (0.05 * t) + 0.1f * ((float) (seed >> 8) / 16777216.0f - 0.5f);
            }
            std::vector<float> expected = x;
            reference.run (c, expected.data(), n);
            filter.process (x.data(), n, 0,
                            { ParameterInput::constant (d.f0), ParameterInput::constant (d.resonance), ParameterInput::constant (d.gain) });
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR (x[(size_t) i], expected[(size_t) i], 1.0e-5 + 1.0e-5 * std::abs (expected[(size_t) i]))
                    << "type " << d.type << " f0 " << d.f0 << " round " << round << " sample " << i;
            // The reference keeps its state in double; the filter's is float between calls.
            reference.z1 = (float) reference.z1;
            reference.z2 = (float) reference.z2;
        }
    }
}

// An infinite sample reaches only the outputs from its own position on (not the earlier samples
// of the same block), and the filter is silent-clean again after the block.
TEST (BiquadFilter, NonFiniteSampleReachesOnlyLaterOutputs)
{
    BiquadFilter filter (BiquadFilterType::LowPass, 2);
    filter.prepare (1, 48000.0);
    const BiquadFilterParameters p { ParameterInput::constant (2000.0f), ParameterInput::constant (0.0f), ParameterInput::constant (0.0f) };

    std::vector<float> x (64);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) std::sin (0.1 * (double) i);
    std::vector<float> clean = x;
    BiquadFilter twin (BiquadFilterType::LowPass, 2);
    twin.prepare (1, 48000.0);
    twin.process (clean.data(), 64, 0, p);

    x[37] = std::numeric_limits<float>::infinity();
    filter.process (x.data(), 64, 0, p);
    for (int i = 0; i < 37; ++i)
        ASSERT_EQ (x[(size_t) i], clean[(size_t) i]) << i;
    EXPECT_FALSE (std::isfinite (x[37]));

    std::vector<float> silence (64, 0.0f);
    filter.process (silence.data(), 64, 0, p);
    for (const float v : silence)
        ASSERT_EQ (v, 0.0f);
}

// The block path checks a whole block for non-finite samples at once: each kind of non-finite
// value at every place of a block (and the largest finite float, which is no such sample) must
// leave the outputs before it exactly as a clean run has them.
TEST (BiquadFilter, EveryNonFiniteKindAtEveryBlockPlaceIsFound)
{
    const BiquadFilterParameters p { ParameterInput::constant (2000.0f), ParameterInput::constant (0.0f), ParameterInput::constant (0.0f) };
    const float values[] = { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::max() };

    std::vector<float> clean (64);
    for (size_t i = 0; i < clean.size(); ++i)
        clean[i] = (float) std::sin (0.1 * (double) i);
    BiquadFilter twin (BiquadFilterType::LowPass, 2);
    twin.prepare (1, 48000.0);
    twin.process (clean.data(), 64, 0, p);

    for (const float value : values)
        for (int place = 32; place < 48; ++place)
        {
            BiquadFilter filter (BiquadFilterType::LowPass, 2);
            filter.prepare (1, 48000.0);
            std::vector<float> x (64);
            for (size_t i = 0; i < x.size(); ++i)
                x[i] = (float) std::sin (0.1 * (double) i);
            x[(size_t) place] = value;
            filter.process (x.data(), 64, 0, p);
            for (int i = 0; i < place; ++i)
                ASSERT_EQ (x[(size_t) i], clean[(size_t) i]) << value << " at " << place << ", sample " << i;
            EXPECT_EQ (std::isfinite (x[(size_t) place]), std::isfinite (value)) << value << " at " << place;
        }
}

// With per-sample inputs a stereo filter makes each sub-block's design once and the second
// channel (and later blocks with the same values) reuse it. The reference designs every sub-block
// afresh (and keeps the last design where an input is NaN).
TEST (BiquadFilter, SharedAndSkippedDesignsGiveTheSameOutputAsDesigningEveryTime)
{
    const double fs = 48000.0;
    const int n = 512;
    BiquadFilter stereo (BiquadFilterType::Bell, 2);
    stereo.prepare (2, fs);
    ReferenceSection reference[2][2];
    BiquadCoefficients design[2];
    for (auto& d : design)
        d.sampleRate = (float) fs;

    std::vector<float> frequency (n), resonance (n), gain (n);
    for (int block = 0; block < 6; ++block)
    {
        for (int i = 0; i < n; ++i)
        {
            // Blocks 2 to 4 hold still: 3 reuses the designs of 2, and 4 differs from 3 in the
            // resonance alone, 5 in the gain alone. The others move, some sub-blocks repeating an
            // earlier value.
            const bool still = block >= 2 && block <= 5;
            frequency[(size_t) i] = still ? 700.0f : 300.0f + 100.0f * (float) ((i / 64 + block) % 5);
            resonance[(size_t) i] = still ? (block >= 4 ? 4.0f : 3.0f) : 1.0f + 0.5f * (float) block;
            gain[(size_t) i] = still ? (block == 5 ? -3.0f : -6.0f) : -6.0f + (float) ((i / 128) % 3);
        }
        if (block == 1)
            gain[256] = std::numeric_limits<float>::quiet_NaN(); // keeps the design of sub-block 3
        const BiquadFilterParameters p { ParameterInput::fromBuffer (frequency.data()), ParameterInput::fromBuffer (resonance.data()),
                                         ParameterInput::fromBuffer (gain.data()) };

        for (int c = 0; c < 2; ++c)
        {
            std::vector<float> x (n);
            for (int i = 0; i < n; ++i)
                x[(size_t) i] = (float) std::sin ((0.02 + 0.03 * c) * (block * n + i));
            std::vector<float> expected = x;
            stereo.process (x.data(), n, c, p);

            for (int t = 0; t < n; t += 64)
            {
                if (! std::isnan (gain[(size_t) t]))
                    design[c].compute (frequency[(size_t) t], resonance[(size_t) t], gain[(size_t) t], BiquadFilterType::Bell);
                for (auto& section : reference[c])
                {
                    section.run (design[c], expected.data() + t, 64);
                    section.z1 = (float) section.z1;
                    section.z2 = (float) section.z2;
                }
            }
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR (x[(size_t) i], expected[(size_t) i], 1.0e-5) << "block " << block << " channel " << c << " sample " << i;
        }
    }
}

namespace
{
// The bits of a float, with every NaN alike (its payload is not part of the result).
std::uint32_t bitsOf (float x)
{
    return std::isnan (x) ? 0x7fc00000u : std::bit_cast<std::uint32_t> (x);
}
} // namespace

// A mix that is fully wet over the whole block may skip the general crossfade, and the update
// notes may be converted once for both channels, but only if the result stays what a filter and
// a linear dry/wet run by hand give, to the bit: for fully wet mixes and for mixes that are wet
// nearly everywhere, over blocks whose notes move, in one block with other notes for the second
// channel, and with both channels of a stereo pair in one call. The input holds a non-finite sample, where the dry side turns the sum into NaN.
TEST (BiFilterStage, FilterAndMixMatchAPlainFilterAndCrossfadeToTheBit)
{
    const double fs = 48000.0;
    const int n = 256;
    std::vector<float> resonance (n, 4.0f), gain (n, -5.0f), input (n);
    for (int i = 0; i < n; ++i)
        input[(size_t) i] = (float) (0.7 * std::sin (0.05 * i) + 0.2 * std::sin (1.3 * i));
    input[200] = std::numeric_limits<float>::infinity();

    struct MixCase
    {
        const char* name;
        float everywhere, atSample100;
    };
    const MixCase mixes[] = {
        { "100 %", 100.0f, 100.0f },         { "above 100 %", 150.0f, 1.0e30f },
        { "infinite", 100.0f, std::numeric_limits<float>::infinity() },
        { "one sample short of wet", 100.0f, 99.99f }, { "one NaN", 100.0f, std::numeric_limits<float>::quiet_NaN() },
        { "half", 50.0f, 50.0f },
    };

    // A stage whose first filter is a bell before the shaper, and the plain filter it must match.
    const auto prepareStage = [fs] (BiFilterStage& stage, BiquadFilter& reference)
    {
        stage.prepare (2, fs);
        stage.setTwoStages();
        stage.setPlacement (1, 1.0f);
        stage.setFilterType (1, 1);
        reference.prepare (2, fs);
    };

    for (const auto& m : mixes)
    {
        std::vector<float> mix (n, m.everywhere);
        mix[100] = m.atSample100;

        BiFilterStage stage;
        BiquadFilter reference (BiquadFilterType::Bell, 2);
        prepareStage (stage, reference);
        QandelDSP::DryWet crossfade (false, false);

        for (int block = 0; block < 3; ++block)
            for (int channel = 0; channel < 2; ++channel)
            {
                std::vector<float> notes (n);
                for (int i = 0; i < n; ++i)
                    notes[(size_t) i] = 70.0f + 9.0f * (float) std::sin (0.013 * (i + block * n)) + (block == 2 ? 5.0f * channel : 0.0f);
                std::vector<float> hertz = notes;
                notesToFrequencies (hertz.data(), n);

                std::vector<float> out = input;
                const FilterSlotBuffers slot { notes.data(), resonance.data(), gain.data(), mix.data() };
                stage.processPre (out.data(), n, channel, slot, slot);

                std::vector<float> wet = input, expected (n);
                reference.process (wet.data(), n, channel,
                                   { ParameterInput::fromBuffer (hertz.data()), ParameterInput::fromBuffer (resonance.data()),
                                     ParameterInput::fromBuffer (gain.data()) });
                crossfade.process (input.data(), wet.data(), expected.data(), n, mix.data());
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (bitsOf (out[(size_t) i]), bitsOf (expected[(size_t) i]))
                        << m.name << ", block " << block << ", channel " << channel << ", sample " << i;
            }

        // Both channels in one call (the kernel's way) give each channel the same bits; the second
        // channel's input differs, so a mix that skipped or repeated a channel shows.
        BiFilterStage pairStage;
        BiquadFilter pairReference (BiquadFilterType::Bell, 2);
        prepareStage (pairStage, pairReference);
        for (int block = 0; block < 3; ++block)
        {
            std::vector<float> notes (n);
            for (int i = 0; i < n; ++i)
                notes[(size_t) i] = 70.0f + 9.0f * (float) std::sin (0.013 * (i + block * n));
            std::vector<float> hertz = notes;
            notesToFrequencies (hertz.data(), n);
            const FilterSlotBuffers slot { notes.data(), resonance.data(), gain.data(), mix.data() };

            std::vector<float> inputs[2] = { input, input }, out[2] = { input, input };
            for (int i = 0; i < n; ++i)
                inputs[1][(size_t) i] = out[1][(size_t) i] = -0.5f * input[(size_t) i];
            float* buffers[2] = { out[0].data(), out[1].data() };
            pairStage.processPre (buffers, 0, 2, n, slot, slot);

            for (int channel = 0; channel < 2; ++channel)
            {
                std::vector<float> wet = inputs[channel], expected (n);
                pairReference.process (wet.data(), n, channel,
                                       { ParameterInput::fromBuffer (hertz.data()), ParameterInput::fromBuffer (resonance.data()),
                                         ParameterInput::fromBuffer (gain.data()) });
                crossfade.process (inputs[channel].data(), wet.data(), expected.data(), n, mix.data());
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (bitsOf (out[channel][(size_t) i]), bitsOf (expected[(size_t) i]))
                        << m.name << ", both channels in one call, block " << block << ", channel " << channel << ", sample " << i;
            }
        }
    }
}

// Host blocks that end between grid points leave a cell part-way, whose samples run through the
// plain recursion in double. A stereo pair runs its two channels side by side there; each channel
// must still get, to the bit, what it gets run on its own, for one and two sections, designs that
// move every cell, blocks of every length against the grid, and a non-finite sample in one channel
// only (which clears that channel's state and must leave the other's alone). Filters made for more
// sections than they run keep each channel's sections apart too, where a pair's blocks and a single
// channel's blocks find them.
TEST (BiquadFilter, StereoPairOffTheGridMatchesEachChannelRunAlone)
{
    const double fs = 48000.0;
    const int lengths[] = { 32, 17, 100, 1, 64, 45, 300, 7, 128, 63, 96 };
    struct Case
    {
        int sections, madeFor;
    };
    for (const auto [sections, madeFor] : { Case { 1, 1 }, Case { 2, 2 }, Case { 1, 2 }, Case { 2, 3 } })
    {
        BiquadFilter pair (BiquadFilterType::LowPass, madeFor), alone (BiquadFilterType::LowPass, madeFor);
        pair.stageCount = alone.stageCount = sections;
        pair.prepare (2, fs);
        alone.prepare (2, fs);

        std::vector<float> frequency (4096), resonance (4096, 12.0f), gain (4096, 0.0f);
        int start = 0;
        for (int block = 0; block < 40; ++block)
        {
            const int n = lengths[block % (int) std::size (lengths)];
            for (int i = 0; i < n; ++i)
                frequency[(size_t) i] = 200.0f + 150.0f * (float) std::sin (0.002 * (double) (start + i));
            const BiquadFilterParameters p { ParameterInput::fromBuffer (frequency.data()), ParameterInput::fromBuffer (resonance.data()),
                                             ParameterInput::fromBuffer (gain.data()) };

            std::vector<float> x[2], y[2];
            for (int c = 0; c < 2; ++c)
            {
                x[c].resize ((size_t) n);
                for (int i = 0; i < n; ++i)
                    x[c][(size_t) i] = (float) std::sin ((0.05 + 0.07 * c) * (double) (start + i));
            }
            if (block == 21)
                x[1][(size_t) n / 2] = std::numeric_limits<float>::quiet_NaN();
            y[0] = x[0];
            y[1] = x[1];

            const int phase = start % 64;
            pair.setGridPhase (phase);
            float* both[2] = { x[0].data(), x[1].data() };
            // Now and then the pair's channels go one at a time, from the state the pair left.
            if (block % 3 == 2)
                for (int c = 0; c < 2; ++c)
                    pair.process (both[c], n, c, p);
            else
                pair.processChannels (both, 0, 2, n, p);

            alone.setGridPhase (phase);
            for (int c = 0; c < 2; ++c)
                alone.process (y[c].data(), n, c, p);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                {
                    const float a = x[c][(size_t) i], b = y[c][(size_t) i];
                    ASSERT_TRUE (std::bit_cast<std::uint32_t> (a) == std::bit_cast<std::uint32_t> (b) || (std::isnan (a) && std::isnan (b)))
                        << sections << " of " << madeFor << " sections, block " << block << " (" << n << " samples), channel " << c << ", sample " << i << ": "
                        << a << " against " << b;
                }
            start += n;
        }
    }
}

namespace
{
// Host block lengths, repeated until the run is done.
struct HostBlocks
{
    const char* name;
    std::vector<int> lengths;
};

// Blocks of whole cells from grid points, and blocks that end between grid points.
std::vector<HostBlocks> wholeCellBlocks()
{
    return { { "64", { 64 } }, { "512", { 512 } }, { "4096", { 4096 } }, { "ragged whole cells", { 128, 64, 1024, 192, 4096, 320 } } };
}

std::vector<HostBlocks> cutCellBlocks()
{
    return { { "1", { 1 } }, { "17", { 17 } }, { "100", { 100 } }, { "ragged", { 32, 17, 100, 1, 64, 45, 300, 7, 128, 63, 96, 1000, 5 } } };
}

// The host block patterns whose output must match the grid's own blocks to the bit: every one,
// whether its blocks keep to whole cells or cut them.
std::vector<HostBlocks> blocksMatchingTheGrid()
{
    auto patterns = wholeCellBlocks();
    const auto cut = cutCellBlocks();
    patterns.insert (patterns.end(), cut.begin(), cut.end());
    return patterns;
}

// Two channels of a sine (radians per sample: step, plus channelStep on the second channel) and
// uniform noise of the given depth from a seeded generator, so each channel differs.
void sineAndNoisePair (std::vector<float> (&input)[2], int total, std::uint32_t seed, double step, double channelStep, float noiseDepth)
{
    for (int c = 0; c < 2; ++c)
    {
        input[c].resize ((size_t) total);
        std::uint32_t noise = seed + (std::uint32_t) c;
        for (int i = 0; i < total; ++i)
        {
            noise = noise * 1664525u + 1013904223u;
            input[c][(size_t) i] = 0.5f * (float) std::sin ((step + channelStep * c) * (double) i)
                                   + noiseDepth * ((float) (noise >> 8) / 16777216.0f - 0.5f);
        }
    }
}
} // namespace

// A cell cut by the host's blocks gives the bits the whole cell gives, whichever way the cascade
// computes whole cells (the wide ones sum each block's inputs' shares in float, which a sample at a
// time does not): for one and two channels, one and two sections, a design that holds and one that
// moves every cell, and a non-finite sample inside a cell, which must clear that channel's state
// at the cell's end as the whole cell does.
TEST (BiquadFilter, CellsCutByHostBlocksGiveTheBitsOfWholeCells)
{
    VectorLevelRestorer restore;
    const double fs = 48000.0;
    const int total = 3 * 4096 + 100;
    struct Case
    {
        int channels, sections;
        bool moving, nonFinite;
    };
    std::vector<Case> cases;
    for (const int channels : { 1, 2 })
        for (const int sections : { 1, 2 })
            for (const bool moving : { false, true })
                cases.push_back ({ channels, sections, moving, false });
    cases.push_back ({ 2, 2, true, true });
    cases.push_back ({ 1, 1, false, true });

    std::vector<float> input[2];
    sineAndNoisePair (input, total, 777u, 0.011, 0.005, 0.3f);
    // Frequency, resonance and gain of every sample; the filter reads them at grid points.
    std::vector<float> frequency ((size_t) total), resonance ((size_t) total), gain ((size_t) total, 0.0f);
    for (int i = 0; i < total; ++i)
    {
        frequency[(size_t) i] = 400.0f + 300.0f * (float) std::sin (0.0007 * (double) i);
        resonance[(size_t) i] = 9.0f + 3.0f * (float) std::sin (0.0003 * (double) i);
    }

    const auto render = [&] (const Case& k, const std::vector<int>& lengths)
    {
        BiquadFilter filter (BiquadFilterType::LowPass, k.sections);
        filter.prepare (k.channels, fs);
        std::vector<float> out[2] = { input[0], input[1] };
        if (k.nonFinite)
            out[0][5000] = std::numeric_limits<float>::infinity(); // inside a cell, not at a block's start
        for (int start = 0, b = 0; start < total; ++b)
        {
            const int n = std::min (lengths[(size_t) b % lengths.size()], total - start);
            const BiquadFilterParameters p = k.moving ? BiquadFilterParameters { ParameterInput::fromBuffer (frequency.data() + start),
                                                                                 ParameterInput::fromBuffer (resonance.data() + start),
                                                                                 ParameterInput::fromBuffer (gain.data() + start) }
                                                      : BiquadFilterParameters { ParameterInput::constant (700.0f), ParameterInput::constant (9.0f),
                                                                                 ParameterInput::constant (0.0f) };
            filter.setGridPhase (start % 64);
            float* both[2] = { out[0].data() + start, out[1].data() + start };
            filter.processChannels (both, 0, k.channels, n, p);
            start += n;
        }
        out[0].resize ((size_t) total);
        if (k.channels == 2)
            out[0].insert (out[0].end(), out[1].begin(), out[1].end());
        return out[0];
    };

    for (const auto level : vectorLevelsOfThisMachine())
    {
        setVectorLevelCap (level);
        for (const auto& k : cases)
        {
            const auto whole = render (k, { 64 });
            for (const auto& pattern : cutCellBlocks())
            {
                const auto cut = render (k, pattern.lengths);
                ASSERT_EQ (cut.size(), whole.size());
                int differing = 0, first = -1;
                for (size_t i = 0; i < cut.size(); ++i)
                {
                    const bool same = std::bit_cast<std::uint32_t> (cut[i]) == std::bit_cast<std::uint32_t> (whole[i])
                                      || (std::isnan (cut[i]) && std::isnan (whole[i]));
                    if (! same)
                    {
                        first = first < 0 ? (int) i : first;
                        ++differing;
                    }
                }
                EXPECT_EQ (differing, 0) << vectorLevelName (level) << ", " << k.channels << " channel(s), " << k.sections << " section(s), "
                                         << (k.moving ? "moving" : "steady") << (k.nonFinite ? ", an infinite input" : "")
                                         << ", host blocks of " << pattern.name << ": first at " << first << " of " << cut.size()
                                         << std::setprecision (9) << ": " << (first >= 0 ? cut[(size_t) first] : 0.0f) << " instead of "
                                         << (first >= 0 ? whole[(size_t) first] : 0.0f);
            }
        }
    }
}

// A filter on the grid with settings that hold still (no buffers, one design for every call) keeps
// its state in float only at grid points: however long the host's blocks, and whether its channels
// run one by one or as a pair, the output is the same to the bit as in blocks of one cell.
TEST (BiquadFilter, ConstantSettingsOnTheGridGiveTheSameBitsAtEveryHostBlockSize)
{
    const double fs = 48000.0;
    const int total = 3 * 4096;
    std::vector<float> input[2];
    sineAndNoisePair (input, total, 12345u, 0.013, 0.004, 0.25f);

    const auto render = [&] (int sections, bool asPair, const std::vector<int>& lengths)
    {
        BiquadFilter filter (BiquadFilterType::LowPass, sections);
        filter.prepare (2, fs);
        const BiquadFilterParameters p { ParameterInput::constant (1000.0f), ParameterInput::constant (6.0f), ParameterInput::constant (0.0f) };
        std::vector<float> out[2] = { input[0], input[1] };
        for (int start = 0, k = 0; start < total; ++k)
        {
            const int n = std::min (lengths[(size_t) k % lengths.size()], total - start);
            filter.setGridPhase (start % 64);
            float* both[2] = { out[0].data() + start, out[1].data() + start };
            if (asPair)
                filter.processChannels (both, 0, 2, n, p);
            else
                for (int c = 0; c < 2; ++c)
                    filter.process (both[c], n, c, p);
            start += n;
        }
        // Both channels, one after the other.
        out[0].insert (out[0].end(), out[1].begin(), out[1].end());
        return out[0];
    };

    for (const int sections : { 1, 2 })
        for (const bool asPair : { false, true })
        {
            const auto reference = render (sections, asPair, { 64 });
            for (const auto& pattern : blocksMatchingTheGrid())
            {
                const auto out = render (sections, asPair, pattern.lengths);
                ASSERT_EQ (out.size(), reference.size());
                int differing = 0, first = -1;
                for (size_t i = 0; i < out.size(); ++i)
                    if (std::bit_cast<std::uint32_t> (out[i]) != std::bit_cast<std::uint32_t> (reference[i]))
                    {
                        first = first < 0 ? (int) i : first;
                        ++differing;
                    }
                EXPECT_EQ (differing, 0) << sections << " sections, " << (asPair ? "pair" : "one by one") << ", host blocks of " << pattern.name
                                         << ": first at " << first << " (both channels, " << total << " samples each)";
            }
        }
}

TEST (BiquadFilter, HeldInputsGiveTheBitsOfConstantInputs)
{
    // processHeld against process with constant inputs, the general path it stands for: off the grid
    // and on it, in blocks of whole cells (where it takes its own way) and in blocks that cut cells,
    // with cells of a power of two and of none, while the settings switch between two designs now
    // and then, for one and two sections and both channels.
    const double fs = 48000.0;
    const int total = 3 * 4096;
    std::vector<float> input[2];
    sineAndNoisePair (input, total, 777u, 0.011, 0.003, 0.25f);
    struct Case
    {
        const char* name;
        int cell;
        bool onGrid;
        std::vector<int> lengths;
    };
    const Case cases[] = {
        { "off the grid, ragged", 64, false, { 64, 100, 4096, 17, 512 } },
        { "cells of 64, blocks of 64", 64, true, { 64 } },
        { "cells of 64, whole cells", 64, true, { 512, 64, 1024, 192, 4096 } },
        { "cells of 64, blocks that cut cells", 64, true, { 32, 17, 100, 1, 64, 45, 300, 7, 128, 63, 96, 1000, 5 } },
        { "cells of 80, whole cells", 80, true, { 80, 160, 800, 240 } },
        { "cells of 80, blocks that cut cells", 80, true, { 64, 100, 16, 512, 3 } },
        // The second design is first made for a cell a block begins, then runs in whole cells.
        { "cells of 64, a design begun in a cut cell goes on in whole cells", 64, true, { 2048, 32, 32, 1984 } },
    };
    for (const int sections : { 1, 2 })
        for (const auto& c : cases)
        {
            const auto render = [&] (bool held)
            {
                BiquadFilter filter (BiquadFilterType::LowPass, sections);
                filter.blockSize = (std::uint64_t) c.cell;
                filter.prepare (2, fs);
                std::vector<float> out[2] = { input[0], input[1] };
                for (int start = 0, k = 0; start < total; ++k)
                {
                    const int n = std::min (c.lengths[(size_t) k % c.lengths.size()], total - start);
                    // Two designs in turn, each held for a few blocks.
                    const float frequency = (start / 2000) % 2 == 0 ? 1000.0f : 2500.0f;
                    const float resonance = (start / 2000) % 2 == 0 ? -3.0f : 4.0f;
                    if (c.onGrid)
                        filter.setGridPhase (start % c.cell);
                    for (int ch = 0; ch < 2; ++ch)
                    {
                        float* x = out[ch].data() + start;
                        if (held)
                            filter.processHeld (x, n, ch, frequency, resonance, 0.0f);
                        else
                            filter.process (x, n, ch,
                                            BiquadFilterParameters { ParameterInput::constant (frequency), ParameterInput::constant (resonance),
                                                                     ParameterInput::constant (0.0f) });
                    }
                    start += n;
                }
                out[0].insert (out[0].end(), out[1].begin(), out[1].end());
                return out[0];
            };
            const auto reference = render (false);
            const auto out = render (true);
            for (size_t i = 0; i < out.size(); ++i)
                ASSERT_EQ (std::bit_cast<std::uint32_t> (out[i]), std::bit_cast<std::uint32_t> (reference[i]))
                    << sections << " sections, " << c.name << ", sample " << i % (size_t) total << " of channel " << i / (size_t) total;
        }
}

TEST (BiquadFilter, WholeCellsStraightToTheCascadeGiveTheBitsOfTheGeneralWay)
{
    // A filter slot's usual block goes straight to the cascade (processWholeCells); the general
    // way (processChannels) is its reference. Both filters see the same blocks: lengths that are
    // whole cells and lengths that are not, started on the grid and off it, with a frequency that
    // moves every cell, NaN frequencies and resonances at some cell starts (the design in use must
    // carry on) and an infinite input sample (its state pair cleared), for one channel and a
    // stereo pair of one and two sections. Where the processor has a wide cascade the direct way
    // must also be taken for the whole cells from a grid point.
    const double fs = 48000.0;
    const int total = 3 * 4096;
    std::vector<float> input[2];
    sineAndNoisePair (input, total, 4242u, 0.013, 0.004, 0.3f);
    input[1][5000] = std::numeric_limits<float>::infinity();
    std::vector<float> hertz ((size_t) total), resonance ((size_t) total), gain ((size_t) total, -4.0f);
    for (int i = 0; i < total; ++i)
    {
        hertz[(size_t) i] = 900.0f + 700.0f * (float) std::sin (0.0009 * i);
        resonance[(size_t) i] = 2.0f + 3.0f * (float) std::sin (0.0003 * i);
    }
    hertz[64 * 40] = std::numeric_limits<float>::quiet_NaN();
    resonance[64 * 100] = std::numeric_limits<float>::quiet_NaN();
    hertz[64 * 150] = std::numeric_limits<float>::infinity();

    struct Case
    {
        const char* name;
        std::vector<int> lengths;
    };
    const Case cases[] = {
        { "blocks of 64", { 64 } },
        { "whole cells", { 512, 64, 4096, 192, 1024 } },
        { "blocks of 1, 17, 100 and whole cells", { 1, 17, 64, 100, 512, 4096, 46 } },
        { "ragged", { 17, 100, 33, 1000, 7 } },
    };
    const bool wide = isBiquadCascadeVariantAvailable (BiquadCascadeVariant::wide256)
                      || isBiquadCascadeVariantAvailable (BiquadCascadeVariant::wide512);
    for (const int channels : { 1, 2 })
        for (const int sections : { 1, 2 })
            for (const auto& c : cases)
            {
                BiquadFilter direct (BiquadFilterType::Bell, 2), general (BiquadFilterType::Bell, 2);
                for (BiquadFilter* f : { &direct, &general })
                {
                    f->prepare (2, fs);
                    f->stageCount = sections;
                }
                std::vector<float> outDirect[2] = { input[0], input[1] }, outGeneral[2] = { input[0], input[1] };
                int directBlocks = 0, wholeCellBlocks = 0;
                for (int start = 0, k = 0; start < total; ++k)
                {
                    const int n = std::min (c.lengths[(size_t) k % c.lengths.size()], total - start);
                    const BiquadFilterParameters p { ParameterInput::fromBuffer (hertz.data() + start),
                                                     ParameterInput::fromBuffer (resonance.data() + start),
                                                     ParameterInput::fromBuffer (gain.data() + start) };
                    const float* from[2] = { input[0].data() + start, input[1].data() + start };
                    float* toDirect[2] = { outDirect[0].data() + start, outDirect[1].data() + start };
                    float* toGeneral[2] = { outGeneral[0].data() + start, outGeneral[1].data() + start };
                    direct.setGridPhase (start % 64);
                    general.setGridPhase (start % 64);
                    if (direct.processWholeCells (from, toDirect, 0, channels, n, p))
                        ++directBlocks;
                    else
                        direct.processChannels (from, toDirect, 0, channels, n, p);
                    general.processChannels (from, toGeneral, 0, channels, n, p);
                    wholeCellBlocks += start % 64 == 0 && n % 64 == 0 ? 1 : 0;
                    start += n;
                }
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < total; ++i)
                        ASSERT_EQ (bitsOf (outDirect[ch][(size_t) i]), bitsOf (outGeneral[ch][(size_t) i]))
                            << channels << " channels, " << sections << " sections, " << c.name << ", channel " << ch << ", sample " << i;
                EXPECT_EQ (directBlocks, wide ? wholeCellBlocks : 0) << channels << " channels, " << sections << " sections, " << c.name;
            }
}

TEST (BiFilterStage, MixKnownToHoldGivesTheBitsOfTheScannedMix)
{
    // A caller that knows the mix holds one value through the block says so, and the fully-wet
    // check is one compare instead of a scan: the output must be what the scanned buffer gives,
    // at, above, just below and far below 100 %, for a stereo pair and a single channel, in both
    // placements, with a non-finite input sample.
    const double fs = 48000.0;
    const int n = 512;
    std::vector<float> input[2];
    sineAndNoisePair (input, 4 * n, 99u, 0.02, 0.007, 0.2f);
    input[0][700] = -std::numeric_limits<float>::infinity();
    std::vector<float> notes ((size_t) (4 * n)), resonance ((size_t) n, 3.0f), gain ((size_t) n, 5.0f);
    for (size_t i = 0; i < notes.size(); ++i)
        notes[i] = 72.0f + 10.0f * (float) std::sin (0.004 * (double) i);

    for (const float percent : { 100.0f, 150.0f, std::numeric_limits<float>::infinity(), 99.99f, 50.0f, 0.0f })
        for (const int channels : { 1, 2 })
        {
            BiFilterStage held, scanned;
            for (BiFilterStage* stage : { &held, &scanned })
            {
                stage->prepare (2, fs);
                stage->setTwoStages();
                stage->setPlacement (1, 1.0f);
                stage->setPlacement (2, 2.0f);
                stage->setFilterType (1, 1);
            }
            std::vector<float> mix ((size_t) n, percent);
            std::vector<float> outHeld[2] = { input[0], input[1] }, outScanned[2] = { input[0], input[1] };
            for (int block = 0; block < 4; ++block)
            {
                const float* blockNotes = notes.data() + block * n;
                FilterSlotBuffers buffers { blockNotes, resonance.data(), gain.data(), mix.data() };
                FilterSlotBuffers known = buffers;
                known.mixHolds = true;
                known.mixValue = percent;
                held.setGridPosition (0);
                scanned.setGridPosition (0);
                float* h[2] = { outHeld[0].data() + block * n, outHeld[1].data() + block * n };
                float* s[2] = { outScanned[0].data() + block * n, outScanned[1].data() + block * n };
                held.processPre (h, 0, channels, n, known, known);
                held.processPost (h, 0, channels, n, known, known);
                scanned.processPre (s, 0, channels, n, buffers, buffers);
                scanned.processPost (s, 0, channels, n, buffers, buffers);
            }
            for (int ch = 0; ch < channels; ++ch)
                for (size_t i = 0; i < outHeld[ch].size(); ++i)
                    ASSERT_EQ (bitsOf (outHeld[ch][i]), bitsOf (outScanned[ch][i]))
                        << percent << " %, " << channels << " channels, channel " << ch << ", sample " << i;
        }
}

TEST (BiFilterStage, NotesConvertedInAnEarlierBlockAreTakenOnlyWhereEveryNoteMatches)
{
    // A slot keeps the Hz of the notes it read at its last coefficient updates and takes them
    // again when a block reads the same notes. Each block below reads notes (one per cell) that
    // agree with the kept ones at some updates only, or at all of them; the output must be what a
    // plain filter gives on every sample's note converted afresh.
    const double fs = 48000.0;
    constexpr int cell = 64, cells = 4, n = cells * cell;
    const float blockNotes[][cells] = {
        { 70.0f, 71.0f, 72.0f, 73.0f }, { 70.0f, 70.0f, 70.0f, 70.0f }, { 70.0f, 71.0f, 72.0f, 73.0f }, { 70.0f, 71.0f, 72.0f, 73.0f },
        { 70.0f, 71.0f, 72.0f, 60.0f }, { 60.0f, 71.0f, 72.0f, 60.0f }, { 60.0f, 71.0f, 72.0f, 60.0f },
    };
    std::vector<float> resonance (n, 6.0f), gain (n, 9.0f), mix (n, 100.0f), input[2];
    sineAndNoisePair (input, n, 5u, 0.03, 0.011, 0.3f);

    BiFilterStage stage;
    stage.prepare (2, fs);
    stage.setTwoStages();
    stage.setPlacement (1, 1.0f);
    stage.setFilterType (1, 1);
    BiquadFilter reference (BiquadFilterType::Bell, 2);
    reference.prepare (2, fs);

    int block = 0;
    for (const auto& cellNotes : blockNotes)
    {
        std::vector<float> notes (n);
        for (int i = 0; i < n; ++i)
            notes[(size_t) i] = cellNotes[i / cell];
        std::vector<float> hertz = notes;
        notesToFrequencies (hertz.data(), n);

        std::vector<float> out[2] = { input[0], input[1] };
        float* buffers[2] = { out[0].data(), out[1].data() };
        const FilterSlotBuffers slot { notes.data(), resonance.data(), gain.data(), mix.data() };
        stage.setGridPosition (0);
        stage.processPre (buffers, 0, 2, n, slot, slot);

        reference.setGridPhase (0);
        for (int channel = 0; channel < 2; ++channel)
        {
            std::vector<float> expected = input[channel];
            reference.process (expected.data(), n, channel,
                               { ParameterInput::fromBuffer (hertz.data()), ParameterInput::fromBuffer (resonance.data()),
                                 ParameterInput::fromBuffer (gain.data()) });
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (bitsOf (out[channel][(size_t) i]), bitsOf (expected[(size_t) i]))
                    << "block " << block << ", channel " << channel << ", sample " << i;
        }
        ++block;
    }
}

TEST (BiFilterStage, BothSlotsTakeTheirOwnNotesWhereverTheyRun)
{
    // The slots' notes become Hz in one pass at the block's first placement that runs a slot. For
    // every placement of the two slots, blocks whose notes change in one slot, in the other, in
    // both or in neither must give what plain filters give, in the stage's order, on every
    // sample's note converted afresh.
    const double fs = 48000.0;
    constexpr int cell = 64, cells = 2, n = cells * cell;
    const float blockNotes[][2][cells] = {
        { { 70.0f, 71.0f }, { 50.0f, 52.0f } }, { { 70.0f, 71.0f }, { 50.0f, 52.0f } }, { { 70.0f, 75.0f }, { 50.0f, 52.0f } },
        { { 70.0f, 75.0f }, { 58.0f, 52.0f } }, { { 64.0f, 65.0f }, { 40.0f, 41.0f } }, { { 64.0f, 65.0f }, { 40.0f, 41.0f } },
    };
    std::vector<float> resonance (n, 6.0f), gain (n, 9.0f), mix (n, 100.0f), input[2];
    sineAndNoisePair (input, n, 9u, 0.02, 0.013, 0.3f);

    struct Placements
    {
        int first, second;
    };
    for (const auto placements : { Placements { 1, 2 }, Placements { 2, 2 }, Placements { 1, 1 }, Placements { 2, 1 }, Placements { 0, 2 } })
    {
        BiFilterStage stage;
        stage.prepare (2, fs);
        stage.setTwoStages();
        stage.setPlacement (1, (float) placements.first);
        stage.setPlacement (2, (float) placements.second);
        stage.setFilterType (1, 1);
        stage.setFilterType (2, 1);
        BiquadFilter references[2] = { BiquadFilter (BiquadFilterType::Bell, 2), BiquadFilter (BiquadFilterType::Bell, 2) };
        for (auto& reference : references)
            reference.prepare (2, fs);
        // The slots in the order the stage runs them: Pre before Post, slot 1 first within one.
        std::vector<int> order;
        for (const int placement : { 1, 2 })
            for (const int slot : { 0, 1 })
                if ((slot == 0 ? placements.first : placements.second) == placement)
                    order.push_back (slot);

        int block = 0;
        for (const auto& slotNotes : blockNotes)
        {
            std::vector<float> notes[2], hertz[2];
            for (int s = 0; s < 2; ++s)
            {
                for (int i = 0; i < n; ++i)
                    notes[s].push_back (slotNotes[s][i / cell]);
                hertz[s] = notes[s];
                notesToFrequencies (hertz[s].data(), n);
            }

            std::vector<float> out[2] = { input[0], input[1] };
            float* buffers[2] = { out[0].data(), out[1].data() };
            const FilterSlotBuffers slot1 { notes[0].data(), resonance.data(), gain.data(), mix.data() };
            const FilterSlotBuffers slot2 { notes[1].data(), resonance.data(), gain.data(), mix.data() };
            stage.setGridPosition (0);
            stage.processPre (buffers, 0, 2, n, slot1, slot2);
            stage.processPost (buffers, 0, 2, n, slot1, slot2);

            for (int channel = 0; channel < 2; ++channel)
            {
                std::vector<float> expected = input[channel];
                for (const int s : order)
                {
                    references[s].setGridPhase (0);
                    references[s].process (expected.data(), n, channel,
                                           { ParameterInput::fromBuffer (hertz[s].data()), ParameterInput::fromBuffer (resonance.data()),
                                             ParameterInput::fromBuffer (gain.data()) });
                }
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (bitsOf (out[channel][(size_t) i]), bitsOf (expected[(size_t) i]))
                        << "placements " << placements.first << ", " << placements.second << ", block " << block << ", channel " << channel
                        << ", sample " << i;
            }
            ++block;
        }
    }
}
