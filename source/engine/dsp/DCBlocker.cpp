#include "engine/dsp/DCBlocker.h"
#include "engine/dsp/VectorLevel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__)
    #include "engine/dsp/X86Intrinsics.h"
    #define TARVEL_DC_WIDE 1
#else
    #define TARVEL_DC_WIDE 0
#endif

// The vector helpers are inlined into each compiled version of their caller, so no 32- or 64-byte
// vector crosses a call between code built for different instruction sets.
#pragma GCC diagnostic ignored "-Wpsabi"

// A group is sixteen samples in float. Each lane k takes d[k] = x[k] - x[k-1], then
// e[k] = e[k] + R^s e[k-s] for s = 1, 2, 4 and 8 (0 where k < s), then R^(k+1) y1 + e[k]; the
// last output is the next group's y1. With AVX2 and AVX-512 every multiply-add is fused; the
// portable version takes a multiply and an add. The state rounds to float once a group, where the
// plain float recursion rounds it once a sample.
// A lane depends on no later lane, so a group begun in one call and ended in a later one is run
// whole each time, the inputs it has not had yet read as 0: its outputs are the whole group's.
// A state that is not finite (a non-finite input would otherwise stay in the recursion for good)
// is cleared at the end of every grid cell.
namespace
{
using QandelDSP::DCBlocker;

constexpr int kGroup = DCBlocker::kGroupSamples;
constexpr int kGroupsPerCell = kGridCellSamples / kGroup;
static_assert (kGridCellSamples % kGroup == 0);

// What is done to each output sample before it is stored: nothing, or what the output meter's
// pass does before the host gets it (the hard clip min (max (x, -1), 1) or a copy, then 0 for
// anything not finite).
enum class Finish
{
    None,
    Finite,
    FiniteClip
};

// R, R^2, ..., R^16 (the blocker's, each the product in double, rounded) and the scan's factors
// R, R^2, R^4, R^8 taken from them.
struct Coefficient
{
    explicit Coefficient (const float* p) noexcept : powers (p), f1 (p[0]), f2 (p[1]), f4 (p[3]), f8 (p[7]) {}
    const float* powers;
    float f1, f2, f4, f8;
};

// Whole groups of one channel or two side by side: groups of them from x into outputs (which may
// be x), from the state y and last (the input before the first group), cellGroup being the first
// group's place in its cell. Each version below computes the same lanes; the state is cleared at
// the end of a cell where it is not finite.
template <int Channels>
struct Run
{
    const float* const* x;
    float* const* outputs;
    int groups;
    const Coefficient& k;
    float* y;
    float* last;
    int cellGroup;
};

// A run's groups walked cell by cell: each step takes part groups from g on, the four of a whole
// cell at once or the run's groups in a cell it holds only in part, and may end a cell.
struct CellWalk
{
    int groups, cellGroup, g = 0, part = 0;

    bool next() noexcept
    {
        g += part;
        if (g >= groups)
            return false;
        part = std::min (kGroupsPerCell - cellGroup, groups - g);
        cellGroup = (cellGroup + part) % kGroupsPerCell;
        return true;
    }
    bool wholeCell() const noexcept { return part == kGroupsPerCell; }
    bool endsCell() const noexcept { return cellGroup == 0; }
};

// The portable version, four vectors of four per group (lowered to whatever the target has).
using Four = float __attribute__ ((vector_size (16)));
using FourMask = int __attribute__ ((vector_size (16)));

// The lanes of v moved up by S (1 or 2), the top S lanes of before entering at the bottom.
template <int S>
[[gnu::always_inline]] inline Four up4 (Four before, Four v) noexcept
{
#if TARVEL_DC_WIDE
    // Two shuffles and one, where the compiler's own choice for the baseline took more.
    const __m128 b = (__m128) before, x = (__m128) v;
    if constexpr (S == 1)
        return (Four) _mm_shuffle_ps (_mm_shuffle_ps (b, x, _MM_SHUFFLE (0, 0, 3, 3)), x, _MM_SHUFFLE (2, 1, 2, 0));
    else
        return (Four) _mm_shuffle_ps (b, x, _MM_SHUFFLE (1, 0, 3, 2));
#else
    if constexpr (S == 1)
        return __builtin_shufflevector (before, v, 3, 4, 5, 6);
    else
        return __builtin_shufflevector (before, v, 2, 3, 4, 5);
#endif
}

template <Finish finish>
[[gnu::always_inline]] inline Four finished4 (Four v) noexcept
{
#if TARVEL_DC_WIDE
    // The baseline's min, max and masks, as the wider versions take them.
    __m128 x = (__m128) v;
    if constexpr (finish == Finish::FiniteClip)
    {
        x = _mm_min_ps (_mm_set1_ps (1.0f), _mm_max_ps (_mm_set1_ps (-1.0f), x));
        x = _mm_and_ps (x, _mm_cmpord_ps (x, x));
    }
    if constexpr (finish == Finish::Finite)
        x = _mm_and_ps (x, _mm_cmplt_ps (_mm_andnot_ps (_mm_set1_ps (-0.0f), x), _mm_set1_ps (INFINITY)));
    return (Four) x;
#else
    const Four zero {}, one = zero + 1.0f, infinity = zero + INFINITY;
    if constexpr (finish == Finish::FiniteClip)
    {
        v = v < -one ? -one : v;
        v = v > one ? one : v;
        v = v == v ? v : zero;
    }
    if constexpr (finish == Finish::Finite)
    {
        const FourMask finite = (v < infinity) & (v > -infinity);
        v = finite ? v : zero;
    }
    return v;
#endif
}

template <int Channels, Finish finish>
[[gnu::noinline]] void portableGroups (const Run<Channels>& run) noexcept
{
    const Coefficient& k = run.k;
    const Four zero {}, f1 = zero + k.f1, f2 = zero + k.f2, f4 = zero + k.f4, f8 = zero + k.f8;
    const auto step = [] (Four e, Four f, Four shifted) __attribute__ ((always_inline)) { return e + f * shifted; };
    // The state in locals: through the run's pointers every store of an output would read it again.
    float y[Channels], last[Channels];
    std::copy_n (run.y, Channels, y);
    std::copy_n (run.last, Channels, last);
    const auto group = [&] (int g) __attribute__ ((always_inline))
    {
        for (int c = 0; c < Channels; ++c)
        {
            const float* block = run.x[c] + kGroup * g;
            Four v[4], e[4];
            std::memcpy (v, block, sizeof (v));
            e[0] = v[0] - up4<1> (zero + last[c], v[0]);
            for (int q = 1; q < 4; ++q)
                e[q] = v[q] - up4<1> (v[q - 1], v[q]);
            // One lane up and two: within and across the vectors; four and eight: whole vectors.
            for (int q = 3; q >= 0; --q)
                e[q] = step (e[q], f1, up4<1> (q > 0 ? e[q - 1] : zero, e[q]));
            for (int q = 3; q >= 0; --q)
                e[q] = step (e[q], f2, up4<2> (q > 0 ? e[q - 1] : zero, e[q]));
            for (int q = 3; q >= 0; --q)
                e[q] = step (e[q], f4, q >= 1 ? e[q - 1] : zero);
            for (int q = 3; q >= 0; --q)
                e[q] = step (e[q], f8, q >= 2 ? e[q - 2] : zero);

            const Four from = zero + y[c];
            Four out[4];
            for (int q = 0; q < 4; ++q)
            {
                Four powers;
                std::memcpy (&powers, k.powers + 4 * q, sizeof (powers));
                out[q] = powers * from + e[q];
            }
            y[c] = out[3][3];
            last[c] = v[3][3];
            for (int q = 0; q < 4; ++q)
            {
                const Four stored = finished4<finish> (out[q]);
                std::memcpy (run.outputs[c] + kGroup * g + 4 * q, &stored, sizeof (stored));
            }
        }
    };
    for (CellWalk w { run.groups, run.cellGroup }; w.next();)
    {
        for (int j = 0; j < w.part; ++j)
            group (w.g + j);
        if (w.endsCell())
            for (int c = 0; c < Channels; ++c)
                if (! std::isfinite (y[c]) || ! std::isfinite (last[c]))
                    y[c] = last[c] = 0.0f;
    }
    std::copy_n (y, Channels, run.y);
    std::copy_n (last, Channels, run.last);
}

#if TARVEL_DC_WIDE
// The version for AVX-512, a group a vector.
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
            const __m512 cur = _mm512_loadu_ps (x[c] + kGroup * (first + g));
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
            _mm512_storeu_ps (outputs[c] + kGroup * (first + g), finished16<finish> (out));
        }
}

template <int Channels, Finish finish>
__attribute__ ((target ("avx512f,avx512dq,fma"))) void wideGroups (const Run<Channels>& run) noexcept
{
    const Coefficient& c = run.k;
    const WideConstants k { _mm512_loadu_ps (c.powers), _mm512_set1_ps (c.f1), _mm512_set1_ps (c.f2), _mm512_set1_ps (c.f4), _mm512_set1_ps (c.f8) };
    const float* channels[Channels];
    float* outs[Channels];
    __m512 y[Channels], last[Channels];
    for (int ch = 0; ch < Channels; ++ch)
    {
        channels[ch] = run.x[ch];
        outs[ch] = run.outputs[ch];
        y[ch] = _mm512_set1_ps (run.y[ch]);
        last[ch] = _mm512_set1_ps (run.last[ch]);
    }

    for (CellWalk w { run.groups, run.cellGroup }; w.next();)
    {
        if (w.wholeCell())
            wideChunk<Channels, kGroupsPerCell, finish> (channels, outs, w.g, k, y, last);
        else
            for (int j = 0; j < w.part; ++j)
                wideChunk<Channels, 1, finish> (channels, outs, w.g + j, k, y, last);
        if (w.endsCell())
            for (int ch = 0; ch < Channels; ++ch)
                if (__builtin_expect ((_mm512_fpclass_ps_mask (y[ch], 0x99) | _mm512_mask_fpclass_ps_mask (0x8000, last[ch], 0x99)) != 0, 0))
                    y[ch] = last[ch] = _mm512_setzero_ps();
    }

    for (int ch = 0; ch < Channels; ++ch)
    {
        run.y[ch] = _mm512_cvtss_f32 (y[ch]);
        run.last[ch] = _mm512_cvtss_f32 (_mm512_permutexvar_ps (_mm512_set1_epi32 (15), last[ch]));
    }
}

// The version for AVX2, each group two vectors of eight (samples 0-7 and 8-15) with the operations
// of the sixteen lanes, zero lanes included, so the bits are AVX-512's.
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
            const float* block = x[c] + kGroup * (first + g);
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
            float* block = outputs[c] + kGroup * (first + g);
            const __m256 outLow = _mm256_fmadd_ps (k.powersLow, y[c], scans[g][c][0]);
            const __m256 outHigh = _mm256_fmadd_ps (k.powersHigh, y[c], scans[g][c][1]);
            y[c] = _mm256_permutevar8x32_ps (outHigh, lastLane);
            _mm256_storeu_ps (block, finished8<finish> (outLow));
            _mm256_storeu_ps (block + 8, finished8<finish> (outHigh));
        }
}

template <int Channels, Finish finish>
__attribute__ ((target ("avx2,fma"))) void avx2Groups (const Run<Channels>& run) noexcept
{
    const Coefficient& c = run.k;
    const Avx2Constants k { _mm256_loadu_ps (c.powers), _mm256_loadu_ps (c.powers + 8), _mm256_set1_ps (c.f1), _mm256_set1_ps (c.f2),
                            _mm256_set1_ps (c.f4),     _mm256_set1_ps (c.f8),         _mm256_setzero_ps() };
    const float* channels[Channels];
    float* outs[Channels];
    __m256 y[Channels], lastHigh[Channels];
    for (int ch = 0; ch < Channels; ++ch)
    {
        channels[ch] = run.x[ch];
        outs[ch] = run.outputs[ch];
        y[ch] = _mm256_set1_ps (run.y[ch]);
        lastHigh[ch] = _mm256_set1_ps (run.last[ch]);
    }

    const __m256i lastLane = _mm256_set1_epi32 (7);
    for (CellWalk w { run.groups, run.cellGroup }; w.next();)
    {
        if (w.wholeCell())
            avx2Chunk<Channels, kGroupsPerCell, finish> (channels, outs, w.g, k, y, lastHigh);
        else
            for (int j = 0; j < w.part; ++j)
                avx2Chunk<Channels, 1, finish> (channels, outs, w.g + j, k, y, lastHigh);
        if (w.endsCell())
            for (int ch = 0; ch < Channels; ++ch)
                if (__builtin_expect (! std::isfinite (_mm256_cvtss_f32 (y[ch]))
                                          || ! std::isfinite (_mm256_cvtss_f32 (_mm256_permutevar8x32_ps (lastHigh[ch], lastLane))),
                                      0))
                    y[ch] = lastHigh[ch] = _mm256_setzero_ps();
    }

    for (int ch = 0; ch < Channels; ++ch)
    {
        run.y[ch] = _mm256_cvtss_f32 (y[ch]);
        run.last[ch] = _mm256_cvtss_f32 (_mm256_permutevar8x32_ps (lastHigh[ch], lastLane));
    }
}
#endif

// The whole groups of a run in the version for the level in use.
template <int Channels, Finish finish>
void runGroups (const Run<Channels>& run) noexcept
{
    if (run.groups <= 0)
        return;
#if TARVEL_DC_WIDE
    switch (activeVectorLevel())
    {
        case VectorLevel::avx512: wideGroups<Channels, finish> (run); return;
        case VectorLevel::avx2: avx2Groups<Channels, finish> (run); return;
        default: break;
    }
#endif
    portableGroups<Channels, finish> (run);
}

// The part of a channel's current group that a call holds, from the group's place begun on for
// length samples (to its end at most): the group run whole from the inputs it has had (the rest
// read as 0), its new lanes written out. A group that ends here moves the state on; one that does
// not keeps its inputs so far.
template <Finish finish>
[[gnu::noinline]] void partOfGroup (const float* input, float* output, int begun, int length, const Coefficient& k, float& y, float& x1, float* groupInputs,
                  int cellGroup) noexcept
{
    alignas (64) float in[kGroup] = {}, out[kGroup];
    std::copy_n (groupInputs, begun, in);
    std::copy_n (input, length, in + begun);
    const float* ins[1] = { in };
    float* outs[1] = { out };
    float groupY = y, groupX = x1;
    runGroups<1, finish> ({ ins, outs, 1, k, &groupY, &groupX, cellGroup });
    std::copy_n (out + begun, length, output);
    if (begun + length == kGroup)
    {
        y = groupY;
        x1 = groupX;
    }
    else
        std::copy_n (in + begun, length, groupInputs + begun);
}

// A call of n samples for channels firstChannel ... firstChannel + Channels - 1, which stand at the
// same place: the group begun before it, the whole groups, then a group begun for the next call.
template <int Channels, Finish finish>
void processAtPlace (const float* const* inputs, float* const* outputs, int firstChannel, int n, const Coefficient& k, DCBlocker& b) noexcept
{
    int place = b.places[(size_t) firstChannel];
    const auto part = [&] (int at, int length)
    {
        for (int c = 0; c < Channels; ++c)
        {
            const size_t ch = (size_t) (firstChannel + c);
            partOfGroup<finish> (inputs[c] + at, outputs[c] + at, place % kGroup, length, k, b.y1[ch], b.x1[ch],
                                 b.groupInputs.data() + ch * kGroup, place / kGroup);
        }
        place = (place + length) % kGridCellSamples;
    };

    int at = 0;
    if (place % kGroup != 0)
    {
        at = std::min (n, kGroup - place % kGroup);
        part (0, at);
    }
    const int groups = (n - at) / kGroup;
    if (groups > 0)
    {
        const float* ins[Channels];
        float* outs[Channels];
        for (int c = 0; c < Channels; ++c)
        {
            ins[c] = inputs[c] + at;
            outs[c] = outputs[c] + at;
        }
        runGroups<Channels, finish> ({ ins, outs, groups, k, b.y1.data() + firstChannel, b.x1.data() + firstChannel, place / kGroup });
        at += kGroup * groups;
        place = (place + kGroup * groups) % kGridCellSamples;
    }
    if (at < n)
        part (at, n - at);
    for (int c = 0; c < Channels; ++c)
        b.places[(size_t) (firstChannel + c)] = place;
}

// count channels from firstChannel, a pair at a time where the two stand at the same place. False,
// with nothing written, for channels outside the state.
template <Finish finish>
bool processAll (const float* const* inputs, float* const* outputs, int firstChannel, int count, int n, float r, DCBlocker& b) noexcept
{
    if (count <= 0 || firstChannel < 0 || (size_t) (firstChannel + count) > b.x1.size())
        return false;
    if (n <= 0)
        return true;
    const Coefficient k (b.groupPowersFor (r));
    for (int c = 0; c < count;)
    {
        const int first = firstChannel + c;
        if (count - c >= 2 && b.places[(size_t) first] == b.places[(size_t) first + 1])
        {
            processAtPlace<2, finish> (inputs + c, outputs + c, first, n, k, b);
            c += 2;
        }
        else
        {
            processAtPlace<1, finish> (inputs + c, outputs + c, first, n, k, b);
            c += 1;
        }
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

const float* DCBlocker::groupPowersFor (float r) noexcept
{
    if (! groupPowersKnown || std::bit_cast<std::uint32_t> (r) != std::bit_cast<std::uint32_t> (groupPowersOf))
    {
        double p = r;
        for (float& power : groupPowers)
        {
            power = (float) p;
            p *= r;
        }
        groupPowersOf = r;
        groupPowersKnown = true;
    }
    return groupPowers.data();
}

void DCBlocker::prepare (int channels, double rate)
{
    ProcessBlock::prepare (channels, rate);
    const size_t count = (size_t) std::max (channels, 0);
    x1.resize (count, 0.0f);
    y1.resize (count, 0.0f);
    groupInputs.resize (count * kGroupSamples, 0.0f);
    places.resize (count, 0);
}

void DCBlocker::reset()
{
    std::fill (x1.begin(), x1.end(), 0.0f);
    std::fill (y1.begin(), y1.end(), 0.0f);
    std::fill (groupInputs.begin(), groupInputs.end(), 0.0f);
    std::fill (places.begin(), places.end(), 0);
}

void DCBlocker::process (float* buffer, int numSamples, int channel, const DCBlockerParameters& parameters)
{
    processChannels (&buffer, channel, 1, numSamples, parameters);
}

void DCBlocker::processChannels (float* const* buffers, int firstChannel, int count, int numSamples, const DCBlockerParameters& parameters)
{
    processAll<Finish::None> (buffers, buffers, firstChannel, count, limitLength (numSamples), parameters.coefficient, *this);
}

bool DCBlocker::processChannelsFinite (const float* const* inputs, float* const* outputs, int firstChannel, int count, int numSamples,
                                       const DCBlockerParameters& parameters, bool clip)
{
    const int n = limitLength (numSamples);
    if (clip)
        return processAll<Finish::FiniteClip> (inputs, outputs, firstChannel, count, n, parameters.coefficient, *this);
    return processAll<Finish::Finite> (inputs, outputs, firstChannel, count, n, parameters.coefficient, *this);
}
} // namespace QandelDSP
