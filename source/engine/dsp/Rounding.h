#pragma once

#include <cmath>
#include <limits>

namespace Rounding
{
// The nearest integer, halves away from zero, kept within int; NaN and infinities give 0. For
// values a host may set to anything, where a plain cast to int would be undefined.
inline int roundToInt (float value) noexcept
{
    if (! std::isfinite (value))
        return 0;
    const double rounded = std::round ((double) value);
    if (rounded >= (double) std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (rounded <= (double) std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return (int) rounded;
}
} // namespace Rounding
