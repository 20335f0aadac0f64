#include "engine/dsp/Gain.h"

#include "engine/dsp/FastMath.h"

Gain::Gain() : factors (makeWorkBuffer()) {}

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

    const float* dB = parameters.gain.buffer;
    float* f = factors.data();
    for (int i = 0; i < n; ++i)
        f[i] = factorFor (dB[i]);
    for (int i = 0; i < n; ++i)
        buffer[i] *= f[i];
}
