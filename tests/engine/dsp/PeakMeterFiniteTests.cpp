#include "engine/dsp/PeakMeter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

// The output pass writes what processClipped writes, except that every non-finite sample becomes
// 0, and measures the same levels (non-finite samples already count as silence there).
TEST (PeakMeter, FinitePassZeroesOnlyNonFiniteSamples)
{
    std::vector<float> input (1000);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 1.7f * std::sin (0.021f * (float) i);
    input[0] = std::numeric_limits<float>::quiet_NaN();
    input[63] = -std::numeric_limits<float>::quiet_NaN();
    input[64] = std::numeric_limits<float>::infinity();
    input[500] = -std::numeric_limits<float>::infinity();
    input[999] = std::numeric_limits<float>::max();
    input[998] = std::numeric_limits<float>::denorm_min();

    for (const bool clip : { true, false })
        for (const int channel : { 0, 1, 2 })
        {
            PeakMeter plain, finite;
            std::vector<float> expected (input.size()), actual (input.size());
            for (int at = 0, n = 1; at < (int) input.size(); at += n, n = std::min (n * 3 + 1, (int) input.size() - at))
            {
                plain.processClipped (input.data() + at, expected.data() + at, n, channel, clip);
                finite.processFinite (input.data() + at, actual.data() + at, n, channel, clip);
                for (int c = 0; c < 2; ++c)
                    ASSERT_EQ (finite.levels[c], plain.levels[c]);
            }
            for (size_t i = 0; i < input.size(); ++i)
            {
                const float want = std::isfinite (expected[i]) ? expected[i] : 0.0f;
                ASSERT_EQ (std::bit_cast<std::uint32_t> (actual[i]), std::bit_cast<std::uint32_t> (want))
                    << "sample " << i << (clip ? " clipped" : " copied") << " channel " << channel;
            }
        }
}
