#include "engine/dsp/Smooth.h"

namespace QandelDSP
{
Smooth::Smooth() : coefficients (makeWorkBuffer()), complements (makeWorkBuffer()) {}

void Smooth::prepare (int channels, double rate)
{
    ProcessBlock::prepare (channels, rate);
    previous.resize ((size_t) std::max (channels, 0), 0.0f);
}

void Smooth::reset() { std::fill (previous.begin(), previous.end(), 0.0f); }

void Smooth::process (float* x, int numSamples, int channel, const SmoothParameters& p)
{
    const int n = limitLength (numSamples);
    if (n == 0 || channel < 0 || (size_t) channel >= previous.size())
        return;

    if (p.time.first() == 0.0f && p.time.isConstant (n))
        return;

    float* a = coefficients.data();
    float* b = complements.data();
    p.time.fill (a, n);
    const float scale = (float) (1000.0 / sampleRate);
    for (int i = 0; i < n; ++i)
    {
        // NaN times read as the shortest time.
        const float t = a[i] >= 0.01f ? a[i] : 0.01f;
        a[i] = std::clamp (scale / t, -1.0f, 1.0f);
        b[i] = 1.0f - a[i];
    }

    float y = previous[(size_t) channel];
    for (int i = 0; i < n; ++i)
    {
        y = b[i] * y + a[i] * x[i];
        x[i] = y;
    }
    previous[(size_t) channel] = std::isfinite (y) ? y : 0.0f;
}
} // namespace QandelDSP
