#include "engine/dsp/FastMath.h"
#include "engine/dsp/Oscillator.h"
#include "engine/dsp/ProcessBlock.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

// The eight-lane exp passes vectors by value inside this file only.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
constexpr double kTwoPi = 6.283185307179586476925;
} // namespace

// The sine and cosine of an angle in turns, against the double-precision library at many
// points: every eighth of a cycle (where the reduction switches polynomial), a dense sweep of
// several cycles either side of 0, and large phases, where the whole turns are removed exactly.
TEST (FastMath, SineAndCosineOfTurnsMatchTheLibrary)
{
    std::vector<float> phases;
    for (int k = -64; k <= 64; ++k)
    {
        const float eighth = (float) k / 8.0f;
        phases.insert (phases.end(), { eighth, std::nextafter (eighth, -100.0f), std::nextafter (eighth, 100.0f) });
    }
    for (int i = -200000; i <= 200000; ++i)
        phases.push_back ((float) i * 3.7e-5f);
    for (const float big : { 1000.3f, -54321.77f, 1048575.25f, 4194303.5f, 8388607.0f, 8388608.0f, 1.0e9f, -3.0e12f })
        phases.push_back (big);

    double worstSine = 0.0, worstCosine = 0.0;
    for (const float p : phases)
    {
        // The exact angle of the float phase, with the whole turns removed in double first.
        const double fraction = (double) p - std::trunc ((double) p);
        worstSine = std::max (worstSine, std::abs ((double) FastMath::sinOfTurns (p) - std::sin (kTwoPi * fraction)));
        worstCosine = std::max (worstCosine, std::abs ((double) FastMath::cosOfTurns (p) - std::cos (kTwoPi * fraction)));
    }
    EXPECT_LT (worstSine, 1.0e-6);
    EXPECT_LT (worstCosine, 1.0e-6);
    EXPECT_LT (worstSine, 2.0e-7) << "expected within a couple of float steps of 1";
    EXPECT_LT (worstCosine, 2.0e-7);

    // Exact values where the polynomials meet the axes.
    EXPECT_EQ (FastMath::sinOfTurns (0.0f), 0.0f);
    EXPECT_EQ (FastMath::cosOfTurns (0.0f), 1.0f);
    EXPECT_EQ (FastMath::sinOfTurns (0.25f), 1.0f);
    EXPECT_EQ (FastMath::cosOfTurns (0.5f), -1.0f);
    EXPECT_EQ (FastMath::sinOfTurns (-0.25f), -1.0f);
}

TEST (FastMath, SineOfNonFinitePhasesIsNaN)
{
    for (const float p : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity() })
    {
        EXPECT_TRUE (std::isnan (FastMath::sinOfTurns (p))) << p;
        EXPECT_TRUE (std::isnan (FastMath::cosOfTurns (p))) << p;
    }
}

// The oscillator's vector loop (whichever compiled version runs here) equals the scalar function
// with the offset added, including the quadrant shift of the cosine.
TEST (FastMath, VectorSineOfPhasesEqualsTheScalarFunction)
{
    std::vector<float> phases (1000);
    for (size_t i = 0; i < phases.size(); ++i)
        phases[i] = -1.5f + 0.0031f * (float) i;
    phases[17] = std::numeric_limits<float>::quiet_NaN();

    for (const int quadrants : { 0, 1 })
        for (const float offset : { 0.0f, 0.75f })
            for (const int n : { 1, 7, 64, 1000 })
            {
                std::vector<float> buffer (phases.begin(), phases.begin() + n);
                QandelDSP::sineOfPhases (buffer.data(), n, offset, quadrants);
                for (int i = 0; i < n; ++i)
                {
                    const float expected = FastMath::sinOfTurnsShifted (phases[(size_t) i] + offset, quadrants);
                    if (std::isnan (expected))
                        EXPECT_TRUE (std::isnan (buffer[(size_t) i]));
                    else
                        ASSERT_EQ (buffer[(size_t) i], expected) << quadrants << " " << offset << " " << i;
                }
            }
}

// The vectorisable wrap gives exactly x - trunc (x), signed zeros included.
TEST (DspMath, WrapUnitIsExactlyXMinusTrunc)
{
    std::vector<float> values { 0.0f, -0.0f, 0.5f, -0.5f, 0.999999f, -0.999999f, 1.0f, -1.0f, 3.25f, -3.25f, -3.0f, 1.0e-30f,
                                -1.0e-30f, 4194303.5f, -4194303.5f, 8388607.5f, -8388607.5f, 8388608.0f, -8388609.0f, 3.0e9f,
                                -3.0e9f, 1.0e30f, std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min() };
    for (int i = -5000; i <= 5000; ++i)
        values.push_back ((float) i * 0.01237f);

    for (const float x : values)
    {
        const float expected = x - std::trunc (x);
        EXPECT_EQ (std::bit_cast<std::uint32_t> (DspMath::wrapUnit (x)), std::bit_cast<std::uint32_t> (expected)) << x;
    }
    for (const float x : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity() })
        EXPECT_TRUE (std::isnan (DspMath::wrapUnit (x))) << x;
}

// The branch-free wrap gives, bit for bit, x - trunc (x): around the ties of its rounding step
// (halves), just below whole numbers, across 2^23 and 2^24 where the rounding step changes, for
// signed zeros and non-finite values, and for a sweep of arbitrary bit patterns.
TEST (FastMath, WrapTurnsIsExactlyXMinusTrunc)
{
    std::vector<float> values { 0.0f,       -0.0f,       0.5f,        -0.5f,       1.5f,        -1.5f,       2.5f,
                                -2.5f,      3.5f,        -3.5f,       8388607.5f,  -8388607.5f, 8388608.0f,  8388609.0f,
                                -8388609.0f, 16777215.0f, 16777216.0f, 16777217.0f, 1.0e30f,     -1.0e30f,
                                std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min(),
                                -std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min() };
    for (int k = -40; k <= 40; ++k)
        for (const float whole : { (float) k, std::ldexp ((float) k, 17) })
            values.insert (values.end(), { whole, std::nextafter (whole, -1.0e9f), std::nextafter (whole, 1.0e9f) });
    std::uint32_t bits = 12345u;
    for (int i = 0; i < 1000000; ++i)
    {
        bits = bits * 1664525u + 1013904223u;
        values.push_back (std::bit_cast<float> (bits));
    }

    for (const float x : values)
    {
        if (! std::isfinite (x))
        {
            EXPECT_TRUE (std::isnan (FastMath::wrapTurns (x))) << x;
            continue;
        }
        const float expected = x - std::trunc (x);
        ASSERT_EQ (std::bit_cast<std::uint32_t> (FastMath::wrapTurns (x)), std::bit_cast<std::uint32_t> (expected)) << x;
    }
    for (const float x : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity() })
        EXPECT_TRUE (std::isnan (FastMath::wrapTurns (x))) << x;
}

// The eight-lane exp must give every lane the scalar form's bits, across the whole range, at the
// clamp edges, for infinities, NaN and signed zeros.
TEST (FastMath, EightLaneExpEqualsTheScalarForm)
{
    std::vector<float> values { -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN(), -0.0f, 0.0f, 88.72f, 88.73f, -87.33f, -87.34f,
                                1.0e-30f, -1.0e-30f, 1.0e30f, -1.0e30f };
    for (int i = 0; i <= 200000; ++i)
        values.push_back (-100.0f + 200.0f * (float) i / 200000.0f);
    while (values.size() % 8 != 0)
        values.push_back (0.5f);

    for (size_t i = 0; i < values.size(); i += 8)
    {
        FastMath::Vec8f x;
        for (int k = 0; k < 8; ++k)
            x[k] = values[i + (size_t) k];
        const FastMath::Vec8f y = FastMath::exp (x);
        for (int k = 0; k < 8; ++k)
        {
            const float expected = FastMath::exp (x[k]);
            ASSERT_EQ (std::bit_cast<std::uint32_t> (y[k]), std::bit_cast<std::uint32_t> (expected)) << x[k];
        }
    }
}
