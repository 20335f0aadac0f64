// First: it sets how this file is compiled.
#include "engine/dsp/VectorDispatch.h"

#include "engine/dsp/BiquadSection.h"

#include <algorithm>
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
    // The sequence is built in vector registers: written to memory a word at a time and read back
    // as vectors, every read would wait for the stores to drain.
    static_assert (kBlock == 16, "four samples doubled twice");
    const double g1 = -a1;
    const double g2 = -a1 * g1 - a2;
    const double g3 = -a1 * g2 - a2 * g1;
    const double g4 = -a1 * g3 - a2 * g2;
    // g[1...4] and g[0...3], then g[5...8] = g4 g[1...4] - a2 g3 g[0...3].
    const Vec4 upTo4 { g1, g2, g3, g4 }, before4 { 1.0, g1, g2, g3 };
    const Vec4 upTo8 = splat4 (g4) * upTo4 - splat4 (a2 * g3) * before4;
    const Vec8 first = join (before4, __builtin_shufflevector (upTo4, upTo8, 3, 4, 5, 6)); // g[0...7]
    const double g7 = upTo8[2], g8 = upTo8[3];
    // g[9...15] (and a ninth lane nobody reads) = g8 g[1...8] - a2 g7 g[0...7].
    const Vec8 from1 = join (upTo4, upTo8);
    const Vec8 second = splat8 (g8) * from1 - splat8 (a2 * g7) * first;
    const Vec8 fromZ1Low = first;
    const Vec8 fromZ1High = __builtin_shufflevector (from1, second, 7, 8, 9, 10, 11, 12, 13, 14); // g[8...15]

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

TARVEL_VECTOR_CLONES
void portableCascade (const BiquadSectionDesign& d, int sections, int channels, float* const* states, float* const* buffers, int n) noexcept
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
} // namespace

#if TARVEL_BIQUAD_WIDE
namespace
{
// The same block step written for AVX-512. Every lane computes the products and sums of
// processBlock in the same order, but each multiply-add is fused: one rounding instead of two, in
// double precision, so the results differ from the portable version's by far less than a float's
// rounding, and the step takes a third fewer instructions (the processor's vector units are its
// limit). The rest of the work around them is cut too:
// - each input sample is broadcast with one shuffle;
// - the non-finite check is one class test of the sixteen floats and one of the state;
// - the state after the block is computed in vector lanes 0 and 1, where the next block takes
//   its broadcasts from, instead of being taken apart into scalars and put back together;
// - the sections of a channel hand the block on in registers.
// (Broadcasting the samples as memory operands takes fewer instructions but is slower: the loads
// wait for the stores of the converted block.)
    #define TARVEL_WIDE_TARGET __attribute__ ((target ("avx2,avx512f,avx512dq,avx512vl,avx512bw")))

// QNaN, +infinity, -infinity and SNaN for the fpclass instructions.
constexpr int kNonFinite = 0x01 | 0x08 | 0x10 | 0x80;

// A design's weights as the step uses them, made once per call.
struct WideDesign
{
    __m512d near[8]; // weight of input j (and of input 8 + j) on outputs 0-7 (and 8-15)
    __m512d far[8];  // weight of input j on outputs 8-15
    __m512d z1Low, z1High, z2Low, z2High;
    // Lanes 0-2: (b1, b2, b2) and (a1, a2, a2), to meet (x15, x15, x14) and (y15, y15, y14).
    __m512d b, a;
    __m512i lastTwo; // picks samples 15, 15, 14 of a block from its upper half
};

TARVEL_WIDE_TARGET [[gnu::always_inline]] inline void prepareWide (WideDesign& w, const BiquadSectionDesign& d) noexcept
{
    for (int j = 0; j < 8; ++j)
    {
        w.near[j] = _mm512_loadu_pd (d.impulse + kBlock - j);
        w.far[j] = _mm512_loadu_pd (d.impulse + kBlock + 8 - j);
    }
    w.z1Low = _mm512_load_pd (d.fromZ1);
    w.z1High = _mm512_load_pd (d.fromZ1 + 8);
    w.z2Low = _mm512_load_pd (d.fromZ2);
    w.z2High = _mm512_load_pd (d.fromZ2 + 8);
    // Both 256-bit halves alike, so the state lands in lanes 4 and 5 as well and its broadcasts
    // are shuffles within the halves.
    w.b = _mm512_set_pd (0.0, d.b2, d.b2, d.b1, 0.0, d.b2, d.b2, d.b1);
    w.a = _mm512_set_pd (0.0, d.a2, d.a2, d.a1, 0.0, d.a2, d.a2, d.a1);
    w.lastTwo = _mm512_set_epi64 (7, 6, 7, 7, 7, 6, 7, 7);
}

// The index vectors that broadcast lane j. The empty statement below hides their values from the
// compiler, which would otherwise build each again from a general register in every block (two
// instructions) instead of keeping it or loading it.
alignas (64) constexpr long long kLaneIndex[8][8] = {
    { 0, 0, 0, 0, 0, 0, 0, 0 }, { 1, 1, 1, 1, 1, 1, 1, 1 }, { 2, 2, 2, 2, 2, 2, 2, 2 }, { 3, 3, 3, 3, 3, 3, 3, 3 },
    { 4, 4, 4, 4, 4, 4, 4, 4 }, { 5, 5, 5, 5, 5, 5, 5, 5 }, { 6, 6, 6, 6, 6, 6, 6, 6 }, { 7, 7, 7, 7, 7, 7, 7, 7 },
};

// Lane j of v in every lane: one shuffle (the generic version takes two or three per sample).
TARVEL_WIDE_TARGET [[gnu::always_inline]] inline __m512d lane (__m512d v, int j) noexcept
{
    __m512i index;
    std::memcpy (&index, kLaneIndex[j], sizeof (index));
    asm ("" : "+v"(index));
    return _mm512_permutexvar_pd (index, v);
}

// The state z1, z2 in lanes 0, 1 and again in 4, 5.
TARVEL_WIDE_TARGET [[gnu::always_inline]] inline __m512d wideState (double z1, double z2) noexcept
{
    return _mm512_set_pd (0.0, 0.0, z2, z1, 0.0, 0.0, z2, z1);
}

// A block holding a non-finite sample, or meeting a non-finite state, through the recursion.
// Inlined: no vector register survives a call, and the compiler would make every block pay for
// saving them.
TARVEL_WIDE_TARGET [[gnu::always_inline]] inline void wideRecursion (const BiquadSectionDesign& d, __m512d& z, __m512& samples) noexcept
{
    alignas (64) float x[kBlock];
    _mm512_store_ps (x, samples);
    double z1 = z[0], z2 = z[1];
    recursion (d, z1, z2, x, kBlock);
    samples = _mm512_load_ps (x);
    z = wideState (z1, z2);
}

// processBlock on sixteen samples in a register, the state in lanes 0 and 1 of z.
TARVEL_WIDE_TARGET [[gnu::always_inline]] inline void wideBlock (const BiquadSectionDesign& d, const WideDesign& w, __m512d& z,
                                                                 __m512& samples) noexcept
{
    if (__builtin_expect ((_mm512_fpclass_ps_mask (samples, kNonFinite) | _mm512_mask_fpclass_pd_mask (3, z, kNonFinite)) != 0, 0))
    {
        wideRecursion (d, z, samples);
        return;
    }

    const __m512d inLow = _mm512_cvtps_pd (_mm512_castps512_ps256 (samples));
    const __m512d inHigh = _mm512_cvtps_pd (_mm512_extractf32x8_ps (samples, 1));

    __m512d low = _mm512_mul_pd (w.near[0], lane (inLow, 0));
    __m512d high = _mm512_mul_pd (w.far[0], lane (inLow, 0));
    for (int j = 1; j < 8; ++j)
    {
        low = _mm512_fmadd_pd (w.near[j], lane (inLow, j), low);
        high = _mm512_fmadd_pd (w.far[j], lane (inLow, j), high);
    }
    __m512d fromHigh = _mm512_mul_pd (w.near[0], lane (inHigh, 0));
    for (int j = 1; j < 8; ++j)
        fromHigh = _mm512_fmadd_pd (w.near[j], lane (inHigh, j), fromHigh);

    const __m512d state1 = _mm512_permutex_pd (z, 0x00);
    const __m512d state2 = _mm512_permutex_pd (z, 0x55);
    const __m512d outLow = _mm512_fmadd_pd (w.z1Low, state1, _mm512_fmadd_pd (w.z2Low, state2, low));
    const __m512d outHigh = _mm512_fmadd_pd (w.z1High, state1, _mm512_fmadd_pd (w.z2High, state2, _mm512_add_pd (high, fromHigh)));

    // Lanes 0-2: b1 x15 - a1 y15, then z2 = b2 x15 - a2 y15 and b2 x14 - a2 y14, the z2 after
    // sample 14, which z1 = b1 x15 - a1 y15 + z2 adds to lane 0.
    const __m512d r = _mm512_fnmadd_pd (w.a, _mm512_permutexvar_pd (w.lastTwo, outHigh),
                                        _mm512_mul_pd (w.b, _mm512_permutexvar_pd (w.lastTwo, inHigh)));
    z = _mm512_mask_add_pd (r, 0x11, r, _mm512_permutex_pd (r, 2));

    samples = _mm512_insertf32x8 (_mm512_castps256_ps512 (_mm512_cvtpd_ps (outLow)), _mm512_cvtpd_ps (outHigh), 1);
}

template <int Channels, int Sections>
TARVEL_WIDE_TARGET void wideCascade (const BiquadSectionDesign& d, float* const* states, float* const* buffers, int n) noexcept
{
    WideDesign w;
    prepareWide (w, d);
    __m512d z[Channels * Sections];
    for (int k = 0; k < Channels * Sections; ++k)
        z[k] = wideState (states[k][0], states[k][1]);

    static_assert (Sections == 1 || Sections == 2);
    const int blocks = n / kBlock;
    const int i = blocks * kBlock;
    if constexpr (Sections == 1)
    {
        for (int at = 0; at < i; at += kBlock)
        {
            __m512 samples[Channels];
            for (int c = 0; c < Channels; ++c)
                samples[c] = _mm512_loadu_ps (buffers[c] + at);
            for (int c = 0; c < Channels; ++c)
                wideBlock (d, w, z[c], samples[c]);
            for (int c = 0; c < Channels; ++c)
                _mm512_storeu_ps (buffers[c] + at, samples[c]);
        }
    }
    else if (blocks > 0)
    {
        // The second section runs one block behind the first. Within a block the second section
        // waits for the whole chain of the first; a block apart, the recursions of a round are
        // independent of each other and the processor overlaps them. Each section still sees its
        // blocks in order, so the results are the same.
        __m512 first[Channels], second[Channels];
        for (int c = 0; c < Channels; ++c)
        {
            second[c] = _mm512_loadu_ps (buffers[c]);
            wideBlock (d, w, z[c * 2], second[c]);
        }
        for (int at = kBlock; at < i; at += kBlock)
        {
            for (int c = 0; c < Channels; ++c)
            {
                first[c] = _mm512_loadu_ps (buffers[c] + at);
                wideBlock (d, w, z[c * 2], first[c]);
                wideBlock (d, w, z[c * 2 + 1], second[c]);
                _mm512_storeu_ps (buffers[c] + at - kBlock, second[c]);
                second[c] = first[c];
            }
        }
        for (int c = 0; c < Channels; ++c)
        {
            wideBlock (d, w, z[c * 2 + 1], second[c]);
            _mm512_storeu_ps (buffers[c] + i - kBlock, second[c]);
        }
    }

    double z1[Channels * Sections], z2[Channels * Sections];
    for (int k = 0; k < Channels * Sections; ++k)
    {
        z1[k] = z[k][0];
        z2[k] = z[k][1];
    }
    for (int s = 0; s < Sections; ++s)
        for (int c = 0; c < Channels; ++c)
            recursion (d, z1[c * Sections + s], z2[c * Sections + s], buffers[c] + i, n - i);

    for (int k = 0; k < Channels * Sections; ++k)
    {
        states[k][0] = (float) z1[k];
        states[k][1] = (float) z2[k];
    }
}

void wide512Cascade (const BiquadSectionDesign& d, int sections, int channels, float* const* states, float* const* buffers, int n) noexcept
{
    // Both channels' blocks are read before either is written; channels sharing memory keep the
    // order of the portable version instead.
    if (channels == 2)
    {
        const auto first = reinterpret_cast<std::uintptr_t> (buffers[0]), second = reinterpret_cast<std::uintptr_t> (buffers[1]);
        const auto bytes = (std::uintptr_t) std::max (n, 0) * sizeof (float);
        if (first < second + bytes && second < first + bytes)
            return portableCascade (d, sections, channels, states, buffers, n);
    }

    if (channels == 2 && sections == 2)
        return wideCascade<2, 2> (d, states, buffers, n);
    if (channels == 2 && sections == 1)
        return wideCascade<2, 1> (d, states, buffers, n);
    if (channels == 1 && sections == 2)
        return wideCascade<1, 2> (d, states, buffers, n);

    for (int s = 0; s < sections; ++s)
        for (int c = 0; c < channels; ++c)
        {
            float* state[1] = { states[c * sections + s] };
            float* buffer[1] = { buffers[c] };
            wideCascade<1, 1> (d, state, buffer, n);
        }
}

const bool hasWide512 = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq");
}();
} // namespace
#endif

bool isBiquadCascadeVariantAvailable (BiquadCascadeVariant variant) noexcept
{
    #if TARVEL_BIQUAD_WIDE
    if (variant == BiquadCascadeVariant::wide512)
        return hasWide512;
    #endif
    return variant == BiquadCascadeVariant::portable;
}

void processBiquadCascade (BiquadCascadeVariant variant, const BiquadSectionDesign& d, int sections, int channels, float* const* states,
                           float* const* buffers, int n) noexcept
{
    #if TARVEL_BIQUAD_WIDE
    if (variant == BiquadCascadeVariant::wide512)
        return wide512Cascade (d, sections, channels, states, buffers, n);
    #endif
    portableCascade (d, sections, channels, states, buffers, n);
}

void processBiquadCascade (const BiquadSectionDesign& d, int sections, int channels, float* const* states, float* const* buffers,
                           int n) noexcept
{
    #if TARVEL_BIQUAD_WIDE
    if (hasWide512)
        return wide512Cascade (d, sections, channels, states, buffers, n);
    #endif
    portableCascade (d, sections, channels, states, buffers, n);
}

void processBiquadSection (const BiquadSectionDesign& d, float* z, float* x, int n) noexcept
{
    float* states[1] = { z };
    float* buffers[1] = { x };
    processBiquadCascade (d, 1, 1, states, buffers, n);
}
