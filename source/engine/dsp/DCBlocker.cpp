#include "engine/dsp/DCBlocker.h"

namespace QandelDSP
{
void DCBlocker::prepare (int channels, double rate)
{
    ProcessBlock::prepare (channels, rate);
    x1.resize ((size_t) std::max (channels, 0), 0.0f);
    y1.resize ((size_t) std::max (channels, 0), 0.0f);
}

void DCBlocker::reset()
{
    std::fill (x1.begin(), x1.end(), 0.0f);
    std::fill (y1.begin(), y1.end(), 0.0f);
}

void DCBlocker::process (float* buffer, int numSamples, int channel, const DCBlockerParameters& parameters)
{
    const int n = limitLength (numSamples);
    if (n == 0 || channel < 0 || (size_t) channel >= x1.size())
        return;

    const float r = parameters.coefficient;
    float xPrev = x1[(size_t) channel];
    float yPrev = y1[(size_t) channel];
    for (int i = 0; i < n; ++i)
    {
        const float x = buffer[i];
        const float y = r * yPrev + x - xPrev;
        xPrev = x;
        yPrev = y;
        buffer[i] = y;
    }

    // A non-finite sample would otherwise stay in the recursion for good.
    if (! std::isfinite (xPrev) || ! std::isfinite (yPrev))
        xPrev = yPrev = 0.0f;
    x1[(size_t) channel] = xPrev;
    y1[(size_t) channel] = yPrev;
}
} // namespace QandelDSP
