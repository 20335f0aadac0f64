// First: it sets how this file is compiled.
#include "engine/dsp/VectorDispatch.h"

#include "engine/dsp/TableWaveshaper.h"

#if defined(__GNUC__) && defined(__x86_64__)
    #include <immintrin.h>
    #define TARVEL_TABLE_GATHER 1
#else
    #define TARVEL_TABLE_GATHER 0
#endif

namespace
{
// Linear interpolation in one table at position p, without branches: the position is limited to
// the table (NaN reads the last sample, as a position past the end does) and the index to the
// second-last sample, so an end position reads the last sample with a weight of exactly 1.
inline float interpolate (const float* table, int offset, float p, float lastIndex, int lastPair) noexcept
{
    p = p < lastIndex ? p : lastIndex;
    p = p > 0.0f ? p : 0.0f;
    int index = (int) p;
    index = index < lastPair ? index : lastPair;
    const float t = p - (float) index;
    // One 32-bit index into one base pointer, which the vectoriser turns into gathers.
    const int at = offset + index;
    return table[at] * (1.0f - t) + t * table[at + 1];
}

TARVEL_VECTOR_CLONES
void lookupLinearKernel (const float* positions, const float* table, int tableLength, float* out, int count) noexcept
{
    const float lastIndex = (float) (tableLength - 1);
    const int lastPair = tableLength - 2;
    for (int i = 0; i < count; ++i)
        out[i] = interpolate (table, 0, positions[i], lastIndex, lastPair);
}

// What one shaper call reads: the table, its frames and how the input is bent.
struct Frames
{
    const float* table;
    int frameLength;
    int lastFrame;
    bool bipolar;
};

// The input limited to -1...1 (NaN to -1) and bent by the fold curve, as a read position
// 0...frameLength - 1 inside a frame. Without bipolar the curve bends the signal as a 0...1 value.
inline float readPosition (float x, float amount, bool bipolar) noexcept
{
    float s = DspMath::clampFinite (x, -1.0f, 1.0f);
    if (! bipolar)
        s = 0.5f * s + 0.5f;
    s = foldCurve (s, 0.98f * amount);
    if (! bipolar)
        s = 2.0f * s - 1.0f;
    return 1023.5f * s + 1023.5f;
}

// The whole shaper one sample at a time: every sample reads the two frames around its position
// (the only ones with a weight above 0), each with the weight 1 - |position - frame|.
TARVEL_VECTOR_CLONES
void shapeScalar (float* buffer, const float* positions, const float* folds, const Frames& f, int n) noexcept
{
    const float lastIndex = (float) (f.frameLength - 1);
    const int lastPair = f.frameLength - 2;
    const float lastFrameValue = (float) f.lastFrame;
    for (int i = 0; i < n; ++i)
    {
        const float p = readPosition (buffer[i], folds[i], f.bipolar);
        const float pos = DspMath::finiteOr (positions[i], 0.0f) * lastFrameValue;
        const float inside = pos < 0.0f ? 0.0f : (pos > lastFrameValue ? lastFrameValue : pos);
        const int a = (int) inside;
        const int b = a < f.lastFrame ? a + 1 : a;
        const float da = std::abs (pos - (float) a), db = std::abs (pos - (float) b);
        const float wa = 1.0f - (da < 1.0f ? da : 1.0f);
        // At the last frame there is no second one: its weight is multiplied by 0.
        const float wb = (float) (b - a) * (1.0f - (db < 1.0f ? db : 1.0f));
        const float la = interpolate (f.table, a * f.frameLength, p, lastIndex, lastPair);
        const float lb = interpolate (f.table, b * f.frameLength, p, lastIndex, lastPair);
        buffer[i] = la * wa + lb * wb;
    }
}

#if TARVEL_TABLE_GATHER
// Frames are 2048 samples: the first sample of frame a is a << 11.
constexpr int frameShift = 11;
static_assert ((std::uint64_t) 1 << frameShift == TableWaveshaper::frameSize);

// Eight samples of shapeScalar up to the table reads: the operations and their order are the
// scalar loop's (min and max pick their second operand on NaN, as the scalar limits do), so the
// results are the same bits.
struct Lanes
{
    __m256i atA, atB; // first sample of each interpolated pair in frames a and b
    __m256 t, u, wa, wb;
    bool oneFrame;    // every lane has b == a
};

// The block's constants, made once before the loop so that they stay in registers.
struct LaneConstants
{
    __m256 zero, unit, half, two, magnitude, largest, foldScale, middle, lastFrameValue, lastIndex;
    __m256i lastFrame, one, lastPair;
};

__attribute__ ((target ("avx2"), always_inline)) inline LaneConstants makeLaneConstants (int lastFrame) noexcept
{
    constexpr int frameLength = (int) TableWaveshaper::frameSize;
    LaneConstants c;
    c.zero = _mm256_setzero_ps();
    c.unit = _mm256_set1_ps (1.0f);
    c.half = _mm256_set1_ps (0.5f);
    c.two = _mm256_set1_ps (2.0f);
    c.magnitude = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
    c.largest = _mm256_set1_ps (3.40282347e+38f);
    c.foldScale = _mm256_set1_ps (0.98f);
    c.middle = _mm256_set1_ps (1023.5f);
    c.lastFrameValue = _mm256_set1_ps ((float) lastFrame);
    c.lastIndex = _mm256_set1_ps ((float) (frameLength - 1));
    c.lastFrame = _mm256_set1_epi32 (lastFrame);
    c.one = _mm256_set1_epi32 (1);
    c.lastPair = _mm256_set1_epi32 (frameLength - 2);
    return c;
}

template <bool bipolar>
__attribute__ ((target ("avx2"), always_inline)) inline Lanes prepareLanes (const float* x, const float* positions, const float* folds,
                                                                             const LaneConstants& c) noexcept
{
    // clampFinite: max gives -1 for NaN, then min limits to 1.
    __m256 s = _mm256_min_ps (_mm256_max_ps (_mm256_loadu_ps (x), _mm256_set1_ps (-1.0f)), c.unit);
    if constexpr (! bipolar)
        s = _mm256_add_ps (_mm256_mul_ps (c.half, s), c.half);
    const __m256 k = _mm256_mul_ps (c.foldScale, _mm256_loadu_ps (folds));
    const __m256 denominator = _mm256_sub_ps (_mm256_add_ps (c.unit, k), _mm256_mul_ps (_mm256_mul_ps (c.two, k), _mm256_and_ps (s, c.magnitude)));
    s = _mm256_div_ps (_mm256_mul_ps (s, _mm256_sub_ps (c.unit, k)), denominator);
    if constexpr (! bipolar)
        s = _mm256_sub_ps (_mm256_mul_ps (c.two, s), c.unit);
    __m256 p = _mm256_add_ps (_mm256_mul_ps (c.middle, s), c.middle);

    // finiteOr (position, 0): lanes whose magnitude is not at most the largest float become +0.
    const __m256 rawPosition = _mm256_loadu_ps (positions);
    const __m256 finite = _mm256_cmp_ps (_mm256_and_ps (rawPosition, c.magnitude), c.largest, _CMP_LE_OQ);
    const __m256 pos = _mm256_mul_ps (_mm256_and_ps (rawPosition, finite), c.lastFrameValue);
    const __m256 inside = _mm256_max_ps (_mm256_min_ps (pos, c.lastFrameValue), c.zero);
    const __m256i a = _mm256_cvttps_epi32 (inside);
    const __m256i step = _mm256_and_si256 (_mm256_cmpgt_epi32 (c.lastFrame, a), c.one);
    const __m256i b = _mm256_add_epi32 (a, step);
    const __m256 da = _mm256_and_ps (_mm256_sub_ps (pos, _mm256_cvtepi32_ps (a)), c.magnitude);
    const __m256 db = _mm256_and_ps (_mm256_sub_ps (pos, _mm256_cvtepi32_ps (b)), c.magnitude);

    Lanes lanes;
    lanes.wa = _mm256_sub_ps (c.unit, _mm256_min_ps (da, c.unit));
    lanes.wb = _mm256_mul_ps (_mm256_cvtepi32_ps (step), _mm256_sub_ps (c.unit, _mm256_min_ps (db, c.unit)));
    lanes.oneFrame = _mm256_testz_si256 (step, step) != 0;

    p = _mm256_max_ps (_mm256_min_ps (p, c.lastIndex), c.zero);
    const __m256i index = _mm256_min_epi32 (_mm256_cvttps_epi32 (p), c.lastPair);
    lanes.t = _mm256_sub_ps (p, _mm256_cvtepi32_ps (index));
    lanes.u = _mm256_sub_ps (c.unit, lanes.t);
    lanes.atA = _mm256_add_epi32 (_mm256_slli_epi32 (a, frameShift), index);
    lanes.atB = _mm256_add_epi32 (lanes.atA, _mm256_slli_epi32 (step, frameShift));
    return lanes;
}

__attribute__ ((target ("avx2"), always_inline)) inline __m256 interpolateLanes (__m256 low, __m256 high, const Lanes& lanes) noexcept
{
    return _mm256_add_ps (_mm256_mul_ps (low, lanes.u), _mm256_mul_ps (lanes.t, high));
}

// A sample and its neighbour as one 64-bit gather per lane halves the gathered elements. The
// lanes are spread 0, 1, 4, 5 and 2, 3, 6, 7 over the two gathers, so that the in-lane shuffles
// that separate each pair give samples 0...7 in order.
struct PairGather
{
    __attribute__ ((target ("avx2"), always_inline)) static __m256 read (const float* table, __m256i at, const Lanes& lanes) noexcept
    {
        const auto* pairs = reinterpret_cast<const long long*> (table);
        const __m256i order = _mm256_permutevar8x32_epi32 (at, _mm256_setr_epi32 (0, 1, 4, 5, 2, 3, 6, 7));
        const __m256 first = _mm256_castsi256_ps (_mm256_i32gather_epi64 (pairs, _mm256_castsi256_si128 (order), 4));
        const __m256 second = _mm256_castsi256_ps (_mm256_i32gather_epi64 (pairs, _mm256_extracti128_si256 (order, 1), 4));
        return interpolateLanes (_mm256_shuffle_ps (first, second, _MM_SHUFFLE (2, 0, 2, 0)),
                                 _mm256_shuffle_ps (first, second, _MM_SHUFFLE (3, 1, 3, 1)), lanes);
    }
};

// The same with AVX-512: eight pairs in one gather, split by narrowing the 64-bit lanes.
struct WidePairGather
{
    __attribute__ ((target ("avx2,avx512f"), always_inline)) static __m256 read (const float* table, __m256i at, const Lanes& lanes) noexcept
    {
        const __m512i both = _mm512_i32gather_epi64 (at, reinterpret_cast<const long long*> (table), 4);
        const __m256 low = _mm256_castsi256_ps (_mm512_cvtepi64_epi32 (both));
        const __m256 high = _mm256_castsi256_ps (_mm512_cvtepi64_epi32 (_mm512_srli_epi64 (both, 32)));
        return interpolateLanes (low, high, lanes);
    }
};

// The loop over whole groups of eight; it returns how many samples it shaped. A macro, because
// each instruction set needs its own compiled copy of the same loop.
#define TARVEL_SHAPE_LANES(Reader)                                                                                                     \
    const LaneConstants c = makeLaneConstants (lastFrame);                                                                             \
    int i = 0;                                                                                                                         \
    for (; i + 8 <= n; i += 8)                                                                                                         \
    {                                                                                                                                  \
        const Lanes lanes = prepareLanes<bipolar> (buffer + i, positions + i, folds + i, c);                                           \
        const __m256 la = Reader::read (table, lanes.atA, lanes);                                                                      \
        /* Frame b is frame a in every lane: the same reads give the same bits. */                                                     \
        const __m256 lb = lanes.oneFrame ? la : Reader::read (table, lanes.atB, lanes);                                                \
        _mm256_storeu_ps (buffer + i, _mm256_add_ps (_mm256_mul_ps (la, lanes.wa), _mm256_mul_ps (lb, lanes.wb)));                     \
    }                                                                                                                                  \
    return i;

template <bool bipolar>
__attribute__ ((target ("avx2"))) int shapeLanes (float* buffer, const float* positions, const float* folds, const float* table, int lastFrame,
                                                  int n) noexcept
{
    TARVEL_SHAPE_LANES (PairGather)
}

template <bool bipolar>
__attribute__ ((target ("avx2,avx512f"))) int shapeLanesWide (float* buffer, const float* positions, const float* folds, const float* table,
                                                              int lastFrame, int n) noexcept
{
    TARVEL_SHAPE_LANES (WidePairGather)
}

#undef TARVEL_SHAPE_LANES

void shapeGather (float* buffer, const float* positions, const float* folds, const Frames& f, int n, bool wide) noexcept
{
    int done = 0;
    if (wide)
        done = f.bipolar ? shapeLanesWide<true> (buffer, positions, folds, f.table, f.lastFrame, n)
                         : shapeLanesWide<false> (buffer, positions, folds, f.table, f.lastFrame, n);
    else
        done = f.bipolar ? shapeLanes<true> (buffer, positions, folds, f.table, f.lastFrame, n)
                         : shapeLanes<false> (buffer, positions, folds, f.table, f.lastFrame, n);
    shapeScalar (buffer + done, positions + done, folds + done, f, n - done);
}

enum class GatherKind
{
    none,
    avx2,
    avx512
};

const GatherKind gatherKind = []
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports ("avx512f"))
        return GatherKind::avx512;
    return __builtin_cpu_supports ("avx2") ? GatherKind::avx2 : GatherKind::none;
}();
#endif

void shape (float* buffer, const float* positions, const float* folds, const Frames& f, int n) noexcept
{
#if TARVEL_TABLE_GATHER
    if (gatherKind != GatherKind::none)
        return shapeGather (buffer, positions, folds, f, n, gatherKind == GatherKind::avx512);
#endif
    shapeScalar (buffer, positions, folds, f, n);
}
} // namespace

void lookupLinear (const float* positions, const float* table, std::uint64_t tableLength, float* out, int count)
{
    if (tableLength == 0)
    {
        std::fill (out, out + std::max (count, 0), 0.0f);
        return;
    }
    if (tableLength == 1)
    {
        std::fill (out, out + std::max (count, 0), table[0]);
        return;
    }
    lookupLinearKernel (positions, table, (int) std::min<std::uint64_t> (tableLength, 1u << 30), out, count);
}

TableWaveshaper::TableWaveshaper()
    : positionValues (makeWorkBuffer()), foldValues (makeWorkBuffer())
{
}

void TableWaveshaper::prepare (int channels, double rate)
{
    ProcessBlock::prepare (channels, rate);
    filter.prepare (channels, rate);
}

void TableWaveshaper::reset() { filter.reset(); }

void TableWaveshaper::process (float* buffer, int numSamples, int channel, const TableWaveshaperParameters& p)
{
    const int n = limitLength (numSamples);
    if (n == 0)
        return;

    if (table == nullptr)
    {
        std::fill (buffer, buffer + n, 0.0f);
        return;
    }

    const float* positions = p.position.buffer;
    if (! p.position.hasBuffer())
    {
        p.position.fill (positionValues.data(), n);
        positions = positionValues.data();
    }
    const float* folds = p.fold.buffer;
    if (! p.fold.hasBuffer())
    {
        p.fold.fill (foldValues.data(), n);
        folds = foldValues.data();
    }

    const std::uint64_t frames = std::clamp<std::uint64_t> (frameCount, 1, maxFrames);
    shape (buffer, positions, folds, Frames { table, (int) frameSize, (int) frames - 1, p.bipolar }, n);

    if (highPass)
        filter.process (buffer, n, channel,
                        BiquadFilterParameters { ParameterInput::constant (20.0f), ParameterInput::constant (-3.0f),
                                                 ParameterInput::constant (0.0f) });
}
