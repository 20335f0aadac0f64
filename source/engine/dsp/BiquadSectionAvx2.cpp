#include "engine/dsp/BiquadSectionDetail.h"
#include "engine/dsp/VectorLevel.h"

#include <algorithm>
#include <cmath>

#if defined(__GNUC__) && defined(__x86_64__)
    #include <immintrin.h>

// The vector helpers below are always inlined into their caller, so a vector never crosses a call
// between code built for different instruction sets.
    #pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
using BiquadSectionDetail::recursion;

constexpr int kBlock = BiquadSectionDesign::kBlock;

// The AVX-512 step (BiquadSectionAvx512.cpp) on processors with AVX2 and fused multiply-adds: every
// lane of it computed in two or four vectors of eight floats or four doubles, with the same
// operations in the same order (but for products with a weight of 0, whose only effect, on the
// sign of a zero, is added at once: see outputs256), so the bits are the AVX-512 step's. The
// weights are read from the design as the step goes: sixteen registers do not hold them.
    #define TARVEL_AVX2_TARGET __attribute__ ((target ("avx2,fma")))

// The state z1, z2 in lanes 0 and 1, and again in 2 and 3 (the dot products leave their sums in
// both halves too), so that its broadcasts are shuffles within the halves.
[[gnu::always_inline]] TARVEL_AVX2_TARGET inline __m256d state256 (double z1, double z2) noexcept
{
    return _mm256_set_pd (z2, z1, z2, z1);
}

// A mask of the non-finite floats among eight, one bit each.
[[gnu::always_inline]] TARVEL_AVX2_TARGET inline int nonFiniteOf (__m256 x) noexcept
{
    const __m256 magnitude = _mm256_andnot_ps (_mm256_set1_ps (-0.0f), x);
    return _mm256_movemask_ps (_mm256_cmp_ps (magnitude, _mm256_set1_ps (INFINITY), _CMP_NLT_UQ));
}

[[gnu::always_inline]] TARVEL_AVX2_TARGET inline __m256d lowFour (__m256 v) noexcept
{
    return _mm256_cvtps_pd (_mm256_castps256_ps128 (v));
}

[[gnu::always_inline]] TARVEL_AVX2_TARGET inline __m256d highFour (__m256 v) noexcept
{
    return _mm256_cvtps_pd (_mm256_extractf128_ps (v, 1));
}

// A design as the step reads it: the design, and the state's responses as the outputs take them
// (see floatStates), the weights of z1 and of z1 + z2, fromZ1 - fromZ2 and fromZ2 rounded to float,
// worked out once per design and call.
struct Design256
{
    const BiquadSectionDesign* design = nullptr;
    alignas (32) float fromFirst[kBlock];
    alignas (32) float fromSum[kBlock];
};

// w for design d, worked out again only when it was for another design.
[[gnu::always_inline]] TARVEL_AVX2_TARGET inline const Design256& prepared256 (Design256& w, const BiquadSectionDesign& d) noexcept
{
    if (w.design != &d)
    {
        w.design = &d;
        for (int q = 0; q < kBlock / 4; ++q)
        {
            const __m256d z1 = _mm256_load_pd (d.fromZ1 + 4 * q), z2 = _mm256_load_pd (d.fromZ2 + 4 * q);
            _mm_store_ps (w.fromFirst + 4 * q, _mm256_cvtpd_ps (_mm256_sub_pd (z1, z2)));
            _mm_store_ps (w.fromSum + 4 * q, _mm256_cvtpd_ps (z2));
        }
    }
    return w;
}

// The state of block k (0 or 1) of z as the outputs take it, z1 and z1 + z2 rounded to float and
// broadcast.
template <int K>
[[gnu::always_inline]] TARVEL_AVX2_TARGET inline void floatStates (__m256d z, __m256& state1, __m256& state2) noexcept
{
    const __m256d withSums = _mm256_blend_pd (z, _mm256_add_pd (z, _mm256_permute_pd (z, 0x5)), 0xa);
    const __m256 zf = _mm256_castps128_ps256 (_mm256_cvtpd_ps (withSums));
    state1 = _mm256_permutevar8x32_ps (zf, _mm256_set1_epi32 (2 * K));
    state2 = _mm256_permutevar8x32_ps (zf, _mm256_set1_epi32 (2 * K + 1));
}

// The block's outputs 0-7 and 8-15 from its inputs in memory (inputs 8-15 also in inHigh) and its
// state, z1 and z1 + z2 broadcast in float in state1 and state2.
//
// Outputs 0-7 have weight 0 for inputs 8-15, and this step leaves those products out. Adding
// them (as the AVX-512 step does) changes nothing but the sign of a zero: 0 * x is a zero of x's
// sign, and zeros added to a sum change it only when it is -0 and one of them is +0, which turns
// it into +0. Their sum, -0 when every one of those inputs has its sign bit set and +0 otherwise,
// is added once instead; as zeros added in any order give the same zero, and a zero added to a
// non-zero sum leaves it as it is, each output keeps the bits of the full sum.
[[gnu::always_inline]] TARVEL_AVX2_TARGET inline void outputs256 (const Design256& w, __m256 state1, __m256 state2, const float* in,
                                                                  __m256 inHigh, __m256& low, __m256& high) noexcept
{
    const float* column = w.design->floatImpulse + kBlock; // column j: outputs 0-7 at column - j, 8-15 at column + 8 - j
    __m256 evenLow = _mm256_mul_ps (_mm256_loadu_ps (column), _mm256_set1_ps (in[0]));
    __m256 evenHigh = _mm256_mul_ps (_mm256_loadu_ps (column + 8), _mm256_set1_ps (in[0]));
    __m256 oddLow = _mm256_mul_ps (_mm256_loadu_ps (column - 1), _mm256_set1_ps (in[1]));
    __m256 oddHigh = _mm256_mul_ps (_mm256_loadu_ps (column + 7), _mm256_set1_ps (in[1]));
    for (int j = 2; j < kBlock / 2; j += 2)
    {
        const __m256 even = _mm256_set1_ps (in[j]), odd = _mm256_set1_ps (in[j + 1]);
        evenLow = _mm256_fmadd_ps (_mm256_loadu_ps (column - j), even, evenLow);
        evenHigh = _mm256_fmadd_ps (_mm256_loadu_ps (column + 8 - j), even, evenHigh);
        oddLow = _mm256_fmadd_ps (_mm256_loadu_ps (column - j - 1), odd, oddLow);
        oddHigh = _mm256_fmadd_ps (_mm256_loadu_ps (column + 7 - j), odd, oddHigh);
    }
    for (int j = kBlock / 2; j < kBlock; j += 2)
    {
        evenHigh = _mm256_fmadd_ps (_mm256_loadu_ps (column + 8 - j), _mm256_set1_ps (in[j]), evenHigh);
        oddHigh = _mm256_fmadd_ps (_mm256_loadu_ps (column + 7 - j), _mm256_set1_ps (in[j + 1]), oddHigh);
    }
    static constexpr float zeroOfSign[2] = { 0.0f, -0.0f };
    const __m256 skipped = _mm256_broadcast_ss (&zeroOfSign[_mm256_movemask_ps (inHigh) == 0xff]);
    const __m256 fromInputsLow = _mm256_add_ps (_mm256_add_ps (evenLow, oddLow), skipped);
    const __m256 fromInputsHigh = _mm256_add_ps (evenHigh, oddHigh);

    low = _mm256_fmadd_ps (_mm256_load_ps (w.fromFirst), state1, _mm256_fmadd_ps (_mm256_load_ps (w.fromSum), state2, fromInputsLow));
    high = _mm256_fmadd_ps (_mm256_load_ps (w.fromFirst + 8), state1, _mm256_fmadd_ps (_mm256_load_ps (w.fromSum + 8), state2, fromInputsHigh));
}

// The inputs' share of the next state as the AVX-512 step pairs it: half h holds, in its two
// halves, pairs 2h and 2h + 1 (z1's weights in the even lanes, z2's in the odd), each the sum of
// inputs 2q, 2q + 1, 2q + 8 and 2q + 9. The four pairs still have to be added up.
[[gnu::always_inline]] TARVEL_AVX2_TARGET inline void pairSums256 (const BiquadSectionDesign& d, __m256 xLow, __m256 xHigh, __m256d* pairs) noexcept
{
    const __m256d x[4] = { lowFour (xLow), highFour (xLow), lowFour (xHigh), highFour (xHigh) };
    const double* end1 = d.endFromInput[0];
    const double* end2 = d.endFromInput[1];
    for (int h = 0; h < 2; ++h)
    {
        const __m256d dot1 = _mm256_fmadd_pd (_mm256_load_pd (end1 + 8 + 4 * h), x[2 + h], _mm256_mul_pd (_mm256_load_pd (end1 + 4 * h), x[h]));
        const __m256d dot2 = _mm256_fmadd_pd (_mm256_load_pd (end2 + 8 + 4 * h), x[2 + h], _mm256_mul_pd (_mm256_load_pd (end2 + 4 * h), x[h]));
        pairs[h] = _mm256_add_pd (_mm256_unpacklo_pd (dot1, dot2), _mm256_unpackhi_pd (dot1, dot2));
    }
}

// The next state of every block of z (a lone block's words in both halves, or two blocks' words
// side by side): the previous state's share added to the inputs' sums.
[[gnu::always_inline]] TARVEL_AVX2_TARGET inline __m256d advance256 (const BiquadSectionDesign& d, __m256d z, __m256d sums) noexcept
{
    const __m256d fromZ1 = _mm256_broadcast_pd (reinterpret_cast<const __m128d*> (d.endFromState));
    const __m256d fromZ2 = _mm256_broadcast_pd (reinterpret_cast<const __m128d*> (d.endFromState + 2));
    return _mm256_fmadd_pd (fromZ1, _mm256_permute_pd (z, 0x0), _mm256_fmadd_pd (fromZ2, _mm256_permute_pd (z, 0xf), sums));
}

[[gnu::always_inline]] TARVEL_AVX2_TARGET inline int nonFiniteStates (__m256d z) noexcept
{
    return _mm256_movemask_pd (_mm256_cmp_pd (_mm256_andnot_pd (_mm256_set1_pd (-0.0), z), _mm256_set1_pd (INFINITY), _CMP_NLT_UQ));
}

// One block of sixteen samples from in to out (the same block, or one it does not overlap), its
// state words in both halves of z.
[[gnu::always_inline]] TARVEL_AVX2_TARGET inline void block256 (const Design256& w, __m256d& z, const float* in, float* out) noexcept
{
    const BiquadSectionDesign& d = *w.design;
    const __m256 xLow = _mm256_loadu_ps (in), xHigh = _mm256_loadu_ps (in + 8);
    const int nonFinite = nonFiniteOf (xLow) | (nonFiniteOf (xHigh) << 8);
    const int stateNonFinite = nonFiniteStates (z) & 3;
    __m256 state1, state2;
    floatStates<0> (z, state1, state2);
    if (__builtin_expect ((nonFinite | stateNonFinite) != 0, 0))
    {
        // As the AVX-512 step: the recursion from the first non-finite sample on, and before it
        // what the step gives with the non-finite inputs read as 0.
        alignas (32) float recursed[kBlock], cleaned[kBlock];
        _mm256_store_ps (recursed, xLow);
        _mm256_store_ps (recursed + 8, xHigh);
        for (int i = 0; i < kBlock; ++i)
            cleaned[i] = (nonFinite >> i) & 1 ? 0.0f : recursed[i];
        double z1 = z[0], z2 = z[1];
        recursion (d, z1, z2, recursed, kBlock);
        if (stateNonFinite == 0)
        {
            alignas (32) float clean[kBlock];
            __m256 low, high;
            outputs256 (w, state1, state2, cleaned, _mm256_load_ps (cleaned + 8), low, high);
            _mm256_store_ps (clean, low);
            _mm256_store_ps (clean + 8, high);
            const int first = __builtin_ctz ((unsigned) nonFinite);
            for (int i = 0; i < first; ++i)
                recursed[i] = clean[i];
        }
        _mm256_storeu_ps (out, _mm256_load_ps (recursed));
        _mm256_storeu_ps (out + 8, _mm256_load_ps (recursed + 8));
        z = state256 (z1, z2);
        return;
    }

    __m256 low, high;
    outputs256 (w, state1, state2, in, xHigh, low, high);

    // The next state: its pairs of lanes added as the AVX-512 step adds them, (0 + 1) + (2 + 3).
    __m256d pairs[2];
    pairSums256 (d, xLow, xHigh, pairs);
    const __m256d quarter0 = _mm256_add_pd (pairs[0], _mm256_permute2f128_pd (pairs[0], pairs[0], 0x01));
    const __m256d quarter1 = _mm256_add_pd (pairs[1], _mm256_permute2f128_pd (pairs[1], pairs[1], 0x01));
    z = advance256 (d, z, _mm256_add_pd (quarter0, quarter1));

    _mm256_storeu_ps (out, low);
    _mm256_storeu_ps (out + 8, high);
}

// Block k (0 or 1) of two side by side, its words in both halves as a lone block holds them.
template <int K>
[[gnu::always_inline]] TARVEL_AVX2_TARGET inline __m256d stateOfBlock (__m256d z) noexcept
{
    return _mm256_permute4x64_pd (z, K == 0 ? 0x44 : 0xee);
}

// Two lone blocks' states side by side: a's words in lanes 0 and 1, b's in 2 and 3.
[[gnu::always_inline]] TARVEL_AVX2_TARGET inline __m256d sideBySide (__m256d a, __m256d b) noexcept
{
    return _mm256_blend_pd (a, b, 0xc);
}

// Two blocks that do not wait for each other (the other channel, or the second section a block
// behind), block k from in[k] to out[k], their state words side by side in z: z1 and z2 of block
// k in lanes 2k and 2k + 1. No block's output overlaps the other's input. Their next states are
// folded and advanced in the instructions one block needs, each block's pairs still added in the
// order it adds them alone, so each gets the bits it gets alone.
[[gnu::always_inline]] TARVEL_AVX2_TARGET inline void blockPair256 (const Design256& w, __m256d& z, const float* const* in,
                                                                    float* const* out) noexcept
{
    const BiquadSectionDesign& d = *w.design;
    __m256 xLow[2], xHigh[2];
    int nonFinite = nonFiniteStates (z);
    for (int k = 0; k < 2; ++k)
    {
        xLow[k] = _mm256_loadu_ps (in[k]);
        xHigh[k] = _mm256_loadu_ps (in[k] + 8);
        nonFinite |= nonFiniteOf (xLow[k]) | nonFiniteOf (xHigh[k]);
    }
    if (__builtin_expect (nonFinite != 0, 0))
    {
        // One block after the other, each as it goes alone.
        __m256d first = stateOfBlock<0> (z), second = stateOfBlock<1> (z);
        block256 (w, first, in[0], out[0]);
        block256 (w, second, in[1], out[1]);
        z = sideBySide (first, second);
        return;
    }

    __m256 low[2], high[2], state1, state2;
    floatStates<0> (z, state1, state2);
    outputs256 (w, state1, state2, in[0], xHigh[0], low[0], high[0]);
    floatStates<1> (z, state1, state2);
    outputs256 (w, state1, state2, in[1], xHigh[1], low[1], high[1]);

    __m256d a[2], b[2];
    pairSums256 (d, xLow[0], xHigh[0], a);
    pairSums256 (d, xLow[1], xHigh[1], b);
    // (a0 + a1, b0 + b1) + (a2 + a3, b2 + b3).
    const __m256d firstHalf = _mm256_add_pd (_mm256_permute2f128_pd (a[0], b[0], 0x20), _mm256_permute2f128_pd (a[0], b[0], 0x31));
    const __m256d secondHalf = _mm256_add_pd (_mm256_permute2f128_pd (a[1], b[1], 0x20), _mm256_permute2f128_pd (a[1], b[1], 0x31));
    z = advance256 (d, z, _mm256_add_pd (firstHalf, secondHalf));

    for (int k = 0; k < 2; ++k)
    {
        _mm256_storeu_ps (out[k], low[k]);
        _mm256_storeu_ps (out[k] + 8, high[k]);
    }
}

// A group's blocks: one channel's lone block, or two channels' side by side.
template <int Channels>
[[gnu::always_inline]] TARVEL_AVX2_TARGET inline void group256 (const Design256& w, __m256d& z, const float* const* in,
                                                                float* const* out) noexcept
{
    if constexpr (Channels == 1)
        block256 (w, z, in[0], out[0]);
    else
        blockPair256 (w, z, in, out);
}

// The state words as they carry from one design to the next: stored in float, and a pair holding
// a non-finite word cleared (a non-finite input would otherwise stay in the recursion for good).
[[gnu::always_inline]] TARVEL_AVX2_TARGET inline __m256d betweenDesigns (__m256d z) noexcept
{
    const __m256d stored = _mm256_cvtps_pd (_mm256_cvtpd_ps (z));
    const __m256d nonFinite = _mm256_cmp_pd (_mm256_andnot_pd (_mm256_set1_pd (-0.0), stored), _mm256_set1_pd (INFINITY), _CMP_NLT_UQ);
    // A branch rather than a blend: the next block waits for the state, and seldom needs this.
    if (__builtin_expect (_mm256_movemask_pd (nonFinite) == 0, 1))
        return stored;
    return _mm256_andnot_pd (_mm256_or_pd (nonFinite, _mm256_permute_pd (nonFinite, 0x5)), stored);
}

// A group's state words from the filter's: one channel's in both halves (c0 and c1 the same), or
// two channels' side by side.
[[gnu::always_inline]] TARVEL_AVX2_TARGET inline __m256d groupState (const float* c0, const float* c1) noexcept
{
    return _mm256_set_pd (c1[1], c1[0], c0[1], c0[0]);
}

// The AVX-512 cascade's order of blocks through designs[0...count - 1], design t from block
// t * blocksPerDesign on; the samples after the last whole block go with the last design. The
// second section runs a block behind the first, and finishes a design's last block with that
// design's weights when the next design starts. A group's state words: one channel's in both
// halves, two channels' side by side.
template <int Channels, int Sections>
TARVEL_AVX2_TARGET void cascade256 (const BiquadSectionDesign* const* designs, int count, int blocksPerDesign, float* const* states,
                                    const float* const* inputs, float* const* buffers, int n, bool clearLast) noexcept
{
    static_assert ((Channels == 1 || Channels == 2) && (Sections == 1 || Sections == 2));
    __m256d first = groupState (states[0], states[(Channels - 1) * Sections]);
    __m256d second = groupState (states[Sections - 1], states[(Channels - 1) * Sections + Sections - 1]); // unused for one section

    const int blocks = n / kBlock;
    const float* in[2 * Channels];
    float* out[2 * Channels];
    // Block b of every channel through the first section (from the inputs) or the second (in place).
    const auto point = [&] (int b, int slot, bool fromInputs)
    {
        for (int c = 0; c < Channels; ++c)
        {
            in[slot + c] = (fromInputs ? inputs[c] : buffers[c]) + b * kBlock;
            out[slot + c] = buffers[c] + b * kBlock;
        }
    };

    Design256 w;
    bool secondBehind = false; // the second section has the first's last block still to do
    for (int t = 0; t < count; ++t)
    {
        const int from = t * blocksPerDesign;
        const int to = std::min (from + blocksPerDesign, blocks);
        if (t > 0)
        {
            first = betweenDesigns (first);
            if constexpr (Sections == 2)
            {
                if (secondBehind)
                {
                    point (from - 1, 0, false);
                    group256<Channels> (prepared256 (w, *designs[t - 1]), second, in, out);
                    secondBehind = false;
                }
                second = betweenDesigns (second);
            }
        }
        if (from >= to)
            continue;

        const Design256& d = prepared256 (w, *designs[t]);
        if constexpr (Sections == 1)
        {
            for (int b = from; b < to; ++b)
            {
                point (b, 0, true);
                group256<Channels> (d, first, in, out);
            }
        }
        else
        {
            point (from, 0, true);
            group256<Channels> (d, first, in, out);
            if constexpr (Channels == 1)
            {
                if (to - from > 1)
                {
                    __m256d both = sideBySide (first, second);
                    for (int b = from + 1; b < to; ++b)
                    {
                        point (b, 0, true);
                        point (b - 1, 1, false);
                        blockPair256 (d, both, in, out);
                    }
                    first = stateOfBlock<0> (both);
                    second = stateOfBlock<1> (both);
                }
            }
            else
            {
                for (int b = from + 1; b < to; ++b)
                {
                    point (b, 0, true);
                    point (b - 1, 2, false);
                    blockPair256 (d, first, in, out);
                    blockPair256 (d, second, in + 2, out + 2);
                }
            }
            secondBehind = true;
        }
    }
    if (secondBehind)
    {
        point (blocks - 1, 0, false);
        group256<Channels> (prepared256 (w, *designs[count - 1]), second, in, out);
    }

    // Without a rest, the state words are final here: stored and cleared as between designs.
    const bool rest = blocks * kBlock < n;
    if (clearLast && ! rest)
    {
        first = betweenDesigns (first);
        if constexpr (Sections == 2)
            second = betweenDesigns (second);
    }
    double z1[Channels * Sections], z2[Channels * Sections];
    for (int c = 0; c < Channels; ++c)
    {
        z1[c * Sections] = first[2 * c];
        z2[c * Sections] = first[2 * c + 1];
        if constexpr (Sections == 2)
        {
            z1[c * Sections + 1] = second[2 * c];
            z2[c * Sections + 1] = second[2 * c + 1];
        }
    }
    BiquadSectionDetail::finishCascade<Channels, Sections> (*designs[count - 1], z1, z2, states, inputs, buffers, blocks * kBlock, n,
                                                            clearLast && rest);
}
} // namespace

namespace BiquadSectionDetail
{
bool hasWide256() noexcept
{
    // Asked afresh each time: the level in use may be capped (and callers may ask while the
    // library's statics are made).
    return (int) activeVectorLevel() >= (int) VectorLevel::avx2;
}

WideCascade wide256Cascade (int channels, int sections) noexcept
{
    static constexpr WideCascade shapes[2][2] = { { &cascade256<1, 1>, &cascade256<1, 2> }, { &cascade256<2, 1>, &cascade256<2, 2> } };
    return shapeIn (shapes, channels, sections);
}
} // namespace BiquadSectionDetail

#else

namespace BiquadSectionDetail
{
bool hasWide256() noexcept
{
    return false;
}

WideCascade wide256Cascade (int, int) noexcept
{
    return nullptr;
}
} // namespace BiquadSectionDetail

#endif
