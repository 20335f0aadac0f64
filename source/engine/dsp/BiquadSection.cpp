// First: it sets how this file is compiled.
#include "engine/dsp/VectorDispatch.h"

#include "engine/dsp/BiquadSection.h"

#include <cstring>

// The vector helpers below are always inlined into each compiled version of their caller, so a
// 64-byte vector never crosses a call between code built for different instruction sets (whose
// calling conventions for it differ).
#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
constexpr int kBlock = BiquadSectionDesign::kBlock;

// Eight doubles. GCC lowers the operations to whatever the target has (two AVX-512 lanes' worth
// of work become four SSE2 operations), lane by lane, so every version rounds alike.
using Vec8 = double __attribute__ ((vector_size (64)));
using Vec8f = float __attribute__ ((vector_size (32)));

[[gnu::always_inline]] inline Vec8 load8 (const double* p) noexcept
{
    Vec8 v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

[[gnu::always_inline]] inline Vec8 load8 (const float* p) noexcept
{
    Vec8f v;
    std::memcpy (&v, p, sizeof (v));
    return __builtin_convertvector (v, Vec8);
}

[[gnu::always_inline]] inline void store8 (float* p, Vec8 v) noexcept
{
    const Vec8f f = __builtin_convertvector (v, Vec8f);
    std::memcpy (p, &f, sizeof (f));
}

// A broadcast as one shuffle of lane 0 (a braced list of eight copies becomes eight masked
// inserts with this GCC).
[[gnu::always_inline]] inline Vec8 splat8 (double x) noexcept
{
    Vec8 v {};
    v[0] = x;
    return __builtin_shufflevector (v, v, 0, 0, 0, 0, 0, 0, 0, 0);
}

using Vec4 = double __attribute__ ((vector_size (32)));

// 0 when every lane and both state words are finite, NaN otherwise: x - x is 0 only for a finite
// x (NaN for NaN and for either infinity), and a sum of zeros stays 0 while a NaN in it spreads.
// Taken as a tree of vector adds, without a branch per sample.
[[gnu::always_inline]] inline double zeroIfFinite (Vec8 low, Vec8 high, double z1, double z2) noexcept
{
    const Vec8 lanes = (low - low) + (high - high);
    const Vec4 quarter = __builtin_shufflevector (lanes, lanes, 0, 1, 2, 3) + __builtin_shufflevector (lanes, lanes, 4, 5, 6, 7);
    return ((quarter[0] + quarter[1]) + (quarter[2] + quarter[3])) + ((z1 - z1) + (z2 - z2));
}

void recursion (const BiquadSectionDesign& d, double& z1, double& z2, float* x, int n) noexcept
{
    const double b0 = d.b0, b1 = d.b1, b2 = d.b2, a1 = d.a1, a2 = d.a2;
    for (int i = 0; i < n; ++i)
    {
        const double in = x[i];
        const double y = b0 * in + z1;
        z1 = b1 * in - a1 * y + z2;
        z2 = b2 * in - a2 * y;
        x[i] = (float) y;
    }
}
} // namespace

TARVEL_VECTOR_CLONES
void BiquadSectionDesign::set (const BiquadCoefficients& c) noexcept
{
    b0 = c.b0;
    b1 = c.b1;
    b2 = c.b2;
    a1 = c.a1;
    a2 = c.a2;

    // Zero input from the state (1, 0): y0 = 1, y1 = -a1, y[k] = -a1 y[k-1] - a2 y[k-2]. The state
    // (0, 1) gives the same sequence one sample later.
    // Past the first four the sequence doubles its length at a time without a chain of dependent
    // steps: it obeys y[k + m] = g[m] y[k] - a2 g[m - 1] y[k - 1].
    static_assert (kBlock == 16, "four samples doubled twice");
    double g[kBlock];
    g[0] = 1.0;
    g[1] = -a1;
    for (int k = 2; k <= 4; ++k)
        g[k] = -a1 * g[k - 1] - a2 * g[k - 2];
    for (int m = 4; m <= 8; m *= 2)
    {
        const double gm = g[m], a2gm1 = a2 * g[m - 1];
        for (int k = 1; k <= m && k + m < kBlock; ++k)
            g[k + m] = gm * g[k] - a2gm1 * g[k - 1];
    }

    // The impulse: h0 = b0, then the state it leaves, (b1 - a1 b0, b2 - a2 b0), rings on.
    const double s1 = b1 - a1 * b0;
    const double s2 = b2 - a2 * b0;
    for (int k = 0; k < kBlock; ++k)
    {
        impulse[k] = 0.0;
        fromZ1[k] = g[k];
        fromZ2[k] = k == 0 ? 0.0 : g[k - 1];
    }
    impulse[kBlock] = b0;
    for (int k = 1; k < kBlock; ++k)
        impulse[kBlock + k] = s1 * g[k - 1] + (k >= 2 ? s2 * g[k - 2] : 0.0);
}

namespace
{
// One block of kBlock samples through the section, in place.
[[gnu::always_inline]] inline void processBlock (const BiquadSectionDesign& d, double& z1, double& z2, float* block) noexcept
{
    // Floats become doubles with their infinities and NaNs kept, so the check runs on the
    // converted block.
    const Vec8 inLow = load8 (block), inHigh = load8 (block + 8);
    if (zeroIfFinite (inLow, inHigh, z1, z2) != 0.0)
    {
        recursion (d, z1, z2, block, kBlock);
        return;
    }

    // Outputs 0-7 and 8-15. Inputs 8-15 reach only the upper half (their weights in the
    // lower half are 0), so the lower half stops at input 7. The upper half sums the two
    // halves of the inputs apart, so neither chain of adds runs through all sixteen.
    Vec8 low = load8 (d.impulse + kBlock) * splat8 (inLow[0]);
    Vec8 high = load8 (d.impulse + kBlock + 8) * splat8 (inLow[0]);
    for (int j = 1; j < 8; ++j)
    {
        const Vec8 xj = splat8 (inLow[j]);
        low += load8 (d.impulse + kBlock - j) * xj;
        high += load8 (d.impulse + kBlock + 8 - j) * xj;
    }
    Vec8 fromHigh = load8 (d.impulse + kBlock) * splat8 (inHigh[0]);
    for (int j = 1; j < 8; ++j)
        fromHigh += load8 (d.impulse + kBlock - j) * splat8 (inHigh[j]);

    const Vec8 state1 = splat8 (z1), state2 = splat8 (z2);
    const Vec8 outLow = low + (load8 (d.fromZ1) * state1 + load8 (d.fromZ2) * state2);
    const Vec8 outHigh = (high + fromHigh) + (load8 (d.fromZ1 + 8) * state1 + load8 (d.fromZ2 + 8) * state2);

    // The state after the block, as the recursion leaves it after its last two samples.
    const double z2Before = d.b2 * inHigh[6] - d.a2 * outHigh[6];
    z1 = d.b1 * inHigh[7] - d.a1 * outHigh[7] + z2Before;
    z2 = d.b2 * inHigh[7] - d.a2 * outHigh[7];

    store8 (block, outLow);
    store8 (block + 8, outHigh);
}

// Several channels through a cascade of sections, block by block: within a block every
// channel's sections run one after the other, each on what the one before left, so every
// channel gets what section-by-section processing gives it. The recursions of different
// channels and sections do not wait for each other, and the processor overlaps them.
template <int Channels, int Sections>
[[gnu::always_inline]] inline void processCascade (const BiquadSectionDesign& d, float* const* states, float* const* buffers, int n) noexcept
{
    double z1[Channels * Sections], z2[Channels * Sections];
    for (int k = 0; k < Channels * Sections; ++k)
    {
        z1[k] = states[k][0];
        z2[k] = states[k][1];
    }

    int i = 0;
    for (; i + kBlock <= n; i += kBlock)
        for (int s = 0; s < Sections; ++s)
            for (int c = 0; c < Channels; ++c)
                processBlock (d, z1[c * Sections + s], z2[c * Sections + s], buffers[c] + i);

    for (int s = 0; s < Sections; ++s)
        for (int c = 0; c < Channels; ++c)
            recursion (d, z1[c * Sections + s], z2[c * Sections + s], buffers[c] + i, n - i);

    for (int k = 0; k < Channels * Sections; ++k)
    {
        states[k][0] = (float) z1[k];
        states[k][1] = (float) z2[k];
    }
}
} // namespace

TARVEL_VECTOR_CLONES
void processBiquadSection (const BiquadSectionDesign& d, float* z, float* x, int n) noexcept
{
    float* states[1] = { z };
    float* buffers[1] = { x };
    processCascade<1, 1> (d, states, buffers, n);
}

TARVEL_VECTOR_CLONES
void processBiquadCascade (const BiquadSectionDesign& d, int sections, int channels, float* const* states, float* const* buffers,
                           int n) noexcept
{
    if (channels == 2 && sections == 2)
        return processCascade<2, 2> (d, states, buffers, n);
    if (channels == 2 && sections == 1)
        return processCascade<2, 1> (d, states, buffers, n);
    if (channels == 1 && sections == 2)
        return processCascade<1, 2> (d, states, buffers, n);

    // Other shapes, one section of one channel at a time.
    for (int s = 0; s < sections; ++s)
        for (int c = 0; c < channels; ++c)
        {
            float* state[1] = { states[c * sections + s] };
            float* buffer[1] = { buffers[c] };
            processCascade<1, 1> (d, state, buffer, n);
        }
}
