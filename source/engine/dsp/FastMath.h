#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

// Single-precision exp and natural log accurate to about two units in the last place, written
// without branches or library calls so that loops over them vectorise (the C library's expf
// and logf do not vectorise without -ffast-math, which Release builds do not use).
// NaN propagates; exp overflows to +inf and underflows to 0; log of 0 is -inf, of a negative
// number NaN. Sine and cosine take their angle in turns (cycles).
// The eight-lane helpers are always inlined, so their vectors never cross a call between code
// built for different instruction sets.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace FastMath
{
namespace detail
{
// e^r for |r| <= ln2 / 2 by its polynomial, one value or eight (each lane the same operations in
// the same order). `first` is the highest coefficient, in the type of r.
template <typename Value>
[[gnu::always_inline]] inline Value expOfRemainder (Value r, Value first) noexcept
{
    const Value r2 = r * r;
    Value p = first;
    p = p * r + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    return p * r2 + r + 1.0f;
}
} // namespace detail

inline float exp (float x) noexcept
{
    const bool isNan = x != x;
    float clamped = x > 88.72f ? 88.72f : x;
    clamped = clamped < -87.33f ? -87.33f : clamped;
    clamped = isNan ? 0.0f : clamped;

    // x = n ln2 + r, |r| <= ln2 / 2, with ln2 split in two for an exact first product.
    // floor by truncation (the clamp keeps t well inside int range), which vectorises on
    // every x86-64, unlike a floor call.
    const float t = clamped * 1.44269504088896341f + 0.5f;
    const auto truncated = (float) (std::int32_t) t;
    const float nf = truncated > t ? truncated - 1.0f : truncated;
    float r = clamped - nf * 0.693359375f;
    r = r - nf * -2.12194440e-4f;

    const float p = detail::expOfRemainder (r, 1.9875691500e-4f);

    // 2^n built from the exponent bits; n stays within -126...128 after the clamp, and 2^128
    // is taken as 2 * 2^127.
    const auto n = (std::int32_t) nf;
    const std::int32_t half = n >> 1;
    const float scaleA = std::bit_cast<float> ((half + 127) << 23);
    const float scaleB = std::bit_cast<float> ((n - half + 127) << 23);
    float result = p * scaleA * scaleB;

    result = x > 88.72f ? __builtin_inff() : result;
    result = x < -87.33f ? 0.0f : result;
    return isNan ? x : result;
}

// Eight lanes of vector types (lowered to whatever the target has).
using Vec8f = float __attribute__ ((vector_size (32)));
using Vec8i = std::int32_t __attribute__ ((vector_size (32)));

[[gnu::always_inline]] inline Vec8f splat8 (float v) noexcept { return Vec8f { v, v, v, v, v, v, v, v }; }

// exp of eight values, operation for operation the scalar form above, so every lane gets the
// bits it gives. GCC leaves loops over the scalar form one sample at a time when it compiles
// them for AVX2 or AVX-512 (it vectorises them for SSE2 only); loops that want those widths call
// this. Always inlined, so no vector crosses a call between code for different instruction sets.
[[gnu::always_inline]] inline Vec8f exp (Vec8f x) noexcept
{
    const Vec8i isNan = x != x;
    Vec8f clamped = x > splat8 (88.72f) ? splat8 (88.72f) : x;
    clamped = clamped < splat8 (-87.33f) ? splat8 (-87.33f) : clamped;
    clamped = isNan ? splat8 (0.0f) : clamped;

    const Vec8f t = clamped * 1.44269504088896341f + 0.5f;
    const Vec8f truncated = __builtin_convertvector (__builtin_convertvector (t, Vec8i), Vec8f);
    const Vec8f nf = truncated > t ? truncated - 1.0f : truncated;
    Vec8f r = clamped - nf * 0.693359375f;
    r = r - nf * -2.12194440e-4f;

    const Vec8f p = detail::expOfRemainder (r, splat8 (1.9875691500e-4f));

    const Vec8i n = __builtin_convertvector (nf, Vec8i);
    const Vec8i half = n >> 1;
    const Vec8f scaleA = std::bit_cast<Vec8f> ((half + 127) << 23);
    const Vec8f scaleB = std::bit_cast<Vec8f> ((n - half + 127) << 23);
    Vec8f result = p * scaleA * scaleB;

    result = x > splat8 (88.72f) ? splat8 (__builtin_inff()) : result;
    result = x < splat8 (-87.33f) ? splat8 (0.0f) : result;
    return isNan ? x : result;
}

#pragma GCC diagnostic pop

inline float log (float x) noexcept
{
    const bool isNan = x != x;
    const bool isZero = x == 0.0f;
    const bool isNegative = x < 0.0f;
    const bool isInfinite = x == __builtin_inff();
    const bool special = isNan | isZero | isNegative | isInfinite;
    const float safe = special ? 1.0f : x;

    // Split into mantissa in [sqrt(1/2), sqrt(2)) and exponent.
    const auto bits = std::bit_cast<std::int32_t> (safe);
    std::int32_t exponent = ((bits >> 23) & 0xff) - 126;
    float m = std::bit_cast<float> ((bits & 0x007fffff) | 0x3f000000);  // [0.5, 1)
    const bool small = m < 0.707106781186547524f;
    exponent -= small ? 1 : 0;
    m = small ? m + m - 1.0f : m - 1.0f;

    const float z = m * m;
    float y = 7.0376836292e-2f;
    y = y * m - 1.1514610310e-1f;
    y = y * m + 1.1676998740e-1f;
    y = y * m - 1.2420140846e-1f;
    y = y * m + 1.4249322787e-1f;
    y = y * m - 1.6668057665e-1f;
    y = y * m + 2.0000714765e-1f;
    y = y * m - 2.4999993993e-1f;
    y = y * m + 3.3333331174e-1f;
    y = y * m * z;

    const auto e = (float) exponent;
    y += e * -2.12194440e-4f;
    y -= 0.5f * z;
    float result = m + y + e * 0.693359375f;

    result = isZero ? -__builtin_inff() : result;
    result = isNegative ? __builtin_nanf ("") : result;
    result = isInfinite ? x : result;
    return isNan ? x : result;
}

// sin r and cos r for |r| <= pi / 4, each accurate to about 1e-7.
[[gnu::always_inline]] inline void sinAndCosOfSmallAngle (float r, float& s, float& c) noexcept
{
    const float z = r * r;
    s = -1.9515295891e-4f;
    s = s * z + 8.3321608736e-3f;
    s = s * z - 1.6666654611e-1f;
    s = s * z * r + r;

    c = 2.443315711809948e-5f;
    c = c * z - 1.388731625493765e-3f;
    c = c * z + 4.166664568298827e-2f;
    c = c * z * z - 0.5f * z + 1.0f;
}

// sinOfTurnsShifted for turns known to be finite and of magnitude below 2^23, without the checks
// for the others: callers that know their range save those operations and get the same bits.
[[gnu::always_inline]] inline float sinOfTurnsShiftedInRange (float x, std::int32_t quadrants) noexcept
{
    // Whole turns away (exact), then the nearest quarter: t = 4 x lies in (-4, 4), and the
    // magic constant rounds it to the nearest whole number.
    const float fraction = x - (float) (std::int32_t) x;
    const float t = fraction * 4.0f;
    const float nearest = (t + 12582912.0f) - 12582912.0f;
    const float r = (t - nearest) * 1.57079632679489662f;   // |r| <= pi / 4
    const auto quadrant = ((std::int32_t) nearest + quadrants) & 3;

    float s, c;
    sinAndCosOfSmallAngle (r, s, c);
    const float magnitude = (quadrant & 1) != 0 ? c : s;
    return (quadrant & 2) != 0 ? -magnitude : magnitude;
}

// sin (2 pi (turns + quadrants / 4)) for a whole number of quarter turns, accurate to about
// 1e-7. The angle is reduced in turns, where the reduction is exact, to within an eighth of a
// turn of a quarter, and the polynomials of that small range are combined by quadrant.
// NaN and infinities give NaN.
inline float sinOfTurnsShifted (float turns, std::int32_t quadrants) noexcept
{
    const bool finite = turns - turns == 0.0f;
    // Beyond 2^23 every float is a whole number of turns.
    const bool whole = ! (turns < 8388608.0f && turns > -8388608.0f);
    const float result = sinOfTurnsShiftedInRange (whole ? 0.0f : turns, quadrants);
    return finite ? result : turns - turns;
}

// x - trunc (x): the fraction of a number of turns, with the sign of x, for every float exactly
// what DspMath::wrapUnit gives (whole numbers give +0, infinities and NaN give NaN). Written with
// selects only: the conversion to int there becomes, from SSE4.1 on, a rounding instruction
// behind a branch, and loops stop vectorising. Below 2^23 the sum with 2^23 rounds to the nearest
// whole number, which steps down once when above; from 2^23 on every float is whole.
inline float wrapTurns (float x) noexcept
{
    const float magnitude = std::abs (x);
    const float nearest = (magnitude + 8388608.0f) - 8388608.0f;
    const float truncated = nearest > magnitude ? nearest - 1.0f : nearest;
    return magnitude < 8388608.0f ? x - std::copysign (truncated, x) : x - x;
}

// sin (2 pi turns) and cos (2 pi turns).
inline float sinOfTurns (float turns) noexcept { return sinOfTurnsShifted (turns, 0); }
inline float cosOfTurns (float turns) noexcept { return sinOfTurnsShifted (turns, 1); }
} // namespace FastMath
