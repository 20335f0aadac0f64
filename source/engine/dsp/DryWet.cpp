#include "engine/dsp/DryWet.h"

namespace QandelDSP
{
DryWet::DryWet (bool fullGain, bool power)
    : fullGainAtCentre (fullGain), powerCurve (power)
{
}

void DryWet::process (const float* dry, const float* wet, float* out, int numSamples, const float* mixPercent)
{
    const int n = limitLength (numSamples);
    if (n == 0)
        return;

    // One pass per law, no intermediate buffers; the arithmetic is the same per sample.
    if (fullGainAtCentre)
    {
        for (int i = 0; i < n; ++i)
        {
            const float m = DspMath::clampFinite (mixPercent[i] * 0.01f, 0.0f, 1.0f);
            float w = std::min (2.0f * m, 1.0f);
            float d = std::min (2.0f - 2.0f * m, 1.0f);
            if (powerCurve)
            {
                w = w * std::sqrt (w);
                d = d * std::sqrt (d);
            }
            out[i] = dry[i] * d + wet[i] * w;
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const float m = DspMath::clampFinite (mixPercent[i] * 0.01f, 0.0f, 1.0f);
            out[i] = dry[i] * (1.0f - m) + wet[i] * m;
        }
    }
}
} // namespace QandelDSP
