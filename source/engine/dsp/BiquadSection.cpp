// First: it sets how this file is compiled.
#include "engine/dsp/VectorDispatch.h"

#include "engine/dsp/BiquadSection.h"
#include "engine/dsp/BiquadSectionDetail.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__)
    #include <immintrin.h>
    #define TARVEL_BIQUAD_WIDE 1
#else
    #define TARVEL_BIQUAD_WIDE 0
#endif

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

[[gnu::always_inline]] inline Vec4 splat4 (double x) noexcept
{
    Vec4 v {};
    v[0] = x;
    return __builtin_shufflevector (v, v, 0, 0, 0, 0);
}

[[gnu::always_inline]] inline Vec8 join (Vec4 low, Vec4 high) noexcept
{
    return __builtin_shufflevector (low, high, 0, 1, 2, 3, 4, 5, 6, 7);
}

[[gnu::always_inline]] inline void store8d (double* p, Vec8 v) noexcept
{
    std::memcpy (p, &v, sizeof (v));
}

using BiquadSectionDetail::recursion;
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
    // The sequence doubles its length at a time without a chain of dependent steps: it obeys
    // y[k + m] = g[m] y[k] - a2 g[m - 1] y[k - 1], from m = 2 on.
    // The sequence is built in vector registers: written to memory a word at a time and read back
    // as vectors, every read would wait for the stores to drain.
    static_assert (kBlock == 16, "two samples doubled three times");
    const double g1 = -a1;
    const double g2 = a1 * a1 - a2;
    const double a2g1 = a2 * g1;
    const double g3 = g2 * g1 - a2g1;
    const double g4 = g2 * g2 - a2g1 * g1;
    // g[1...4] and g[0...3], then g[5...8] = g4 g[1...4] - a2 g3 g[0...3].
    const Vec4 upTo4 { g1, g2, g3, g4 }, before4 { 1.0, g1, g2, g3 };
    const Vec4 upTo8 = splat4 (g4) * upTo4 - splat4 (a2 * g3) * before4;
    const Vec8 first = join (before4, __builtin_shufflevector (upTo4, upTo8, 3, 4, 5, 6)); // g[0...7]
    const double g7 = upTo8[2], g8 = upTo8[3];
    // g[9...16] = g8 g[1...8] - a2 g7 g[0...7].
    const Vec8 from1 = join (upTo4, upTo8);
    const Vec8 second = splat8 (g8) * from1 - splat8 (a2 * g7) * first;
    const Vec8 fromZ1Low = first;
    const Vec8 fromZ1High = __builtin_shufflevector (from1, second, 7, 8, 9, 10, 11, 12, 13, 14); // g[8...15]
    const double g14 = second[5], g15 = second[6], g16 = second[7];

    store8d (fromZ1, fromZ1Low);
    store8d (fromZ1 + 8, fromZ1High);
    // g shifted one sample later, with 0 first.
    const Vec8 zero {};
    const Vec8 fromZ2Low = __builtin_shufflevector (zero, first, 0, 8, 9, 10, 11, 12, 13, 14);
    const Vec8 fromZ2High = __builtin_shufflevector (first, fromZ1High, 7, 8, 9, 10, 11, 12, 13, 14);
    store8d (fromZ2, fromZ2Low);
    store8d (fromZ2 + 8, fromZ2High);

    // The impulse: h0 = b0, then the state it leaves, (b1 - a1 b0, b2 - a2 b0), rings on:
    // h[k] = s1 g[k - 1] + s2 g[k - 2], the second term 0 for k = 1.
    const double s1 = b1 - a1 * b0;
    const double s2 = b2 - a2 * b0;
    store8d (impulse, zero);
    store8d (impulse + 8, zero);
    Vec8 secondTerm = splat8 (s2) * __builtin_shufflevector (zero, fromZ2Low, 0, 8, 9, 10, 11, 12, 13, 14);
    secondTerm[1] = 0.0; // exactly 0, whatever the sign or value of s2
    Vec8 low = splat8 (s1) * fromZ2Low + secondTerm;
    const Vec8 high = splat8 (s1) * fromZ2High + splat8 (s2) * __builtin_shufflevector (fromZ2Low, fromZ2High, 7, 8, 9, 10, 11, 12, 13, 14);
    low[0] = b0;
    store8d (impulse + kBlock, low);
    store8d (impulse + kBlock + 8, high);

    // The impulse in float, for steps that sum the inputs' shares in float.
    using Vec8f = float __attribute__ ((vector_size (32)));
    const auto storeFloats = [] (float* p, Vec8 v) noexcept
    {
        const Vec8f f = __builtin_convertvector (v, Vec8f);
        std::memcpy (p, &f, sizeof (f));
    };
    storeFloats (floatImpulse, zero);
    storeFloats (floatImpulse + 8, zero);
    storeFloats (floatImpulse + kBlock, low);
    storeFloats (floatImpulse + kBlock + 8, high);

    // The state after the block's last sample, as the recursion leaves it:
    //   z1 = b1 x15 + b2 x14 - a1 y15 - a2 y14,   z2 = b2 x15 - a2 y15,
    // with y14 and y15 written out as weighted sums of the inputs and of the state before. Input j
    // meets h[15 - j] in y15 and h[14 - j] in y14, and as the impulse rings on with the recursion
    // (h1 = b1 - a1 h0 and h2 = b2 - a1 h1 - a2 h0 included), its weight in z1 is h[16 - j]; in z2
    // it is -a2 h[15 - j], but b2 - a2 h0 for the last input. Likewise the state before reaches
    // z1 through g16 and g15, z2 through -a2 g15 and -a2 g14.
    const auto reversed = [] (Vec8 v) noexcept { return __builtin_shufflevector (v, v, 7, 6, 5, 4, 3, 2, 1, 0); };
    const double h16 = s1 * g15 + s2 * g14;
    Vec8 toEnd = high;
    toEnd[0] = h16;
    store8d (endFromInput[0], reversed (__builtin_shufflevector (toEnd, toEnd, 1, 2, 3, 4, 5, 6, 7, 0))); // h[16...9]
    store8d (endFromInput[0] + 8, reversed (__builtin_shufflevector (low, high, 1, 2, 3, 4, 5, 6, 7, 8))); // h[8...1]
    store8d (endFromInput[1], -splat8 (a2) * reversed (high));
    Vec8 lastInputs = -splat8 (a2) * reversed (low);
    lastInputs[7] = s2;
    store8d (endFromInput[1] + 8, lastInputs);
    endFromState[0] = g16;      // z1 from z1
    endFromState[1] = -a2 * g15; // z2 from z1
    endFromState[2] = g15;      // z1 from z2
    endFromState[3] = -a2 * g14;            // z2 from z2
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

    BiquadSectionDetail::finishCascade<Channels, Sections> (d, z1, z2, states, buffers, buffers, i, n);
}

TARVEL_VECTOR_CLONES
void portableCascade (const BiquadSectionDesign& d, int sections, int channels, float* const* states, const float* const* inputs,
                      float* const* buffers, int n) noexcept
{
    for (int c = 0; c < channels; ++c)
        if (inputs[c] != buffers[c])
            std::copy (inputs[c], inputs[c] + std::max (n, 0), buffers[c]);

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
} // namespace

#if TARVEL_BIQUAD_WIDE
namespace
{
// The block step written for AVX-512. The state the next block starts from is where rounding
// would add up from block to block, and near DC (poles close to 1) it would grow into an audible
// error; it and everything that depends on it stay in double. What depends on the block's inputs
// alone, their weighted sums in the outputs, is summed in float, sixteen lanes an instruction,
// with the weights rounded to float: its rounding reaches the outputs only and is never fed back,
// so it stays a few roundings of those sums (the inputs' share of an output), far below what a
// float recursion would add.
// - outputs: the inputs' sums in float, then converted and added to the state's share in double;
// - next state: two dot products of the sixteen inputs in double (the state after the last sample
//   as the recursion leaves it), folded onto one pair of lanes, plus the previous state's share;
//   it carries from block to block through three instructions instead of the whole step. Blocks
//   that do not wait for each other fold and advance their states in the same instructions.
// Multiply-adds are fused. The results differ from the portable version's by the float rounding
// of the inputs' sums, and the step takes about two thirds of its vector instructions, which are
// the processor's limit here.
    #define TARVEL_WIDE_TARGET __attribute__ ((target ("avx2,avx512f,avx512dq,avx512vl,avx512bw")))

// QNaN, +infinity, -infinity and SNaN for the fpclass instructions.
constexpr int kNonFinite = 0x01 | 0x08 | 0x10 | 0x80;

// A design's weights as the step uses them, loaded once per call.
struct WideDesign
{
    __m512 column[kBlock]; // weight of input j on outputs 0-15
    __m512d z1Low, z1High, z2Low, z2High;
    __m512d end1Low, end1High, end2Low, end2High; // weights of inputs 0-7 and 8-15 in the next state
    __m512d endFromZ1, endFromZ2;                 // in every pair of lanes: the weights of z1 (of z2) in the next z1 and z2
};

TARVEL_WIDE_TARGET [[gnu::always_inline]] inline void prepareWide (WideDesign& w, const BiquadSectionDesign& d) noexcept
{
    for (int j = 0; j < kBlock; ++j)
        w.column[j] = _mm512_loadu_ps (d.floatImpulse + kBlock - j);
    w.z1Low = _mm512_load_pd (d.fromZ1);
    w.z1High = _mm512_load_pd (d.fromZ1 + 8);
    w.z2Low = _mm512_load_pd (d.fromZ2);
    w.z2High = _mm512_load_pd (d.fromZ2 + 8);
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
TARVEL_WIDE_TARGET [[gnu::always_inline]] inline __m512d packedStates (const double* z1, const double* z2) noexcept
{
    static_assert (K == 1 || K == 2);
    const __m128d first = _mm_set_pd (z2[0], z1[0]);
    const __m128d second = K == 2 ? _mm_set_pd (z2[K - 1], z1[K - 1]) : first;
    const __m256d pair = _mm256_insertf128_pd (_mm256_castpd128_pd256 (first), second, 1);
    return _mm512_insertf64x4 (_mm512_castpd256_pd512 (pair), pair, 1);
}

// Block k's state words as a lone block holds them.
TARVEL_WIDE_TARGET [[gnu::always_inline]] inline __m512d stateOfBlock (__m512d z, int k) noexcept
{
    return _mm512_permutexvar_pd (_mm512_set_epi64 (2 * k + 1, 2 * k, 2 * k + 1, 2 * k, 2 * k + 1, 2 * k, 2 * k + 1, 2 * k), z);
}

// The block's sixteen outputs from its inputs in memory (each broadcast from there, which costs a
// load instead of a shuffle) and its state words, block k's of z.
TARVEL_WIDE_TARGET [[gnu::always_inline]] inline __m512 wideOutputs (const WideDesign& w, __m512d z, int k, const float* in) noexcept
{
    __m512 even = _mm512_mul_ps (w.column[0], _mm512_set1_ps (in[0]));
    __m512 odd = _mm512_mul_ps (w.column[1], _mm512_set1_ps (in[1]));
    for (int j = 2; j < kBlock; j += 2)
    {
        even = _mm512_fmadd_ps (w.column[j], _mm512_set1_ps (in[j]), even);
        odd = _mm512_fmadd_ps (w.column[j + 1], _mm512_set1_ps (in[j + 1]), odd);
    }
    const __m512 fromInputs = _mm512_add_ps (even, odd);
    const __m512d state1 = _mm512_permutexvar_pd (_mm512_set1_epi64 (2 * k), z);
    const __m512d state2 = _mm512_permutexvar_pd (_mm512_set1_epi64 (2 * k + 1), z);
    const __m512d low = _mm512_fmadd_pd (w.z1Low, state1,
                                         _mm512_fmadd_pd (w.z2Low, state2, _mm512_cvtps_pd (_mm512_castps512_ps256 (fromInputs))));
    const __m512d high = _mm512_fmadd_pd (w.z1High, state1,
                                          _mm512_fmadd_pd (w.z2High, state2, _mm512_cvtps_pd (_mm512_extractf32x8_ps (fromInputs, 1))));
    return _mm512_insertf32x8 (_mm512_castps256_ps512 (_mm512_cvtpd_ps (low)), _mm512_cvtpd_ps (high), 1);
}

// The inputs' share of the next state: the dot products with the weights of z1 (even lanes) and of
// z2 (odd lanes), summed pairwise, so that pair of lanes q holds inputs 2q, 2q + 1, 2q + 8 and
// 2q + 9. The four pairs still have to be added up.
TARVEL_WIDE_TARGET [[gnu::always_inline]] inline __m512d pairSums (const WideDesign& w, __m512 x) noexcept
{
    const __m512d low = _mm512_cvtps_pd (_mm512_castps512_ps256 (x));
    const __m512d high = _mm512_cvtps_pd (_mm512_extractf32x8_ps (x, 1));
    const __m512d dot1 = _mm512_fmadd_pd (w.end1High, high, _mm512_mul_pd (w.end1Low, low));
    const __m512d dot2 = _mm512_fmadd_pd (w.end2High, high, _mm512_mul_pd (w.end2Low, low));
    return _mm512_add_pd (_mm512_unpacklo_pd (dot1, dot2), _mm512_unpackhi_pd (dot1, dot2));
}

// Pairs of lanes 0 + 1 and 2 + 3 of a, then of b.
TARVEL_WIDE_TARGET [[gnu::always_inline]] inline __m512d addLanePairs (__m512d a, __m512d b) noexcept
{
    return _mm512_add_pd (_mm512_shuffle_f64x2 (a, b, 0x88), _mm512_shuffle_f64x2 (a, b, 0xdd));
}

// The next state of every block of z: the previous state's share added to the inputs'.
TARVEL_WIDE_TARGET [[gnu::always_inline]] inline __m512d nextState (const WideDesign& w, __m512d z, __m512d sums) noexcept
{
    return _mm512_fmadd_pd (w.endFromZ1, _mm512_permute_pd (z, 0x00), _mm512_fmadd_pd (w.endFromZ2, _mm512_permute_pd (z, 0xff), sums));
}

// One block of sixteen samples from in to out (the same block, or one it does not overlap), its
// state words in every pair of lanes of z.
TARVEL_WIDE_TARGET [[gnu::always_inline]] inline void wideBlock (const BiquadSectionDesign& d, const WideDesign& w, __m512d& z,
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
            y = _mm512_mask_mov_ps (y, beforeFirst, wideOutputs (w, z, 0, cleaned));
        }
        _mm512_storeu_ps (out, y);
        z = packedStates<1> (&z1, &z2);
        return;
    }

    const __m512 y = wideOutputs (w, z, 0, in);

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
TARVEL_WIDE_TARGET [[gnu::always_inline]] inline void wideBlocks (const BiquadSectionDesign& d, const WideDesign& w, __m512d& z,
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

    __m512 y[K];
    __m512d pairs[K];
    for (int k = 0; k < K; ++k)
    {
        y[k] = wideOutputs (w, z, k, in[k]);
        pairs[k] = pairSums (w, x[k]);
    }
    const __m512d halves = addLanePairs (pairs[0], pairs[1]);
    if constexpr (K == 2)
        z = nextState (w, z, addLanePairs (halves, halves));
    else
        z = nextState (w, z, addLanePairs (halves, addLanePairs (pairs[2], pairs[3])));

    for (int k = 0; k < K; ++k)
        _mm512_storeu_ps (out[k], y[k]);
}

template <int K>
TARVEL_WIDE_TARGET [[gnu::always_inline]] inline void wideGroup (const BiquadSectionDesign& d, const WideDesign& w, __m512d& z,
                                                                 const float* const* in, float* const* out) noexcept
{
    if constexpr (K == 1)
        wideBlock (d, w, z, in[0], out[0]);
    else
        wideBlocks<K> (d, w, z, in, out);
}

// The state words as they carry from one design to the next: stored in float, and a pair holding a
// non-finite word cleared (a non-finite input would otherwise stay in the recursion for good).
TARVEL_WIDE_TARGET [[gnu::always_inline]] inline __m512d betweenDesigns (__m512d z) noexcept
{
    const __m512d stored = _mm512_cvtps_pd (_mm512_cvtpd_ps (z));
    const unsigned nonFinite = _mm512_fpclass_pd_mask (stored, kNonFinite);
    const unsigned pairs = nonFinite | ((nonFinite & 0x55u) << 1) | ((nonFinite >> 1) & 0x55u);
    return _mm512_maskz_mov_pd ((__mmask8) ~pairs, stored);
}

// The cascade through designs[0...count - 1], design t from block t * blocksPerDesign on; the
// samples after the last whole block go with the last design.
template <int Channels, int Sections>
TARVEL_WIDE_TARGET void wideCascade (const BiquadSectionDesign* const* designs, int count, int blocksPerDesign, float* const* states,
                                     const float* const* inputs, float* const* buffers, int n) noexcept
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
    BiquadSectionDetail::finishCascade<Channels, Sections> (*designs[count - 1], zc1, zc2, states, inputs, buffers, blocks * kBlock, n);
}

void wide512Cascade (const BiquadSectionDesign* const* designs, int count, int blocksPerDesign, int sections, int channels,
                     float* const* states, const float* const* inputs, float* const* buffers, int n) noexcept
{
    BiquadSectionDetail::byShape (sections, channels, states, inputs, buffers,
                                  [&] (auto channelCount, auto sectionCount, float* const* s, const float* const* in, float* const* out)
                                  { wideCascade<channelCount.value, sectionCount.value> (designs, count, blocksPerDesign, s, in, out, n); });
}

const bool hasWide512 = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq");
}();
} // namespace
#endif

namespace
{
// Whether two channels' buffers share memory. The wide versions take the channels' blocks in
// turns; channels sharing memory keep the order of the portable version instead.
bool channelsOverlap (int channels, float* const* buffers, int n) noexcept
{
    if (channels != 2)
        return false;
    const auto first = reinterpret_cast<std::uintptr_t> (buffers[0]), second = reinterpret_cast<std::uintptr_t> (buffers[1]);
    const auto bytes = (std::uintptr_t) std::max (n, 0) * sizeof (float);
    return first < second + bytes && second < first + bytes;
}

BiquadCascadeVariant bestVariant() noexcept
{
    if (isBiquadCascadeVariantAvailable (BiquadCascadeVariant::wide512))
        return BiquadCascadeVariant::wide512;
    if (isBiquadCascadeVariantAvailable (BiquadCascadeVariant::wide256))
        return BiquadCascadeVariant::wide256;
    return BiquadCascadeVariant::portable;
}
} // namespace

bool isBiquadCascadeVariantAvailable (BiquadCascadeVariant variant) noexcept
{
    switch (variant)
    {
        case BiquadCascadeVariant::portable:
            return true;
        case BiquadCascadeVariant::wide256:
            return BiquadSectionDetail::hasWide256();
        case BiquadCascadeVariant::wide512:
            #if TARVEL_BIQUAD_WIDE
            return hasWide512;
            #else
            return false;
            #endif
    }
    return false;
}

void processBiquadCascade (BiquadCascadeVariant variant, const BiquadSectionDesign& d, int sections, int channels, float* const* states,
                           const float* const* inputs, float* const* buffers, int n) noexcept
{
    if (variant != BiquadCascadeVariant::portable && ! channelsOverlap (channels, buffers, n))
    {
        #if TARVEL_BIQUAD_WIDE
        if (variant == BiquadCascadeVariant::wide512)
        {
            const BiquadSectionDesign* only[1] = { &d };
            return wide512Cascade (only, 1, std::max (n / kBlock, 1), sections, channels, states, inputs, buffers, n);
        }
        #endif
        if (variant == BiquadCascadeVariant::wide256)
            return BiquadSectionDetail::wide256Cascade (d, sections, channels, states, inputs, buffers, n);
    }
    portableCascade (d, sections, channels, states, inputs, buffers, n);
}

void processBiquadCascade (BiquadCascadeVariant variant, const BiquadSectionDesign& d, int sections, int channels, float* const* states,
                           float* const* buffers, int n) noexcept
{
    processBiquadCascade (variant, d, sections, channels, states, buffers, buffers, n);
}

namespace
{
void clearNonFiniteStates (int sections, int channels, float* const* states) noexcept
{
    for (int k = 0; k < sections * channels; ++k)
        if (! std::isfinite (states[k][0]) || ! std::isfinite (states[k][1]))
            states[k][0] = states[k][1] = 0.0f;
}
} // namespace

void processBiquadCascadeRun (BiquadCascadeVariant variant, const BiquadSectionDesign* const* designs, int interval, int sections,
                              int channels, float* const* states, const float* const* inputs, float* const* buffers, int n) noexcept
{
    if (n <= 0 || interval <= 0)
        return;
    const int count = (n + interval - 1) / interval;
    #if TARVEL_BIQUAD_WIDE
    if (variant == BiquadCascadeVariant::wide512 && interval % kBlock == 0 && ! channelsOverlap (channels, buffers, n))
    {
        wide512Cascade (designs, count, interval / kBlock, sections, channels, states, inputs, buffers, n);
        clearNonFiniteStates (sections, channels, states);
        return;
    }
    #endif
    if (variant == BiquadCascadeVariant::wide256 && interval % kBlock == 0 && ! channelsOverlap (channels, buffers, n))
    {
        BiquadSectionDetail::wide256Cascade (designs, count, interval / kBlock, sections, channels, states, inputs, buffers, n);
        clearNonFiniteStates (sections, channels, states);
        return;
    }

    // A few channels at a time, each through every design: channels do not depend on each other.
    constexpr int kChannelsAtOnce = 8;
    for (int first = 0; first < channels; first += kChannelsAtOnce)
    {
        const int group = std::min (kChannelsAtOnce, channels - first);
        float* const* groupStates = states + first * sections;
        for (int t = 0; t < count; ++t)
        {
            const int at = t * interval;
            const float* from[kChannelsAtOnce];
            float* to[kChannelsAtOnce];
            for (int c = 0; c < group; ++c)
            {
                from[c] = inputs[first + c] + at;
                to[c] = buffers[first + c] + at;
            }
            processBiquadCascade (variant, *designs[t], sections, group, groupStates, from, to, std::min (interval, n - at));
            clearNonFiniteStates (sections, group, groupStates);
        }
    }
}

namespace
{
const BiquadCascadeVariant chosenVariant = bestVariant();
} // namespace

void processBiquadCascadeRun (const BiquadSectionDesign* const* designs, int interval, int sections, int channels, float* const* states,
                              const float* const* inputs, float* const* buffers, int n) noexcept
{
    processBiquadCascadeRun (chosenVariant, designs, interval, sections, channels, states, inputs, buffers, n);
}

void processBiquadCascade (const BiquadSectionDesign& d, int sections, int channels, float* const* states, const float* const* inputs,
                           float* const* buffers, int n) noexcept
{
    processBiquadCascade (chosenVariant, d, sections, channels, states, inputs, buffers, n);
}

void processBiquadCascade (const BiquadSectionDesign& d, int sections, int channels, float* const* states, float* const* buffers,
                           int n) noexcept
{
    processBiquadCascade (d, sections, channels, states, buffers, buffers, n);
}

void processBiquadSection (const BiquadSectionDesign& d, float* z, float* x, int n) noexcept
{
    float* states[1] = { z };
    float* buffers[1] = { x };
    processBiquadCascade (d, 1, 1, states, buffers, n);
}
