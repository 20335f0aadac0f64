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

    // The recursion y = R y1 + d, d = x - x1, runs in double, four samples per step: each output
    // comes straight from the output four samples back (R^k y1 plus a sum of differences that
    // does not wait for it), so the chain of dependent operations is a quarter as long. In double
    // the regrouping stays well inside the float recursion's own rounding.
    const double r1 = parameters.coefficient, r2 = r1 * r1, r3 = r2 * r1, r4 = r2 * r2;
    float xPrev = x1[(size_t) channel];
    double y = y1[(size_t) channel];
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const float x0 = buffer[i], xa = buffer[i + 1], xb = buffer[i + 2], xc = buffer[i + 3];
        const double d0 = (double) x0 - xPrev;
        const double e1 = r1 * d0 + ((double) xa - x0);
        const double e2 = r1 * e1 + ((double) xb - xa);
        const double e3 = r1 * e2 + ((double) xc - xb);
        buffer[i] = (float) (r1 * y + d0);
        buffer[i + 1] = (float) (r2 * y + e1);
        buffer[i + 2] = (float) (r3 * y + e2);
        y = r4 * y + e3;
        buffer[i + 3] = (float) y;
        xPrev = xc;
    }
    for (; i < n; ++i)
    {
        const float x = buffer[i];
        y = r1 * y + ((double) x - xPrev);
        xPrev = x;
        buffer[i] = (float) y;
    }
    float yPrev = (float) y;

    // A non-finite sample would otherwise stay in the recursion for good.
    if (! std::isfinite (xPrev) || ! std::isfinite (yPrev))
        xPrev = yPrev = 0.0f;
    x1[(size_t) channel] = xPrev;
    y1[(size_t) channel] = yPrev;
}
} // namespace QandelDSP
