#pragma once

#include <cmath>

// The bilinear transform's pre-warped frequency, K = tan (x) for x = pi f / fs, rounded to float
// exactly as the C library's double tan rounded to float gives it.
//
// The C library's tan serves any argument and costs a good share of a design; the designs only
// ever ask for 0 <= x < pi / 2 (or NaN). There a rational approximation with one reduction step
// comes within a few units in the last place of double, and whenever that margin could still
// change the rounding to float (a few times in a hundred million arguments) the library's tan is
// asked instead. Plain arithmetic only, the same in every lane and every instruction set.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace DesignTangent
{
// Half the width of the interval, relative to the result, in which the true tangent and the
// library's are sure to lie: the approximation stays within 4 units in the last place of double
// (2^-50 relative) and the library within 1; 2^-46 leaves a wide margin.
inline constexpr double kRelativeMargin = 1.0 / 70368744177664.0;

// tan (x) to a few units in the last place of double, for 0 <= x < pi / 2 (NaN stays NaN). T is
// double or a vector of doubles.
template <typename T>
[[gnu::always_inline]] inline T approximate (T x) noexcept
{
    // Above pi / 4 the argument is taken as pi / 2 - z and tan x = -1 / tan (x - pi / 2), with
    // pi / 2 in three parts so that the reduced argument keeps its precision.
    constexpr double fourOverPi = 1.27323954473516268615;
    constexpr double halfPi1 = 2.0 * 7.853981554508209228515625e-1;
    constexpr double halfPi2 = 2.0 * 7.94662735614792836714e-9;
    constexpr double halfPi3 = 2.0 * 3.06161699786838294307e-17;

    const auto reflect = x * fourOverPi >= 1.0;
    const T reduced = ((x - halfPi1) - halfPi2) - halfPi3;
    const T z = reflect ? reduced : x;

    // tan z = z + z^3 P (z^2) / Q (z^2) = z (Q + z^2 P) / Q for |z| <= pi / 4, where Q and z^2 P
    // share their sign and cannot cancel; the reflected tangent is the same quotient upside down,
    // so either takes one division. The two polynomials are evaluated side by side, Q in two
    // halves, to keep the chain of dependent steps short.
    const T zz = z * z;
    const T zz2 = zz * zz;
    const T p = (zz * -1.30936939181383777646e4 + 1.15351664838587416140e6) * zz + -1.79565251976484877988e7;
    const T q = (zz2 + zz * 1.36812963470692954678e4 + -1.32089234440210967447e6) * zz2
                + (zz * 2.50083801823357915839e7 + -5.38695755929454629881e7);
    const T numerator = z * (q + zz * p);
    return reflect ? -q / numerator : numerator / q;
}

// tan (x) rounded to float, for 0 <= x < pi / 2 or NaN: the bits of (float) std::tan (x).
inline float ofArgument (double x) noexcept
{
    const double r = approximate (x);
    const double margin = r * kRelativeMargin;
    if ((float) (r - margin) == (float) (r + margin))
        return (float) r;
    return (float) std::tan (x);
}
} // namespace DesignTangent

#pragma GCC diagnostic pop
