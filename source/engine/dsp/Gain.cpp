// First: it sets how this file is compiled.
#include "engine/dsp/VectorDispatch.h"

#include "engine/dsp/Gain.h"

#include "engine/dsp/FastMath.h"

#include <cstdint>
#include <cstring>

// The vector helpers are inlined into each compiled version of their caller, so no vector
// crosses a call between code built for different instruction sets.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
using Vec8f = float __attribute__ ((vector_size (32)));
using Vec8i = std::int32_t __attribute__ ((vector_size (32)));

[[gnu::always_inline]] inline Vec8f splat (float v) noexcept { return Vec8f { v, v, v, v, v, v, v, v }; }

// FastMath::exp of eight values, operation for operation, so every lane gets the bits the scalar
// form gives. Written with vector types because this GCC leaves the scalar form one sample at a
// time when it compiles for AVX2 or AVX-512 (it vectorises it for SSE2 only).
[[gnu::always_inline]] inline Vec8f exp8 (Vec8f x) noexcept
{
    const Vec8i isNan = x != x;
    Vec8f clamped = x > splat (88.72f) ? splat (88.72f) : x;
    clamped = clamped < splat (-87.33f) ? splat (-87.33f) : clamped;
    clamped = isNan ? splat (0.0f) : clamped;

    const Vec8f t = clamped * 1.44269504088896341f + 0.5f;
    const Vec8f truncated = __builtin_convertvector (__builtin_convertvector (t, Vec8i), Vec8f);
    const Vec8f nf = truncated > t ? truncated - 1.0f : truncated;
    Vec8f r = clamped - nf * 0.693359375f;
    r = r - nf * -2.12194440e-4f;

    const Vec8f r2 = r * r;
    Vec8f p = splat (1.9875691500e-4f);
    p = p * r + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    p = p * r2 + r + 1.0f;

    const Vec8i n = __builtin_convertvector (nf, Vec8i);
    const Vec8i half = n >> 1;
    const Vec8i bitsA = (half + 127) << 23, bitsB = (n - half + 127) << 23;
    Vec8f scaleA, scaleB;
    std::memcpy (&scaleA, &bitsA, sizeof (scaleA));
    std::memcpy (&scaleB, &bitsB, sizeof (scaleB));
    Vec8f result = p * scaleA * scaleB;

    result = x > splat (88.72f) ? splat (__builtin_inff()) : result;
    result = x < splat (-87.33f) ? splat (0.0f) : result;
    return isNan ? x : result;
}
} // namespace

// buffer[i] *= factorFor (dB[i]), eight samples at a time.
TARVEL_VECTOR_CLONES
void applyDecibelGains (float* buffer, const float* dB, int n) noexcept
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        Vec8f b, d;
        std::memcpy (&b, buffer + i, sizeof (b));
        std::memcpy (&d, dB + i, sizeof (d));
        b = b * exp8 (d * Gain::kDecibelsToExponent);
        std::memcpy (buffer + i, &b, sizeof (b));
    }
    for (; i < n; ++i)
        buffer[i] *= FastMath::exp (dB[i] * Gain::kDecibelsToExponent);
}

namespace
{
TARVEL_VECTOR_CLONES
void scaleBy (const float* input, float* output, int n, float factor) noexcept
{
    for (int i = 0; i < n; ++i)
        output[i] = input[i] * factor;
}

TARVEL_VECTOR_CLONES
void scaleByEach (const float* input, float* output, int n, const float* factors) noexcept
{
    for (int i = 0; i < n; ++i)
        output[i] = input[i] * factors[i];
}
} // namespace

Gain::Gain() : blockFactors ((size_t) kMaxBlockSamples, 1.0f) {}

void Gain::beginBlock (const GainParameters& parameters, int numSamples) noexcept
{
    blockLength = limitLength (numSamples);
    perSample = parameters.gain.hasBuffer() && ! parameters.gain.isConstant (blockLength);
    if (! perSample)
    {
        blockFactor = blockLength > 0 ? factorFor (parameters.gain.first()) : 1.0f;
        return;
    }
    std::fill (blockFactors.begin(), blockFactors.begin() + blockLength, 1.0f);
    applyDecibelGains (blockFactors.data(), parameters.gain.buffer, blockLength);
}

void Gain::applyBlock (const float* input, float* output, int numSamples) const noexcept
{
    const int n = std::min (limitLength (numSamples), blockLength);
    if (perSample)
        scaleByEach (input, output, n, blockFactors.data());
    else
        scaleBy (input, output, n, blockFactor);
}

float Gain::factorFor (float decibels) noexcept { return FastMath::exp (decibels * kDecibelsToExponent); }

void Gain::process (float* buffer, int numSamples, const GainParameters& parameters)
{
    const int n = limitLength (numSamples);
    if (n == 0)
        return;

    // A buffer that holds one value all through (the usual case: a parameter nobody moves)
    // needs one factor, exactly the one every sample would get.
    if (! parameters.gain.hasBuffer() || parameters.gain.isConstant (n))
    {
        scaleBy (buffer, buffer, n, factorFor (parameters.gain.first()));
        return;
    }

    applyDecibelGains (buffer, parameters.gain.buffer, n);
}
