// First: it sets how this file is compiled.
#include "engine/dsp/VectorDispatch.h"

#include "engine/dsp/DCBlocker.h"

#include <cstring>

// The vector helpers are inlined into each compiled version of their caller, so no 64-byte
// vector crosses a call between code built for different instruction sets.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
using Vec8 = double __attribute__ ((vector_size (64)));
using Vec8f = float __attribute__ ((vector_size (32)));

// The recursion y = R y1 + d, d = x - x1, in double, eight samples per step. Within a step the
// differences are summed with their powers of R as a scan (e[k] = d[k] + R e[k-1], in three
// doubling steps), and each output is R^(k+1) y1 + e[k]: the only chain from one step to the
// next is the single multiply and add that carries y. In double the regrouping stays well inside
// the float recursion's own rounding.
TARVEL_VECTOR_CLONES
void blockGroups (float* x, int groups, double r1, double& yState, float& xState) noexcept
{
    const double r2 = r1 * r1, r4 = r2 * r2;
    Vec8 powers;
    double p = r1;
    for (int k = 0; k < 8; ++k, p *= r1)
        powers[k] = p;
    const double r8 = powers[7];
    const Vec8 zero {};

    double y = yState;
    // The previous group's input; its last lane is the sample before this group. (Vector-scalar
    // operations broadcast in one instruction, where a braced list of eight copies does not.)
    Vec8 last = zero + (double) xState;
    for (int g = 0; g < groups; ++g)
    {
        float* block = x + 8 * g;
        Vec8f in;
        std::memcpy (&in, block, sizeof (in));
        const Vec8 cur = __builtin_convertvector (in, Vec8);
        Vec8 e = cur - __builtin_shufflevector (cur, last, 15, 0, 1, 2, 3, 4, 5, 6);
        e = e + r1 * __builtin_shufflevector (e, zero, 8, 0, 1, 2, 3, 4, 5, 6);
        e = e + r2 * __builtin_shufflevector (e, zero, 8, 8, 0, 1, 2, 3, 4, 5);
        e = e + r4 * __builtin_shufflevector (e, zero, 8, 8, 8, 8, 0, 1, 2, 3);
        const Vec8 out = powers * y + e;
        y = r8 * y + e[7];
        last = cur;
        const Vec8f outf = __builtin_convertvector (out, Vec8f);
        std::memcpy (block, &outf, sizeof (outf));
    }
    if (groups > 0)
        xState = (float) last[7];
    yState = y;
}
} // namespace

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

    const double r1 = parameters.coefficient;
    float xPrev = x1[(size_t) channel];
    double y = y1[(size_t) channel];
    const int groups = n / 8;
    blockGroups (buffer, groups, r1, y, xPrev);
    for (int i = 8 * groups; i < n; ++i)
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
