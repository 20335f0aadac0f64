#include "engine/dsp/DCBlocker.h"
#include "engine/dsp/DryWet.h"
#include "engine/dsp/EnvelopeFollower.h"
#include "engine/dsp/Gain.h"
#include "engine/dsp/PeakMeter.h"
#include "support/VectorLevels.h"

#include <numbers>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace
{
}

TEST (Gain, ConstantAndPerSampleDecibels)
{
    Gain gain;
    std::vector<float> signal { 0.3f, -0.7f, 1.0f };

    gain.process (signal.data(), 3, GainParameters { ParameterInput::constant (0.0f) });
    EXPECT_FLOAT_EQ (signal[0], 0.3f);
    EXPECT_FLOAT_EQ (signal[1], -0.7f);

    gain.process (signal.data(), 3, GainParameters { ParameterInput::constant (-6.0206f) });
    EXPECT_NEAR (signal[0], 0.15, 1.0e-5);
    EXPECT_NEAR (signal[2], 0.5, 1.0e-5);

    std::vector<float> ones (3, 1.0f);
    const float dB[] = { 0.0f, -6.0206f, 6.0206f };
    gain.process (ones.data(), 3, GainParameters { ParameterInput::fromBuffer (dB) });
    EXPECT_NEAR (ones[0], 1.0, 1.0e-6);
    EXPECT_NEAR (ones[1], 0.5, 1.0e-5);
    EXPECT_NEAR (ones[2], 2.0, 1.0e-5);
}

// A constant dB buffer takes the one-factor path; it must give what the per-sample path gives
// for the same values (here forced by changing only the last sample), and both match 10^(dB/20).
TEST (Gain, ConstantBufferPathEqualsThePerSamplePath)
{
    const int n = 200;
    std::vector<float> signal (n);
    for (int i = 0; i < n; ++i)
        signal[(size_t) i] = (float) std::sin (0.05 * i) + 0.1f;

    for (const float dB : { -60.0f, -6.0206f, -0.5f, 0.0f, 3.0f, 12.5f, 24.0f })
    {
        std::vector<float> constant (n, dB), almost (n, dB);
        almost[n - 1] = dB + 1.0f;

        Gain gain;
        std::vector<float> viaConstant = signal, viaSamples = signal;
        gain.process (viaConstant.data(), n, GainParameters { ParameterInput::fromBuffer (constant.data()) });
        gain.process (viaSamples.data(), n, GainParameters { ParameterInput::fromBuffer (almost.data()) });

        const double factor = std::pow (10.0, dB / 20.0);
        for (int i = 0; i < n - 1; ++i)
        {
            ASSERT_EQ (viaConstant[(size_t) i], viaSamples[(size_t) i]) << dB << " dB at " << i;
            ASSERT_NEAR (viaConstant[(size_t) i], signal[(size_t) i] * factor, 2.0e-6 * std::abs (signal[(size_t) i] * factor) + 1.0e-12);
        }
        EXPECT_NEAR (viaSamples[n - 1], signal[n - 1] * std::pow (10.0, (dB + 1.0) / 20.0), 1.0e-5 * std::abs (viaSamples[n - 1]));
    }

    // A ramp through the per-sample path, against the formula.
    std::vector<float> ramp (n), ones (n, 1.0f);
    for (int i = 0; i < n; ++i)
        ramp[(size_t) i] = -30.0f + 0.3f * (float) i;
    Gain gain;
    gain.process (ones.data(), n, GainParameters { ParameterInput::fromBuffer (ramp.data()) });
    for (int i = 0; i < n; ++i)
        ASSERT_NEAR (ones[(size_t) i], std::pow (10.0, ramp[(size_t) i] / 20.0), 2.0e-6 * std::pow (10.0, ramp[(size_t) i] / 20.0)) << i;
}

// Factors worked out once per block and applied to several channels give each channel the bits
// process gives it, from another buffer or in place, for constant, moving and fixed inputs.
TEST (Gain, BlockFactorsAppliedPerChannelEqualProcess)
{
    const int n = 150;
    std::vector<float> moving (n), constant (n, -4.5f);
    for (int i = 0; i < n; ++i)
        moving[(size_t) i] = -20.0f + 0.25f * (float) i;
    const GainParameters cases[] = { { ParameterInput::fromBuffer (moving.data()) }, { ParameterInput::fromBuffer (constant.data()) },
                                     { ParameterInput::constant (7.0f) } };

    for (const auto& parameters : cases)
    {
        Gain shared, single;
        shared.beginBlock (parameters, n);
        for (int channel = 0; channel < 2; ++channel)
        {
            std::vector<float> signal (n);
            for (int i = 0; i < n; ++i)
                signal[(size_t) i] = (float) std::sin (0.07 * i + channel) * 0.9f;
            std::vector<float> expected = signal, applied (n, 0.0f), inPlace = signal;
            single.process (expected.data(), n, parameters);
            shared.applyBlock (signal.data(), applied.data(), n);
            shared.applyBlock (inPlace.data(), inPlace.data(), n);
            for (int i = 0; i < n; ++i)
            {
                ASSERT_EQ (applied[(size_t) i], expected[(size_t) i]) << channel << " " << i;
                ASSERT_EQ (inPlace[(size_t) i], expected[(size_t) i]) << channel << " " << i;
            }
        }
    }
}

// One gain through a run of blocks whose gains hold, move, hold again at an earlier value, change
// and vanish: every block's factors are those of a gain that never saw the blocks before, bit for
// bit, however the last block left it.
TEST (Gain, BlockAfterBlockEqualsAFreshGain)
{
    std::vector<float> moving (64);
    for (int i = 0; i < 64; ++i)
        moving[(size_t) i] = -12.0f + 0.5f * (float) i;
    struct Block
    {
        GainParameters parameters;
        int length;
    };
    const Block blocks[] = {
        { { ParameterInput::constant (3.0f) }, 64 },  { { ParameterInput::constant (3.0f) }, 64 },
        { { ParameterInput::fromBuffer (moving.data()) }, 64 }, { { ParameterInput::constant (3.0f) }, 32 },
        { { ParameterInput::constant (-2.0f) }, 32 }, { { ParameterInput::constant (-2.0f) }, 0 },
        { { ParameterInput::constant (-2.0f) }, 17 }, { { ParameterInput::constant (-0.0f) }, 64 },
        { { ParameterInput::constant (0.0f) }, 64 },
    };

    Gain kept;
    int b = 0;
    for (const Block& block : blocks)
    {
        Gain fresh;
        kept.beginBlock (block.parameters, block.length);
        fresh.beginBlock (block.parameters, block.length);
        EXPECT_EQ (kept.blockSamples(), fresh.blockSamples()) << "block " << b;
        EXPECT_EQ (kept.blockSampleFactors() == nullptr, fresh.blockSampleFactors() == nullptr) << "block " << b;
        // The one factor means something only without per-sample factors.
        if (fresh.blockSampleFactors() == nullptr)
        {
            EXPECT_EQ (std::bit_cast<std::uint32_t> (kept.blockOneFactor()), std::bit_cast<std::uint32_t> (fresh.blockOneFactor()))
                << "block " << b;
        }

        std::vector<float> signal (64), viaKept (64, 0.0f), viaFresh (64, 0.0f);
        for (int i = 0; i < 64; ++i)
            signal[(size_t) i] = 0.8f * (float) std::sin (0.13 * i + b);
        kept.applyBlock (signal.data(), viaKept.data(), block.length);
        fresh.applyBlock (signal.data(), viaFresh.data(), block.length);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (std::bit_cast<std::uint32_t> (viaKept[(size_t) i]), std::bit_cast<std::uint32_t> (viaFresh[(size_t) i]))
                << "block " << b << " sample " << i;
        ++b;
    }
}

// A dense sweep through the whole range of decibels, blocks against one-sample calls bit for bit.
TEST (Gain, PerSampleBlocksEqualOneSampleCallsAcrossTheRange)
{
    const int n = 40000;
    std::vector<float> dB ((size_t) n);
    for (int i = 0; i < n; ++i)
        dB[(size_t) i] = -800.0f + 1600.0f * (float) i / (float) n + 0.000137f * (float) (i % 7);
    std::vector<float> block ((size_t) n, 0.6f), single ((size_t) n, 0.6f);
    Gain gain;
    for (int start = 0; start < n; start += 4096)
        gain.process (block.data() + start, std::min (4096, n - start), GainParameters { ParameterInput::fromBuffer (dB.data() + start) });
    for (int i = 0; i < n; ++i)
        gain.process (single.data() + i, 1, GainParameters { ParameterInput::fromBuffer (dB.data() + i) });
    for (int i = 0; i < n; ++i)
        ASSERT_EQ (std::bit_cast<std::uint32_t> (block[(size_t) i]), std::bit_cast<std::uint32_t> (single[(size_t) i])) << dB[(size_t) i];
}

// Per-sample decibels run several samples at a time; each sample must get the bits a one-sample
// call gives, out to overflow, underflow, the clamp edges, infinities and NaN.
TEST (Gain, PerSampleBlocksEqualOneSampleCalls)
{
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> edges { -inf, -2000.0f, -759.0f, -758.4f, -150.0f, -0.001f, 0.0f, 0.001f, 6.0206f,
                                     100.0f, 770.0f, 770.6f, 771.0f, 2000.0f, inf, std::numeric_limits<float>::quiet_NaN() };
    std::vector<float> dB;
    for (int i = 0; i < 5; ++i)
        for (const float e : edges)
            dB.push_back (e * (1.0f + 0.0003f * (float) i));
    const int n = (int) dB.size();

    std::vector<float> block (dB.size(), 0.75f), single (dB.size(), 0.75f);
    Gain gain;
    gain.process (block.data(), n, GainParameters { ParameterInput::fromBuffer (dB.data()) });
    for (int i = 0; i < n; ++i)
        gain.process (single.data() + i, 1, GainParameters { ParameterInput::fromBuffer (dB.data() + i) });
    for (int i = 0; i < n; ++i)
    {
        if (std::isnan (single[(size_t) i]))
            ASSERT_TRUE (std::isnan (block[(size_t) i])) << dB[(size_t) i];
        else
            ASSERT_EQ (block[(size_t) i], single[(size_t) i]) << dB[(size_t) i];
    }
}

TEST (DryWet, GainsOfBothLaws)
{
    struct Case
    {
        bool fullGainAtCentre, powerCurve;
        float mix;
        double dryGain, wetGain;
    };
    const Case cases[] = {
        { true, true, 50.0f, 1.0, 1.0 },
        { true, true, 25.0f, 1.0, std::pow (0.5, 1.5) },
        { true, true, 75.0f, std::pow (0.5, 1.5), 1.0 },
        { true, true, 0.0f, 1.0, 0.0 },
        { true, true, 100.0f, 0.0, 1.0 },
        { true, false, 25.0f, 1.0, 0.5 },
        { false, true, 25.0f, 0.75, 0.25 },
        { false, false, 60.0f, 0.4, 0.6 },
        { false, false, -20.0f, 1.0, 0.0 },
        { false, false, 180.0f, 0.0, 1.0 },
        { true, true, 250.0f, 0.0, 1.0 },
    };

    for (const auto& c : cases)
    {
        QandelDSP::DryWet dryWet (c.fullGainAtCentre, c.powerCurve);
        const std::vector<float> mix (4, c.mix), ones (4, 1.0f), zeros (4, 0.0f);
        std::vector<float> out (4);

        dryWet.process (ones.data(), zeros.data(), out.data(), 4, mix.data());
        EXPECT_NEAR (out[3], c.dryGain, 1.0e-6) << "dry gain at " << c.mix << " %";
        dryWet.process (zeros.data(), ones.data(), out.data(), 4, mix.data());
        EXPECT_NEAR (out[3], c.wetGain, 1.0e-6) << "wet gain at " << c.mix << " %";
    }
}

TEST (DryWet, OutputMayAliasAnInput)
{
    QandelDSP::DryWet dryWet (false, false);
    std::vector<float> dry { 1.0f, 2.0f }, wet { 3.0f, 5.0f };
    const float mix[] = { 25.0f, 50.0f };
    dryWet.process (dry.data(), wet.data(), wet.data(), 2, mix);
    EXPECT_FLOAT_EQ (wet[0], 0.75f * 1.0f + 0.25f * 3.0f);
    EXPECT_FLOAT_EQ (wet[1], 0.5f * 2.0f + 0.5f * 5.0f);
}

// The output gain folded into the dry/wet pass must give every sample the bits of a gain pass
// followed by the mix, for both laws, a mix and a gain that hold or move, and an output that is
// the wet or the dry buffer.
TEST (DryWet, BlockWithAFoldedGainEqualsGainThenMix)
{
    constexpr int n = 77;
    struct Case
    {
        bool fullGain, mixMoves, gainMoves, outIsDry;
    };
    const Case cases[] = {
        { false, false, false, false }, { false, true, false, false }, { false, false, true, false }, { false, true, true, false },
        { true, false, false, false },  { true, true, true, false },   { false, true, true, true },   { true, true, true, true },
    };
    std::vector<float> dry (n), wet (n), mix (n), decibels (n);
    for (int i = 0; i < n; ++i)
    {
        dry[(size_t) i] = 0.8f * (float) std::sin (0.37 * i);
        wet[(size_t) i] = 1.3f * (float) std::cos (0.11 * i) + (i == 40 ? std::numeric_limits<float>::quiet_NaN() : 0.0f);
    }

    for (const Case& c : cases)
    {
        for (int i = 0; i < n; ++i)
        {
            mix[(size_t) i] = c.mixMoves ? -20.0f + 1.7f * (float) i : 63.0f;
            decibels[(size_t) i] = c.gainMoves ? -18.0f + 0.4f * (float) i : -4.5f;
        }
        const GainParameters gainParameters { ParameterInput::fromBuffer (decibels.data()) };

        QandelDSP::DryWet separate (c.fullGain), folded (c.fullGain);
        Gain gainA, gainB;
        std::vector<float> expected = wet, dryA = dry;
        gainA.beginBlock (gainParameters, n);
        gainA.applyBlock (expected.data(), expected.data(), n);
        float* outA = c.outIsDry ? dryA.data() : expected.data();
        separate.process (dryA.data(), expected.data(), outA, n, mix.data());

        std::vector<float> actual = wet, dryB = dry;
        gainB.beginBlock (gainParameters, n);
        folded.beginBlock (mix.data(), n);
        float* outB = c.outIsDry ? dryB.data() : actual.data();
        folded.applyBlock (dryB.data(), actual.data(), outB, n, gainB.blockSampleFactors(), gainB.blockOneFactor());

        EXPECT_EQ (gainB.blockSampleFactors() != nullptr, c.gainMoves);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (std::bit_cast<std::uint32_t> (outB[i]), std::bit_cast<std::uint32_t> (outA[i]))
                << "full gain " << c.fullGain << " mix moves " << c.mixMoves << " gain moves " << c.gainMoves << " out is dry "
                << c.outIsDry << " sample " << i;

        // A mix the caller knows to hold is not looked at again, and mixes the same.
        if (! c.mixMoves)
        {
            QandelDSP::DryWet told (c.fullGain);
            std::vector<float> toldWet = wet, toldDry = dry;
            told.beginHeldBlock (mix.data(), n, mix[0]);
            float* outC = c.outIsDry ? toldDry.data() : toldWet.data();
            told.applyBlock (toldDry.data(), toldWet.data(), outC, n, gainB.blockSampleFactors(), gainB.blockOneFactor());
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (std::bit_cast<std::uint32_t> (outC[i]), std::bit_cast<std::uint32_t> (outA[i]))
                    << "held mix, full gain " << c.fullGain << " gain moves " << c.gainMoves << " sample " << i;
        }

        // A pair of channels in one call, the mix told to hold or looked at: each channel gets the
        // bits of its own call. The second channel's signals differ from the first's, with a signed
        // zero and an infinity among them.
        for (const bool toldHolds : { false, true })
        {
            if (toldHolds && c.mixMoves)
                continue;
            std::vector<float> dry2 (n), wet2 (n);
            for (int i = 0; i < n; ++i)
            {
                dry2[(size_t) i] = i == 9 ? -0.0f : (i == 50 ? std::numeric_limits<float>::infinity() : -0.6f * (float) std::cos (0.23 * i));
                wet2[(size_t) i] = i == 9 ? -0.0f : 0.9f * (float) std::sin (0.05 * i + 1.0);
            }
            QandelDSP::DryWet single (c.fullGain), paired (c.fullGain);
            std::vector<float> singleDry[2] = { dry, dry2 }, singleWet[2] = { wet, wet2 };
            std::vector<float> pairDry[2] = { dry, dry2 }, pairWet[2] = { wet, wet2 };
            if (toldHolds)
            {
                single.beginHeldBlock (mix.data(), n, mix[0]);
                paired.beginHeldBlock (mix.data(), n, mix[0]);
            }
            else
            {
                single.beginBlock (mix.data(), n);
                paired.beginBlock (mix.data(), n);
            }
            const float* dries[2] = { pairDry[0].data(), pairDry[1].data() };
            const float* wets[2] = { pairWet[0].data(), pairWet[1].data() };
            float* outs[2] = { c.outIsDry ? pairDry[0].data() : pairWet[0].data(), c.outIsDry ? pairDry[1].data() : pairWet[1].data() };
            paired.applyBlockPair (dries, wets, outs, n, gainB.blockSampleFactors(), gainB.blockOneFactor());
            for (int k = 0; k < 2; ++k)
            {
                float* expectedOut = c.outIsDry ? singleDry[k].data() : singleWet[k].data();
                single.applyBlock (singleDry[k].data(), singleWet[k].data(), expectedOut, n, gainB.blockSampleFactors(), gainB.blockOneFactor());
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (std::bit_cast<std::uint32_t> (outs[k][i]), std::bit_cast<std::uint32_t> (expectedOut[i]))
                        << "pair, channel " << k << ", told " << toldHolds << ", full gain " << c.fullGain << " mix moves " << c.mixMoves
                        << " gain moves " << c.gainMoves << " out is dry " << c.outIsDry << " sample " << i;
            }
        }
    }
}

// A pass that writes its output and measures it at once (clip, copy, one gain, a gain per
// sample) must write the bits the separate pass writes and read the level the meter reads after
// it, for blocks of any length and any alignment to the meter's chunks.
TEST (PeakMeter, MeasuringWhileWritingEqualsWritingThenMeasuring)
{
    enum Kind
    {
        Clip,
        Copy,
        OneGain,
        GainPerSample
    };
    std::vector<float> input (3000), factors (3000);
    for (size_t i = 0; i < input.size(); ++i)
    {
        input[i] = 1.6f * (float) std::sin (0.013 * (double) i) * (float) (1 + i % 3);
        factors[i] = 0.2f + 0.001f * (float) (i % 700);
    }
    input[100] = std::numeric_limits<float>::quiet_NaN();
    input[1500] = -std::numeric_limits<float>::infinity();
    const int lengths[] = { 1, 63, 64, 65, 128, 5, 700, 200, 64, 17 };

    for (const Kind kind : { Clip, Copy, OneGain, GainPerSample })
        for (const int channel : { 0, 1, 2 })
        {
            PeakMeter separate, fused;
            std::vector<float> expected (input.size()), actual (input.size());
            int at = 0;
            for (int b = 0; at < (int) input.size(); ++b)
            {
                const int n = std::min (lengths[b % 10], (int) input.size() - at);
                const float* in = input.data() + at;
                float* outA = expected.data() + at;
                float* outB = actual.data() + at;
                for (int i = 0; i < n; ++i)
                {
                    const float x = in[i];
                    if (kind == Clip)
                        outA[i] = std::min (std::max (x, -1.0f), 1.0f); // a NaN passes both
                    else if (kind == Copy)
                        outA[i] = x;
                    else if (kind == OneGain)
                        outA[i] = x * 0.7f;
                    else
                        outA[i] = x * factors[(size_t) (at + i)];
                }
                separate.process (outA, n, channel);
                if (kind == Clip || kind == Copy)
                    fused.processClipped (in, outB, n, channel, kind == Clip);
                else
                    fused.processScaled (in, outB, n, channel, kind == GainPerSample ? factors.data() + at : nullptr, 0.7f);

                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (std::bit_cast<std::uint32_t> (outB[i]), std::bit_cast<std::uint32_t> (outA[i]))
                        << "kind " << kind << " channel " << channel << " sample " << at + i;
                for (int c = 0; c < 2; ++c)
                    ASSERT_EQ (fused.levels[c], separate.levels[c]) << "kind " << kind << " channel " << channel << " block " << b;
                at += n;
            }
        }
}

TEST (PeakMeter, LevelsOfSineSilenceAndAHeldPeak)
{
    PeakMeter meter;
    std::vector<float> sine (4096);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = (float) std::sin (2.0 * std::numbers::pi * 1000.0 * (double) i / 48000.0);
    meter.process (sine.data(), 4096, 0);
    EXPECT_NEAR (meter.levels[0], 100.0, 1.0e-3);

    std::vector<float> silence (4096, 0.0f);
    meter.process (silence.data(), 4096, 1);
    EXPECT_FLOAT_EQ (meter.levels[1], 0.0f);

    // One sample of 0.5 stays in the 1024-sample window for the 1023 samples after it.
    PeakMeter held;
    const float pulse = 0.5f;
    held.process (&pulse, 1, 0);
    const double expected = 20.0 * std::log10 (0.5) + 100.0;
    EXPECT_NEAR (held.levels[0], expected, 1.0e-4);
    for (int i = 0; i < 1023; i += 31)
    {
        const int n = std::min (31, 1023 - i);
        held.process (silence.data(), n, 0);
        EXPECT_NEAR (held.levels[0], expected, 1.0e-4) << "after " << i + n << " samples";
    }
    held.process (silence.data(), 1, 0);
    EXPECT_FLOAT_EQ (held.levels[0], 0.0f);

    PeakMeter raw (false);
    raw.process (&pulse, 1, 0);
    EXPECT_NEAR (raw.levels[0], 20.0 * std::log10 (0.5), 1.0e-4);
}

// The level after every block is the largest magnitude of the last windowSize samples of the
// stream (silence before the first), whatever the block sizes; non-finite samples count as 0.
TEST (PeakMeter, LevelIsTheMaximumOverTheLastWindowForRandomBlockSizes)
{
    std::uint32_t seed = 12345u;
    const auto next = [&seed] { seed = seed * 1664525u + 1013904223u; return seed >> 8; };

    for (const int window : { 1024, 1, 100, 4096 })
    {
        PeakMeter meter (false);
        meter.windowSize = window;
        std::vector<float> history;
        std::vector<float> block (4096);
        for (int round = 0; round < 300; ++round)
        {
            const int n = round % 37 == 0 ? 4096 : 1 + (int) (next() % (round % 5 == 0 ? 700u : 90u));
            for (int i = 0; i < n; ++i)
            {
                // Magnitudes spread over decades, so the maximum is a single clear sample.
                const float magnitude = std::pow (10.0f, -5.0f * (float) (next() % 10000u) / 10000.0f);
                block[(size_t) i] = (next() & 1u) != 0 ? magnitude : -magnitude;
            }
            if (round % 11 == 0)
                block[(size_t) (next() % (std::uint32_t) n)] = std::numeric_limits<float>::infinity();
            meter.process (block.data(), n, 1);
            history.insert (history.end(), block.begin(), block.begin() + n);

            double peak = 0.0;
            const size_t from = history.size() > (size_t) window ? history.size() - (size_t) window : 0;
            for (size_t i = from; i < history.size(); ++i)
                if (std::isfinite (history[i]))
                    peak = std::max (peak, (double) std::abs (history[i]));
            const double expected = 20.0 * std::log10 (std::max (peak, 1.0e-6));
            ASSERT_NEAR (meter.levels[1], expected, 1.0e-4) << "window " << window << " round " << round;
        }
    }
}

// The same when the window changes between blocks (growing past what was kept for the smaller
// one) and when the input decays for longer than the history, so that no chunk's maximum is
// passed by a later one.
TEST (PeakMeter, LevelFollowsWindowChangesAndLongDecays)
{
    std::uint32_t seed = 777u;
    const auto next = [&seed] { seed = seed * 1664525u + 1013904223u; return seed >> 8; };
    const int windows[] = { 1024, 4096, 64, 3000, 1, 4096, 700, 2048 };

    PeakMeter meter (false);
    std::vector<float> history;
    std::vector<float> block (4096);
    float decaying = 1.0f;
    for (int round = 0; round < 400; ++round)
    {
        meter.windowSize = windows[(round / 9) % 8];
        const bool decay = (round / 40) % 2 == 0;
        const int n = decay ? 64 * (1 + (int) (next() % 3u)) : 1 + (int) (next() % 300u);
        for (int i = 0; i < n; ++i)
        {
            float magnitude;
            if (decay)
                magnitude = decaying *= 0.9995f;
            else
                magnitude = std::pow (10.0f, -4.0f * (float) (next() % 10000u) / 10000.0f);
            block[(size_t) i] = (next() & 1u) != 0 ? magnitude : -magnitude;
        }
        meter.process (block.data(), n, 0);
        history.insert (history.end(), block.begin(), block.begin() + n);

        double peak = 0.0;
        const size_t from = history.size() > (size_t) meter.windowSize ? history.size() - (size_t) meter.windowSize : 0;
        for (size_t i = from; i < history.size(); ++i)
            peak = std::max (peak, (double) std::abs (history[i]));
        const double expected = 20.0 * std::log10 (std::max (peak, 1.0e-6));
        ASSERT_NEAR (meter.levels[0], expected, 1.0e-4) << "window " << meter.windowSize << " round " << round;
    }
}

// Two channels at once give each what it gets alone, to the bit, over blocks of every kind of
// length and with a non-finite sample in one channel.
TEST (DCBlocker, ChannelsAtOnceEqualOneAtATime)
{
    const int total = 700;
    std::vector<float> left (total), right (total);
    for (int i = 0; i < total; ++i)
    {
        left[(size_t) i] = 0.4f + 0.5f * (float) std::sin (0.021 * i);
        right[(size_t) i] = -0.2f + 0.7f * (float) std::cos (0.13 * i);
    }
    right[333] = std::numeric_limits<float>::infinity();

    QandelDSP::DCBlocker together, alone;
    together.prepare (2, 48000.0);
    alone.prepare (2, 48000.0);
    std::vector<float> l1 = left, r1 = right, l2 = left, r2 = right;
    int start = 0;
    for (const int length : { 1, 7, 8, 9, 64, 100, 3, 200, 16 })
    {
        float* both[2] = { l1.data() + start, r1.data() + start };
        together.processChannels (both, 0, 2, length, { 0.999f });
        alone.process (l2.data() + start, length, 0, { 0.999f });
        alone.process (r2.data() + start, length, 1, { 0.999f });
        start += length;
    }
    ASSERT_LE (start, total);
    for (int i = 0; i < start; ++i)
    {
        ASSERT_EQ (std::bit_cast<std::uint32_t> (l1[(size_t) i]), std::bit_cast<std::uint32_t> (l2[(size_t) i])) << i;
        ASSERT_EQ (std::bit_cast<std::uint32_t> (r1[(size_t) i]), std::bit_cast<std::uint32_t> (r2[(size_t) i])) << i;
    }
    EXPECT_EQ (together.y1, alone.y1);
    EXPECT_EQ (together.x1, alone.x1);
}

TEST (DCBlocker, ConstantInputDecaysAndMatchesTheRecursionAcrossBlocks)
{
    QandelDSP::DCBlocker blocker;
    blocker.prepare (2, 48000.0);

    std::vector<float> ones (300, 1.0f);
    blocker.process (ones.data(), 100, 0, { 0.999f });
    blocker.process (ones.data() + 100, 200, 0, { 0.999f });
    for (int i = 0; i < 300; ++i)
        EXPECT_NEAR (ones[(size_t) i], std::pow (0.999, i), 1.0e-5) << i;

    // An arbitrary signal against a double-precision loop; channel 1 is independent of channel 0.
    std::vector<float> x (1000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) (0.3 + 0.5 * std::sin (0.05 * (double) i) + 0.2 * std::cos (1.3 * (double) i));
    std::vector<float> y = x;
    for (int start = 0; start < 1000; start += 64)
        blocker.process (y.data() + start, std::min (64, 1000 - start), 1, { 0.999f });
    double x1 = 0.0, y1 = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double out = 0.999 * y1 + x[i] - x1;
        x1 = x[i];
        y1 = out;
        ASSERT_NEAR (y[i], out, 1.0e-4) << i;
    }

    blocker.reset();
    EXPECT_EQ (blocker.x1[0], 0.0f);
    EXPECT_EQ (blocker.y1[1], 0.0f);
}

// The recursion runs in groups of sixteen on the blocker's grid: blocks of every length in turn (and a
// coefficient far from 1, where a wrong power of R would show at once) must follow the plain
// double-precision recursion, with the state carried between the blocks.
TEST (DCBlocker, BlocksOfAnyLengthFollowTheRecursion)
{
    for (const float r : { 0.999f, 0.5f, -0.8f })
    {
        QandelDSP::DCBlocker blocker;
        blocker.prepare (1, 48000.0);
        std::vector<float> x (700);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = (float) (0.2 + 0.6 * std::sin (0.09 * (double) i) + 0.3 * std::cos (2.1 * (double) i));
        std::vector<float> y = x;
        for (int start = 0, length = 1; start < (int) y.size(); start += length, length = length % 9 + 1)
            blocker.process (y.data() + start, std::min (length, (int) y.size() - start), 0, { r });

        double x1 = 0.0, y1 = 0.0;
        for (size_t i = 0; i < x.size(); ++i)
        {
            const double out = (double) r * y1 + x[i] - x1;
            x1 = x[i];
            y1 = out;
            ASSERT_NEAR (y[i], out, 1.0e-5) << r << " at " << i;
        }
    }
}

// The groups carry the state in float: over ten seconds of a signal on a large offset, then a
// quiet stretch, in the kernel's blocks and in uneven ones, the output stays within 1e-6 of the
// recursion computed in double, at every vector level, so rounding does not build up. (The plain
// float recursion, one rounding a sample, comes to 8e-7 here; the groups to about 3e-7.)
TEST (DCBlocker, TenSecondsStayWithinRoundingOfTheRecursion)
{
    constexpr int total = 480000;
    std::vector<float> x (total);
    for (int i = 0; i < total; ++i)
        x[(size_t) i] = i < total - 48000 ? (float) (0.6 + 0.3 * std::sin (0.0021 * i) + 0.05 * std::sin (0.77 * i)) : (float) (1.0e-4 * std::sin (0.013 * i));
    std::vector<double> reference (total);
    double x1 = 0.0, y1 = 0.0;
    for (int i = 0; i < total; ++i)
    {
        reference[(size_t) i] = (double) 0.999f * y1 + x[(size_t) i] - x1;
        x1 = x[(size_t) i];
        y1 = reference[(size_t) i];
    }

    VectorLevelRestorer restorer;
    for (const auto level : vectorLevelsOfThisMachine())
        for (const bool uneven : { false, true })
        {
            setVectorLevelCap (level);
            QandelDSP::DCBlocker blocker;
            blocker.prepare (1, 48000.0);
            std::vector<float> y = x;
            for (int start = 0, k = 0; start < total; ++k)
            {
                const int n = std::min (uneven ? 1 + (k * 37) % 700 : 512, total - start);
                blocker.process (y.data() + start, n, 0, { 0.999f });
                start += n;
            }
            double worst = 0.0;
            int at = 0;
            for (int i = 0; i < total; ++i)
                if (const double e = std::abs (y[(size_t) i] - reference[(size_t) i]); e > worst)
                {
                    worst = e;
                    at = i;
                }
            EXPECT_LT (worst, 1.0e-6) << vectorLevelName (level) << (uneven ? ", uneven blocks" : ", blocks of 512") << ": at " << at;
        }
}

namespace
{
// The blocker's arithmetic written out one lane at a time. Groups of sixteen samples lie on the
// blocker's grid (its samples since reset); each is computed whole, from the inputs it has had so
// far (the rest read as 0): d[k] = x[k] - x[k-1], then e[k] += R^s e[k-s] for s = 1, 2, 4, 8, then
// R^(k+1) y1 + e[k], in float, with fused multiply-adds at AVX2 and AVX-512 and a multiply and an
// add at the baseline. A group's last output and input are the next one's y1 and x1; at the end of
// every 64-sample cell a state that is not finite is cleared.
struct DCBlockerModel
{
    float r;
    float x1 = 0.0f, y1 = 0.0f;
    float inputs[16] = {};
    int place = 0;

    // f s + e, rounded once when fused, or f s rounded and then added.
    static float multiplyAdd (float f, float s, float e, bool fused) { return fused ? std::fma (f, s, e) : e + f * s; }

    void process (float* x, int n)
    {
        const bool fused = activeVectorLevel() != VectorLevel::standard;
        float powers[16];
        double p = r;
        for (int k = 0; k < 16; ++k, p *= r)
            powers[k] = (float) p;
        for (int at = 0; at < n;)
        {
            const int begun = place % 16, length = std::min (16 - begun, n - at);
            for (int k = begun; k < 16; ++k)
                inputs[k] = k < begun + length ? x[at + k - begun] : 0.0f;
            float e[16], next[16], out[16];
            for (int k = 0; k < 16; ++k)
                e[k] = inputs[k] - (k == 0 ? x1 : inputs[k - 1]);
            for (const int shift : { 1, 2, 4, 8 })
            {
                for (int k = 0; k < 16; ++k)
                    next[k] = multiplyAdd (powers[shift - 1], k >= shift ? e[k - shift] : 0.0f, e[k], fused);
                std::copy (next, next + 16, e);
            }
            for (int k = 0; k < 16; ++k)
                out[k] = multiplyAdd (powers[k], y1, e[k], fused);
            std::copy (out + begun, out + begun + length, x + at);
            if (begun + length == 16)
            {
                y1 = out[15];
                x1 = inputs[15];
                if (place / 16 == 3 && (! std::isfinite (y1) || ! std::isfinite (x1)))
                    x1 = y1 = 0.0f;
            }
            place = (place + length) % 64;
            at += length;
        }
    }
};
} // namespace

// Every version the processor may run (one channel or two side by side) gives the bits of the
// model above, for blocks of every kind of length, coefficients near and far from 1, loud and
// tiny signals and a non-finite sample; and the same bits as one call for the whole run, so that
// where calls begin changes nothing.
TEST (DCBlocker, GroupsAndTailsGiveTheBitsOfTheModel)
{
    const int total = 900;
    VectorLevelRestorer restorer;
    for (const auto level : vectorLevelsOfThisMachine())
        for (const float r : { 0.999f, 0.5f, -0.8f })
        {
            setVectorLevelCap (level);
            std::vector<float> left (total), right (total);
            for (int i = 0; i < total; ++i)
            {
                left[(size_t) i] = (float) (0.3 + 0.6 * std::sin (0.07 * i) + 0.2 * std::cos (2.3 * i));
                right[(size_t) i] = (float) ((i % 97 < 50 ? 1.0e-30 : 3.0e4) * std::cos (0.4 * i));
            }
            left[611] = std::numeric_limits<float>::quiet_NaN();

            QandelDSP::DCBlocker pair, single, whole;
            pair.prepare (2, 48000.0);
            single.prepare (1, 48000.0);
            whole.prepare (2, 48000.0);
            DCBlockerModel leftModel { r }, rightModel { r };
            std::vector<float> l1 = left, r1 = right, l2 = left, lm = left, rm = right, lw = left, rw = right;
            int start = 0;
            for (const int length : { 8, 1, 16, 23, 64, 7, 128, 9, 44, 512, 24, 33 })
            {
                const int n = std::min (length, total - start);
                float* both[2] = { l1.data() + start, r1.data() + start };
                pair.processChannels (both, 0, 2, n, { r });
                single.process (l2.data() + start, n, 0, { r });
                leftModel.process (lm.data() + start, n);
                rightModel.process (rm.data() + start, n);
                start += n;
            }
            float* both[2] = { lw.data(), rw.data() };
            whole.processChannels (both, 0, 2, start, { r });
            const std::string where = std::string (vectorLevelName (level)) + ", R " + std::to_string (r);
            for (int i = 0; i < start; ++i)
            {
                ASSERT_EQ (std::bit_cast<std::uint32_t> (l1[(size_t) i]), std::bit_cast<std::uint32_t> (lw[(size_t) i])) << where << " at " << i;
                ASSERT_EQ (std::bit_cast<std::uint32_t> (r1[(size_t) i]), std::bit_cast<std::uint32_t> (rw[(size_t) i])) << where << " at " << i;
                ASSERT_EQ (std::bit_cast<std::uint32_t> (l1[(size_t) i]), std::bit_cast<std::uint32_t> (lm[(size_t) i])) << where << " at " << i;
                ASSERT_EQ (std::bit_cast<std::uint32_t> (l2[(size_t) i]), std::bit_cast<std::uint32_t> (lm[(size_t) i])) << where << " at " << i;
                ASSERT_EQ (std::bit_cast<std::uint32_t> (r1[(size_t) i]), std::bit_cast<std::uint32_t> (rm[(size_t) i])) << where << " at " << i;
            }
            EXPECT_EQ (pair.y1[0], leftModel.y1) << where;
            EXPECT_EQ (pair.y1[1], rightModel.y1) << where;
        }
}

// The blocker writing the host's output itself, clipped (or copied) and made finite in the same
// pass, gives the bits of the blocker followed by the output meter's pass, and leaves the same
// state: at every vector level, for one channel and two, clip on and off, an output apart from
// the input or the input itself (hosts process in place), loud, huge, infinite and NaN samples,
// a state that is not finite, and blocks of every kind of length.
TEST (DCBlocker, WritingTheOutputInOnePassEqualsTheMeterPassAfterIt)
{
    const int lengths[] = { 1, 7, 8, 17, 64, 100, 4096, 3 };
    int total = 0;
    for (const int length : lengths)
        total += length;
    constexpr float inf = std::numeric_limits<float>::infinity();
    std::vector<float> source[2] = { std::vector<float> ((size_t) total), std::vector<float> ((size_t) total) };
    for (int i = 0; i < total; ++i)
    {
        source[0][(size_t) i] = (float) (0.3 + 1.4 * std::sin (0.07 * i) + 0.2 * std::cos (2.3 * i));
        source[1][(size_t) i] = (float) ((i % 97 < 50 ? 1.0e-30 : 3.0e38) * std::cos (0.4 * i));
    }
    // Non-finite and huge samples in every group position, in tails and across group edges.
    for (const int i : { 0, 5, 12, 30, 31, 90, 203, 1000, 1001, 3333, 4190 })
        source[0][(size_t) i] = i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : (i % 3 == 1 ? inf : -inf);
    for (const int i : { 9, 40, 41, 150, 2000 })
        source[0][(size_t) i] = i % 2 == 0 ? 3.4e38f : -3.4e38f;

    struct Case
    {
        int channels;
        bool clip, inPlace;
        float stateY; // the blocker's stored output before the first block
    };
    const Case cases[] = {
        { 2, true, false, 0.0f },  { 2, false, false, 0.0f }, { 2, true, true, 0.0f }, { 2, false, true, 0.0f },
        { 1, true, false, 0.0f },  { 1, false, true, 0.0f },  { 2, true, false, inf }, { 2, false, true, -inf },
        { 1, true, true, std::numeric_limits<float>::quiet_NaN() }, { 1, false, false, 2.0f },
    };

    VectorLevelRestorer restorer;
    for (const auto level : vectorLevelsOfThisMachine())
    {
        setVectorLevelCap (level);
        for (const auto& k : cases)
        {
            QandelDSP::DCBlocker general, fused;
            general.prepare (k.channels, 48000.0);
            fused.prepare (k.channels, 48000.0);
            for (auto* blocker : { &general, &fused })
                std::fill (blocker->y1.begin(), blocker->y1.end(), k.stateY);
            PeakMeter meter;
            meter.setMeasuring (false);

            std::vector<float> work[2] = { source[0], source[1] }, expected[2], input[2] = { source[0], source[1] };
            std::vector<float> output[2] = { std::vector<float> ((size_t) total, 5.0f), std::vector<float> ((size_t) total, 5.0f) };
            for (int c = 0; c < 2; ++c)
                expected[c] = output[c];
            int start = 0;
            for (const int n : lengths)
            {
                float* workAt[2] = { work[0].data() + start, work[1].data() + start };
                float* expectedAt[2] = { expected[0].data() + start, expected[1].data() + start };
                general.processChannels (workAt, 0, k.channels, n, { 0.999f });
                meter.processFinite (workAt, expectedAt, 0, k.channels, n, k.clip);

                float* inputAt[2] = { input[0].data() + start, input[1].data() + start };
                float* outputAt[2] = { output[0].data() + start, output[1].data() + start };
                ASSERT_TRUE (fused.processChannelsFinite (inputAt, k.inPlace ? inputAt : outputAt, 0, k.channels, n, { 0.999f }, k.clip));
                start += n;
            }

            const auto describe = [&] { return std::string (vectorLevelName (level)) + ", " + std::to_string (k.channels) + " channel(s), clip "
                                               + (k.clip ? "on" : "off") + (k.inPlace ? ", in place" : "") + ", state " + std::to_string (k.stateY); };
            for (int c = 0; c < k.channels; ++c)
            {
                const auto& written = k.inPlace ? input[c] : output[c];
                int differing = 0, first = -1;
                for (int i = 0; i < total; ++i)
                    if (std::bit_cast<std::uint32_t> (written[(size_t) i]) != std::bit_cast<std::uint32_t> (expected[c][(size_t) i]))
                    {
                        first = first < 0 ? i : first;
                        ++differing;
                    }
                EXPECT_EQ (differing, 0) << describe() << ", channel " << c << ": first at " << first;
                EXPECT_EQ (std::bit_cast<std::uint32_t> (fused.x1[(size_t) c]), std::bit_cast<std::uint32_t> (general.x1[(size_t) c])) << describe();
                EXPECT_EQ (std::bit_cast<std::uint32_t> (fused.y1[(size_t) c]), std::bit_cast<std::uint32_t> (general.y1[(size_t) c])) << describe();
            }
        }
    }

    // Channels the blocker was not prepared for are left to the general passes, untouched.
    QandelDSP::DCBlocker blocker;
    blocker.prepare (1, 48000.0);
    std::vector<float> in (8, 0.5f), out (8, 5.0f);
    const float* inputs[2] = { in.data(), in.data() };
    float* outputs[2] = { out.data(), out.data() };
    EXPECT_FALSE (blocker.processChannelsFinite (inputs, outputs, 0, 2, 8, { 0.999f }, true));
    EXPECT_EQ (out, std::vector<float> (8, 5.0f));
}

// Following input[i] * scale without writing it first must give the envelope that scaling the
// input into the buffer and following it gives, block after block: for scales that take the
// shortcut and scales that cannot (zero, negative, infinite), with the follower's own input gain
// at 0 dB or not, and a NaN or an infinity in the input.
TEST (EnvelopeFollower, FollowingAScaledInputEqualsScalingItFirst)
{
    std::vector<float> input (1000);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 0.9f * (float) std::sin (0.021 * (double) i) * (i > 500 ? 0.1f : 1.0f);
    input[77] = std::numeric_limits<float>::quiet_NaN();
    input[640] = std::numeric_limits<float>::infinity();
    const int lengths[] = { 64, 1, 100, 33, 256 };

    for (const float scale : { 1.0f, 0.5f, 3.7f, 1.0e-30f, 0.0f, -2.0f, std::numeric_limits<float>::infinity() })
        for (const float decibels : { 0.0f, -9.0f })
        {
            EnvelopeFollower separate, folded;
            separate.prepare (2, 48000.0);
            folded.prepare (2, 48000.0);
            EnvelopeFollowerParameters p;
            p.attack = ParameterInput::constant (3.0f);
            p.release = ParameterInput::constant (40.0f);
            p.scale = ParameterInput::constant (1.0f);
            p.inputGain = ParameterInput::constant (decibels);

            std::vector<float> a (256), b (256);
            int at = 0;
            for (int block = 0; at < (int) input.size(); ++block)
            {
                const int n = std::min (lengths[block % 5], (int) input.size() - at);
                for (int i = 0; i < n; ++i)
                    a[(size_t) i] = input[(size_t) (at + i)] * scale;
                separate.process (a.data(), n, 1, p);
                folded.processScaled (input.data() + at, scale, b.data(), n, 1, p);
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (std::bit_cast<std::uint32_t> (b[(size_t) i]), std::bit_cast<std::uint32_t> (a[(size_t) i]))
                        << "scale " << scale << " gain " << decibels << " block " << block << " sample " << i;
                ASSERT_EQ (std::bit_cast<std::uint32_t> (folded.envelope[1]), std::bit_cast<std::uint32_t> (separate.envelope[1]));
                at += n;
            }
        }
}

// Attack and release times and the sample rate may change from one block to the next (zero, a
// negative zero, NaN and times below the shortest included): each block follows as a follower
// made afresh with the same envelope and measuring window does.
TEST (EnvelopeFollower, TimesAndRateChangedBetweenBlocksTakeEffectAtOnce)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Settings
    {
        float attack, release;
        double rate;
    };
    const Settings changes[] = {
        { 3.0f, 40.0f, 48000.0 }, { 3.0f, 40.0f, 48000.0 }, { 10.0f, 40.0f, 48000.0 }, { 10.0f, 5.0f, 48000.0 },
        { 10.0f, 5.0f, 44100.0 }, { 0.0f, 5.0f, 44100.0 },  { -0.0f, 0.0f, 44100.0 },  { nan, nan, 96000.0 },
        { 0.001f, 0.001f, 96000.0 }, { 3.0f, 40.0f, 48000.0 },
    };
    std::vector<float> input (64);
    EnvelopeFollower follower;
    follower.prepare (1, 48000.0);
    for (int round = 0; round < 4; ++round)
        for (const auto& s : changes)
        {
            // Rising in even rounds and falling in odd ones, so that both times are used.
            const float height = round % 2 == 0 ? 0.2f + 0.2f * (float) round : 0.01f;
            for (size_t i = 0; i < input.size(); ++i)
                input[i] = height * (float) std::sin (0.3 * (double) i);
            // A new rate comes with prepare, which clears the envelope and the window: they are put back.
            const float envelope = follower.envelope[0];
            const auto windows = follower.windows;
            EnvelopeFollower fresh;
            for (EnvelopeFollower* f : { &follower, &fresh })
            {
                f->prepare (1, s.rate);
                f->envelope[0] = envelope;
                f->windows = windows;
            }
            const EnvelopeFollowerParameters p { ParameterInput::constant (s.attack), ParameterInput::constant (s.release),
                                                 ParameterInput::constant (1.0f), ParameterInput::constant (0.0f) };
            std::vector<float> a (input), b (input);
            follower.process (a.data(), (int) a.size(), 0, p);
            fresh.process (b.data(), (int) b.size(), 0, p);
            for (size_t i = 0; i < a.size(); ++i)
                ASSERT_EQ (std::bit_cast<std::uint32_t> (a[i]), std::bit_cast<std::uint32_t> (b[i]))
                    << "attack " << s.attack << " release " << s.release << " rate " << s.rate << " sample " << i;
            ASSERT_EQ (std::bit_cast<std::uint32_t> (follower.envelope[0]), std::bit_cast<std::uint32_t> (fresh.envelope[0]));
        }
}

// The follower measures a window of 64 samples and moves towards that peak through the next
// window: it never answers a sound before the sound comes.
TEST (EnvelopeFollower, AttackZeroReachesTheLevelAtTheSecondSampleOfTheNextWindow)
{
    EnvelopeFollower follower;
    follower.prepare (1, 48000.0);
    const EnvelopeFollowerParameters p { ParameterInput::constant (0.0f), ParameterInput::constant (100.0f), ParameterInput::constant (1.0f),
                                         ParameterInput::constant (0.0f) };
    std::vector<float> block (64, 0.0f);
    block[10] = -0.25f; // window peak 0.25, envelope level sqrt(0.25)
    follower.process (block.data(), 64, 0, p);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (block[(size_t) i], 0.0f) << i << ": nothing moves in the window that measures the peak";

    std::fill (block.begin(), block.end(), 0.0f);
    follower.process (block.data(), 64, 0, p);
    EXPECT_FLOAT_EQ (block[0], 0.0f);
    for (int i = 1; i < 64; ++i)
        EXPECT_NEAR (block[(size_t) i], 0.25, 1.0e-6) << i;
    EXPECT_NEAR (follower.envelope[0], 0.5, 1.0e-6);
}

TEST (EnvelopeFollower, ReleaseFallsLinearlyWithinAWindow)
{
    EnvelopeFollower follower;
    follower.prepare (1, 48000.0);
    const EnvelopeFollowerParameters p { ParameterInput::constant (0.0f), ParameterInput::constant (100.0f), ParameterInput::constant (1.0f),
                                         ParameterInput::constant (0.0f) };
    std::vector<float> block (64, 1.0f);
    follower.process (block.data(), 64, 0, p);
    // The window of silence after the level rises to it (attack 0) while it measures the silence.
    std::fill (block.begin(), block.end(), 0.0f);
    follower.process (block.data(), 64, 0, p);
    ASSERT_FLOAT_EQ (follower.envelope[0], 1.0f);

    std::fill (block.begin(), block.end(), 0.0f);
    follower.process (block.data(), 64, 0, p);
    for (int i = 0; i < 64; ++i)
    {
        const double e = 1.0 - (double) i / 4800.0;
        EXPECT_NEAR (block[(size_t) i], e * e, 1.0e-5) << i;
    }
    EXPECT_NEAR (follower.envelope[0], 1.0 - 64.0 / 4800.0, 1.0e-6);
}

// The windows lie on the follower's own grid, not on the calls: cut into calls of any lengths, the
// same input gives the same envelope, bit for bit, as in calls of one window each; a window begun
// in one call is measured to its end in the next.
TEST (EnvelopeFollower, CallLengthsDoNotMoveTheWindows)
{
    std::vector<float> input (3000);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = (i > 700 && i < 1900 ? 0.8f : 0.05f) * (float) std::sin (0.031 * (double) i);
    const EnvelopeFollowerParameters p { ParameterInput::constant (5.0f), ParameterInput::constant (60.0f), ParameterInput::constant (1.0f),
                                         ParameterInput::constant (0.0f) };
    const auto follow = [&] (std::initializer_list<int> lengths)
    {
        EnvelopeFollower follower;
        follower.prepare (1, 48000.0);
        std::vector<float> out (input);
        const std::vector<int> cycle (lengths);
        for (size_t at = 0, k = 0; at < out.size(); ++k)
        {
            const int n = std::min (cycle[k % cycle.size()], (int) (out.size() - at));
            follower.process (out.data() + at, n, 0, p);
            at += (size_t) n;
        }
        return out;
    };
    const auto reference = follow ({ 64 });
    for (const auto& lengths : { std::initializer_list<int> { 1 }, { 17 }, { 100, 3, 64 }, { 512 }, { 2999 } })
    {
        const auto out = follow (lengths);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ (std::bit_cast<std::uint32_t> (out[i]), std::bit_cast<std::uint32_t> (reference[i]))
                << "calls of " << *lengths.begin() << "..., sample " << i;
    }
}

TEST (EnvelopeFollower, InputGainAndScale)
{
    EnvelopeFollower follower;
    follower.prepare (1, 48000.0);
    std::vector<float> block (64, 0.1f);
    std::vector<float> scaleBuffer (64, 3.0f);
    // +20 dB makes the measured peak 1.0; the output, in the next window, is the squared envelope
    // times the scale buffer.
    const EnvelopeFollowerParameters p { ParameterInput::constant (0.0f), ParameterInput::constant (10.0f),
                                         ParameterInput::fromBuffer (scaleBuffer.data()), ParameterInput::constant (20.0f) };
    follower.process (block.data(), 64, 0, p);
    follower.process (block.data(), 64, 0, p);
    EXPECT_NEAR (block[5], 3.0, 1.0e-4);
    follower.reset();
    EXPECT_EQ (follower.envelope[0], 0.0f);
}

// The measured peak, through every way the input gain can come (none, one factor, a factor per
// sample), with negative, NaN and infinite samples: against a plain loop in double.
TEST (EnvelopeFollower, MeasuredPeakFollowsTheInputGain)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const int n = 40;
    std::vector<float> perSample (n);
    for (int i = 0; i < n; ++i)
        perSample[(size_t) i] = -12.0f + 0.5f * (float) i;

    struct Case
    {
        std::vector<float> signal;
        ParameterInput gain;
    };
    std::vector<float> quiet (n), spiky (n);
    for (int i = 0; i < n; ++i)
    {
        quiet[(size_t) i] = 0.2f * (float) std::sin (0.3 * i);
        spiky[(size_t) i] = i == 7 ? nan : -0.05f * (float) (i % 9);
    }
    const Case cases[] = {
        { quiet, ParameterInput::constant (0.0f) },    { quiet, ParameterInput::constant (-7.5f) },
        { spiky, ParameterInput::constant (3.0f) },    { spiky, ParameterInput::fromBuffer (perSample.data()) },
        { quiet, ParameterInput::fromBuffer (perSample.data()) },
    };

    for (size_t c = 0; c < std::size (cases); ++c)
    {
        const auto& test = cases[c];
        double peak = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double dB = test.gain.hasBuffer() ? test.gain.buffer[i] : test.gain.value;
            const double x = std::abs ((double) test.signal[(size_t) i] * std::pow (10.0, dB / 20.0));
            peak = std::isnan (x) ? peak : std::max (peak, x);
        }

        EnvelopeFollower follower;
        follower.prepare (1, 48000.0);
        std::vector<float> block = test.signal;
        follower.process (block.data(), n, 0,
                          { ParameterInput::constant (0.0f), ParameterInput::constant (10.0f), ParameterInput::constant (1.0f), test.gain });
        // Silence to the end of the window, then the next window: attack 0 reaches the level (the
        // square root of the peak) at its second sample; the output is its square.
        std::vector<float> silence (64 + 64 - n, 0.0f);
        follower.process (silence.data(), (int) silence.size(), 0,
                          { ParameterInput::constant (0.0f), ParameterInput::constant (10.0f), ParameterInput::constant (1.0f),
                            ParameterInput::constant (0.0f) });
        EXPECT_NEAR (silence[(size_t) (64 - n + 1)], peak, 2.0e-6 * peak + 1.0e-12) << "case " << c;
    }

    // An infinite sample holds the envelope at its maximum.
    EnvelopeFollower follower;
    follower.prepare (1, 48000.0);
    std::vector<float> block (64, 0.1f);
    block[3] = -inf;
    const EnvelopeFollowerParameters p { ParameterInput::constant (0.0f), ParameterInput::constant (10.0f), ParameterInput::constant (1.0f),
                                         ParameterInput::constant (0.0f) };
    follower.process (block.data(), 64, 0, p);
    std::fill (block.begin(), block.end(), 0.1f);
    follower.process (block.data(), 64, 0, p);
    EXPECT_EQ (block[1], 1.0f);
    EXPECT_TRUE (std::isfinite (follower.envelope[0]));
}

// The scan that decides between one factor per block and one per sample: float equality, so
// -0 equals +0 and a NaN anywhere (even in the first sample) makes the buffer vary.
TEST (ParameterInput, IsConstantComparesEverySampleAsFloats)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        std::vector<float> values;
        bool constant;
    };
    const Case cases[] = {
        { { 2.0f }, true },
        { std::vector<float> (37, 0.25f), true },
        { { 0.0f, -0.0f, 0.0f, -0.0f, 0.0f }, true },
        { { 1.0f, 1.0f, 1.0f, 1.5f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f }, false },
        { { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, nan, 1.0f }, false },
        { { nan, nan, nan }, false },
        { { 3.0f, 3.0f, 4.0f }, false },
    };
    for (const auto& c : cases)
    {
        const auto input = ParameterInput::fromBuffer (c.values.data());
        EXPECT_EQ (input.isConstant ((int) c.values.size()), c.constant) << c.values.size() << " values";
    }
    EXPECT_TRUE (ParameterInput::constant (nan).isConstant (64)) << "a constant is constant whatever its value";
}
