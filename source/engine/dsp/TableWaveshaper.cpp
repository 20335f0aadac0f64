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

// Every sample reads the two frames around its position (the only ones with a weight above 0),
// each with the weight 1 - |position - frame|.
TARVEL_VECTOR_CLONES
void readFramesScalar (const float* lookupPositions, const float* framePositions, const float* table, int frameLength, int lastFrame,
                 float* out, int n) noexcept
{
    const float lastIndex = (float) (frameLength - 1);
    const int lastPair = frameLength - 2;
    const float lastFrameValue = (float) lastFrame;
    for (int i = 0; i < n; ++i)
    {
        const float pos = framePositions[i];
        const float inside = pos < 0.0f ? 0.0f : (pos > lastFrameValue ? lastFrameValue : pos);
        const int a = (int) inside;
        const int b = a < lastFrame ? a + 1 : a;
        const float da = std::abs (pos - (float) a), db = std::abs (pos - (float) b);
        const float wa = 1.0f - (da < 1.0f ? da : 1.0f);
        // At the last frame there is no second one: its weight is multiplied by 0.
        const float wb = (float) (b - a) * (1.0f - (db < 1.0f ? db : 1.0f));
        const float p = lookupPositions[i];
        const float la = interpolate (table, a * frameLength, p, lastIndex, lastPair);
        const float lb = interpolate (table, b * frameLength, p, lastIndex, lastPair);
        out[i] = la * wa + lb * wb;
    }
}

#if TARVEL_TABLE_GATHER
// readFramesScalar eight samples at a time with gathers, which the compiler does not emit for
// the loop above. The operations and their order are the scalar loop's (min and max pick their
// second operand on NaN, as the scalar limits do), so the results are the same bits.
__attribute__ ((target ("avx2"))) void readFramesGather (const float* lookupPositions, const float* framePositions, const float* table,
                                                         int frameLength, int lastFrame, float* out, int n) noexcept
{
    const __m256 lastIndex = _mm256_set1_ps ((float) (frameLength - 1));
    const __m256i lastPair = _mm256_set1_epi32 (frameLength - 2);
    const __m256 lastFrameValue = _mm256_set1_ps ((float) lastFrame);
    const __m256i lastFrameIndex = _mm256_set1_epi32 (lastFrame);
    const __m256i length = _mm256_set1_epi32 (frameLength);
    const __m256i one = _mm256_set1_epi32 (1);
    const __m256 zero = _mm256_setzero_ps(), unit = _mm256_set1_ps (1.0f);
    const __m256 magnitude = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));

    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256 pos = _mm256_loadu_ps (framePositions + i);
        const __m256 inside = _mm256_max_ps (_mm256_min_ps (pos, lastFrameValue), zero);
        const __m256i a = _mm256_cvttps_epi32 (inside);
        const __m256i step = _mm256_and_si256 (_mm256_cmpgt_epi32 (lastFrameIndex, a), one);
        const __m256i b = _mm256_add_epi32 (a, step);
        const __m256 da = _mm256_and_ps (_mm256_sub_ps (pos, _mm256_cvtepi32_ps (a)), magnitude);
        const __m256 db = _mm256_and_ps (_mm256_sub_ps (pos, _mm256_cvtepi32_ps (b)), magnitude);
        const __m256 wa = _mm256_sub_ps (unit, _mm256_min_ps (da, unit));
        const __m256 wb = _mm256_mul_ps (_mm256_cvtepi32_ps (step), _mm256_sub_ps (unit, _mm256_min_ps (db, unit)));

        __m256 p = _mm256_min_ps (_mm256_loadu_ps (lookupPositions + i), lastIndex);
        p = _mm256_max_ps (p, zero);
        const __m256i index = _mm256_min_epi32 (_mm256_cvttps_epi32 (p), lastPair);
        const __m256 t = _mm256_sub_ps (p, _mm256_cvtepi32_ps (index));
        const __m256 u = _mm256_sub_ps (unit, t);

        const __m256i atA = _mm256_add_epi32 (_mm256_mullo_epi32 (a, length), index);
        const __m256i atB = _mm256_add_epi32 (_mm256_mullo_epi32 (b, length), index);
        const __m256 la = _mm256_add_ps (_mm256_mul_ps (_mm256_i32gather_ps (table, atA, 4), u),
                                         _mm256_mul_ps (t, _mm256_i32gather_ps (table + 1, atA, 4)));
        const __m256 lb = _mm256_add_ps (_mm256_mul_ps (_mm256_i32gather_ps (table, atB, 4), u),
                                         _mm256_mul_ps (t, _mm256_i32gather_ps (table + 1, atB, 4)));
        _mm256_storeu_ps (out + i, _mm256_add_ps (_mm256_mul_ps (la, wa), _mm256_mul_ps (lb, wb)));
    }
    readFramesScalar (lookupPositions + i, framePositions + i, table, frameLength, lastFrame, out + i, n - i);
}

const bool hasGather = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();
#endif

void readFrames (const float* lookupPositions, const float* framePositions, const float* table, int frameLength, int lastFrame,
                 float* out, int n) noexcept
{
#if TARVEL_TABLE_GATHER
    if (hasGather)
    {
        readFramesGather (lookupPositions, framePositions, table, frameLength, lastFrame, out, n);
        return;
    }
#endif
    readFramesScalar (lookupPositions, framePositions, table, frameLength, lastFrame, out, n);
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
    : shaped (makeWorkBuffer()), framePositions (makeWorkBuffer())
{
    foldShaper.type = WaveshaperType::Fold;
    foldShaper.positiveFold = true;
}

void TableWaveshaper::prepare (int channels, double rate)
{
    ProcessBlock::prepare (channels, rate);
    foldShaper.prepare (channels, rate);
    filter.prepare (channels, rate);
}

void TableWaveshaper::reset()
{
    foldShaper.reset();
    filter.reset();
}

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

    float* s = shaped.data();
    for (int i = 0; i < n; ++i)
        s[i] = DspMath::clampFinite (buffer[i], -1.0f, 1.0f);

    const WaveshaperParameters foldParameters { p.fold, {}, {}, {} };
    if (p.bipolar)
    {
        foldShaper.process (s, n, channel, foldParameters);
    }
    else
    {
        for (int i = 0; i < n; ++i)
            s[i] = 0.5f * s[i] + 0.5f;
        foldShaper.process (s, n, channel, foldParameters);
        for (int i = 0; i < n; ++i)
            s[i] = 2.0f * s[i] - 1.0f;
    }

    const std::uint64_t frames = std::clamp<std::uint64_t> (frameCount, 1, maxFrames);
    const float lastFrame = (float) (frames - 1);

    float* pos = framePositions.data();
    for (int i = 0; i < n; ++i)
        pos[i] = DspMath::finiteOr (p.position.at (i), 0.0f) * lastFrame;

    for (int i = 0; i < n; ++i)
        s[i] = 1023.5f * s[i] + 1023.5f;

    readFrames (s, pos, table, (int) frameSize, (int) frames - 1, buffer, n);

    if (highPass)
        filter.process (buffer, n, channel,
                        BiquadFilterParameters { ParameterInput::constant (20.0f), ParameterInput::constant (-3.0f),
                                                 ParameterInput::constant (0.0f) });
}
