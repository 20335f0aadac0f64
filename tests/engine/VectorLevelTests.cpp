#include "engine/KernelTestFixture.h"
#include "engine/dsp/RandomGenerator.h"
#include "engine/dsp/BiquadSection.h"
#include "engine/dsp/TableWaveshaper.h"
#include "engine/dsp/VectorLevel.h"
#include "support/VectorLevels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace P = Quessel2ParameterIndex;

namespace
{

float testSignal (int channel, int i)
{
    const float tone = 0.6f * std::sin (0.021f * (float) i + 0.9f * (float) channel);
    const float buzz = 0.3f * std::sin (0.37f * (float) i * (1.0f + 0.001f * (float) i));
    return tone + buzz;
}

// A table of 16 frames, each a different bent line.
std::vector<float> bentTable()
{
    std::vector<float> table (16 * 2048);
    for (size_t i = 0; i < table.size(); ++i)
    {
        const float x = -1.0f + 2.0f * (float) (i % 2048) / 2047.0f;
        table[i] = x + (float) (i / 2048) / 15.0f * 0.4f * std::sin (5.0f * x);
    }
    return table;
}

// The whole effect with every modulator moving something, in blocks of uneven sizes; both
// channels' outputs one after the other. The blocks that round differently at the wide levels
// (filters, and the DC blocker, on by default) are on or off together.
std::vector<float> renderKernel (bool filters)
{
    RandomGenerator::seed (7u);
    KernelHarness h;
    if (! filters)
        h.set (P::DCBlockerState, 0.0f);
    h.setTable (filters ? KernelHarness::identityTable() : bentTable());
    h.set (P::WaveshaperPosition, 40.0f);
    h.set (P::WaveshaperFold, filters ? 0.0f : 30.0f);
    h.set (P::Lfo1State, 1.0f);
    h.set (P::Lfo1FreeRate, 3.0f);
    h.set (P::Lfo1Destination1, filters ? 6.0f : 3.0f); // Filter1Freq, or WaveshaperFold
    h.set (P::Lfo1Amount1, 60.0f);
    h.set (P::Lfo2State, 1.0f);
    h.set (P::Lfo2Waveform, 5.0f); // the random source
    h.set (P::Lfo2Destination1, filters ? 10.0f : 2.0f); // Filter2Freq, or WaveshaperPosition
    h.set (P::Lfo2Amount1, 40.0f);
    h.set (P::EnvelopeFollowerState, 1.0f);
    h.set (P::EnvelopeFollowerDestination1, 5.0f); // DryWet
    h.set (P::EnvelopeFollowerAmount1, 50.0f);
    h.set (P::SequencerState, 1.0f);
    h.set (P::SequencerDestination1, 4.0f); // OutputGain
    h.set (P::SequencerAmount1, 30.0f);
    for (int k = 0; k < 16; ++k)
    {
        h.set (P::SequencerStep01Value + 2 * k, (float) ((k * 5) % 16) / 15.0f);
        h.set (P::SequencerStep01Curve + 2 * k, (float) (k % 5));
    }
    if (filters)
    {
        h.set (P::Filter1State, 1.0f); // before the shaper
        h.set (P::Filter1Freq, 900.0f);
        h.set (P::Filter2State, 2.0f); // after it
        h.set (P::Filter2Type, 1.0f);
        h.set (P::Filter2Freq, 3000.0f);
    }
    h.kernel->transport = TransportState {};
    h.kernel->transport.isPlaying = true;

    std::vector<float> rendered;
    const int sizes[] = { 64, 512, 3, 4096, 441, 1, 1000 };
    int done = 0;
    for (int round = 0; round < 4; ++round)
        for (const int n : sizes)
        {
            h.fillInput (testSignal, n, done);
            h.kernel->transport.ppqPosition = (double) done / 48000.0 * 2.0;
            h.run (n);
            for (int c = 0; c < 2; ++c)
                rendered.insert (rendered.end(), h.output[c].begin(), h.output[c].begin() + n);
            done += n;
        }
    return rendered;
}

int firstDifferentWord (const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (std::bit_cast<std::uint32_t> (a[i]) != std::bit_cast<std::uint32_t> (b[i]))
            return (int) i;
    return a.size() == b.size() ? -1 : (int) std::min (a.size(), b.size());
}
} // namespace

// A cap holds the level in use below what the processor has, and the hand-written wide paths
// follow it: a machine's every level can be run.
TEST (VectorLevel, ACapHoldsTheWidePathsBack)
{
    VectorLevelRestorer restore;
    EXPECT_EQ (setVectorLevelCap (VectorLevel::avx512), supportedVectorLevel());
    for (const auto level : vectorLevelsOfThisMachine())
    {
        SCOPED_TRACE (vectorLevelName (level));
        EXPECT_EQ (setVectorLevelCap (level), level);
        EXPECT_EQ (activeVectorLevel(), level);
        EXPECT_EQ (isBiquadCascadeVariantAvailable (BiquadCascadeVariant::wide512), level == VectorLevel::avx512);
        EXPECT_EQ (isBiquadCascadeVariantAvailable (BiquadCascadeVariant::wide256), level != VectorLevel::standard);
        EXPECT_EQ (isTableShaperLanesAvailable (TableShaperLanes::eight), level != VectorLevel::standard);
    }
}

// Every level computes the bits of the standard one through the whole effect without filters and
// DC blocker: the vectorised loops keep the order of every operation and fuse no multiply-add.
TEST (VectorLevel, EveryLevelGivesTheStandardBitsWithoutFiltersOrDCBlocker)
{
    VectorLevelRestorer restore;
    setVectorLevelCap (VectorLevel::standard);
    const auto reference = renderKernel (false);
    for (const auto level : vectorLevelsOfThisMachine())
    {
        SCOPED_TRACE (vectorLevelName (level));
        setVectorLevelCap (level);
        const auto rendered = renderKernel (false);
        const int at = firstDifferentWord (rendered, reference);
        EXPECT_EQ (at, -1) << "word " << at << ": " << rendered[(size_t) at] << " instead of " << reference[(size_t) at];
    }
}

// With both filters and the DC blocker on, the wide paths round differently from the standard one
// (the filters with fused multiply-adds, the blocker in float), each filter within 1e-5 (relative,
// or absolute near 0) of it; two such filters in a row, with a transparent shaper between them,
// unity gains and the blocker after, stay within twice that. AVX2 and AVX-512 compute the same
// bits.
TEST (VectorLevel, FiltersAndDCBlockerAtEveryLevelAgreeWithinTheirRounding)
{
    VectorLevelRestorer restore;
    setVectorLevelCap (VectorLevel::standard);
    const auto reference = renderKernel (true);
    std::vector<float> avx2Rendering;
    for (const auto level : vectorLevelsOfThisMachine())
    {
        SCOPED_TRACE (vectorLevelName (level));
        setVectorLevelCap (level);
        const auto rendered = renderKernel (true);
        ASSERT_EQ (rendered.size(), reference.size());
        int far = 0;
        for (size_t i = 0; i < rendered.size(); ++i)
        {
            const double e = reference[i], a = rendered[i];
            if (! (std::abs (a - e) <= 2.0e-5 * (1.0 + std::abs (e))) && ++far <= 3)
                ADD_FAILURE() << "word " << i << ": " << a << " instead of " << e;
        }
        EXPECT_EQ (far, 0);
        if (level == VectorLevel::avx2)
            avx2Rendering = rendered;
        if (level == VectorLevel::avx512)
        {
            EXPECT_EQ (firstDifferentWord (rendered, avx2Rendering), -1);
        }
    }
}
