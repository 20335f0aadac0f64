#pragma once

#include <bit>
#include <cstdint>

// Single-precision exp and natural log accurate to about two units in the last place, written
// without branches or library calls so that loops over them vectorise (the C library's expf
// and logf do not vectorise without -ffast-math, which Release builds do not use).
// NaN propagates; exp overflows to +inf and underflows to 0; log of 0 is -inf, of a negative
// number NaN.
namespace FastMath
{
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

    const float r2 = r * r;
    float p = 1.9875691500e-4f;
    p = p * r + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    p = p * r2 + r + 1.0f;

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
} // namespace FastMath
