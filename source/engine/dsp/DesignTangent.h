#pragma once

#include <cmath>

// The bilinear transform's pre-warped frequency, K = tan (pi f / fs), rounded to float exactly
// as the C library's double tan of the double argument pi * f / fs gives it.
//
// The library's tan serves any argument and takes a long chain of dependent steps; the designs
// only ever ask for 0 <= pi f / fs <= 0.49 pi. There a rational approximation with one reduction
// step, of the argument formed with a multiplication instead of a division, comes within a small
// margin of the true tangent, and whenever that margin could still change the rounding to float
// (a few times in ten million frequencies) the library's tan is asked instead. Plain arithmetic
// only, the same in every lane and every instruction set.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace DesignTangent
{
inline constexpr double pi = 3.14159265358979323846;

// Half the width of the interval, relative to the result, in which the true tangent of the
// library's argument and the library's tan are sure to lie. f * (pi / fs) and pi * f / fs differ
// by at most two units in the last place of double, which the tangent magnifies up to 50 times
// at 0.49 pi; the approximation adds 2 units and the library 1, well below 2^-44 all told.
inline constexpr double kRelativeMargin = 1.0 / 1099511627776.0; // 2^-40

// The largest argument the margin is worked out for, a little above 0.49 pi.
inline constexpr double kMaxArgument = 1.54;

// tan (x) to a few units in the last place of double, for 0 <= x <= kMaxArgument (NaN stays NaN).
// T is double or a vector of doubles.
template <typename T>
[[gnu::always_inline]] inline T approximate (T x) noexcept
{
    // Above pi / 4 the argument is taken as pi / 2 + z, and tan x = -1 / tan z. pi / 2 comes in two
    // parts, the first exact in few bits, so that the reduced argument keeps its precision.
    constexpr double fourOverPi = 1.27323954473516268615;
    constexpr double halfPiHigh = 2.0 * 7.853981554508209228515625e-1;
    constexpr double halfPiLow = 2.0 * 7.94662735614792836714e-9 + 2.0 * 3.06161699786838294307e-17;

    const auto reflect = x * fourOverPi >= 1.0;
    const T z = reflect ? (x - halfPiHigh) - halfPiLow : x;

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
    return (reflect ? -q : numerator) / (reflect ? numerator : q);
}

// The library's result: (float) std::tan (pi * f / rate).
inline float exactly (double f, double rate) noexcept
{
    return (float) std::tan (pi * f / rate);
}

// The same bits for 0 <= f <= 0.49 rate, from piOverRate = pi / rate (anything else goes to the
// library too).
inline float ofFrequency (double f, double rate, double piOverRate) noexcept
{
    const double x = f * piOverRate;
    const double r = approximate (x);
    const double margin = r * kRelativeMargin;
    if (x >= 0.0 && x <= kMaxArgument && (float) (r - margin) == (float) (r + margin))
        return (float) r;
    return exactly (f, rate);
}
} // namespace DesignTangent

#pragma GCC diagnostic pop
