#include "engine/dsp/DryWet.h"

namespace QandelDSP
{
DryWet::DryWet (bool fullGain, bool power)
    : fullGainAtCentre (fullGain), powerCurve (power), mix (makeWorkBuffer()), dryGain (makeWorkBuffer()), wetGain (makeWorkBuffer())
{
}

void DryWet::process (const float* dry, const float* wet, float* out, int numSamples, const float* mixPercent)
{
    const int n = limitLength (numSamples);
    if (n == 0)
        return;

    float* m = mix.data();
    float* d = dryGain.data();
    float* w = wetGain.data();

    for (int i = 0; i < n; ++i)
        m[i] = DspMath::clampFinite (mixPercent[i] * 0.01f, 0.0f, 1.0f);

    if (fullGainAtCentre)
    {
        for (int i = 0; i < n; ++i)
        {
            w[i] = std::min (2.0f * m[i], 1.0f);
            d[i] = std::min (2.0f - 2.0f * m[i], 1.0f);
        }
        if (powerCurve)
        {
            for (int i = 0; i < n; ++i)
            {
                w[i] = w[i] * std::sqrt (w[i]);
                d[i] = d[i] * std::sqrt (d[i]);
            }
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            w[i] = m[i];
            d[i] = 1.0f - m[i];
        }
    }

    for (int i = 0; i < n; ++i)
        out[i] = dry[i] * d[i] + wet[i] * w[i];
}
} // namespace QandelDSP
