#include "engine/dsp/TableWaveshaperLanes.h"
#include "engine/dsp/VectorLevel.h"

#include <cstdint>

#if defined(__GNUC__) && defined(__x86_64__)
    #include <immintrin.h>

namespace
{
using TableShaperVectors::Frames;

// The vector loops below compute the one-sample loop (shapeScalar in TableWaveshaper.cpp) eight
// or sixteen samples at a time. Their operations and their order are the scalar loop's (min and
// max pick their second operand on NaN, as the scalar limits do; finiteOr keeps lanes whose
// magnitude is at most the largest float), so the results are the same bits. A sample and its neighbour are read as one 64-bit gather element,
// which halves the gathered elements.

// The most groups of eight shaped at a time.
constexpr int kEightGroups = 4;

// Frames are 2048 samples: the first sample of frame a is a << 11.
constexpr int frameShift = 11;
static_assert ((std::uint64_t) 1 << frameShift == TableWaveshaper::frameSize);
constexpr float largestFloat = 3.40282347e+38f;

#define TARVEL_AVX2 __attribute__ ((target ("avx2"), always_inline)) inline
#define TARVEL_AVX512 __attribute__ ((target ("avx2,avx512f"), always_inline)) inline

TARVEL_AVX2 __m256 magnitudeOf (__m256 v) noexcept { return _mm256_and_ps (v, _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff))); }

TARVEL_AVX512 __m512 magnitudeOf (__m512 v) noexcept
{
    return _mm512_castsi512_ps (_mm512_and_si512 (_mm512_castps_si512 (v), _mm512_set1_epi32 (0x7fffffff)));
}

// Eight pairs from two four-element gathers: lanes 0, 1, 4, 5 go to the first and 2, 3, 6, 7 to
// the second, so that the in-lane shuffles that split the pairs give samples 0...7 in order.
TARVEL_AVX2 __m256 readEight (const float* table, __m256i at, __m256 t, __m256 u) noexcept
{
    const auto* pairs = reinterpret_cast<const long long*> (table);
    const __m256i order = _mm256_permutevar8x32_epi32 (at, _mm256_setr_epi32 (0, 1, 4, 5, 2, 3, 6, 7));
    const __m256 first = _mm256_castsi256_ps (_mm256_i32gather_epi64 (pairs, _mm256_castsi256_si128 (order), 4));
    const __m256 second = _mm256_castsi256_ps (_mm256_i32gather_epi64 (pairs, _mm256_extracti128_si256 (order, 1), 4));
    const __m256 low = _mm256_shuffle_ps (first, second, _MM_SHUFFLE (2, 0, 2, 0));
    const __m256 high = _mm256_shuffle_ps (first, second, _MM_SHUFFLE (3, 1, 3, 1));
    return _mm256_add_ps (_mm256_mul_ps (low, u), _mm256_mul_ps (t, high));
}

// The order in which sixteen samples' pairs are gathered: samples 0, 1, 4, 5, 8, 9, 12, 13 into the
// first eight-element gather and 2, 3, 6, 7, 10, 11, 14, 15 into the second, so that in-lane
// shuffles split the pairs into samples 0...15 in order (a two-source permute across the whole
// vector costs more here).
TARVEL_AVX512 __m512i gatherOrderOf (__m512i at) noexcept
{
    return _mm512_permutexvar_epi32 (_mm512_setr_epi32 (0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15), at);
}

// Sixteen pairs read at indices in gather order (gatherOrderOf).
TARVEL_AVX512 __m512 readSixteen (const float* table, __m512i ordered, __m512 t, __m512 u) noexcept
{
    const auto* pairs = reinterpret_cast<const long long*> (table);
    const __m512 first = _mm512_castsi512_ps (_mm512_i32gather_epi64 (_mm512_castsi512_si256 (ordered), pairs, 4));
    const __m512 second = _mm512_castsi512_ps (_mm512_i32gather_epi64 (_mm512_extracti64x4_epi64 (ordered, 1), pairs, 4));
    const __m512 low = _mm512_shuffle_ps (first, second, _MM_SHUFFLE (2, 0, 2, 0));
    const __m512 high = _mm512_shuffle_ps (first, second, _MM_SHUFFLE (3, 1, 3, 1));
    return _mm512_add_ps (_mm512_mul_ps (low, u), _mm512_mul_ps (t, high));
}

#undef TARVEL_AVX2
#undef TARVEL_AVX512

// The fold curve and the read position in a frame, as readPosition computes them.
template <bool bipolar>
__attribute__ ((target ("avx2"), always_inline)) inline __m256 readPositionsOf (__m256 x, __m256 k) noexcept
{
    const __m256 unit = _mm256_set1_ps (1.0f), half = _mm256_set1_ps (0.5f), two = _mm256_set1_ps (2.0f);
    const __m256 middle = _mm256_set1_ps (1023.5f);
    __m256 s = _mm256_min_ps (_mm256_max_ps (x, _mm256_set1_ps (-1.0f)), unit);
    if constexpr (! bipolar)
        s = _mm256_add_ps (_mm256_mul_ps (half, s), half);
    // Without bipolar, s = 0.5 s + 0.5 of an s in -1...1 lies in 0...1 (+0 at -1): it is its own magnitude.
    const __m256 magnitude = bipolar ? magnitudeOf (s) : s;
    const __m256 denominator = _mm256_sub_ps (_mm256_add_ps (unit, k), _mm256_mul_ps (_mm256_mul_ps (two, k), magnitude));
    s = _mm256_div_ps (_mm256_mul_ps (s, _mm256_sub_ps (unit, k)), denominator);
    if constexpr (! bipolar)
        s = _mm256_sub_ps (_mm256_mul_ps (two, s), unit);
    return _mm256_add_ps (_mm256_mul_ps (middle, s), middle);
}

template <bool bipolar>
__attribute__ ((target ("avx2,avx512f"), always_inline)) inline __m512 readPositionsOf (__m512 x, __m512 k) noexcept
{
    const __m512 unit = _mm512_set1_ps (1.0f), half = _mm512_set1_ps (0.5f), two = _mm512_set1_ps (2.0f);
    const __m512 middle = _mm512_set1_ps (1023.5f);
    __m512 s = _mm512_min_ps (_mm512_max_ps (x, _mm512_set1_ps (-1.0f)), unit);
    if constexpr (! bipolar)
        s = _mm512_add_ps (_mm512_mul_ps (half, s), half);
    // Without bipolar, s = 0.5 s + 0.5 of an s in -1...1 lies in 0...1 (+0 at -1): it is its own magnitude.
    const __m512 magnitude = bipolar ? magnitudeOf (s) : s;
    const __m512 denominator = _mm512_sub_ps (_mm512_add_ps (unit, k), _mm512_mul_ps (_mm512_mul_ps (two, k), magnitude));
    s = _mm512_div_ps (_mm512_mul_ps (s, _mm512_sub_ps (unit, k)), denominator);
    if constexpr (! bipolar)
        s = _mm512_sub_ps (_mm512_mul_ps (two, s), unit);
    return _mm512_add_ps (_mm512_mul_ps (middle, s), middle);
}

// One group of eight samples in every channel, with positions anywhere. The channels share the
// position and fold, so the frames and their weights are worked out once for all of them.
template <bool bipolar, int Channels>
__attribute__ ((target ("avx2"), always_inline)) inline void shapeEightAnywhere (float* const* buffers, int i, const float* positions,
                                                                                 const float* folds, const float* table, int lastFrame) noexcept
{
    constexpr int frameLength = (int) TableWaveshaper::frameSize;
    const __m256 zero = _mm256_setzero_ps(), unit = _mm256_set1_ps (1.0f);
    const __m256 lastFrameValue = _mm256_set1_ps ((float) lastFrame);
    const __m256i lastFrameIndex = _mm256_set1_epi32 (lastFrame), one = _mm256_set1_epi32 (1);

    const __m256 k = _mm256_mul_ps (_mm256_set1_ps (0.98f), _mm256_loadu_ps (folds + i));
    const __m256 rawPosition = _mm256_loadu_ps (positions + i);
    const __m256 finite = _mm256_cmp_ps (magnitudeOf (rawPosition), _mm256_set1_ps (largestFloat), _CMP_LE_OQ);
    const __m256 pos = _mm256_mul_ps (_mm256_and_ps (rawPosition, finite), lastFrameValue);
    const __m256i a = _mm256_cvttps_epi32 (_mm256_max_ps (_mm256_min_ps (pos, lastFrameValue), zero));
    const __m256i step = _mm256_and_si256 (_mm256_cmpgt_epi32 (lastFrameIndex, a), one);
    const __m256 da = magnitudeOf (_mm256_sub_ps (pos, _mm256_cvtepi32_ps (a)));
    const __m256 db = magnitudeOf (_mm256_sub_ps (pos, _mm256_cvtepi32_ps (_mm256_add_epi32 (a, step))));
    const __m256 wa = _mm256_sub_ps (unit, _mm256_min_ps (da, unit));
    // At the last frame there is no second one: its weight is multiplied by 0.
    const __m256 wb = _mm256_mul_ps (_mm256_cvtepi32_ps (step), _mm256_sub_ps (unit, _mm256_min_ps (db, unit)));
    const bool oneFrame = _mm256_testz_si256 (step, step) != 0;
    const __m256i frameA = _mm256_slli_epi32 (a, frameShift), frameStep = _mm256_slli_epi32 (step, frameShift);

    for (int c = 0; c < Channels; ++c)
    {
        float* buffer = buffers[c];
        __m256 p = readPositionsOf<bipolar> (_mm256_loadu_ps (buffer + i), k);
        p = _mm256_max_ps (_mm256_min_ps (p, _mm256_set1_ps ((float) (frameLength - 1))), zero);
        const __m256i index = _mm256_min_epi32 (_mm256_cvttps_epi32 (p), _mm256_set1_epi32 (frameLength - 2));
        const __m256 t = _mm256_sub_ps (p, _mm256_cvtepi32_ps (index));
        const __m256 u = _mm256_sub_ps (unit, t);
        const __m256i atA = _mm256_add_epi32 (frameA, index);

        const __m256 la = readEight (table, atA, t, u);
        // Frame b is frame a in every lane: the same reads give the same bits.
        const __m256 lb = oneFrame ? la : readEight (table, _mm256_add_epi32 (atA, frameStep), t, u);
        _mm256_storeu_ps (buffer + i, _mm256_add_ps (_mm256_mul_ps (la, wa), _mm256_mul_ps (lb, wb)));
    }
}

// What the channels of a group of eight samples share when its positions lie inside the frames.
struct EightShared
{
    __m256 k;
    __m256i frameA;
    __m256 wa, wb;
};

// As sharedInside below, on eight lanes: the shared values of a group whose positions all lie in
// 0...lastFrame, below the last frame; false, with nothing worked out, for any other group.
__attribute__ ((target ("avx2"), always_inline)) inline bool sharedInsideEight (const float* positions, const float* folds,
                                                                                __m256 lastFrameValue, EightShared& s) noexcept
{
    const __m256 zero = _mm256_setzero_ps(), unit = _mm256_set1_ps (1.0f);
    const __m256 rawPosition = _mm256_loadu_ps (positions);
    const __m256 finite = _mm256_cmp_ps (magnitudeOf (rawPosition), _mm256_set1_ps (largestFloat), _CMP_LE_OQ);
    const __m256 pos = _mm256_mul_ps (_mm256_and_ps (rawPosition, finite), lastFrameValue);
    const __m256 belowLast = _mm256_cmp_ps (pos, lastFrameValue, _CMP_LT_OQ);
    if (_mm256_movemask_ps (_mm256_and_ps (belowLast, _mm256_cmp_ps (pos, zero, _CMP_GE_OQ))) != 0xff)
        return false;

    s.k = _mm256_mul_ps (_mm256_set1_ps (0.98f), _mm256_loadu_ps (folds));
    const __m256i a = _mm256_cvttps_epi32 (pos);
    s.frameA = _mm256_slli_epi32 (a, frameShift);
    const __m256 frameAValue = _mm256_cvtepi32_ps (a);
    const __m256 d = _mm256_sub_ps (pos, frameAValue);
    s.wa = _mm256_sub_ps (unit, d);
    const bool fromHalf = _mm256_movemask_ps (_mm256_cmp_ps (pos, _mm256_set1_ps (0.5f), _CMP_GE_OQ)) == 0xff;
    s.wb = fromHalf ? d : _mm256_sub_ps (unit, _mm256_sub_ps (_mm256_add_ps (frameAValue, unit), pos));
    return true;
}

// Where eight samples read a frame, as interpolate works it out.
struct EightReads
{
    __m256 t;
    __m256i index;
};

template <bool bipolar>
__attribute__ ((target ("avx2"), always_inline)) inline EightReads readsOfEight (const float* buffer, __m256 k) noexcept
{
    constexpr int frameLength = (int) TableWaveshaper::frameSize;
    __m256 p = readPositionsOf<bipolar> (_mm256_loadu_ps (buffer), k);
    p = _mm256_max_ps (_mm256_min_ps (p, _mm256_set1_ps ((float) (frameLength - 1))), _mm256_setzero_ps());
    const __m256i index = _mm256_min_epi32 (_mm256_cvttps_epi32 (p), _mm256_set1_epi32 (frameLength - 2));
    return { _mm256_sub_ps (p, _mm256_cvtepi32_ps (index)), index };
}

// As shapeInside below, on eight lanes: every group's and channel's read positions first, then all
// the reads; frame b read with frame a's indices from one frame further on.
template <bool bipolar, int Channels, int Groups>
__attribute__ ((target ("avx2"), always_inline)) inline void shapeEightInside (float* const* buffers, int i, const EightShared* shared,
                                                                               const float* table) noexcept
{
    constexpr int frameLength = (int) TableWaveshaper::frameSize;
    EightReads reads[Groups][Channels];
    for (int g = 0; g < Groups; ++g)
        for (int c = 0; c < Channels; ++c)
        {
            reads[g][c] = readsOfEight<bipolar> (buffers[c] + i + 8 * g, shared[g].k);
            reads[g][c].index = _mm256_add_epi32 (shared[g].frameA, reads[g][c].index);
        }

    for (int g = 0; g < Groups; ++g)
        for (int c = 0; c < Channels; ++c)
        {
            const __m256 t = reads[g][c].t, u = _mm256_sub_ps (_mm256_set1_ps (1.0f), t);
            const __m256 la = readEight (table, reads[g][c].index, t, u);
            const __m256 lb = readEight (table + frameLength, reads[g][c].index, t, u);
            _mm256_storeu_ps (buffers[c] + i + 8 * g, _mm256_add_ps (_mm256_mul_ps (la, shared[g].wa), _mm256_mul_ps (lb, shared[g].wb)));
        }
}

// Returns how many samples it shaped: every whole group of eight, up to four groups at a time
// where they lie inside the frames.
template <bool bipolar, int Channels>
__attribute__ ((target ("avx2"))) int shapeEight (float* const* buffers, const float* positions, const float* folds, const float* table,
                                                  int lastFrame, int n) noexcept
{
    const __m256 lastFrameValue = _mm256_set1_ps ((float) lastFrame);
    int i = 0;
    while (i + 8 <= n)
    {
        EightShared shared[kEightGroups];
        int inside = 0;
        while (inside < kEightGroups && i + 8 * (inside + 1) <= n
               && sharedInsideEight (positions + i + 8 * inside, folds + i + 8 * inside, lastFrameValue, shared[inside]))
            ++inside;

        if (inside == 0)
        {
            shapeEightAnywhere<bipolar, Channels> (buffers, i, positions, folds, table, lastFrame);
            i += 8;
        }
        else if (inside == 4)
        {
            shapeEightInside<bipolar, Channels, 4> (buffers, i, shared, table);
            i += 32;
        }
        else if (inside >= 2)
        {
            shapeEightInside<bipolar, Channels, 2> (buffers, i, shared, table);
            i += 16;
        }
        else
        {
            shapeEightInside<bipolar, Channels, 1> (buffers, i, shared, table);
            i += 8;
        }
    }
    return i;
}

// What the channels of a group of sixteen samples share: the fold factor, frame a's first sample
// and both frames' weights.
struct SixteenShared
{
    __m512 k;
    __m512i frameA;
    __m512 wa, wb;
};

// The shared values of a group whose positions all lie in 0...lastFrame, below the last frame
// (the usual case); false, with nothing worked out, for any other group. There a is the
// position's integer part and frame b is frame a + 1 in every lane; d = pos - a is exact and lies
// in 0...1, and so does b - pos, so the weights' magnitudes and limits change nothing and are left
// out. From pos = 0.5 on, b - pos is exactly 1 - d as well (both differences are exact), so
// wb = 1 - (1 - d) is d itself.
__attribute__ ((target ("avx2,avx512f"), always_inline)) inline bool sharedInside (const float* positions, const float* folds,
                                                                                   __m512 lastFrameValue, SixteenShared& s) noexcept
{
    const __m512 zero = _mm512_setzero_ps(), unit = _mm512_set1_ps (1.0f);
    const __m512 rawPosition = _mm512_loadu_ps (positions);
    const __mmask16 finite = _mm512_cmp_ps_mask (magnitudeOf (rawPosition), _mm512_set1_ps (largestFloat), _CMP_LE_OQ);
    const __m512 pos = _mm512_mul_ps (_mm512_maskz_mov_ps (finite, rawPosition), lastFrameValue);
    const __mmask16 belowLast = _mm512_cmp_ps_mask (pos, lastFrameValue, _CMP_LT_OQ);
    if (_mm512_mask_cmp_ps_mask (belowLast, pos, zero, _CMP_GE_OQ) != (__mmask16) 0xffff)
        return false;

    s.k = _mm512_mul_ps (_mm512_set1_ps (0.98f), _mm512_loadu_ps (folds));
    const __m512i a = _mm512_cvttps_epi32 (pos);
    s.frameA = _mm512_slli_epi32 (a, frameShift);
    const __m512 frameAValue = _mm512_cvtepi32_ps (a);
    const __m512 d = _mm512_sub_ps (pos, frameAValue);
    s.wa = _mm512_sub_ps (unit, d);
    const bool fromHalf = _mm512_mask_cmp_ps_mask (belowLast, pos, _mm512_set1_ps (0.5f), _CMP_GE_OQ) == (__mmask16) 0xffff;
    s.wb = fromHalf ? d : _mm512_sub_ps (unit, _mm512_sub_ps (_mm512_add_ps (frameAValue, unit), pos));
    return true;
}

// Where sixteen samples read a frame, as interpolate works it out: the weight t of the second
// sample of each pair and the first one's index in the frame.
struct SixteenReads
{
    __m512 t;
    __m512i index;
};

template <bool bipolar>
__attribute__ ((target ("avx2,avx512f"), always_inline)) inline SixteenReads readsOf (const float* buffer, __m512 k) noexcept
{
    constexpr int frameLength = (int) TableWaveshaper::frameSize;
    __m512 p = readPositionsOf<bipolar> (_mm512_loadu_ps (buffer), k);
    p = _mm512_max_ps (_mm512_min_ps (p, _mm512_set1_ps ((float) (frameLength - 1))), _mm512_setzero_ps());
    const __m512i index = _mm512_min_epi32 (_mm512_cvttps_epi32 (p), _mm512_set1_epi32 (frameLength - 2));
    return { _mm512_sub_ps (p, _mm512_cvtepi32_ps (index)), index };
}

// Groups groups of sixteen samples inside the frames, each in every channel: every group's and
// channel's read positions first, then all the reads, so that the processor finds the next reads'
// work ready while it waits for the last ones. Frame b's reads use frame a's indices from one frame
// further on.
template <bool bipolar, int Channels, int Groups>
__attribute__ ((target ("avx2,avx512f"), always_inline)) inline void shapeInside (float* const* buffers, int i, const SixteenShared* shared,
                                                                                  const float* table) noexcept
{
    constexpr int frameLength = (int) TableWaveshaper::frameSize;
    // Kept few, so that they stay in registers: t and frame a's indices.
    SixteenReads reads[Groups][Channels];
    for (int g = 0; g < Groups; ++g)
        for (int c = 0; c < Channels; ++c)
        {
            reads[g][c] = readsOf<bipolar> (buffers[c] + i + 16 * g, shared[g].k);
            reads[g][c].index = gatherOrderOf (_mm512_add_epi32 (shared[g].frameA, reads[g][c].index));
        }

    for (int g = 0; g < Groups; ++g)
        for (int c = 0; c < Channels; ++c)
        {
            const __m512 t = reads[g][c].t, u = _mm512_sub_ps (_mm512_set1_ps (1.0f), t);
            const __m512i at = reads[g][c].index;
            const __m512 la = readSixteen (table, at, t, u);
            const __m512 lb = readSixteen (table + frameLength, at, t, u);
            _mm512_storeu_ps (buffers[c] + i + 16 * g, _mm512_add_ps (_mm512_mul_ps (la, shared[g].wa), _mm512_mul_ps (lb, shared[g].wb)));
        }
}

// One group of sixteen samples in every channel, with positions anywhere.
template <bool bipolar, int Channels>
__attribute__ ((target ("avx2,avx512f"), always_inline)) inline void shapeAnywhere (float* const* buffers, int i, const float* positions,
                                                                                    const float* folds, const float* table, int lastFrame) noexcept
{
    constexpr int frameLength = (int) TableWaveshaper::frameSize;
    const __m512 zero = _mm512_setzero_ps(), unit = _mm512_set1_ps (1.0f);
    const __m512 lastFrameValue = _mm512_set1_ps ((float) lastFrame);
    const __m512 k = _mm512_mul_ps (_mm512_set1_ps (0.98f), _mm512_loadu_ps (folds + i));
    const __m512 rawPosition = _mm512_loadu_ps (positions + i);
    const __mmask16 finite = _mm512_cmp_ps_mask (magnitudeOf (rawPosition), _mm512_set1_ps (largestFloat), _CMP_LE_OQ);
    const __m512 pos = _mm512_mul_ps (_mm512_maskz_mov_ps (finite, rawPosition), lastFrameValue);
    const __m512i a = _mm512_cvttps_epi32 (_mm512_max_ps (_mm512_min_ps (pos, lastFrameValue), zero));
    const __mmask16 second = _mm512_cmpgt_epi32_mask (_mm512_set1_epi32 (lastFrame), a);
    const __m512i frameA = _mm512_slli_epi32 (a, frameShift);
    const __m512 da = magnitudeOf (_mm512_sub_ps (pos, _mm512_cvtepi32_ps (a)));
    const __m512 db = magnitudeOf (_mm512_sub_ps (pos, _mm512_cvtepi32_ps (_mm512_mask_add_epi32 (a, second, a, _mm512_set1_epi32 (1)))));
    const __m512 wa = _mm512_sub_ps (unit, _mm512_min_ps (da, unit));
    // 1 - min (db, 1) lies in 0...1, so the zero weight is the +0 that multiplying it by 0 gives.
    const __m512 wb = _mm512_maskz_sub_ps (second, unit, _mm512_min_ps (db, unit));
    const __m512i frameB = _mm512_mask_add_epi32 (frameA, second, frameA, _mm512_set1_epi32 (frameLength));

    for (int c = 0; c < Channels; ++c)
    {
        const SixteenReads r = readsOf<bipolar> (buffers[c] + i, k);
        const __m512 u = _mm512_sub_ps (unit, r.t);
        const __m512 la = readSixteen (table, gatherOrderOf (_mm512_add_epi32 (frameA, r.index)), r.t, u);
        // Frame b is frame a in every lane: the same reads give the same bits.
        const __m512 lb = second == 0 ? la : readSixteen (table, gatherOrderOf (_mm512_add_epi32 (frameB, r.index)), r.t, u);
        _mm512_storeu_ps (buffers[c] + i, _mm512_add_ps (_mm512_mul_ps (la, wa), _mm512_mul_ps (lb, wb)));
    }
}

// shapeEight on sixteen lanes, up to four groups at a time where they lie inside the frames. Half
// the gathers per sample: on a processor with AVX-512 the shaper runs about a third faster than
// with shapeEight alone (ShaperBench).
template <bool bipolar, int Channels>
__attribute__ ((target ("avx2,avx512f"))) int shapeSixteen (float* const* buffers, const float* positions, const float* folds,
                                                            const float* table, int lastFrame, int n) noexcept
{
    const __m512 lastFrameValue = _mm512_set1_ps ((float) lastFrame);
    int i = 0;
    while (i + 16 <= n)
    {
        // The run of groups inside the frames from i on, four at most.
        SixteenShared shared[4];
        int inside = 0;
        while (inside < 4 && i + 16 * (inside + 1) <= n
               && sharedInside (positions + i + 16 * inside, folds + i + 16 * inside, lastFrameValue, shared[inside]))
            ++inside;

        if (inside == 0)
        {
            shapeAnywhere<bipolar, Channels> (buffers, i, positions, folds, table, lastFrame);
            i += 16;
        }
        else if (inside == 4)
        {
            shapeInside<bipolar, Channels, 4> (buffers, i, shared, table);
            i += 64;
        }
        else if (inside >= 2)
        {
            shapeInside<bipolar, Channels, 2> (buffers, i, shared, table);
            i += 32;
        }
        else
        {
            shapeInside<bipolar, Channels, 1> (buffers, i, shared, table);
            i += 16;
        }
    }
    return i;
}

template <bool bipolar, int Channels>
int shapeVectors (float* const* buffers, const float* positions, const float* folds, const Frames& f, int n, bool wide) noexcept
{
    int done = wide ? shapeSixteen<bipolar, Channels> (buffers, positions, folds, f.table, f.lastFrame, n) : 0;
    if (n - done < 8)
        return done;
    float* rest[Channels];
    for (int c = 0; c < Channels; ++c)
        rest[c] = buffers[c] + done;
    done += shapeEight<bipolar, Channels> (rest, positions + done, folds + done, f.table, f.lastFrame, n - done);
    return done;
}
} // namespace

namespace TableShaperVectors
{
Gathers gathers() noexcept
{
    // The level in use, which a cap may hold below what the processor has.
    switch (activeVectorLevel())
    {
        case VectorLevel::avx512: return Gathers::sixteen;
        case VectorLevel::avx2: return Gathers::eight;
        default: return Gathers::none;
    }
}

int shape (float* const* buffers, int channels, const float* positions, const float* folds, const Frames& f, int n, bool wide) noexcept
{
    if (channels == 2)
        return f.bipolar ? shapeVectors<true, 2> (buffers, positions, folds, f, n, wide)
                         : shapeVectors<false, 2> (buffers, positions, folds, f, n, wide);
    return f.bipolar ? shapeVectors<true, 1> (buffers, positions, folds, f, n, wide)
                     : shapeVectors<false, 1> (buffers, positions, folds, f, n, wide);
}
} // namespace TableShaperVectors

#else

namespace TableShaperVectors
{
Gathers gathers() noexcept
{
    return Gathers::none;
}

int shape (float* const*, int, const float*, const float*, const Frames&, int, bool) noexcept { return 0; }
} // namespace TableShaperVectors

#endif
