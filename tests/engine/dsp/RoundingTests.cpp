/*
 * Checks the two float-to-int conversions against one table: rounding sends halves away from zero,
 * truncation drops the fraction, both clamp at the ends of int, and NaN or either infinity gives
 * 0.
 */
#include "engine/dsp/Rounding.h"

#include <gtest/gtest.h>

#include <limits>

TEST (Rounding, HalvesGoAwayFromZeroTruncationGoesTowardItAndBothStayWithinInt)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();
    constexpr int most = std::numeric_limits<int>::max();
    constexpr int least = std::numeric_limits<int>::min();
    const struct
    {
        float value;
        // Each row needs both answers because they part within one unit: -0.5 rounds to -1 but
        // truncates to 0.
        int rounded, truncated;
    } cases[] = {
        { 0.49f, 0, 0 }, { 0.5f, 1, 0 }, { -0.5f, -1, 0 }, { 1.7f, 2, 1 }, { -1.7f, -2, -1 }, { 2.5f, 3, 2 }, { -2.5f, -3, -2 },
        { 1.0e6f, 1000000, 1000000 }, { 3.0e9f, most, most }, { -3.0e9f, least, least }, { nan, 0, 0 }, { infinity, 0, 0 },
        { -infinity, 0, 0 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (Rounding::roundToInt (c.value), c.rounded) << c.value;
        EXPECT_EQ (Rounding::truncateToInt (c.value), c.truncated) << c.value;
    }
}
