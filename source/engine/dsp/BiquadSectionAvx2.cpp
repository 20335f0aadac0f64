// First: it sets how this file is compiled.
#include "engine/dsp/VectorDispatch.h"

#include "engine/dsp/BiquadSectionDetail.h"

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

// The AVX-512 step (BiquadSection.cpp) on processors with AVX2 and fused multiply-adds: every
// lane of it computed in two or four vectors of eight floats or four doubles, with the same
// operations in the same order, so the bits are the AVX-512 step's. The weights are read from the
// design as the step goes: sixteen registers do not hold them.
    #define TARVEL_AVX2_TARGET __attribute__ ((target ("avx2,fma")))

// The state z1, z2 in lanes 0 and 1, and again in 2 and 3 (the dot products leave their sums in
// both halves too), so that its broadcasts are shuffles within the halves.
TARVEL_AVX2_TARGET [[gnu::always_inline]] inline __m256d state256 (double z1, double z2) noexcept
{
    return _mm256_set_pd (z2, z1, z2, z1);
}

// A mask of the non-finite floats among eight, one bit each.
TARVEL_AVX2_TARGET [[gnu::always_inline]] inline int nonFiniteOf (__m256 x) noexcept
{
    const __m256 magnitude = _mm256_andnot_ps (_mm256_set1_ps (-0.0f), x);
    return _mm256_movemask_ps (_mm256_cmp_ps (magnitude, _mm256_set1_ps (INFINITY), _CMP_NLT_UQ));
}

TARVEL_AVX2_TARGET [[gnu::always_inline]] inline __m256d lowFour (__m256 v) noexcept
{
    return _mm256_cvtps_pd (_mm256_castps256_ps128 (v));
}

TARVEL_AVX2_TARGET [[gnu::always_inline]] inline __m256d highFour (__m256 v) noexcept
{
    return _mm256_cvtps_pd (_mm256_extractf128_ps (v, 1));
}

TARVEL_AVX2_TARGET [[gnu::always_inline]] inline __m256 joined (__m256d low, __m256d high) noexcept
{
    return _mm256_set_m128 (_mm256_cvtpd_ps (high), _mm256_cvtpd_ps (low));
}

// The block's outputs 0-7 and 8-15 from its inputs in memory and the state in z.
TARVEL_AVX2_TARGET [[gnu::always_inline]] inline void outputs256 (const BiquadSectionDesign& d, __m256d z, const float* in, __m256& low,
                                                                  __m256& high) noexcept
{
    const float* column = d.floatImpulse + kBlock; // column j: outputs 0-7 at column - j, 8-15 at column + 8 - j
    __m256 evenLow = _mm256_mul_ps (_mm256_loadu_ps (column), _mm256_set1_ps (in[0]));
    __m256 evenHigh = _mm256_mul_ps (_mm256_loadu_ps (column + 8), _mm256_set1_ps (in[0]));
    __m256 oddLow = _mm256_mul_ps (_mm256_loadu_ps (column - 1), _mm256_set1_ps (in[1]));
    __m256 oddHigh = _mm256_mul_ps (_mm256_loadu_ps (column + 7), _mm256_set1_ps (in[1]));
    for (int j = 2; j < kBlock; j += 2)
    {
        const __m256 even = _mm256_set1_ps (in[j]), odd = _mm256_set1_ps (in[j + 1]);
        evenLow = _mm256_fmadd_ps (_mm256_loadu_ps (column - j), even, evenLow);
        evenHigh = _mm256_fmadd_ps (_mm256_loadu_ps (column + 8 - j), even, evenHigh);
        oddLow = _mm256_fmadd_ps (_mm256_loadu_ps (column - j - 1), odd, oddLow);
        oddHigh = _mm256_fmadd_ps (_mm256_loadu_ps (column + 7 - j), odd, oddHigh);
    }
    const __m256 fromInputsLow = _mm256_add_ps (evenLow, oddLow), fromInputsHigh = _mm256_add_ps (evenHigh, oddHigh);

    const __m256d state1 = _mm256_permute_pd (z, 0x0), state2 = _mm256_permute_pd (z, 0xf);
    __m256d quarter[4];
    const __m256d fromInputs[4] = { lowFour (fromInputsLow), highFour (fromInputsLow), lowFour (fromInputsHigh), highFour (fromInputsHigh) };
    for (int q = 0; q < 4; ++q)
        quarter[q] = _mm256_fmadd_pd (_mm256_load_pd (d.fromZ1 + 4 * q), state1,
                                      _mm256_fmadd_pd (_mm256_load_pd (d.fromZ2 + 4 * q), state2, fromInputs[q]));
    low = joined (quarter[0], quarter[1]);
    high = joined (quarter[2], quarter[3]);
}

// One block of sixteen samples from in to out (the same block, or one it does not overlap).
TARVEL_AVX2_TARGET [[gnu::always_inline]] inline void block256 (const BiquadSectionDesign& d, __m256d& z, const float* in, float* out) noexcept
{
    const __m256 xLow = _mm256_loadu_ps (in), xHigh = _mm256_loadu_ps (in + 8);
    const int nonFinite = nonFiniteOf (xLow) | (nonFiniteOf (xHigh) << 8);
    const int stateNonFinite = _mm256_movemask_pd (_mm256_cmp_pd (_mm256_andnot_pd (_mm256_set1_pd (-0.0), z),
                                                                  _mm256_set1_pd (INFINITY), _CMP_NLT_UQ))
                               & 3;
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
            outputs256 (d, z, cleaned, low, high);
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
    outputs256 (d, z, in, low, high);

    // The next state: the two dot products lane by lane as the AVX-512 step sums them.
    const __m256d x[4] = { lowFour (xLow), highFour (xLow), lowFour (xHigh), highFour (xHigh) };
    const double* end1 = d.endFromInput[0];
    const double* end2 = d.endFromInput[1];
    __m256d quarters[2];
    for (int h = 0; h < 2; ++h)
    {
        const __m256d dot1 = _mm256_fmadd_pd (_mm256_load_pd (end1 + 8 + 4 * h), x[2 + h], _mm256_mul_pd (_mm256_load_pd (end1 + 4 * h), x[h]));
        const __m256d dot2 = _mm256_fmadd_pd (_mm256_load_pd (end2 + 8 + 4 * h), x[2 + h], _mm256_mul_pd (_mm256_load_pd (end2 + 4 * h), x[h]));
        const __m256d pairs = _mm256_add_pd (_mm256_unpacklo_pd (dot1, dot2), _mm256_unpackhi_pd (dot1, dot2));
        quarters[h] = _mm256_add_pd (pairs, _mm256_permute2f128_pd (pairs, pairs, 0x01));
    }
    const __m256d sums = _mm256_add_pd (quarters[0], quarters[1]);
    const __m256d fromZ1 = _mm256_set_pd (d.endFromState[1], d.endFromState[0], d.endFromState[1], d.endFromState[0]);
    const __m256d fromZ2 = _mm256_set_pd (d.endFromState[3], d.endFromState[2], d.endFromState[3], d.endFromState[2]);
    z = _mm256_fmadd_pd (fromZ1, _mm256_permute_pd (z, 0x0), _mm256_fmadd_pd (fromZ2, _mm256_permute_pd (z, 0xf), sums));

    _mm256_storeu_ps (out, low);
    _mm256_storeu_ps (out + 8, high);
}

// The AVX-512 cascade's order of blocks: the second section a block behind the first.
template <int Channels, int Sections>
TARVEL_AVX2_TARGET void cascade256 (const BiquadSectionDesign& d, float* const* states, const float* const* inputs, float* const* buffers,
                                    int n) noexcept
{
    __m256d z[Channels * Sections];
    for (int k = 0; k < Channels * Sections; ++k)
        z[k] = state256 (states[k][0], states[k][1]);

    static_assert (Sections == 1 || Sections == 2);
    const int blocks = n / kBlock;
    const int i = blocks * kBlock;
    if constexpr (Sections == 1)
    {
        for (int at = 0; at < i; at += kBlock)
            for (int c = 0; c < Channels; ++c)
                block256 (d, z[c], inputs[c] + at, buffers[c] + at);
    }
    else if (blocks > 0)
    {
        for (int c = 0; c < Channels; ++c)
            block256 (d, z[c * 2], inputs[c], buffers[c]);
        for (int at = kBlock; at < i; at += kBlock)
            for (int c = 0; c < Channels; ++c)
            {
                block256 (d, z[c * 2], inputs[c] + at, buffers[c] + at);
                block256 (d, z[c * 2 + 1], buffers[c] + at - kBlock, buffers[c] + at - kBlock);
            }
        for (int c = 0; c < Channels; ++c)
            block256 (d, z[c * 2 + 1], buffers[c] + i - kBlock, buffers[c] + i - kBlock);
    }

    double z1[Channels * Sections], z2[Channels * Sections];
    for (int k = 0; k < Channels * Sections; ++k)
    {
        z1[k] = z[k][0];
        z2[k] = z[k][1];
    }
    BiquadSectionDetail::finishCascade<Channels, Sections> (d, z1, z2, states, inputs, buffers, i, n);
}

} // namespace

namespace BiquadSectionDetail
{
bool hasWide256() noexcept
{
    // Asked afresh each time: callers may ask while the library's statics are made.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}

void wide256Cascade (const BiquadSectionDesign& d, int sections, int channels, float* const* states, const float* const* inputs,
                     float* const* buffers, int n) noexcept
{
    BiquadSectionDetail::byShape (sections, channels, states, inputs, buffers,
                                  [&] (auto channelCount, auto sectionCount, float* const* s, const float* const* in, float* const* out)
                                  { cascade256<channelCount.value, sectionCount.value> (d, s, in, out, n); });
}
} // namespace BiquadSectionDetail

#else

namespace BiquadSectionDetail
{
bool hasWide256() noexcept
{
    return false;
}

void wide256Cascade (const BiquadSectionDesign&, int, int, float* const*, const float* const*, float* const*, int) noexcept {}
} // namespace BiquadSectionDetail

#endif
