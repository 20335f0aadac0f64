#include "engine/dsp/Gain.h"

Gain::Gain() : factors (makeWorkBuffer()) {}

void Gain::process (float* buffer, int numSamples, const GainParameters& parameters)
{
    const int n = limitLength (numSamples);
    if (n == 0)
        return;

    if (! parameters.gain.hasBuffer())
    {
        const float factor = std::exp (parameters.gain.value * kDecibelsToExponent);
        for (int i = 0; i < n; ++i)
            buffer[i] *= factor;
        return;
    }

    const float* dB = parameters.gain.buffer;
    float* f = factors.data();
    for (int i = 0; i < n; ++i)
        f[i] = std::exp (dB[i] * kDecibelsToExponent);
    for (int i = 0; i < n; ++i)
        buffer[i] *= f[i];
}
