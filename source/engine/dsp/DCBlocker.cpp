#include "engine/dsp/DCBlocker.h"
#include "engine/dsp/VectorLevel.h"

#include <cmath>

#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__)
    #include <immintrin.h>
    #define TARVEL_DC_WIDE 1
#else
    #define TARVEL_DC_WIDE 0
#endif

// The vector helpers are inlined into each compiled version of their caller, so no 64-byte
// vector crosses a call between code built for different instruction sets.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
using Vec8 = double __attribute__ ((vector_size (64)));
using Vec8f = float __attribute__ ((vector_size (32)));

// R, R^2, ..., R^8: the weights of the state in a group's eight outputs, each the one before
// times R, as every version below takes them.
struct Powers
{
    alignas (64) double of[8];
};

[[gnu::always_inline]] inline Powers powersOf (double r1) noexcept
{
    Powers powers;
    double p = r1;
    for (int k = 0; k < 8; ++k, p *= r1)
        powers.of[k] = p;
    return powers;
}

// What is done to each output sample before it is stored: nothing, or what the output meter's
// pass does before the host gets it (the hard clip min (max (x, -1), 1) or a copy, then 0 for
// anything not finite).
enum class Finish
{
    None,
    Finite,
    FiniteClip
};

template <Finish finish>
[[gnu::always_inline]] inline float finished (float x) noexcept
{
    if constexpr (finish == Finish::FiniteClip)
    {
        x = x < -1.0f ? -1.0f : x;
        x = x > 1.0f ? 1.0f : x;
    }
    if constexpr (finish != Finish::None)
        x = std::isfinite (x) ? x : 0.0f;
    return x;
}

// The recursion y = R y1 + d, d = x - x1, in double, eight samples per step. Within a step the
// differences are summed with their powers of R as a scan (e[k] = d[k] + R e[k-1], in three
// doubling steps), and each output is R^(k+1) y1 + e[k]. The last output, before its rounding
// to float, is the next step's y1: the only chain from one step to the next is its multiply and
// add. Several channels run side by side, so their chains overlap. In double the regrouping stays
// well inside the float recursion's own rounding. On x86-64 the groups run in float instead,
// sixteen samples a step (floatGroupsWide, floatGroupsAvx2, floatGroupsSse2).
template <int Channels, Finish finish>
[[gnu::always_inline]] inline void blockGroupsOf (const float* const* x, float* const* outputs, int groups, double r1, double* yState,
                                                  float* xState) noexcept
{
    const double r2 = r1 * r1, r4 = r2 * r2;
    Vec8 powers;
    std::memcpy (&powers, powersOf (r1).of, sizeof (powers));
    const Vec8 zero {};

    double y[Channels];
    // The previous group's input; its last lane is the sample before this group. (Vector-scalar
    // operations broadcast in one instruction, where a braced list of eight copies does not.)
    Vec8 last[Channels];
    for (int c = 0; c < Channels; ++c)
    {
        y[c] = yState[c];
        last[c] = zero + (double) xState[c];
    }

    for (int g = 0; g < groups; ++g)
        for (int c = 0; c < Channels; ++c)
        {
            Vec8f in;
            std::memcpy (&in, x[c] + 8 * g, sizeof (in));
            const Vec8 cur = __builtin_convertvector (in, Vec8);
            Vec8 e = cur - __builtin_shufflevector (cur, last[c], 15, 0, 1, 2, 3, 4, 5, 6);
            e = e + r1 * __builtin_shufflevector (e, zero, 8, 0, 1, 2, 3, 4, 5, 6);
            e = e + r2 * __builtin_shufflevector (e, zero, 8, 8, 0, 1, 2, 3, 4, 5);
            e = e + r4 * __builtin_shufflevector (e, zero, 8, 8, 8, 8, 0, 1, 2, 3);
            const Vec8 out = powers * y[c] + e;
            y[c] = out[7];
            last[c] = cur;
            Vec8f outf = __builtin_convertvector (out, Vec8f);
            for (int k = 0; k < 8; ++k)
                outf[k] = finished<finish> (outf[k]);
            std::memcpy (outputs[c] + 8 * g, &outf, sizeof (outf));
        }

    for (int c = 0; c < Channels; ++c)
    {
        yState[c] = y[c];
        if (groups > 0)
            xState[c] = (float) last[c][7];
    }
}

#if TARVEL_DC_WIDE
// On x86-64 the groups are sixteen samples in float: a vector holds twice the samples it holds in
// double, and nothing is converted. Each lane k takes d[k] = x[k] - x[k-1], then
// e[k] = e[k] + R^s e[k-s] for s = 1, 2, 4 and 8 (0 where k < s), then R^(k+1) y1 + e[k]; the
// last output is the next group's y1. With AVX2 and AVX-512 every multiply-add is fused, at the
// baseline it is a multiply and an add. The state then rounds to float once a group, where the
// plain float recursion rounds it once a sample.
struct FloatConstants
{
    alignas (64) float powers[16]; // R, R^2, ..., R^16
    float f1, f2, f4, f8;          // R, R^2, R^4, R^8
};

inline FloatConstants floatConstantsOf (double r1) noexcept
{
    FloatConstants k;
    double p = r1;
    for (int i = 0; i < 16; ++i, p *= r1)
        k.powers[i] = (float) p;
    k.f1 = k.powers[0];
    k.f2 = k.powers[1];
    k.f4 = k.powers[3];
    k.f8 = k.powers[7];
    return k;
}

// finished on eight lanes, with the same bits. The clip leaves NaN the only sample that is not
// finite.
template <Finish finish>
__attribute__ ((target ("avx2"), always_inline)) inline __m256 finished8 (__m256 v) noexcept
{
    if constexpr (finish == Finish::FiniteClip)
    {
        v = _mm256_min_ps (_mm256_set1_ps (1.0f), _mm256_max_ps (_mm256_set1_ps (-1.0f), v));
        v = _mm256_and_ps (v, _mm256_cmp_ps (v, v, _CMP_ORD_Q));
    }
    if constexpr (finish == Finish::Finite)
        v = _mm256_and_ps (v, _mm256_cmp_ps (_mm256_andnot_ps (_mm256_set1_ps (-0.0f), v), _mm256_set1_ps (INFINITY), _CMP_LT_OQ));
    return v;
}

// finished on sixteen lanes, with the same bits.
template <Finish finish>
__attribute__ ((target ("avx512f,avx512dq"), always_inline)) inline __m512 finished16 (__m512 v) noexcept
{
    if constexpr (finish == Finish::FiniteClip)
    {
        v = _mm512_min_ps (_mm512_set1_ps (1.0f), _mm512_max_ps (_mm512_set1_ps (-1.0f), v));
        v = _mm512_maskz_mov_ps (_mm512_cmp_ps_mask (v, v, _CMP_ORD_Q), v);
    }
    if constexpr (finish == Finish::Finite)
        v = _mm512_maskz_mov_ps (_mm512_cmp_ps_mask (_mm512_abs_ps (v), _mm512_set1_ps (INFINITY), _CMP_LT_OQ), v);
    return v;
}

// The lanes of v moved up by S, the top S lanes of before entering at the bottom.
template <int S>
__attribute__ ((target ("avx512f"), always_inline)) inline __m512 up16 (__m512 before, __m512 v) noexcept
{
    return _mm512_castsi512_ps (_mm512_alignr_epi32 (_mm512_castps_si512 (v), _mm512_castps_si512 (before), 16 - S));
}

struct WideConstants
{
    __m512 powers, f1, f2, f4, f8;
};

// Groups go in chunks: every group's differences and scan first, since they wait on nothing
// before, then the chain from y to y through them. Scanning and chaining group by group kept too
// many scans in flight behind the chain for the processor to overlap.
template <int Channels, int Groups, Finish finish>
__attribute__ ((target ("avx512f,avx512dq,fma"), always_inline)) inline void wideChunk (const float* const* x, float* const* outputs, int first,
                                                                                       const WideConstants& k, __m512* y, __m512* last) noexcept
{
    const __m512 zero = _mm512_setzero_ps();
    __m512 scans[Groups][Channels];
    for (int g = 0; g < Groups; ++g)
        for (int c = 0; c < Channels; ++c)
        {
            const __m512 cur = _mm512_loadu_ps (x[c] + 16 * (first + g));
            __m512 e = _mm512_sub_ps (cur, up16<1> (last[c], cur));
            e = _mm512_fmadd_ps (k.f1, up16<1> (zero, e), e);
            e = _mm512_fmadd_ps (k.f2, up16<2> (zero, e), e);
            e = _mm512_fmadd_ps (k.f4, up16<4> (zero, e), e);
            scans[g][c] = _mm512_fmadd_ps (k.f8, up16<8> (zero, e), e);
            last[c] = cur;
        }

    const __m512i lastLane = _mm512_set1_epi32 (15);
    for (int g = 0; g < Groups; ++g)
        for (int c = 0; c < Channels; ++c)
        {
            const __m512 out = _mm512_fmadd_ps (k.powers, y[c], scans[g][c]);
            y[c] = _mm512_permutexvar_ps (lastLane, out);
            _mm512_storeu_ps (outputs[c] + 16 * (first + g), finished16<finish> (out));
        }
}

// Groups of sixteen, from the state y and the last input as the caller keeps them.
template <int Channels, Finish finish>
__attribute__ ((target ("avx512f,avx512dq,fma"))) void floatGroupsWide (const float* const* x, float* const* outputs, int groups, double r1,
                                                                        double* yState, float* xState) noexcept
{
    const FloatConstants c = floatConstantsOf (r1);
    const WideConstants k { _mm512_load_ps (c.powers), _mm512_set1_ps (c.f1), _mm512_set1_ps (c.f2), _mm512_set1_ps (c.f4), _mm512_set1_ps (c.f8) };

    const float* channels[Channels];
    float* outs[Channels];
    __m512 y[Channels], last[Channels];
    for (int ch = 0; ch < Channels; ++ch)
    {
        channels[ch] = x[ch];
        outs[ch] = outputs[ch];
        y[ch] = _mm512_set1_ps ((float) yState[ch]);
        last[ch] = _mm512_set1_ps (xState[ch]);
    }

    constexpr int chunk = 4;
    int g = 0;
    for (; g + chunk <= groups; g += chunk)
        wideChunk<Channels, chunk, finish> (channels, outs, g, k, y, last);
    for (; g < groups; ++g)
        wideChunk<Channels, 1, finish> (channels, outs, g, k, y, last);

    for (int ch = 0; ch < Channels; ++ch)
    {
        yState[ch] = _mm512_cvtss_f32 (y[ch]);
        if (groups > 0)
            xState[ch] = _mm512_cvtss_f32 (_mm512_permutexvar_ps (_mm512_set1_epi32 (15), last[ch]));
    }
}

// The same groups for AVX2, each two vectors of eight (samples 0-7 and 8-15) with the operations
// of the sixteen lanes, zero lanes included, so the bits are too.
// The lanes of v moved up by S (1 or 2), the top S lanes of before entering at the bottom.
template <int S>
__attribute__ ((target ("avx2"), always_inline)) inline __m256 up8 (__m256 before, __m256 v) noexcept
{
    const __m256i joined = _mm256_castps_si256 (_mm256_permute2f128_ps (before, v, 0x21));
    return _mm256_castsi256_ps (_mm256_alignr_epi8 (_mm256_castps_si256 (v), joined, 16 - 4 * S));
}

struct Avx2Constants
{
    __m256 powersLow, powersHigh, f1, f2, f4, f8, zero;
};

template <int Channels, int Groups, Finish finish>
__attribute__ ((target ("avx2,fma"), always_inline)) inline void avx2Chunk (const float* const* x, float* const* outputs, int first,
                                                                           const Avx2Constants& k, __m256* y, __m256* lastHigh) noexcept
{
    __m256 scans[Groups][Channels][2];
    for (int g = 0; g < Groups; ++g)
        for (int c = 0; c < Channels; ++c)
        {
            const float* block = x[c] + 16 * (first + g);
            const __m256 low = _mm256_loadu_ps (block), high = _mm256_loadu_ps (block + 8);
            __m256 eLow = _mm256_sub_ps (low, up8<1> (lastHigh[c], low));
            __m256 eHigh = _mm256_sub_ps (high, up8<1> (low, high));
            const __m256 s1Low = up8<1> (k.zero, eLow), s1High = up8<1> (eLow, eHigh);
            eLow = _mm256_fmadd_ps (k.f1, s1Low, eLow);
            eHigh = _mm256_fmadd_ps (k.f1, s1High, eHigh);
            const __m256 s2Low = up8<2> (k.zero, eLow), s2High = up8<2> (eLow, eHigh);
            eLow = _mm256_fmadd_ps (k.f2, s2Low, eLow);
            eHigh = _mm256_fmadd_ps (k.f2, s2High, eHigh);
            const __m256 s4Low = _mm256_permute2f128_ps (k.zero, eLow, 0x21), s4High = _mm256_permute2f128_ps (eLow, eHigh, 0x21);
            eLow = _mm256_fmadd_ps (k.f4, s4Low, eLow);
            eHigh = _mm256_fmadd_ps (k.f4, s4High, eHigh);
            // Eight lanes up: the low half takes zeros, the high half the low one.
            scans[g][c][0] = _mm256_fmadd_ps (k.f8, k.zero, eLow);
            scans[g][c][1] = _mm256_fmadd_ps (k.f8, eLow, eHigh);
            lastHigh[c] = high;
        }

    const __m256i lastLane = _mm256_set1_epi32 (7);
    for (int g = 0; g < Groups; ++g)
        for (int c = 0; c < Channels; ++c)
        {
            float* block = outputs[c] + 16 * (first + g);
            const __m256 outLow = _mm256_fmadd_ps (k.powersLow, y[c], scans[g][c][0]);
            const __m256 outHigh = _mm256_fmadd_ps (k.powersHigh, y[c], scans[g][c][1]);
            y[c] = _mm256_permutevar8x32_ps (outHigh, lastLane);
            _mm256_storeu_ps (block, finished8<finish> (outLow));
            _mm256_storeu_ps (block + 8, finished8<finish> (outHigh));
        }
}

template <int Channels, Finish finish>
__attribute__ ((target ("avx2,fma"))) void floatGroupsAvx2 (const float* const* x, float* const* outputs, int groups, double r1, double* yState,
                                                            float* xState) noexcept
{
    const FloatConstants c = floatConstantsOf (r1);
    const Avx2Constants k { _mm256_load_ps (c.powers),      _mm256_load_ps (c.powers + 8), _mm256_set1_ps (c.f1), _mm256_set1_ps (c.f2),
                            _mm256_set1_ps (c.f4),          _mm256_set1_ps (c.f8),         _mm256_setzero_ps() };

    const float* channels[Channels];
    float* outs[Channels];
    __m256 y[Channels], lastHigh[Channels];
    for (int ch = 0; ch < Channels; ++ch)
    {
        channels[ch] = x[ch];
        outs[ch] = outputs[ch];
        y[ch] = _mm256_set1_ps ((float) yState[ch]);
        lastHigh[ch] = _mm256_set1_ps (xState[ch]);
    }

    constexpr int chunk = 4;
    int g = 0;
    for (; g + chunk <= groups; g += chunk)
        avx2Chunk<Channels, chunk, finish> (channels, outs, g, k, y, lastHigh);
    for (; g < groups; ++g)
        avx2Chunk<Channels, 1, finish> (channels, outs, g, k, y, lastHigh);

    for (int ch = 0; ch < Channels; ++ch)
    {
        yState[ch] = _mm256_cvtss_f32 (y[ch]);
        if (groups > 0)
            xState[ch] = _mm256_cvtss_f32 (_mm256_permutevar8x32_ps (lastHigh[ch], _mm256_set1_epi32 (7)));
    }
}

// finished on four lanes, with the same bits.
template <Finish finish>
[[gnu::always_inline]] inline __m128 finished4 (__m128 v) noexcept
{
    if constexpr (finish == Finish::FiniteClip)
    {
        v = _mm_min_ps (_mm_set1_ps (1.0f), _mm_max_ps (_mm_set1_ps (-1.0f), v));
        v = _mm_and_ps (v, _mm_cmpord_ps (v, v));
    }
    if constexpr (finish == Finish::Finite)
        v = _mm_and_ps (v, _mm_cmplt_ps (_mm_andnot_ps (_mm_set1_ps (-0.0f), v), _mm_set1_ps (INFINITY)));
    return v;
}

// The float groups for the x86-64 baseline (SSE2), four vectors of four per group. SSE2 has no
// fused multiply-add: each is a multiply and an add, lane for lane, zero lanes included.
// The lanes of v moved up by S (1 or 2), the top S lanes of before entering at the bottom.
template <int S>
[[gnu::always_inline]] inline __m128 up4 (__m128 before, __m128 v) noexcept
{
    if constexpr (S == 1)
        return _mm_shuffle_ps (_mm_shuffle_ps (before, v, _MM_SHUFFLE (0, 0, 3, 3)), v, _MM_SHUFFLE (2, 1, 2, 0));
    else
        return _mm_shuffle_ps (before, v, _MM_SHUFFLE (1, 0, 3, 2));
}

template <int Channels, Finish finish>
void floatGroupsSse2 (const float* const* x, float* const* outputs, int groups, double r1, double* yState, float* xState) noexcept
{
    const FloatConstants k = floatConstantsOf (r1);
    const __m128 f1 = _mm_set1_ps (k.f1), f2 = _mm_set1_ps (k.f2), f4 = _mm_set1_ps (k.f4), f8 = _mm_set1_ps (k.f8), zero = _mm_setzero_ps();
    const auto step = [] (__m128 e, __m128 f, __m128 shifted) __attribute__ ((always_inline)) { return _mm_add_ps (e, _mm_mul_ps (f, shifted)); };

    __m128 y[Channels], last[Channels];
    for (int c = 0; c < Channels; ++c)
    {
        y[c] = _mm_set1_ps ((float) yState[c]);
        last[c] = _mm_set1_ps (xState[c]);
    }

    for (int g = 0; g < groups; ++g)
        for (int c = 0; c < Channels; ++c)
        {
            const float* block = x[c] + 16 * g;
            __m128 v[4], e[4];
            for (int q = 0; q < 4; ++q)
                v[q] = _mm_loadu_ps (block + 4 * q);
            e[0] = _mm_sub_ps (v[0], up4<1> (last[c], v[0]));
            for (int q = 1; q < 4; ++q)
                e[q] = _mm_sub_ps (v[q], up4<1> (v[q - 1], v[q]));

            // One lane up and two: within and across the vectors; four and eight: whole vectors.
            for (int q = 3; q >= 0; --q)
                e[q] = step (e[q], f1, up4<1> (q > 0 ? e[q - 1] : zero, e[q]));
            for (int q = 3; q >= 0; --q)
                e[q] = step (e[q], f2, up4<2> (q > 0 ? e[q - 1] : zero, e[q]));
            for (int q = 3; q >= 0; --q)
                e[q] = step (e[q], f4, q >= 1 ? e[q - 1] : zero);
            for (int q = 3; q >= 0; --q)
                e[q] = step (e[q], f8, q >= 2 ? e[q - 2] : zero);

            __m128 out[4];
            for (int q = 0; q < 4; ++q)
                out[q] = _mm_add_ps (_mm_mul_ps (_mm_loadu_ps (k.powers + 4 * q), y[c]), e[q]);
            y[c] = _mm_shuffle_ps (out[3], out[3], _MM_SHUFFLE (3, 3, 3, 3));
            last[c] = v[3];
            for (int q = 0; q < 4; ++q)
                _mm_storeu_ps (outputs[c] + 16 * g + 4 * q, finished4<finish> (out[q]));
        }

    for (int c = 0; c < Channels; ++c)
    {
        yState[c] = _mm_cvtss_f32 (y[c]);
        if (groups > 0)
            xState[c] = _mm_cvtss_f32 (_mm_shuffle_ps (last[c], last[c], _MM_SHUFFLE (3, 3, 3, 3)));
    }
}

#endif

// The whole groups of n samples, of one channel or two side by side, in the version for the level
// in use. Returns how many samples they took.
template <int Channels, Finish finish>
int blockGroups (const float* const* x, float* const* outputs, int n, double r1, double* yState, float* xState) noexcept
{
#if TARVEL_DC_WIDE
    switch (activeVectorLevel())
    {
        case VectorLevel::avx512: floatGroupsWide<Channels, finish> (x, outputs, n / 16, r1, yState, xState); return n / 16 * 16;
        case VectorLevel::avx2: floatGroupsAvx2<Channels, finish> (x, outputs, n / 16, r1, yState, xState); return n / 16 * 16;
        default: floatGroupsSse2<Channels, finish> (x, outputs, n / 16, r1, yState, xState); return n / 16 * 16;
    }
#else
    blockGroupsOf<Channels, finish> (x, outputs, n / 8, r1, yState, xState);
    return n / 8 * 8;
#endif
}

// A block of one channel or two (inputs[k] into outputs[k], with the state x1[k], y1[k]): whole
// groups, then the rest of the block one sample at a time. An output may be its input.
template <int Channels, Finish finish>
void blockChannels (const float* const* inputs, float* const* outputs, int n, double r1, float* x1, float* y1) noexcept
{
    double y[Channels];
    float xPrev[Channels];
    for (int c = 0; c < Channels; ++c)
    {
        y[c] = y1[c];
        xPrev[c] = x1[c];
    }

    const int grouped = blockGroups<Channels, finish> (inputs, outputs, n, r1, y, xPrev);

    for (int c = 0; c < Channels; ++c)
    {
        for (int i = grouped; i < n; ++i)
        {
            const float x = inputs[c][i];
            y[c] = r1 * y[c] + ((double) x - xPrev[c]);
            xPrev[c] = x;
            outputs[c][i] = finished<finish> ((float) y[c]);
        }
        float yPrev = (float) y[c];

        // The state is the unfinished output. A non-finite sample would otherwise stay in the
        // recursion for good.
        if (! std::isfinite (xPrev[c]) || ! std::isfinite (yPrev))
            xPrev[c] = yPrev = 0.0f;
        x1[c] = xPrev[c];
        y1[c] = yPrev;
    }
}

// count channels from firstChannel (of the state x1, y1), a pair at a time. False, with nothing
// written, for channels outside the state.
template <Finish finish>
bool processPairs (const float* const* inputs, float* const* outputs, int firstChannel, int count, int n, double r1, std::vector<float>& x1,
                   std::vector<float>& y1) noexcept
{
    if (count <= 0 || firstChannel < 0 || (size_t) (firstChannel + count) > x1.size())
        return false;
    for (int c = 0; c < count && n > 0; c += 2)
    {
        float* x1State = x1.data() + firstChannel + c;
        float* y1State = y1.data() + firstChannel + c;
        if (count - c >= 2)
            blockChannels<2, finish> (inputs + c, outputs + c, n, r1, x1State, y1State);
        else
            blockChannels<1, finish> (inputs + c, outputs + c, n, r1, x1State, y1State);
    }
    return true;
}
} // namespace

namespace QandelDSP
{
float DCBlocker::coefficientFor (double sampleRate) noexcept
{
    // The pole is e^(-w / fs) for a corner w: 0.999 at 48 kHz is w = -48000 ln 0.999, and the
    // same w at fs is 0.999^(48000 / fs) (pow of 0.999 to exactly 1 is 0.999).
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return 0.999f;
    return (float) std::pow (0.999, 48000.0 / sampleRate);
}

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
    processChannels (&buffer, channel, 1, numSamples, parameters);
}

void DCBlocker::processChannels (float* const* buffers, int firstChannel, int count, int numSamples, const DCBlockerParameters& parameters)
{
    processPairs<Finish::None> (buffers, buffers, firstChannel, count, limitLength (numSamples), parameters.coefficient, x1, y1);
}

bool DCBlocker::processChannelsFinite (const float* const* inputs, float* const* outputs, int firstChannel, int count, int numSamples,
                                       const DCBlockerParameters& parameters, bool clip)
{
    const int n = limitLength (numSamples);
    if (clip)
        return processPairs<Finish::FiniteClip> (inputs, outputs, firstChannel, count, n, parameters.coefficient, x1, y1);
    return processPairs<Finish::Finite> (inputs, outputs, firstChannel, count, n, parameters.coefficient, x1, y1);
}
} // namespace QandelDSP
