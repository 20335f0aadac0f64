#include "engine/dsp/Gain.h"
#include "engine/dsp/VectorLevel.h"

#include "engine/dsp/FastMath.h"

#include <bit>
#include <cstring>

// The eight-lane exp is inlined into each compiled version of its caller, so no vector crosses a
// call between code built for different instruction sets.
#pragma GCC diagnostic ignored "-Wpsabi"

// buffer[i] *= factorFor (dB[i]), eight samples at a time.
TARVEL_VECTORISED (void, applyDecibelGains, (float* buffer, const float* dB, int n), (buffer, dB, n))
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        FastMath::Vec8f b, d;
        std::memcpy (&b, buffer + i, sizeof (b));
        std::memcpy (&d, dB + i, sizeof (d));
        b = b * FastMath::exp (d * Gain::kDecibelsToExponent);
        std::memcpy (buffer + i, &b, sizeof (b));
    }
    for (; i < n; ++i)
        buffer[i] *= FastMath::exp (dB[i] * Gain::kDecibelsToExponent);
}

namespace
{
TARVEL_VECTORISED (void, scaleBy, (const float* input, float* output, int n, float factor), (input, output, n, factor))
{
    for (int i = 0; i < n; ++i)
        output[i] = input[i] * factor;
}

// Whether a gain buffer holds one value all through, in this file's compiled versions.
TARVEL_VECTORISED (bool, holdsOneGain, (const float* dB, int n), (dB, n))
{
    return DspMath::holdsOneValue (dB, n);
}

// The factor of every sample's gain: applyDecibelGains of a buffer of ones, without the ones
// (1 x f is f exactly).
TARVEL_VECTORISED (void, decibelFactors, (float* factors, const float* dB, int n), (factors, dB, n))
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        FastMath::Vec8f d;
        std::memcpy (&d, dB + i, sizeof (d));
        const FastMath::Vec8f f = FastMath::exp (d * Gain::kDecibelsToExponent);
        std::memcpy (factors + i, &f, sizeof (f));
    }
    for (; i < n; ++i)
        factors[i] = FastMath::exp (dB[i] * Gain::kDecibelsToExponent);
}

TARVEL_VECTORISED (void, scaleByEach, (const float* input, float* output, int n, const float* factors), (input, output, n, factors))
{
    for (int i = 0; i < n; ++i)
        output[i] = input[i] * factors[i];
}
} // namespace

Gain::Gain() : blockFactors ((size_t) kMaxBlockSamples, 1.0f) {}

void Gain::beginAnyBlock (const GainParameters& parameters, int numSamples) noexcept
{
    blockLength = limitLength (numSamples);
    perSample = parameters.gain.hasBuffer() && ! holdsOneGain (parameters.gain.buffer, blockLength);
    if (! perSample)
    {
        if (blockLength == 0)
        {
            blockFactor = 1.0f;
            return;
        }
        const float decibels = parameters.gain.first();
        const auto bits = std::bit_cast<std::uint32_t> (decibels);
        if (! factorKnown || bits != factorDecibelBits)
        {
            factorOfBits = factorFor (decibels);
            factorDecibelBits = bits;
            factorKnown = true;
        }
        blockFactor = factorOfBits;
        return;
    }
    decibelFactors (blockFactors.data(), parameters.gain.buffer, blockLength);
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
