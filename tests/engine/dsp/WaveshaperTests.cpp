#include "engine/dsp/TableWaveshaper.h"
#include "engine/dsp/Waveshaper.h"

#include <numbers>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{

double clampUnit (double x) { return std::clamp (x, -1.0, 1.0); }

double referenceCurve (int type, double x, double a)
{
    switch (type)
    {
        case WaveshaperType::HardClip: return clampUnit (x);
        case WaveshaperType::Cubic: { const double c = clampUnit (x); return 1.5 * (c - c * c * c / 3.0); }
        case WaveshaperType::Tanh: { const double k = 10.0 * a + 0.5; return std::tanh (k * x) / std::tanh (k); }
        case WaveshaperType::Exponential:
        {
            const double k = 10.0 * a + 0.5;
            return (1.0 - std::exp (-k * std::max (x, 0.0))) + (std::exp (k * std::min (x, 0.0)) - 1.0);
        }
        case WaveshaperType::Sine: return std::sin (x * std::numbers::pi / 2.0);
        case WaveshaperType::Chebyshev2: return clampUnit (2 * x * x - 1);
        case WaveshaperType::Chebyshev3: return clampUnit (4 * std::pow (x, 3) - 3 * x);
        case WaveshaperType::Chebyshev4: return clampUnit (8 * std::pow (x, 4) - 8 * x * x + 1);
        case WaveshaperType::Chebyshev5: return clampUnit (16 * std::pow (x, 5) - 20 * std::pow (x, 3) + 5 * x);
        case WaveshaperType::Fold: { const double k = 0.98 * a; return x * (1 - k) / (1 + k - 2 * k * std::abs (x)); }
        case WaveshaperType::Power: return x == 0.0 ? 0.0 : std::copysign (std::pow (std::abs (x), 1.0 - 0.75 * a), x);
        case WaveshaperType::Atan:
        {
            const double d = 1.0 + 6.0 * a;
            return std::atan (d * x) / ((1.0 + 0.1 * a) * std::atan (d)) * (1.0 - 0.15 * a * (1.0 + std::atan (2.0 * x + 1.0) / std::atan (2.0)))
                   + 0.26 * a * (1.0 - std::cos (6.0 * std::numbers::pi * std::clamp (x, 0.0, 1.0 / 3.0)));
        }
        default: return x;
    }
}
} // namespace

TEST (Waveshaper, EveryCurveAtManyPointsWithConstantAndPerSampleAmounts)
{
    const int n = 241;
    for (int type = 0; type <= 12; ++type)
    {
        for (const float amount : { 0.0f, 0.3f, 1.0f })
        {
            Waveshaper shaper;
            shaper.type = type;
            shaper.positiveFold = true;
            shaper.prepare (1, 48000.0);

            std::vector<float> x (n), amounts (n);
            for (int i = 0; i < n; ++i)
            {
                x[(size_t) i] = -1.2f + 2.4f * (float) i / (float) (n - 1);
                amounts[(size_t) i] = amount * (float) i / (float) (n - 1);
            }
            std::vector<float> constant = x, perSample = x;
            shaper.process (constant.data(), n, 0, { ParameterInput::constant (amount), {}, {}, {} });
            shaper.process (perSample.data(), n, 0, { ParameterInput::fromBuffer (amounts.data()), {}, {}, {} });

            for (int i = 0; i < n; ++i)
            {
                // The Fold curve is meant for -1...1; outside it its pole lies near |x| = 1.01.
                if (type == WaveshaperType::Fold && std::abs (x[(size_t) i]) > 1.0f)
                    continue;
                EXPECT_NEAR (constant[(size_t) i], referenceCurve (type, x[(size_t) i], amount), 2.0e-5)
                    << "type " << type << " amount " << amount << " x " << x[(size_t) i];
                EXPECT_NEAR (perSample[(size_t) i], referenceCurve (type, x[(size_t) i], amounts[(size_t) i]), 2.0e-5)
                    << "per-sample type " << type << " x " << x[(size_t) i];
            }
        }
    }
}

TEST (Waveshaper, FoldExamplesAndChebyshevHarmonics)
{
    Waveshaper fold;
    fold.type = WaveshaperType::Fold;
    fold.positiveFold = true;
    std::vector<float> x { -1.0f, 0.0f, 0.5f, 0.9f, 1.0f };
    fold.process (x.data(), 5, 0, { ParameterInput::constant (1.0f), {}, {}, {} });
    EXPECT_FLOAT_EQ (x[0], -1.0f);
    EXPECT_FLOAT_EQ (x[1], 0.0f);
    EXPECT_NEAR (x[2], 0.01, 1.0e-6);
    EXPECT_NEAR (x[3], 0.9 * 0.02 / (1.98 - 1.96 * 0.9), 1.0e-5);
    EXPECT_NEAR (x[3], 0.083, 1.0e-3);
    EXPECT_FLOAT_EQ (x[4], 1.0f);

    std::vector<float> y { 0.5f, 0.123f };
    fold.process (y.data(), 2, 0, { ParameterInput::constant (-1.0f), {}, {}, {} });
    EXPECT_NEAR (y[0], 0.99, 1.0e-5);
    const std::vector<float> zeros (2, 0.0f);
    std::vector<float> z { 0.3f, -0.7f };
    fold.process (z.data(), 2, 0, { ParameterInput::fromBuffer (zeros.data()), {}, {}, {} });
    EXPECT_EQ (z[0], 0.3f);
    EXPECT_EQ (z[1], -0.7f);

    // Chebyshev polynomials of a full-scale cosine are cosines of k times its angle.
    for (int k = 2; k <= 5; ++k)
    {
        Waveshaper shaper;
        shaper.type = WaveshaperType::Chebyshev2 + (k - 2);
        std::vector<float> c (200);
        for (int i = 0; i < 200; ++i)
            c[(size_t) i] = (float) std::cos (2.0 * std::numbers::pi * i / 200.0);
        shaper.process (c.data(), 200, 0, {});
        for (int i = 0; i < 200; ++i)
            ASSERT_NEAR (c[(size_t) i], std::cos (2.0 * std::numbers::pi * k * i / 200.0), 1.0e-4) << k << " " << i;
    }
}

TEST (Waveshaper, OffsetRippleAndHighPass)
{
    Waveshaper shaper;
    shaper.type = WaveshaperType::Sine;
    shaper.addRipple = true;
    const int n = 50;
    std::vector<float> x (n), level (n, 0.5f), density (n, 0.2f), offset (n, 10.0f);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = -0.9f + 0.036f * (float) i;
    std::vector<float> y = x;
    shaper.process (y.data(), n, 0,
                    { ParameterInput::constant (0.0f), ParameterInput::fromBuffer (level.data()), ParameterInput::fromBuffer (density.data()),
                      ParameterInput::fromBuffer (offset.data()) });
    for (int i = 0; i < n; ++i)
    {
        const double s = std::sin ((x[(size_t) i] + 0.1) * std::numbers::pi / 2.0);
        const double expected = s + 0.3 * 0.5 * std::sin (5.0 * std::numbers::pi * s * (5.0 * 0.2 + 0.1));
        EXPECT_NEAR (y[(size_t) i], expected, 2.0e-5) << i;
    }

    // The 20 Hz high-pass removes a constant.
    Waveshaper dc;
    dc.type = WaveshaperType::HardClip;
    dc.highPass = true;
    dc.prepare (1, 48000.0);
    std::vector<float> constant (4096, 0.5f);
    for (int block = 0; block < 12; ++block)
    {
        std::fill (constant.begin(), constant.end(), 0.5f);
        dc.process (constant.data(), 4096, 0, {});
    }
    EXPECT_NEAR (constant[4095], 0.0, 1.0e-3);
}

TEST (LookupLinear, InterpolatesAndHoldsTheEnds)
{
    const float table[] = { 1.0f, 3.0f, -1.0f, 5.0f };
    const float positions[] = { -2.0f, 0.0f, 0.25f, 1.5f, 2.75f, 3.0f, 9.0f };
    float out[7];
    lookupLinear (positions, table, 4, out, 7);
    const double expected[] = { 1.0, 1.0, 1.5, 1.0, 3.5, 5.0, 5.0 };
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR (out[i], expected[i], 1.0e-6) << i;
}

// Several frames at once give each frame what a lookup into it alone gives, bit for bit, and a
// lookup into separate buffers what an in-place one gives; positions outside the frame, NaN and
// counts that are not whole chunks included.
TEST (LookupLinear, FramesAtOnceEqualOneFrameAtATime)
{
    constexpr int frameLength = 64;
    for (const int frameCount : { 1, 3, 17 })
        for (const int count : { 1, 63, 64, 65, 400 })
        {
            std::vector<float> frames ((size_t) (frameLength * frameCount));
            for (size_t i = 0; i < frames.size(); ++i)
                frames[i] = std::sin (0.37f * (float) i) + 0.01f * (float) (i / frameLength);
            std::vector<float> positions ((size_t) count);
            for (int i = 0; i < count; ++i)
                positions[(size_t) i] = -3.0f + 70.0f * (float) i / (float) count;
            positions[0] = std::numeric_limits<float>::quiet_NaN();

            std::vector<float> together ((size_t) (frameCount * count));
            lookupLinearFrames (positions.data(), frames.data(), frameLength, frameCount, together.data(), count);
            for (int f = 0; f < frameCount; ++f)
            {
                std::vector<float> alone ((size_t) count), inPlace = positions;
                lookupLinear (positions.data(), frames.data() + f * frameLength, frameLength, alone.data(), count);
                lookupLinear (inPlace.data(), frames.data() + f * frameLength, frameLength, inPlace.data(), count);
                for (int i = 0; i < count; ++i)
                {
                    ASSERT_EQ (together[(size_t) (f * count + i)], alone[(size_t) i]) << frameCount << " " << count << " " << f << " " << i;
                    ASSERT_EQ (inPlace[(size_t) i], alone[(size_t) i]) << frameCount << " " << count << " " << f << " " << i;
                }
            }
        }
}

class TableWaveshaperTest : public ::testing::Test
{
protected:
    // Frame f holds the line a_f + b_f * j, so linear interpolation inside a frame is exact.
    static double frameValue (int f, double j) { return 0.1 * f - 0.5 + (0.2 + 0.05 * f) * j / 2047.0; }

    void makeTable (int frames)
    {
        table.assign ((size_t) frames * 2048, 0.0f);
        for (int f = 0; f < frames; ++f)
            for (int j = 0; j < 2048; ++j)
                table[(size_t) f * 2048 + (size_t) j] = (float) frameValue (f, j);
        shaper.table = table.data();
        shaper.frameCount = (std::uint64_t) frames;
        shaper.prepare (1, 48000.0);
    }

    // A table of noise in -1...1 from the seed, for reads whose every sample differs.
    void makeNoiseTable (int frames, std::uint32_t seed)
    {
        makeTable (frames);
        for (auto& v : table)
        {
            seed = seed * 1664525u + 1013904223u;
            v = (float) (seed >> 8) / 8388608.0f - 1.0f;
        }
    }

    double expected (double input, double framePosition, int frames) const
    {
        const double s = std::clamp (input, -1.0, 1.0);
        const double readPosition = 1023.5 * s + 1023.5;
        double sum = 0.0;
        for (int f = 0; f < frames; ++f)
            sum += std::max (0.0, 1.0 - std::abs (framePosition - f)) * frameValue (f, readPosition);
        return sum;
    }

    std::vector<float> table;
    TableWaveshaper shaper;
};

TEST_F (TableWaveshaperTest, BlendsTheTwoFramesAroundThePosition)
{
    makeTable (5);
    const int n = 64;
    for (const float position : { 0.0f, 0.375f, 0.6f, 1.0f })
    {
        for (const bool bipolar : { true, false })
        {
            std::vector<float> x (n), pos (n, position), fold (n, 0.0f);
            for (int i = 0; i < n; ++i)
                x[(size_t) i] = -1.5f + 3.0f * (float) i / (float) (n - 1);
            std::vector<float> y = x;
            shaper.process (y.data(), n, 0, { ParameterInput::fromBuffer (pos.data()), ParameterInput::fromBuffer (fold.data()), bipolar });
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR (y[(size_t) i], expected (x[(size_t) i], position * 4.0, 5), 1.0e-5)
                    << "position " << position << " sample " << i;
        }
    }
}

// Whole blocks read several samples at once; one-sample blocks take the sample-at-a-time path.
// Both must give the same bits for every kind of position: inside, on and beyond the frames,
// with a table of uneven values so that any difference in the interpolation shows.
TEST_F (TableWaveshaperTest, BlockReadsEqualSampleBySampleReads)
{
    for (const int frames : { 1, 2, 7 })
    {
        makeNoiseTable (frames, 7u);

        const int n = 203;
        std::vector<float> x (n), pos (n), fold (n, 0.3f);
        for (int i = 0; i < n; ++i)
        {
            x[(size_t) i] = -1.2f + 2.4f * (float) ((i * 37) % n) / (float) (n - 1);
            pos[(size_t) i] = -0.3f + 1.6f * (float) i / (float) (n - 1);
        }
        pos[5] = 1.0f;
        pos[6] = 0.0f;
        pos[7] = 1.0f / (float) std::max (frames - 1, 1);

        std::vector<float> block = x, single = x;
        shaper.process (block.data(), n, 0, { ParameterInput::fromBuffer (pos.data()), ParameterInput::fromBuffer (fold.data()), false });
        for (int i = 0; i < n; ++i)
            shaper.process (single.data() + i, 1, 0,
                            { ParameterInput::fromBuffer (pos.data() + i), ParameterInput::fromBuffer (fold.data() + i), false });
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (block[(size_t) i], single[(size_t) i]) << frames << " frames, sample " << i;
    }
}

TEST_F (TableWaveshaperTest, PositionBufferMovesAcrossFramesWithinABlock)
{
    makeTable (5);
    const int n = 100;
    std::vector<float> x (n, 0.3f), pos (n), fold (n, 0.0f);
    for (int i = 0; i < n; ++i)
        pos[(size_t) i] = (float) i / (float) (n - 1);
    shaper.process (x.data(), n, 0, { ParameterInput::fromBuffer (pos.data()), ParameterInput::fromBuffer (fold.data()), true });
    for (int i = 0; i < n; ++i)
        ASSERT_NEAR (x[(size_t) i], expected (0.3, pos[(size_t) i] * 4.0, 5), 1.0e-5) << i;
}

// Positions beyond the table fade out the nearest end frame (and read nothing a whole frame past
// it); exact frame positions read that frame alone; inputs sweep the whole lookup range.
TEST_F (TableWaveshaperTest, PositionsOutsideTheTableAndOnFramesMatchTheCrossfade)
{
    for (const int frames : { 2, 7 })
    {
        makeTable (frames);
        const int n = 160;
        std::vector<float> x (n), pos (n), fold (n, 0.0f);
        for (int i = 0; i < n; ++i)
        {
            x[(size_t) i] = -1.2f + 2.4f * (float) ((i * 37) % n) / (float) (n - 1);
            // -0.5 ... 1.5 in steps that hit every frame exactly, plus points in between.
            pos[(size_t) i] = i % 3 == 0 ? (float) (i / 3 % (frames + 2) - 1) / (float) (frames - 1) : -0.5f + 2.0f * (float) i / (float) (n - 1);
        }
        std::vector<float> y = x;
        shaper.process (y.data(), n, 0, { ParameterInput::fromBuffer (pos.data()), ParameterInput::fromBuffer (fold.data()), true });
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR (y[(size_t) i], expected (x[(size_t) i], pos[(size_t) i] * (frames - 1.0), frames), 1.0e-5)
                << frames << " frames, position " << pos[(size_t) i] << ", sample " << i;
    }
}

TEST_F (TableWaveshaperTest, FoldBendsTheSignalBeforeTheLookup)
{
    makeTable (1);
    std::vector<float> x { 0.5f, -0.5f }, pos (2, 0.7f), fold (2, 1.0f);
    std::vector<float> uni = x;
    shaper.process (x.data(), 2, 0, { ParameterInput::fromBuffer (pos.data()), ParameterInput::fromBuffer (fold.data()), true });
    EXPECT_NEAR (x[0], expected (0.01, 0.0, 1), 1.0e-5);
    EXPECT_NEAR (x[1], expected (-0.01, 0.0, 1), 1.0e-5);

    // Unipolar: the fold acts on (s + 1) / 2, here 0.75 and 0.25.
    shaper.process (uni.data(), 2, 0, { ParameterInput::fromBuffer (pos.data()), ParameterInput::fromBuffer (fold.data()), false });
    const auto bend = [] (double u) { return u * 0.02 / (1.98 - 1.96 * std::abs (u)); };
    EXPECT_NEAR (uni[0], expected (2.0 * bend (0.75) - 1.0, 0.0, 1), 1.0e-5);
    EXPECT_NEAR (uni[1], expected (2.0 * bend (0.25) - 1.0, 0.0, 1), 1.0e-5);
}

TEST_F (TableWaveshaperTest, ASingleFrameOrNoWholeFrameIgnoresThePosition)
{
    makeTable (1);
    for (const std::uint64_t frames : { std::uint64_t (1), std::uint64_t (0) })
    {
        shaper.frameCount = frames;
        std::vector<float> x { 0.2f, 0.2f }, pos { 0.0f, 1.0f }, fold (2, 0.0f);
        shaper.process (x.data(), 2, 0, { ParameterInput::fromBuffer (pos.data()), ParameterInput::fromBuffer (fold.data()), true });
        EXPECT_NEAR (x[0], expected (0.2, 0.0, 1), 1.0e-5);
        EXPECT_EQ (x[0], x[1]);
    }
}

namespace
{
std::uint32_t bitsOf (float v)
{
    std::uint32_t bits;
    std::memcpy (&bits, &v, sizeof bits);
    return bits;
}

// Every way of shaping whole groups the processor has; a block of one sample always goes one by one.
std::vector<TableShaperLanes> availableLanes()
{
    std::vector<TableShaperLanes> lanes;
    for (const auto l : { TableShaperLanes::widest, TableShaperLanes::eight, TableShaperLanes::one })
        if (isTableShaperLanesAvailable (l))
            lanes.push_back (l);
    return lanes;
}

const char* nameOf (TableShaperLanes lanes)
{
    switch (lanes)
    {
        case TableShaperLanes::widest: return "widest lanes";
        case TableShaperLanes::eight: return "eight lanes";
        case TableShaperLanes::one: return "one lane";
    }
    return "?";
}
} // namespace

// Blocks are shaped sixteen or eight samples at a time where the processor allows, and the rest
// one by one; a block of one sample always takes the one-by-one path. Every block length must
// give the same bits as one-sample blocks, for both fold modes, moving fold and position and the
// values at and beyond every limit.
TEST_F (TableWaveshaperTest, EveryBlockLengthGivesTheBitsOfOneSampleBlocks)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const int n = 203;

    for (const auto lanes : availableLanes())
    {
        shaper.lanes = lanes;
        for (const int frames : { 1, 2, 5, 16 })
        {
            makeNoiseTable (frames, 11u);

            std::vector<float> x (n), pos (n), fold (n);
            for (int i = 0; i < n; ++i)
            {
                x[(size_t) i] = 1.3f * (float) std::sin (0.37 * i);
                pos[(size_t) i] = -0.2f + 1.4f * (float) ((i * 53) % n) / (float) (n - 1);
                fold[(size_t) i] = (float) std::cos (0.11 * i);
            }
            const float specialInputs[] = { -1.0f, 1.0f, 0.0f, -0.0f, nan, inf, -inf, 1.0e30f };
            const float specialPositions[] = { 0.0f, -0.0f, 1.0f, nan, inf, -inf, 2.0f, 1.0f / (float) std::max (frames - 1, 1) };
            const float specialFolds[] = { 0.0f, 1.0f, -1.0f, 0.5f, nan, -0.0f, 0.25f, -0.75f };
            for (int j = 0; j < 8; ++j)
            {
                x[(size_t) (3 + 9 * j)] = specialInputs[j];
                pos[(size_t) (5 + 11 * j)] = specialPositions[j];
                fold[(size_t) (7 + 13 * j)] = specialFolds[j];
            }
            // A stretch on the last frame only, where frame b is frame a in every lane of a group.
            std::fill (pos.begin() + 128, pos.begin() + 160, 1.0f);

            for (const bool bipolar : { false, true })
            {
                std::vector<float> single = x;
                for (int i = 0; i < n; ++i)
                    shaper.process (single.data() + i, 1, 0,
                                    { ParameterInput::fromBuffer (pos.data() + i), ParameterInput::fromBuffer (fold.data() + i), bipolar });

                for (const int length : { 7, 8, 15, 16, 17, 31, 64, 203 })
                {
                    std::vector<float> block = x;
                    for (int start = 0; start < n; start += length)
                    {
                        const int count = std::min (length, n - start);
                        shaper.process (block.data() + start, count, 0,
                                        { ParameterInput::fromBuffer (pos.data() + start), ParameterInput::fromBuffer (fold.data() + start),
                                          bipolar });
                    }
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ (bitsOf (block[(size_t) i]), bitsOf (single[(size_t) i]))
                            << nameOf (lanes) << ", " << frames << " frames, bipolar " << bipolar << ", blocks of " << length << ", sample " << i;
                }
            }
        }
    }
}

// Both channels in one call share the frames and weights worked out from the position; each must
// still get the bits that a call of its own gives it, whichever path (sixteen, eight or one sample
// at a time) its samples take, with the values at and beyond every limit in either channel.
TEST_F (TableWaveshaperTest, ChannelsAtOnceEqualOneAtATime)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    const int n = 203;

    for (const auto lanes : availableLanes())
    {
        shaper.lanes = lanes;
        for (const int frames : { 1, 2, 16 })
        {
            makeNoiseTable (frames, 5u);
            shaper.prepare (2, 48000.0);

            std::vector<float> left (n), right (n), pos (n), fold (n);
            for (int i = 0; i < n; ++i)
            {
                left[(size_t) i] = 1.2f * (float) std::sin (0.29 * i);
                right[(size_t) i] = 0.8f * (float) std::cos (0.53 * i) - 0.1f;
                pos[(size_t) i] = -0.1f + 1.2f * (float) ((i * 29) % n) / (float) (n - 1);
                fold[(size_t) i] = (float) std::sin (0.07 * i);
            }
            const float specialInputs[] = { -1.0f, 1.0f, -0.0f, nan, inf, -inf };
            for (int j = 0; j < 6; ++j)
            {
                left[(size_t) (2 + 17 * j)] = specialInputs[j];
                right[(size_t) (9 + 23 * j)] = specialInputs[j];
                pos[(size_t) (4 + 19 * j)] = j % 2 == 0 ? nan : 1.0f;
            }
            // Whole groups on the last frame, where the second frame is read by no lane.
            std::fill (pos.begin() + 96, pos.begin() + 128, 1.0f);

            for (const bool bipolar : { false, true })
                for (const int length : { 1, 8, 16, 24, 31, 64, 203 })
                {
                    std::vector<float> l1 = left, r1 = right, l2 = left, r2 = right;
                    for (int start = 0; start < n; start += length)
                    {
                        const int count = std::min (length, n - start);
                        const TableWaveshaperParameters parameters { ParameterInput::fromBuffer (pos.data() + start),
                                                                     ParameterInput::fromBuffer (fold.data() + start), bipolar };
                        float* const both[2] = { l1.data() + start, r1.data() + start };
                        shaper.processChannels (both, 0, 2, count, parameters);
                        shaper.process (l2.data() + start, count, 0, parameters);
                        shaper.process (r2.data() + start, count, 1, parameters);
                    }
                    for (int i = 0; i < n; ++i)
                    {
                        ASSERT_EQ (bitsOf (l1[(size_t) i]), bitsOf (l2[(size_t) i]))
                            << nameOf (lanes) << ", " << frames << " frames, bipolar " << bipolar << ", blocks of " << length << ", left sample " << i;
                        ASSERT_EQ (bitsOf (r1[(size_t) i]), bitsOf (r2[(size_t) i]))
                            << nameOf (lanes) << ", " << frames << " frames, bipolar " << bipolar << ", blocks of " << length << ", right sample " << i;
                    }
                }
        }
    }
}

// Whole groups whose positions all lie inside the frames (a slowly moving position) are read with
// lighter weight arithmetic, several groups at a time; they must still give the bits of one-sample
// blocks, at the exact frame positions, at 0, -0 and NaN (read as 0), just below the last frame,
// and next to groups that reach the last frame or go below 0. The first six groups make a run of
// four and one of two, the last one is alone. The table holds -0, huge and infinite values besides.
TEST_F (TableWaveshaperTest, GroupsInsideTheFramesGiveTheBitsOfOneSampleBlocks)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float belowOne = std::nextafter (1.0f, 0.0f);

    for (const auto lanes : availableLanes())
    {
        shaper.lanes = lanes;
        for (const int frames : { 2, 5, 16 })
        {
            makeNoiseTable (frames, 3u);
            shaper.prepare (2, 48000.0);
            for (size_t j = 0; j < table.size(); j += 97)
                table[j] = -0.0f;
            table[777] = 3.0e38f;
            table[2048 + 1500] = -inf;

            const float step = 1.0f / (float) (frames - 1);
            // Each row fills one group of sixteen positions; rows marked mixed also reach past the frames.
            struct Group
            {
                float first, last; // a ramp between these
                float special;     // and this value in lane 5
            };
            const Group groups[] = {
                { 0.05f, 0.95f, 0.5f },
                { 0.0f, 0.3f, -0.0f },
                { 0.2f, 0.8f, nan },
                { 0.0f, 0.0f, step },
                { step, belowOne, belowOne },
                { 0.4f, 0.41f, 2.0f * step },
                { 0.9f, belowOne, 1.0f },     // mixed: one lane on the last frame
                { 0.0f, 0.2f, -1.0e-7f },     // mixed: one lane below 0
                { 0.7f, 0.1f, 3.0f * step },
            };
            const int n = 16 * (int) std::size (groups);
            std::vector<float> left (n), right (n), pos (n), fold (n);
            for (int g = 0; g < (int) std::size (groups); ++g)
                for (int j = 0; j < 16; ++j)
                {
                    const int i = 16 * g + j;
                    pos[(size_t) i] = j == 5 ? groups[g].special : groups[g].first + (groups[g].last - groups[g].first) * (float) j / 15.0f;
                    left[(size_t) i] = 1.1f * (float) std::sin (0.41 * i);
                    right[(size_t) i] = (float) std::cos (0.23 * i) - 0.2f;
                    fold[(size_t) i] = 0.9f * (float) std::sin (0.05 * i);
                }
            const float specialInputs[] = { -1.0f, 1.0f, -0.0f, nan, inf, 1.0e30f };
            for (int j = 0; j < 6; ++j)
                left[(size_t) (3 + 21 * j)] = specialInputs[j];

            for (const bool bipolar : { false, true })
            {
                std::vector<float> l1 = left, r1 = right, l2 = left, r2 = right;
                float* const both[2] = { l1.data(), r1.data() };
                shaper.processChannels (both, 0, 2, n, { ParameterInput::fromBuffer (pos.data()), ParameterInput::fromBuffer (fold.data()), bipolar });
                for (int i = 0; i < n; ++i)
                {
                    const TableWaveshaperParameters one { ParameterInput::fromBuffer (pos.data() + i), ParameterInput::fromBuffer (fold.data() + i),
                                                          bipolar };
                    shaper.process (l2.data() + i, 1, 0, one);
                    shaper.process (r2.data() + i, 1, 1, one);
                }
                for (int i = 0; i < n; ++i)
                {
                    ASSERT_EQ (bitsOf (l1[(size_t) i]), bitsOf (l2[(size_t) i])) << nameOf (lanes) << ", " << frames << " frames, bipolar " << bipolar << ", left " << i;
                    ASSERT_EQ (bitsOf (r1[(size_t) i]), bitsOf (r2[(size_t) i])) << nameOf (lanes) << ", " << frames << " frames, bipolar " << bipolar << ", right " << i;
                }
            }
        }
    }
}

// With the 20 Hz high-pass on, both channels in one call run their filters side by side; each must
// get the bits that separate calls give it, block after block as the filter state carries over,
// and a constant input must still be removed.
TEST_F (TableWaveshaperTest, HighPassedChannelsAtOnceEqualOneAtATime)
{
    makeTable (4);
    TableWaveshaper pair, single;
    for (TableWaveshaper* s : { &pair, &single })
    {
        s->table = table.data();
        s->frameCount = 4;
        s->highPass = true;
        s->prepare (2, 48000.0);
    }

    const int n = 4096;
    std::vector<float> left (n), right (n), pos (n), fold (n);
    for (int i = 0; i < n; ++i)
    {
        left[(size_t) i] = 0.4f + 0.5f * (float) std::sin (0.013 * i);
        right[(size_t) i] = -0.3f + 0.6f * (float) std::cos (0.021 * i);
        pos[(size_t) i] = 0.5f + 0.45f * (float) std::sin (0.002 * i);
        fold[(size_t) i] = 0.4f * (float) std::sin (0.005 * i);
    }

    for (const int length : { 64, 203, 512 })
        for (int block = 0; block < 24; ++block)
        {
            const TableWaveshaperParameters parameters { ParameterInput::fromBuffer (pos.data()), ParameterInput::fromBuffer (fold.data()),
                                                         block % 2 == 0 };
            std::vector<float> l1 (left.begin(), left.begin() + length), r1 (right.begin(), right.begin() + length);
            std::vector<float> l2 = l1, r2 = r1;
            float* const both[2] = { l1.data(), r1.data() };
            pair.processChannels (both, 0, 2, length, parameters);
            single.process (l2.data(), length, 0, parameters);
            single.process (r2.data(), length, 1, parameters);
            for (int i = 0; i < length; ++i)
            {
                ASSERT_EQ (bitsOf (l1[(size_t) i]), bitsOf (l2[(size_t) i])) << "blocks of " << length << ", block " << block << ", left " << i;
                ASSERT_EQ (bitsOf (r1[(size_t) i]), bitsOf (r2[(size_t) i])) << "blocks of " << length << ", block " << block << ", right " << i;
            }
        }

    // A constant input gives a constant shaped value, which the high-pass takes out.
    for (int block = 0; block < 12; ++block)
    {
        std::vector<float> l (n, 0.5f), r (n, -0.5f), p (n, 0.3f), f (n, 0.0f);
        float* const both[2] = { l.data(), r.data() };
        pair.processChannels (both, 0, 2, n, { ParameterInput::fromBuffer (p.data()), ParameterInput::fromBuffer (f.data()), false });
        if (block == 11)
        {
            EXPECT_NEAR (l[n - 1], 0.0, 1.0e-3);
            EXPECT_NEAR (r[n - 1], 0.0, 1.0e-3);
        }
    }
}

// The high-pass after the table runs on the grid with settings that never move: host blocks of any
// number of whole cells give the bits of blocks of one cell, both channels at once.
TEST_F (TableWaveshaperTest, HighPassOnTheGridGivesTheSameBitsForBlocksOfWholeCells)
{
    makeNoiseTable (4, 99u);
    const int total = 3 * 4096;
    std::vector<float> left ((size_t) total), right ((size_t) total), pos ((size_t) total), fold ((size_t) total);
    for (int i = 0; i < total; ++i)
    {
        left[(size_t) i] = 0.4f + 0.5f * (float) std::sin (0.013 * i);
        right[(size_t) i] = -0.3f + 0.6f * (float) std::cos (0.021 * i);
        pos[(size_t) i] = 0.5f + 0.45f * (float) std::sin (0.002 * i);
        fold[(size_t) i] = 0.4f * (float) std::sin (0.005 * i);
    }

    const auto render = [&] (const std::vector<int>& lengths)
    {
        TableWaveshaper s;
        s.table = table.data();
        s.frameCount = 4;
        s.highPass = true;
        s.prepare (2, 48000.0);
        std::vector<float> l = left, r = right;
        for (int start = 0, k = 0; start < total; ++k)
        {
            const int n = std::min (lengths[(size_t) k % lengths.size()], total - start);
            s.setGridPosition (start % 64);
            float* const both[2] = { l.data() + start, r.data() + start };
            s.processChannels (both, 0, 2, n,
                               { ParameterInput::fromBuffer (pos.data() + start), ParameterInput::fromBuffer (fold.data() + start), true });
            start += n;
        }
        l.insert (l.end(), r.begin(), r.end());
        return l;
    };

    const auto reference = render ({ 64 });
    for (const auto& lengths : std::vector<std::vector<int>> { { 512 }, { 4096 }, { 128, 64, 1024, 192, 4096, 320 } })
    {
        const auto out = render (lengths);
        int differing = 0;
        for (size_t i = 0; i < out.size(); ++i)
            differing += bitsOf (out[i]) != bitsOf (reference[i]) ? 1 : 0;
        EXPECT_EQ (differing, 0) << "host blocks from " << lengths.front() << " samples on";
    }
}

// Every read stays inside the frames: a table followed and preceded by NaN gives finite output
// for any frame count, with inputs and positions at, beyond and off every limit.
TEST (TableWaveshaper, ReadsNothingOutsideTheFramesForAnyFrameCount)
{
    constexpr int guard = 64;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const int n = 64;
    std::vector<float> x (n), pos (n), fold (n);
    for (int i = 0; i < n; ++i)
    {
        const float edges[] = { -1.0f, 1.0f, -2.0f, 2.0f, nan, 0.9999999f, -0.9999999f, 0.3f };
        x[(size_t) i] = edges[i % 8];
        const float positions[] = { 0.0f, 1.0f, -1.0f, 2.0f, nan, 0.99999994f, 0.5f, 1.0e-7f };
        pos[(size_t) i] = positions[(i / 8) % 8];
        fold[(size_t) i] = i % 3 == 0 ? 0.0f : (i % 3 == 1 ? 1.0f : -1.0f);
    }

    // Frame after frame is filled in, so the NaN just past the frames moves with the frame count.
    std::vector<float> storage (256 * 2048 + 2 * guard, nan);
    float* table = storage.data() + guard;
    for (int frames = 1; frames <= 256; ++frames)
    {
        for (int j = (frames - 1) * 2048; j < frames * 2048; ++j)
            table[j] = (float) (j % 2048) / 2047.0f - 0.5f;

        TableWaveshaper shaper;
        shaper.table = table;
        shaper.frameCount = (std::uint64_t) frames;
        shaper.prepare (1, 48000.0);
        for (const bool bipolar : { false, true })
        {
            std::vector<float> y = x;
            shaper.process (y.data(), n, 0, { ParameterInput::fromBuffer (pos.data()), ParameterInput::fromBuffer (fold.data()), bipolar });
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (std::isfinite (y[(size_t) i])) << frames << " frames, bipolar " << bipolar << ", sample " << i;
        }
    }
}
