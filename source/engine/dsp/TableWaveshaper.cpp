#include "engine/dsp/TableWaveshaper.h"
#include "engine/dsp/LoopHints.h"
#include "engine/dsp/VectorLevel.h"

#include "engine/dsp/TableWaveshaperLanes.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

namespace
{
using TableShaperVectors::Frames;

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

[[gnu::always_inline]] inline void lookupLoop (const float* positions, const float* table, int tableLength, float* out, int count) noexcept
{
    const float lastIndex = (float) (tableLength - 1);
    const int lastPair = tableLength - 2;
    for (int i = 0; i < count; ++i)
        out[i] = interpolate (table, 0, positions[i], lastIndex, lastPair);
}

TARVEL_VECTORISED (void, lookupLinearKernel, (const float* positions, const float* table, int tableLength, float* out, int count),
                   (positions, table, tableLength, out, count))
{
    lookupLoop (positions, table, tableLength, out, count);
}

// The same for an output that overlaps neither input: then the reads become gathers.
TARVEL_VECTORISED (void, lookupLinearApart, (const float* __restrict positions, const float* __restrict table, int tableLength,
                   float* __restrict out, int count), (positions, table, tableLength, out, count))
{
    lookupLoop (positions, table, tableLength, out, count);
}

bool overlaps (const float* a, std::uint64_t aLength, const float* b, std::uint64_t bLength) noexcept
{
    const auto a0 = reinterpret_cast<std::uintptr_t> (a), b0 = reinterpret_cast<std::uintptr_t> (b);
    return a0 < b0 + bLength * sizeof (float) && b0 < a0 + aLength * sizeof (float);
}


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
// (the only ones with a weight above 0), each with the weight 1 - |position - frame|. The channels
// share the position, so the frames and their weights are worked out once for all of them.
template <int Channels>
[[gnu::always_inline]] inline void shapeScalarLoop (float* const* buffers, const float* positions, const float* folds, const Frames& f,
                                                    int n) noexcept
{
    const float lastIndex = (float) (f.frameLength - 1);
    const int lastPair = f.frameLength - 2;
    const float lastFrameValue = (float) f.lastFrame;
    const float* const table = f.table;
    const int frameLength = f.frameLength, lastFrame = f.lastFrame;
    const bool bipolar = f.bipolar;
    float* channel[Channels];
    for (int c = 0; c < Channels; ++c)
        channel[c] = buffers[c];
    for (int i = 0; i < n; ++i)
    {
        const float pos = DspMath::finiteOr (positions[i], 0.0f) * lastFrameValue;
        const float inside = pos < 0.0f ? 0.0f : (pos > lastFrameValue ? lastFrameValue : pos);
        const int a = (int) inside;
        const int b = a < lastFrame ? a + 1 : a;
        const float da = std::abs (pos - (float) a), db = std::abs (pos - (float) b);
        const float wa = 1.0f - (da < 1.0f ? da : 1.0f);
        // At the last frame there is no second one: its weight is multiplied by 0.
        const float wb = (float) (b - a) * (1.0f - (db < 1.0f ? db : 1.0f));
        for (int c = 0; c < Channels; ++c)
        {
            const float p = readPosition (channel[c][i], folds[i], bipolar);
            const float la = interpolate (table, a * frameLength, p, lastIndex, lastPair);
            const float lb = interpolate (table, b * frameLength, p, lastIndex, lastPair);
            channel[c][i] = la * wa + lb * wb;
        }
    }
}

void shapeScalar (float* const* buffers, int channels, const float* positions, const float* folds, const Frames& f, int n) noexcept
{
    if (channels == 2)
        shapeScalarLoop<2> (buffers, positions, folds, f, n);
    else
        for (int c = 0; c < channels; ++c)
            shapeScalarLoop<1> (buffers + c, positions, folds, f, n);
}

// Four lanes in the vectors every x86-64 processor has. There are no gathers: each lane reads its
// two neighbouring samples as one 64-bit load. A lane mask has every bit of a lane set or clear.
using Floats4 = float __attribute__ ((vector_size (16)));
using Ints4 = std::int32_t __attribute__ ((vector_size (16)));

struct FourLanes
{
    static constexpr int width = 4;
    // Groups are shaped one at a time: with the reads going through memory, runs of groups only
    // add instructions here.
    static constexpr int mostGroups = 1;
    using Floats = Floats4;
    using Ints = Ints4;
    using Mask = Ints4;

    [[gnu::always_inline]] static Floats load (const float* p) noexcept
    {
        Floats x;
        std::memcpy (&x, p, sizeof (x));
        return x;
    }
    [[gnu::always_inline]] static void store (float* p, Floats x) noexcept { std::memcpy (p, &x, sizeof (x)); }
    [[gnu::always_inline]] static Floats splat (float x) noexcept { return Floats {} + x; }
    [[gnu::always_inline]] static Ints splatInt (int x) noexcept { return Ints {} + x; }
    [[gnu::always_inline]] static Floats zero() noexcept { return Floats {}; }
    [[gnu::always_inline]] static Floats add (Floats a, Floats b) noexcept { return a + b; }
    [[gnu::always_inline]] static Floats sub (Floats a, Floats b) noexcept { return a - b; }
    [[gnu::always_inline]] static Floats mul (Floats a, Floats b) noexcept { return a * b; }
    [[gnu::always_inline]] static Floats div (Floats a, Floats b) noexcept { return a / b; }
    // a < b ? a : b and a > b ? a : b lane by lane, so b where a is NaN. Written as conditions the
    // compiler turns them into three or four instructions when b is a constant, not into one.
    [[gnu::always_inline]] static Floats min (Floats a, Floats b) noexcept
    {
#if defined(__SSE2__)
        return _mm_min_ps (a, b);
#else
        return a < b ? a : b;
#endif
    }
    [[gnu::always_inline]] static Floats max (Floats a, Floats b) noexcept
    {
#if defined(__SSE2__)
        return _mm_max_ps (a, b);
#else
        return a > b ? a : b;
#endif
    }
    [[gnu::always_inline]] static Floats magnitude (Floats x) noexcept { return std::bit_cast<Floats> (std::bit_cast<Ints> (x) & 0x7fffffff); }
    [[gnu::always_inline]] static Ints truncated (Floats x) noexcept { return __builtin_convertvector (x, Ints); }
    [[gnu::always_inline]] static Floats toFloats (Ints x) noexcept { return __builtin_convertvector (x, Floats); }
    [[gnu::always_inline]] static Ints addInts (Ints a, Ints b) noexcept { return a + b; }
    // a * frameSize: a power of two, so a shift (SSE2 has no lane-wise 32-bit multiply).
    [[gnu::always_inline]] static Ints framesStart (Ints frame) noexcept { return frame * (int) TableWaveshaper::frameSize; }

    [[gnu::always_inline]] static Mask atMost (Floats a, Floats b) noexcept { return a <= b; }
    [[gnu::always_inline]] static Mask below (Floats a, Floats b) noexcept { return a < b; }
    [[gnu::always_inline]] static Mask atLeast (Floats a, Floats b) noexcept { return a >= b; }
    [[gnu::always_inline]] static Mask greaterInts (Ints a, Ints b) noexcept { return a > b; }
    [[gnu::always_inline]] static Mask both (Mask a, Mask b) noexcept { return a & b; }
    [[gnu::always_inline]] static bool all (Mask m) noexcept
    {
#if defined(__SSE2__)
        return _mm_movemask_ps ((__m128) m) == 0xf;
#else
        return (m[0] & m[1] & m[2] & m[3]) != 0;
#endif
    }
    [[gnu::always_inline]] static bool none (Mask m) noexcept
    {
#if defined(__SSE2__)
        return _mm_movemask_ps ((__m128) m) == 0;
#else
        return (m[0] | m[1] | m[2] | m[3]) == 0;
#endif
    }
    [[gnu::always_inline]] static Floats keep (Mask m, Floats x) noexcept { return std::bit_cast<Floats> (m & std::bit_cast<Ints> (x)); }
    [[gnu::always_inline]] static Ints addWhere (Mask m, Ints a, Ints b) noexcept { return a + (m & b); }

    // The pairs (table[at], table[at + 1]) of four lanes, each read as one 64-bit load, split into
    // the lanes' first and second samples.
    [[gnu::always_inline]] static void readPairs (const float* table, Ints at, Floats& first, Floats& second) noexcept
    {
        // The indices are never negative: as unsigned values they address without a sign extension.
        std::uint32_t lane[4];
        std::memcpy (lane, &at, sizeof (lane));
#if defined(__SSE2__)
        // Out of the register through memory, one store and four loads: the empty statement keeps
        // the compiler from taking the lanes out with shuffles and moves instead, eight instructions.
        asm ("" : "+m" (lane));
        // Copied, as a pair is only as aligned as a float; they become 64-bit loads into the halves.
        double pair[4];
        for (int j = 0; j < 4; ++j)
            std::memcpy (&pair[j], table + lane[j], sizeof (pair[j]));
        const __m128 low = _mm_castpd_ps (_mm_set_pd (pair[1], pair[0]));
        const __m128 high = _mm_castpd_ps (_mm_set_pd (pair[3], pair[2]));
        first = _mm_shuffle_ps (low, high, _MM_SHUFFLE (2, 0, 2, 0));
        second = _mm_shuffle_ps (low, high, _MM_SHUFFLE (3, 1, 3, 1));
#else
        for (int j = 0; j < 4; ++j)
        {
            first[j] = table[lane[j]];
            second[j] = table[lane[j] + 1];
        }
#endif
    }
};

// The group loop of the wider vector levels (TableWaveshaperLanes.cpp) on four lanes, built
// for the processor's baseline.
namespace four
{
using Lanes = FourLanes;
#define TARVEL_LANES_TARGET
#include "TableWaveshaperGroups.inc"
#undef TARVEL_LANES_TARGET
} // namespace four

template <int Channels>
void shape (float* const* buffers, const float* positions, const float* folds, const Frames& f, int n, TableShaperLanes lanes) noexcept
{
    int done = 0;
    const auto width = TableShaperVectors::widthInUse();
    if (width != TableShaperVectors::Width::none && lanes != TableShaperLanes::one)
    {
        const bool wide = width == TableShaperVectors::Width::sixteen && lanes == TableShaperLanes::widest;
        done = TableShaperVectors::shape (buffers, Channels, positions, folds, f, n, wide);
    }
    else if (lanes != TableShaperLanes::one)
    {
        done = f.bipolar ? four::shapeGroups<true, Channels> (buffers, positions, folds, f.table, f.lastFrame, n)
                         : four::shapeGroups<false, Channels> (buffers, positions, folds, f.table, f.lastFrame, n);
    }
    if (done < n)
    {
        float* rest[Channels];
        for (int c = 0; c < Channels; ++c)
            rest[c] = buffers[c] + done;
        shapeScalar (rest, Channels, positions + done, folds + done, f, n - done);
    }
}
} // namespace

bool isTableShaperLanesAvailable (TableShaperLanes lanes) noexcept
{
    if (lanes == TableShaperLanes::eight)
        return TableShaperVectors::widthInUse() != TableShaperVectors::Width::none;
    return true;
}

// Plain loads read the frames faster than gathers here: the compiler is kept from vectorising.
TARVEL_NOT_VECTORISED void lookupLinearFrames (const float* positions, const float* frames, int frameLength,
                                                                         int frameCount, float* out, int count)
{
    constexpr int chunk = 64;
    int index[chunk];
    float weight[chunk];
    const float lastIndex = (float) (frameLength - 1);
    const int lastPair = frameLength - 2;
    for (int start = 0; start < count; start += chunk)
    {
        const int n = std::min (chunk, count - start);
        // The index and weight interpolate computes for each position.
        for (int i = 0; i < n; ++i)
        {
            float p = positions[start + i];
            p = p < lastIndex ? p : lastIndex;
            p = p > 0.0f ? p : 0.0f;
            int at = (int) p;
            at = at < lastPair ? at : lastPair;
            index[i] = at;
            weight[i] = p - (float) at;
        }
        for (int f = 0; f < frameCount; ++f)
        {
            const float* frame = frames + (std::int64_t) f * frameLength;
            float* o = out + (std::int64_t) f * count + start;
            for (int i = 0; i < n; ++i)
                o[i] = frame[index[i]] * (1.0f - weight[i]) + weight[i] * frame[index[i] + 1];
        }
    }
}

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
    const int length = (int) std::min<std::uint64_t> (tableLength, 1u << 30);
    const auto n = (std::uint64_t) std::max (count, 0);
    if (overlaps (out, n, positions, n) || overlaps (out, n, table, (std::uint64_t) length))
        lookupLinearKernel (positions, table, length, out, count);
    else
        lookupLinearApart (positions, table, length, out, count);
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
    processChannels (&buffer, channel, 1, numSamples, p);
}

void TableWaveshaper::processChannels (float* const* buffers, int firstChannel, int count, int numSamples, const TableWaveshaperParameters& p)
{
    const int n = limitLength (numSamples);
    if (n == 0 || count <= 0)
        return;
    if (count > 2)
    {
        for (int c = 0; c < count; c += 2)
            processChannels (buffers + c, firstChannel + c, std::min (2, count - c), n, p);
        return;
    }

    if (table == nullptr)
    {
        for (int c = 0; c < count; ++c)
            std::fill (buffers[c], buffers[c] + n, 0.0f);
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
    const Frames f { table, (int) frameSize, (int) frames - 1, p.bipolar };
    if (count == 2)
        shape<2> (buffers, positions, folds, f, n, lanes);
    else
        shape<1> (buffers, positions, folds, f, n, lanes);

    // Both channels' recursions side by side; each gets what a filter call of its own gives it.
    if (highPass)
        filter.processChannels (buffers, firstChannel, count, n,
                                BiquadFilterParameters { ParameterInput::constant (20.0f), ParameterInput::constant (-3.0f),
                                                         ParameterInput::constant (0.0f) });
}
