#include "engine/dsp/BiquadDesignBatch.h"
#include "engine/dsp/VectorLevel.h"

#include <cstring>

// The vector helpers are inlined into each compiled version of their caller, so no vector crosses
// a call between code built for different instruction sets.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
using Vec8 = double __attribute__ ((vector_size (64)));
using Vec8f = float __attribute__ ((vector_size (32)));
using Vec4 = double __attribute__ ((vector_size (32)));
constexpr int kBlock = BiquadSectionDesign::kBlock;
static_assert (kBlock == 16 && BiquadDesignBatch::kLanes == 8, "two rows of eight per lane");

[[gnu::always_inline]] inline Vec8 lanesOf (const float* p) noexcept
{
    Vec8f v;
    std::memcpy (&v, p, sizeof (v));
    return __builtin_convertvector (v, Vec8);
}

[[gnu::always_inline]] inline void store (double* p, Vec8 v) noexcept { std::memcpy (p, &v, sizeof (v)); }

[[gnu::always_inline]] inline void store (float* p, Vec8 v) noexcept
{
    const Vec8f f = __builtin_convertvector (v, Vec8f);
    std::memcpy (p, &f, sizeof (f));
}

[[gnu::always_inline]] inline Vec8 reversed (Vec8 v) noexcept { return __builtin_shufflevector (v, v, 7, 6, 5, 4, 3, 2, 1, 0); }

// rows[i][j] becomes rows[j][i]: value i of every lane in, the eight values of lane j out.
[[gnu::always_inline]] inline void transpose (Vec8 (&r)[8]) noexcept
{
    Vec8 a[8], b[8];
    for (int i = 0; i < 8; i += 2)
    {
        a[i] = __builtin_shufflevector (r[i], r[i + 1], 0, 8, 2, 10, 4, 12, 6, 14);
        a[i + 1] = __builtin_shufflevector (r[i], r[i + 1], 1, 9, 3, 11, 5, 13, 7, 15);
    }
    for (int i = 0; i < 8; i += 4)
    {
        b[i] = __builtin_shufflevector (a[i], a[i + 2], 0, 1, 8, 9, 4, 5, 12, 13);
        b[i + 1] = __builtin_shufflevector (a[i + 1], a[i + 3], 0, 1, 8, 9, 4, 5, 12, 13);
        b[i + 2] = __builtin_shufflevector (a[i], a[i + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        b[i + 3] = __builtin_shufflevector (a[i + 1], a[i + 3], 2, 3, 10, 11, 6, 7, 14, 15);
    }
    for (int i = 0; i < 4; ++i)
    {
        r[i] = __builtin_shufflevector (b[i], b[i + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        r[i + 4] = __builtin_shufflevector (b[i], b[i + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}
} // namespace

// Every value below is worked out with the very operations, in the very order, of
// BiquadSectionDesign::set (where a product with an exact 1 there is left out here, it changes
// nothing), only for eight designs at a time. The lanes are then turned into rows, one design's
// values side by side, and the rows stored where set stores them.
TARVEL_VECTORISED_MEMBER (void, BiquadDesignBatch, setDesigns, (const Coefficients& c, BiquadSectionDesign* const* designs, int count), (c,
                          designs, count))
{
    const Vec8 b0 = lanesOf (c.b0), b1 = lanesOf (c.b1), b2 = lanesOf (c.b2), a1 = lanesOf (c.a1), a2 = lanesOf (c.a2);

    // The zero-input response g[0...16] from the state (1, 0).
    Vec8 g[17];
    g[0] = Vec8 {} + 1.0;
    g[1] = -a1;
    g[2] = a1 * a1 - a2;
    const Vec8 a2g1 = a2 * g[1];
    g[3] = g[2] * g[1] - a2g1;
    g[4] = g[2] * g[2] - a2g1 * g[1];
    const Vec8 a2g3 = a2 * g[3];
    g[5] = g[4] * g[1] - a2g3;
    for (int k = 2; k <= 4; ++k)
        g[4 + k] = g[4] * g[k] - a2g3 * g[k - 1];
    const Vec8 a2g7 = a2 * g[7];
    g[9] = g[8] * g[1] - a2g7;
    for (int k = 2; k <= 8; ++k)
        g[8 + k] = g[8] * g[k] - a2g7 * g[k - 1];

    // The impulse response h[1...16] (h[0] is b0).
    const Vec8 s1 = b1 - a1 * b0;
    const Vec8 s2 = b2 - a2 * b0;
    Vec8 h[17];
    h[1] = s1 + 0.0;
    h[2] = s1 * g[1] + s2;
    for (int k = 3; k <= 16; ++k)
        h[k] = s1 * g[k - 1] + s2 * g[k - 2];

    Vec8 z1Low[8], z1High[8], hLow[8], hHigh[8], scalars[8];
    const Vec8 minusA2 = -a2;
    for (int k = 0; k < 8; ++k)
    {
        z1Low[k] = g[k];
        z1High[k] = g[8 + k];
        hLow[k] = h[1 + k];
        hHigh[k] = h[9 + k];
    }
    scalars[0] = g[16];
    scalars[1] = minusA2 * g[15];
    scalars[2] = g[15];
    scalars[3] = minusA2 * g[14];
    scalars[4] = b0;
    scalars[5] = minusA2;
    scalars[6] = s2;
    scalars[7] = Vec8 {};
    transpose (z1Low);
    transpose (z1High);
    transpose (hLow);
    transpose (hHigh);
    transpose (scalars);

    const Vec8 zero {};
    for (int i = 0; i < count; ++i)
    {
        BiquadSectionDesign& d = *designs[i];
        d.b0 = c.b0[i];
        d.b1 = c.b1[i];
        d.b2 = c.b2[i];
        d.a1 = c.a1[i];
        d.a2 = c.a2[i];

        const Vec8 fromZ1Low = z1Low[i], fromZ1High = z1High[i];
        store (d.fromZ1, fromZ1Low);
        store (d.fromZ1 + 8, fromZ1High);
        store (d.fromZ2, __builtin_shufflevector (zero, fromZ1Low, 0, 8, 9, 10, 11, 12, 13, 14));
        store (d.fromZ2 + 8, __builtin_shufflevector (fromZ1Low, fromZ1High, 7, 8, 9, 10, 11, 12, 13, 14));

        // hLow holds h[1...8], hHigh h[9...16], s the lane's scalars.
        const Vec8 s = scalars[i];
        const Vec8 low = __builtin_shufflevector (hLow[i], s, 12, 0, 1, 2, 3, 4, 5, 6);        // h[0...7]
        const Vec8 high = __builtin_shufflevector (hLow[i], hHigh[i], 7, 8, 9, 10, 11, 12, 13, 14); // h[8...15]
        // The leading zeros of both impulses are left as they are: every design is constructed
        // through set, which writes them, and nothing writes anything else there.
        store (d.floatImpulse + kBlock, low);
        store (d.floatImpulse + kBlock + 8, high);

        store (d.endFromInput[0], reversed (hHigh[i]));
        store (d.endFromInput[0] + 8, reversed (hLow[i]));
        const Vec8 laneMinusA2 = __builtin_shufflevector (s, s, 5, 5, 5, 5, 5, 5, 5, 5);
        store (d.endFromInput[1], laneMinusA2 * reversed (high));
        store (d.endFromInput[1] + 8, __builtin_shufflevector (laneMinusA2 * reversed (low), s, 0, 1, 2, 3, 4, 5, 6, 14));
        const Vec4 fromState = __builtin_shufflevector (s, s, 0, 1, 2, 3);
        std::memcpy (d.endFromState, &fromState, sizeof (fromState));
    }
}
