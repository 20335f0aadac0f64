#pragma once

#include <cmath>
#include <limits>

// Whole numbers from values a host may set to anything, where a plain cast to int would be
// undefined: NaN and infinities give 0, and the result is kept within int.
namespace Rounding
{
// A whole number held in a double, kept within int.
inline int clampedToInt (double whole) noexcept
{
    if (whole >= (double) std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (whole <= (double) std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return (int) whole;
}

// The nearest integer, halves away from zero.
inline int roundToInt (float value) noexcept
{
    return std::isfinite (value) ? clampedToInt (std::round ((double) value)) : 0;
}

// The integer part, truncated toward zero (1.7 gives 1, -1.7 gives -1).
inline int truncateToInt (float value) noexcept
{
    return std::isfinite (value) ? clampedToInt (std::trunc ((double) value)) : 0;
}
} // namespace Rounding
