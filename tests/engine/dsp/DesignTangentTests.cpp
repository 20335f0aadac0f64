#include "engine/dsp/DesignTangent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

// The designs' tangent must give the bits the library's tan gives, rounded to float, for every
// frequency a design can ask for: here a dense run of float frequencies from 0 to the limit at
// several rates, the ends and NaN. The run is dense enough to reach arguments where only the
// library can settle the rounding, so both ways are checked.
TEST (DesignTangent, GivesTheLibrarysBitsForEveryFrequencyUpToTheLimit)
{
    for (const float rate : { 8000.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f })
    {
        const double r = rate, piOverRate = DesignTangent::pi / r, limit = 0.49 * r;
        const auto expectSame = [&] (double f)
        {
            const float expected = (float) std::tan (DesignTangent::pi * f / r);
            const float got = DesignTangent::ofFrequency (f, r, piOverRate);
            ASSERT_EQ (std::bit_cast<std::uint32_t> (got), std::bit_cast<std::uint32_t> (expected)) << f << " Hz at " << rate;
        };

        int settledByLibrary = 0;
        // Every 97th float up to the limit: about 1.2 million frequencies per rate.
        for (std::uint32_t bits = 0;; bits += 97)
        {
            const double f = std::min ((double) std::bit_cast<float> (bits), limit);
            expectSame (f);
            const double k = DesignTangent::approximate (f * piOverRate);
            const double margin = k * DesignTangent::kRelativeMargin;
            settledByLibrary += (float) (k - margin) != (float) (k + margin) ? 1 : 0;
            if (f >= limit)
                break;
        }
        EXPECT_GT (settledByLibrary, 0) << rate;

        for (const double f : { 0.0, -0.0, limit, 1.0e-30, (double) std::numeric_limits<float>::denorm_min() })
            expectSame (f);
        EXPECT_TRUE (std::isnan (DesignTangent::ofFrequency (std::numeric_limits<double>::quiet_NaN(), r, piOverRate)));
    }
}
