#include "engine/dsp/BiquadSectionDetail.h"
#include "engine/dsp/VectorLevel.h"

#include <algorithm>

#if defined(__GNUC__) && defined(__x86_64__)
    #include "engine/dsp/X86Intrinsics.h"

// The vector helpers below are always inlined into their caller, so a 64-byte vector never crosses
// a call between code built for different instruction sets (whose calling conventions for it differ).
    #pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
using BiquadSectionDetail::recursion;

constexpr int kBlock = BiquadSectionDesign::kBlock;

// The block step written for AVX-512. The state the next block starts from is where rounding
// would add up from block to block, and near DC (poles close to 1) it would grow into an audible
// error; it stays in double. The outputs are summed in float, sixteen lanes an instruction, with
// the weights and the state words they take rounded to float: that rounding reaches the outputs
// only and is never fed back, so it stays a few roundings of each output's terms, far below what
// a float recursion would add.
// - outputs: the inputs' sums, then the state's share, in float;
// - next state: two dot products of the sixteen inputs in double (the state after the last sample
//   as the recursion leaves it), folded onto one pair of lanes, plus the previous state's share;
//   it carries from block to block through three instructions instead of the whole step. Blocks
//   that do not wait for each other fold and advance their states in the same instructions.
// Multiply-adds are fused. The results differ from the portable version's by the float rounding
// of the outputs' sums, and the step takes fewer of the vector instructions that are the
// processor's limit here.
    #define TARVEL_WIDE_TARGET __attribute__ ((target ("avx2,avx512f,avx512dq,avx512vl,avx512bw")))

// QNaN, +infinity, -infinity and SNaN for the fpclass instructions.
constexpr int kNonFinite = 0x01 | 0x08 | 0x10 | 0x80;

// A design's weights as the step uses them, loaded once per call.
struct WideDesign
{
    __m512 column[kBlock]; // weight of input j on outputs 0-15
    __m512 fromFirst, fromSum; // weight of z1 (of z1 + z2) on outputs 0-15
    __m512d end1Low, end1High, end2Low, end2High; // weights of inputs 0-7 and 8-15 in the next state
    __m512d endFromZ1, endFromZ2;                 // in every pair of lanes: the weights of z1 (of z2) in the next z1 and z2
};

[[gnu::always_inline]] TARVEL_WIDE_TARGET inline void prepareWide (WideDesign& w, const BiquadSectionDesign& d) noexcept
{
    for (int j = 0; j < kBlock; ++j)
        w.column[j] = _mm512_loadu_ps (d.floatImpulse + kBlock - j);
    // The state's responses as the outputs take them (see floatStates): the weights of z1 and of
    // z1 + z2, fromZ1 - fromZ2 and fromZ2, rounded to float.
    const __m512d z1Low = _mm512_load_pd (d.fromZ1), z1High = _mm512_load_pd (d.fromZ1 + 8);
    const __m512d z2Low = _mm512_load_pd (d.fromZ2), z2High = _mm512_load_pd (d.fromZ2 + 8);
    w.fromFirst = _mm512_insertf32x8 (_mm512_castps256_ps512 (_mm512_cvtpd_ps (_mm512_sub_pd (z1Low, z2Low))),
                                      _mm512_cvtpd_ps (_mm512_sub_pd (z1High, z2High)), 1);
    w.fromSum = _mm512_insertf32x8 (_mm512_castps256_ps512 (_mm512_cvtpd_ps (z2Low)), _mm512_cvtpd_ps (z2High), 1);
    w.end1Low = _mm512_load_pd (d.endFromInput[0]);
    w.end1High = _mm512_load_pd (d.endFromInput[0] + 8);
    w.end2Low = _mm512_load_pd (d.endFromInput[1]);
    w.end2High = _mm512_load_pd (d.endFromInput[1] + 8);
    const double* e = d.endFromState;
    w.endFromZ1 = _mm512_set_pd (e[1], e[0], e[1], e[0], e[1], e[0], e[1], e[0]);
    w.endFromZ2 = _mm512_set_pd (e[3], e[2], e[3], e[2], e[3], e[2], e[3], e[2]);
}

// Blocks that do not wait for each other (other channels, or another section a block behind)
// share one vector for their state words: block k of a group of K keeps z1 in lane 2k and z2 in
// lane 2k + 1, the pattern repeated over the eight lanes (a lone block fills every pair of lanes).
// Their next states are then folded and advanced together, in the instructions one block needs.
// Built in registers: eight words stored and read back as a vector would wait for the stores.
template <int K>
[[gnu::always_inline]] TARVEL_WIDE_TARGET inline __m512d packedStates (const double* z1, const double* z2) noexcept
{
    static_assert (K == 1 || K == 2);
    const __m128d first = _mm_set_pd (z2[0], z1[0]);
    const __m128d second = K == 2 ? _mm_set_pd (z2[K - 1], z1[K - 1]) : first;
    const __m256d pair = _mm256_insertf128_pd (_mm256_castpd128_pd256 (first), second, 1);
    return _mm512_insertf64x4 (_mm512_castpd256_pd512 (pair), pair, 1);
}

// Block k's state words as a lone block holds them.
[[gnu::always_inline]] TARVEL_WIDE_TARGET inline __m512d stateOfBlock (__m512d z, int k) noexcept
{
    return _mm512_permutexvar_pd (_mm512_set_epi64 (2 * k + 1, 2 * k, 2 * k + 1, 2 * k, 2 * k + 1, 2 * k, 2 * k + 1, 2 * k), z);
}

// Every block's state as the outputs take it, rounded to float, in lanes 0-7 (the upper eight are
// not used): z1 and z1 + z2 in place of z1 and z2. Near DC the responses to z1 and z2 grow along
// the block while the two words nearly cancel; taken this way, the terms stay near the size of
// what the filter lets through, and a low cut-off still takes a constant away to within about the
// constant's own rounding.
[[gnu::always_inline]] TARVEL_WIDE_TARGET inline __m512 floatStates (__m512d z) noexcept
{
    const __m512d withSums = _mm512_mask_blend_pd (0xaa, z, _mm512_add_pd (z, _mm512_permute_pd (z, 0x55)));
    return _mm512_castps256_ps512 (_mm512_cvtpd_ps (withSums));
}

// The block's sixteen outputs from its inputs in memory (each broadcast from there, which costs a
// load instead of a shuffle) and its state words, block k's of the float states zf.
[[gnu::always_inline]] TARVEL_WIDE_TARGET inline __m512 wideOutputs (const WideDesign& w, __m512 zf, int k, const float* in) noexcept
{
    __m512 even = _mm512_mul_ps (w.column[0], _mm512_set1_ps (in[0]));
    __m512 odd = _mm512_mul_ps (w.column[1], _mm512_set1_ps (in[1]));
    for (int j = 2; j < kBlock; j += 2)
    {
        even = _mm512_fmadd_ps (w.column[j], _mm512_set1_ps (in[j]), even);
        odd = _mm512_fmadd_ps (w.column[j + 1], _mm512_set1_ps (in[j + 1]), odd);
    }
    const __m512 fromInputs = _mm512_add_ps (even, odd);
    const __m512 state1 = _mm512_permutexvar_ps (_mm512_set1_epi32 (2 * k), zf);
    const __m512 state2 = _mm512_permutexvar_ps (_mm512_set1_epi32 (2 * k + 1), zf);
    return _mm512_fmadd_ps (w.fromFirst, state1, _mm512_fmadd_ps (w.fromSum, state2, fromInputs));
}

// The inputs' share of the next state: the dot products with the weights of z1 (even lanes) and of
// z2 (odd lanes), summed pairwise, so that pair of lanes q holds inputs 2q, 2q + 1, 2q + 8 and
// 2q + 9. The four pairs still have to be added up.
[[gnu::always_inline]] TARVEL_WIDE_TARGET inline __m512d pairSums (const WideDesign& w, __m512 x) noexcept
{
    const __m512d low = _mm512_cvtps_pd (_mm512_castps512_ps256 (x));
    const __m512d high = _mm512_cvtps_pd (_mm512_extractf32x8_ps (x, 1));
    const __m512d dot1 = _mm512_fmadd_pd (w.end1High, high, _mm512_mul_pd (w.end1Low, low));
    const __m512d dot2 = _mm512_fmadd_pd (w.end2High, high, _mm512_mul_pd (w.end2Low, low));
    return _mm512_add_pd (_mm512_unpacklo_pd (dot1, dot2), _mm512_unpackhi_pd (dot1, dot2));
}

// Pairs of lanes 0 + 1 and 2 + 3 of a, then of b.
[[gnu::always_inline]] TARVEL_WIDE_TARGET inline __m512d addLanePairs (__m512d a, __m512d b) noexcept
{
    return _mm512_add_pd (_mm512_shuffle_f64x2 (a, b, 0x88), _mm512_shuffle_f64x2 (a, b, 0xdd));
}

// The next state of every block of z: the previous state's share added to the inputs'.
[[gnu::always_inline]] TARVEL_WIDE_TARGET inline __m512d nextState (const WideDesign& w, __m512d z, __m512d sums) noexcept
{
    return _mm512_fmadd_pd (w.endFromZ1, _mm512_permute_pd (z, 0x00), _mm512_fmadd_pd (w.endFromZ2, _mm512_permute_pd (z, 0xff), sums));
}

// One block of sixteen samples from in to out (the same block, or one it does not overlap), its
// state words in every pair of lanes of z.
[[gnu::always_inline]] TARVEL_WIDE_TARGET inline void wideBlock (const BiquadSectionDesign& d, const WideDesign& w, __m512d& z,
                                                                 const float* in, float* out) noexcept
{
    const __m512 x = _mm512_loadu_ps (in);
    const __mmask16 nonFinite = _mm512_fpclass_ps_mask (x, kNonFinite);
    const __mmask8 stateNonFinite = _mm512_mask_fpclass_pd_mask (3, z, kNonFinite);
    if (__builtin_expect ((nonFinite | stateNonFinite) != 0, 0))
    {
        // The recursion from the first non-finite sample on (or, from a non-finite state, for the
        // whole block); before it, exactly what the step gives a block without it, computed with
        // the non-finite inputs read as 0, which reach no earlier output. Inlined: no vector
        // register survives a call, and every block would pay for saving them.
        alignas (64) float recursed[kBlock], cleaned[kBlock];
        _mm512_store_ps (recursed, x);
        _mm512_store_ps (cleaned, _mm512_maskz_mov_ps ((__mmask16) ~nonFinite, x));
        double z1 = z[0], z2 = z[1];
        recursion (d, z1, z2, recursed, kBlock);
        __m512 y = _mm512_load_ps (recursed);
        if (stateNonFinite == 0)
        {
            const __mmask16 beforeFirst = (__mmask16) ((nonFinite & -nonFinite) - 1);
            y = _mm512_mask_mov_ps (y, beforeFirst, wideOutputs (w, floatStates (z), 0, cleaned));
        }
        _mm512_storeu_ps (out, y);
        z = packedStates<1> (&z1, &z2);
        return;
    }

    const __m512 y = wideOutputs (w, floatStates (z), 0, in);

    // The next state, its pairs of lanes folded onto every pair.
    const __m512d pairs = pairSums (w, x);
    const __m512d quarters = _mm512_add_pd (pairs, _mm512_shuffle_f64x2 (pairs, pairs, 0xb1));
    z = nextState (w, z, _mm512_add_pd (quarters, _mm512_shuffle_f64x2 (quarters, quarters, 0x4e)));

    _mm512_storeu_ps (out, y);
}

// K (2 or 4) blocks side by side, block k from in[k] to out[k]; no block's output overlaps another
// block's input. Each block gets the bits it gets alone: its lanes see the same operations, and
// its pairs of lanes are added in the same order, (0 + 1) + (2 + 3).
template <int K>
[[gnu::always_inline]] TARVEL_WIDE_TARGET inline void wideBlocks (const BiquadSectionDesign& d, const WideDesign& w, __m512d& z,
                                                                  const float* const* in, float* const* out) noexcept
{
    static_assert (K == 2 || K == 4);
    __m512 x[K];
    unsigned nonFinite = _mm512_fpclass_pd_mask (z, kNonFinite);
    for (int k = 0; k < K; ++k)
    {
        x[k] = _mm512_loadu_ps (in[k]);
        nonFinite |= _mm512_fpclass_ps_mask (x[k], kNonFinite);
    }
    if (__builtin_expect (nonFinite != 0, 0))
    {
        // One block after the other, each as it goes alone.
        __m512d single[K];
        for (int k = 0; k < K; ++k)
        {
            single[k] = stateOfBlock (z, k);
            wideBlock (d, w, single[k], in[k], out[k]);
        }
        z = _mm512_mask_blend_pd (0xcc, single[0], single[1]);
        if constexpr (K == 4)
            z = _mm512_mask_blend_pd (0xc0, _mm512_mask_blend_pd (0x30, _mm512_mask_blend_pd (0x0c, single[0], single[1]), single[2]), single[3]);
        return;
    }

    // The inputs' shares of the next state first and each block's outputs stored as they are
    // made, so that few vectors stay live beside the design's weights (no block's output is
    // another block's input).
    __m512d pairs[K];
    for (int k = 0; k < K; ++k)
        pairs[k] = pairSums (w, x[k]);
    const __m512 zf = floatStates (z);
    for (int k = 0; k < K; ++k)
        _mm512_storeu_ps (out[k], wideOutputs (w, zf, k, in[k]));
    const __m512d halves = addLanePairs (pairs[0], pairs[1]);
    if constexpr (K == 2)
        z = nextState (w, z, addLanePairs (halves, halves));
    else
        z = nextState (w, z, addLanePairs (halves, addLanePairs (pairs[2], pairs[3])));
}

template <int K>
[[gnu::always_inline]] TARVEL_WIDE_TARGET inline void wideGroup (const BiquadSectionDesign& d, const WideDesign& w, __m512d& z,
                                                                 const float* const* in, float* const* out) noexcept
{
    if constexpr (K == 1)
        wideBlock (d, w, z, in[0], out[0]);
    else
        wideBlocks<K> (d, w, z, in, out);
}

// The state words as they carry from one design to the next: stored in float, and a pair holding a
// non-finite word cleared (a non-finite input would otherwise stay in the recursion for good).
[[gnu::always_inline]] TARVEL_WIDE_TARGET inline __m512d betweenDesigns (__m512d z) noexcept
{
    const __m512d stored = _mm512_cvtps_pd (_mm512_cvtpd_ps (z));
    const unsigned nonFinite = _mm512_fpclass_pd_mask (stored, kNonFinite);
    // A branch rather than a blend: the next block waits for the state, and seldom needs this.
    if (__builtin_expect (nonFinite == 0, 1))
        return stored;
    const unsigned pairs = nonFinite | ((nonFinite & 0x55u) << 1) | ((nonFinite >> 1) & 0x55u);
    return _mm512_maskz_mov_pd ((__mmask8) ~pairs, stored);
}

// The cascade through designs[0...count - 1], design t from block t * blocksPerDesign on; the
// samples after the last whole block go with the last design.
template <int Channels, int Sections>
TARVEL_WIDE_TARGET void wideCascade (const BiquadSectionDesign* const* designs, int count, int blocksPerDesign, float* const* states,
                                     const float* const* inputs, float* const* buffers, int n, bool clearLast) noexcept
{
    static_assert (Sections == 1 || Sections == 2);

    // The state words by section, then channel: the order of a group's blocks.
    double z1[Channels * Sections], z2[Channels * Sections];
    for (int c = 0; c < Channels; ++c)
        for (int s = 0; s < Sections; ++s)
        {
            z1[s * Channels + c] = states[c * Sections + s][0];
            z2[s * Channels + c] = states[c * Sections + s][1];
        }
    __m512d first = packedStates<Channels> (z1, z2);
    __m512d second = packedStates<Channels> (z1 + (Sections - 1) * Channels, z2 + (Sections - 1) * Channels); // unused for one section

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

    WideDesign w;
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
                    wideGroup<Channels> (*designs[t - 1], w, second, in, out);
                    secondBehind = false;
                }
                second = betweenDesigns (second);
            }
        }
        if (from >= to)
            continue;

        const BiquadSectionDesign& d = *designs[t];
        // A run of cells on one design (settings that hold still) loads its weights once.
        if (t == 0 || designs[t] != designs[t - 1])
            prepareWide (w, d);
        if constexpr (Sections == 1)
        {
            for (int b = from; b < to; ++b)
            {
                point (b, 0, true);
                wideGroup<Channels> (d, w, first, in, out);
            }
        }
        else
        {
            // The second section runs one block behind the first, on what the first left in the
            // buffer a round earlier: the two are then independent of each other within a round.
            // Each section still sees its blocks in order, so the results are the same.
            point (from, 0, true);
            wideGroup<Channels> (d, w, first, in, out);
            if (to - from > 1)
            {
                __m512d both = Channels == 2 ? _mm512_shuffle_f64x2 (first, second, 0x44) : _mm512_mask_blend_pd (0xcc, first, second);
                for (int b = from + 1; b < to; ++b)
                {
                    point (b, 0, true);
                    point (b - 1, Channels, false);
                    wideGroup<2 * Channels> (d, w, both, in, out);
                }
                first = Channels == 2 ? _mm512_shuffle_f64x2 (both, both, 0x44) : _mm512_shuffle_f64x2 (both, both, 0x00);
                second = Channels == 2 ? _mm512_shuffle_f64x2 (both, both, 0xee) : _mm512_shuffle_f64x2 (both, both, 0x55);
            }
            secondBehind = true;
        }
    }
    if (secondBehind)
    {
        point (blocks - 1, 0, false);
        wideGroup<Channels> (*designs[count - 1], w, second, in, out);
    }

    // Without a rest, the state words are final here: stored and cleared as between designs.
    const bool rest = blocks * kBlock < n;
    if (clearLast && ! rest)
    {
        first = betweenDesigns (first);
        if constexpr (Sections == 2)
            second = betweenDesigns (second);
    }
    for (int c = 0; c < Channels; ++c)
    {
        z1[c] = first[2 * c];
        z2[c] = first[2 * c + 1];
        if constexpr (Sections == 2)
        {
            z1[Channels + c] = second[2 * c];
            z2[Channels + c] = second[2 * c + 1];
        }
    }
    double zc1[Channels * Sections], zc2[Channels * Sections];
    for (int c = 0; c < Channels; ++c)
        for (int s = 0; s < Sections; ++s)
        {
            zc1[c * Sections + s] = z1[s * Channels + c];
            zc2[c * Sections + s] = z2[s * Channels + c];
        }
    BiquadSectionDetail::finishCascade<Channels, Sections> (*designs[count - 1], zc1, zc2, states, inputs, buffers, blocks * kBlock, n,
                                                            clearLast && rest);
}


} // namespace

namespace BiquadSectionDetail
{
bool hasWide512() noexcept
{
    // Asked afresh each time: the level in use may be capped (and callers may ask while the
    // library's statics are made).
    return (int) activeVectorLevel() >= (int) VectorLevel::avx512;
}

WideCascade wide512Cascade (int channels, int sections) noexcept
{
    static constexpr WideCascade shapes[2][2] = { { &wideCascade<1, 1>, &wideCascade<1, 2> }, { &wideCascade<2, 1>, &wideCascade<2, 2> } };
    return shapeIn (shapes, channels, sections);
}
} // namespace BiquadSectionDetail

#else

namespace BiquadSectionDetail
{
bool hasWide512() noexcept
{
    return false;
}

WideCascade wide512Cascade (int, int) noexcept
{
    return nullptr;
}
} // namespace BiquadSectionDetail

#endif
