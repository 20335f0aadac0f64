// First: it sets how this file is compiled.
#include "engine/dsp/VectorDispatch.h"

#include "engine/dsp/Gain.h"

#include "engine/dsp/FastMath.h"

// buffer[i] *= factorFor (dB[i]). Compiled once: this GCC vectorises the exp for SSE2 only (its
// AVX2 and AVX-512 versions come out one sample at a time, which is slower).
void applyDecibelGains (float* buffer, const float* dB, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        buffer[i] *= FastMath::exp (dB[i] * Gain::kDecibelsToExponent);
}

Gain::Gain() = default;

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
        const float factor = factorFor (parameters.gain.first());
        for (int i = 0; i < n; ++i)
            buffer[i] *= factor;
        return;
    }

    applyDecibelGains (buffer, parameters.gain.buffer, n);
}
