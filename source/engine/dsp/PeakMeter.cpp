#include "engine/dsp/PeakMeter.h"
#include "engine/dsp/VectorLevel.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
constexpr std::int64_t ringMask = kMaxBlockSamples - 1;
static_assert ((kMaxBlockSamples & (kMaxBlockSamples - 1)) == 0, "the ring indexes with a mask");
static_assert (kMaxBlockSamples % PeakMeter::kChunk == 0, "chunks tile the ring");

// The largest of the ring's magnitudes (finite and never NaN there), in this file's compiled
// versions.
TARVEL_VECTORISED (float, maxOf, (const float* data, int n), (data, n))
{
    return DspMath::largestMagnitude (data, n);
}

// The largest of count chunk maxima from position at of their ring, wrapping at its end. The
// maxima are magnitudes, so the largest magnitude is the largest value.
TARVEL_VECTORISED (float, maxOfChunks, (const float* maxima, int at, int count), (maxima, at, count))
{
    const int firstRun = std::min (count, PeakMeter::kChunks - at);
    const float first = DspMath::largestMagnitude (maxima + at, firstRun);
    return count > firstRun ? std::max (first, DspMath::largestMagnitude (maxima, count - firstRun)) : first;
}

// Where the measured samples come from: the buffer itself, or what a pass writes from an input
// into an output before they are measured (a copy, a hard clip, a gain).
enum class Source
{
    Buffer,
    Copy,
    Clip,
    FiniteCopy,
    FiniteClip,
    Scale,
    ScaleEach
};

} // namespace

struct PeakMeter::Pass
{
    const float* input;
    float* output;
    const float* factors;
    float factor;
    Source source;
};

namespace
{
using Pass = PeakMeter::Pass;

// The hard clip: min (max (x, -1), 1), with a NaN passed through as the two thresholds pass it.
[[gnu::always_inline]] inline float clipped (float x) noexcept
{
    x = x < -1.0f ? -1.0f : x;
    return x > 1.0f ? 1.0f : x;
}

// Writes the magnitudes of samples at...at+n of the pass (writing its output first) and returns
// the largest of them. A non-finite sample would freeze the reading for a whole window; it is
// measured as silence. On the bits, with masks rather than choices, so that the loop stays in
// vector lanes: the sign cleared, and anything from infinity up (NaN included) cleared to 0.
// Without measure only the output is written (ring may be null), with the same bits.
template <Source source, bool measure = true>
[[gnu::always_inline]] inline float magnitudesOf (const Pass& pass, int at, float* __restrict ring, int n) noexcept
{
    const float* __restrict input = pass.input + at;
    float* __restrict output = pass.output != nullptr ? pass.output + at : nullptr;
    const float* __restrict factors = pass.factors + (pass.factors != nullptr ? at : 0);
    const float factor = pass.factor;
    std::int32_t largest = 0;
    constexpr bool finiteOutput = source == Source::FiniteCopy || source == Source::FiniteClip;
    for (int k = 0; k < n; ++k)
    {
        float x = input[k];
        if constexpr (source == Source::Clip || source == Source::FiniteClip)
            x = clipped (x);
        if constexpr (source == Source::Scale)
            x = x * factor;
        if constexpr (source == Source::ScaleEach)
            x = x * factors[k];
        if constexpr (source != Source::Buffer && ! finiteOutput)
            output[k] = x;
        // Signed: a cleared sign leaves every pattern non-negative, and signed comparisons are
        // the ones every x86-64 vector unit has.
        std::int32_t raw;
        std::memcpy (&raw, &x, sizeof (raw));
        std::int32_t bits = raw & 0x7fffffff;
        const std::int32_t finite = -(std::int32_t) (bits < 0x7f800000);
        bits &= finite;
        if constexpr (finiteOutput)
        {
            raw &= finite;
            std::memcpy (output + k, &raw, sizeof (raw));
        }
        if constexpr (measure)
        {
            std::memcpy (ring + k, &bits, sizeof (bits));
            largest = std::max (largest, bits);
        }
    }
    float largestMagnitude;
    std::memcpy (&largestMagnitude, &largest, sizeof (largestMagnitude));
    return largestMagnitude;
}

template <Source source>
[[gnu::always_inline]] inline void chunksOf (const Pass& pass, int at, float* ring, float* maxima, int count) noexcept
{
    for (int c = 0; c < count; ++c)
        maxima[c] = magnitudesOf<source> (pass, at + c * PeakMeter::kChunk, ring + c * PeakMeter::kChunk, PeakMeter::kChunk);
}

TARVEL_VECTORISED (float, writeMagnitudes, (const Pass& pass, int at, float* ring, int n), (pass, at, ring, n))
{
    switch (pass.source)
    {
        case Source::Copy: return magnitudesOf<Source::Copy> (pass, at, ring, n);
        case Source::Clip: return magnitudesOf<Source::Clip> (pass, at, ring, n);
        case Source::FiniteCopy: return magnitudesOf<Source::FiniteCopy> (pass, at, ring, n);
        case Source::FiniteClip: return magnitudesOf<Source::FiniteClip> (pass, at, ring, n);
        case Source::Scale: return magnitudesOf<Source::Scale> (pass, at, ring, n);
        case Source::ScaleEach: return magnitudesOf<Source::ScaleEach> (pass, at, ring, n);
        case Source::Buffer: break;
    }
    return magnitudesOf<Source::Buffer> (pass, at, ring, n);
}

// The pass's output alone, for n samples.
TARVEL_VECTORISED (void, writeOutputs, (const Pass& pass, int n), (pass, n))
{
    switch (pass.source)
    {
        case Source::Copy: magnitudesOf<Source::Copy, false> (pass, 0, nullptr, n); return;
        case Source::Clip: magnitudesOf<Source::Clip, false> (pass, 0, nullptr, n); return;
        case Source::FiniteCopy: magnitudesOf<Source::FiniteCopy, false> (pass, 0, nullptr, n); return;
        case Source::FiniteClip: magnitudesOf<Source::FiniteClip, false> (pass, 0, nullptr, n); return;
        case Source::Scale: magnitudesOf<Source::Scale, false> (pass, 0, nullptr, n); return;
        case Source::ScaleEach: magnitudesOf<Source::ScaleEach, false> (pass, 0, nullptr, n); return;
        case Source::Buffer: return;
    }
}

// count whole chunks at once, each chunk's largest magnitude into maxima.
TARVEL_VECTORISED (void, writeChunks, (const Pass& pass, int at, float* ring, float* maxima, int count), (pass, at, ring, maxima, count))
{
    switch (pass.source)
    {
        case Source::Copy: chunksOf<Source::Copy> (pass, at, ring, maxima, count); return;
        case Source::Clip: chunksOf<Source::Clip> (pass, at, ring, maxima, count); return;
        case Source::FiniteCopy: chunksOf<Source::FiniteCopy> (pass, at, ring, maxima, count); return;
        case Source::FiniteClip: chunksOf<Source::FiniteClip> (pass, at, ring, maxima, count); return;
        case Source::Scale: chunksOf<Source::Scale> (pass, at, ring, maxima, count); return;
        case Source::ScaleEach: chunksOf<Source::ScaleEach> (pass, at, ring, maxima, count); return;
        case Source::Buffer: break;
    }
    chunksOf<Source::Buffer> (pass, at, ring, maxima, count);
}
} // namespace

PeakMeter::PeakMeter (bool offset) : offsetLevels (offset)
{
    for (auto& h : histories)
    {
        // Before the first block the window holds silence.
        h.magnitudes.assign ((size_t) kMaxBlockSamples, 0.0f);
        h.chunkMaxima.assign ((size_t) kChunks, 0.0f);
    }
}

void PeakMeter::startMeasuring() noexcept
{
    for (auto& h : histories)
    {
        std::fill (h.magnitudes.begin(), h.magnitudes.end(), 0.0f);
        std::fill (h.chunkMaxima.begin(), h.chunkMaxima.end(), 0.0f);
        h.openChunkPeak = 0.0f;
        h.queueHead = 0;
        h.queueSize = 0;
        h.queueFrom = std::numeric_limits<std::int64_t>::min();
        h.levelValid = false;
    }
}

void PeakMeter::process (float* buffer, int numSamples, int channel, const ProcessBlockParameters&)
{
    process (static_cast<const float*> (buffer), numSamples, channel);
}

void PeakMeter::enqueueChunk (History& h, std::int64_t chunk, float maximum) noexcept
{
    // Chunks no later one reaches are all a reading needs; the ring holds kChunks chunks, so no
    // window reaches back past the entry that falls out of it.
    while (h.queueSize > 0 && h.queue[(size_t) ((h.queueHead + h.queueSize - 1) & (kChunks - 1))].maximum <= maximum)
        --h.queueSize;
    if (h.queueSize == kChunks)
    {
        h.queueFrom = h.queue[(size_t) h.queueHead].chunk + 1;
        h.queueHead = (h.queueHead + 1) & (kChunks - 1);
        --h.queueSize;
    }
    h.queue[(size_t) ((h.queueHead + h.queueSize) & (kChunks - 1))] = { chunk, maximum };
    ++h.queueSize;
}

[[gnu::always_inline]] inline float PeakMeter::windowPeak (History& h, int size) noexcept
{
    const float* ring = h.magnitudes.data();
    const std::int64_t end = h.written;
    std::int64_t i = end - size;
    float peak = 0.0f;

    // Samples before the first whole chunk, the whole chunks, then the tail of the current chunk.
    // A part of a chunk lies in one piece of the ring, as chunks tile it.
    const std::int64_t firstWhole = std::min (end, (i + kChunk - 1) & ~(std::int64_t) (kChunk - 1));
    if (firstWhole > i)
        peak = maxOf (ring + (i & ringMask), (int) (firstWhole - i));
    i = std::max (i, firstWhole);
    const int wholeChunks = (int) ((end - i) >> 6);
    if (wholeChunks > 0)
    {
        const std::int64_t firstChunk = i >> 6;
        if (firstChunk >= h.queueFrom)
        {
            // Entries before the window are not needed again while the window does not grow. The
            // last completed chunk stays, so the queue is empty only before the first one, when
            // the whole chunks are silence.
            while (h.queueSize > 0 && h.queue[(size_t) h.queueHead].chunk < firstChunk)
            {
                h.queueFrom = h.queue[(size_t) h.queueHead].chunk + 1;
                h.queueHead = (h.queueHead + 1) & (kChunks - 1);
                --h.queueSize;
            }
            if (h.queueSize > 0)
                peak = std::max (peak, h.queue[(size_t) h.queueHead].maximum);
        }
        else
        {
            peak = std::max (peak, maxOfChunks (h.chunkMaxima.data(), (int) (firstChunk & (kChunks - 1)), wholeChunks));
        }
        i += (std::int64_t) wholeChunks * kChunk;
    }
    // What is left is the whole of the chunk being written, whose largest magnitude is kept.
    if (end > i)
        peak = std::max (peak, h.openChunkPeak);
    return peak;
}

void PeakMeter::process (const float* buffer, int numSamples, int channel)
{
    measure (Pass { buffer, nullptr, nullptr, 1.0f, Source::Buffer }, numSamples, channel);
}

void PeakMeter::processClipped (const float* input, float* output, int numSamples, int channel, bool clip)
{
    writeAndMeasure (Pass { input, output, nullptr, 1.0f, clip ? Source::Clip : Source::Copy }, numSamples, channel);
}

void PeakMeter::processFinite (const float* input, float* output, int numSamples, int channel, bool clip)
{
    processFinite (&input, &output, channel, 1, numSamples, clip);
}

void PeakMeter::processScaled (const float* input, float* output, int numSamples, int channel, const float* factors, float factor)
{
    processScaled (&input, &output, channel, 1, numSamples, factors, factor);
}

void PeakMeter::processFinite (const float* const* inputs, float* const* outputs, int first, int count, int numSamples, bool clip)
{
    const Source source = clip ? Source::FiniteClip : Source::FiniteCopy;
    for (int k = 0; k < count; ++k)
        writeAndMeasure (Pass { inputs[k], outputs[k], nullptr, 1.0f, source }, numSamples, first + k);
}

void PeakMeter::processScaled (const float* const* inputs, float* const* outputs, int first, int count, int numSamples, const float* factors,
                               float factor)
{
    const Source source = factors != nullptr ? Source::ScaleEach : Source::Scale;
    for (int k = 0; k < count; ++k)
        writeAndMeasure (Pass { inputs[k], outputs[k], factors, factor, source }, numSamples, first + k);
}

// Inlined into the passes above, once per channel.
[[gnu::always_inline]] inline void PeakMeter::writeAndMeasure (const Pass& pass, int numSamples, int channel)
{
    const int n = limitLength (numSamples);
    if (! measuring)
    {
        writeOutputs (pass, n);
        return;
    }
    // A channel the meter does not measure still gets its output written.
    if (channel < 0 || channel > 1)
    {
        float scratch[kChunk];
        for (int done = 0; done < n; done += kChunk)
            writeMagnitudes (pass, done, scratch, std::min (kChunk, n - done));
        return;
    }
    measure (pass, n, channel);
}

[[gnu::always_inline]] inline void PeakMeter::measure (const Pass& pass, int numSamples, int channel)
{
    static_assert (kChunk == 64, "windowPeak divides by shifting");
    const int n = limitLength (numSamples);
    if (n == 0 || channel < 0 || channel > 1 || ! measuring)
        return;

    History& h = histories[channel];
    float* ring = h.magnitudes.data();

    // The block is written in runs that end where chunks end (a chunk never crosses the ring's
    // end, as chunks tile it), each run's largest magnitude found as it is written: a run within
    // a chunk adds to the chunk being written, and runs of whole chunks go at once. A chunk the
    // block completes gets the largest of all its runs.
    const std::int64_t start = h.written;
    int done = 0;
    while (done < n)
    {
        const std::int64_t position = start + done;
        const int at = (int) (position & ringMask);
        if ((position & (kChunk - 1)) == 0 && n - done >= kChunk)
        {
            const int chunks = std::min ((n - done) / kChunk, (kMaxBlockSamples - at) / kChunk);
            const std::int64_t first = position >> 6;
            float* maxima = h.chunkMaxima.data() + (first & (kChunks - 1));
            writeChunks (pass, done, ring + at, maxima, chunks);
            for (int c = 0; c < chunks; ++c)
                enqueueChunk (h, first + c, maxima[c]);
            done += chunks * kChunk;
            continue;
        }
        const int run = std::min (n - done, kChunk - (int) (position & (kChunk - 1)));
        h.openChunkPeak = std::max (h.openChunkPeak, writeMagnitudes (pass, done, ring + at, run));
        done += run;
        if (((position + run) & (kChunk - 1)) == 0)
        {
            h.chunkMaxima[(size_t) ((position >> 6) & (kChunks - 1))] = h.openChunkPeak;
            enqueueChunk (h, position >> 6, h.openChunkPeak);
            h.openChunkPeak = 0.0f;
        }
    }
    h.written = start + n;

    const int size = std::clamp (windowSize, 1, kMaxBlockSamples);
    const float peak = windowPeak (h, size);

    // The window's peak often holds from one block to the next: its level is known then.
    if (h.levelValid && peak == h.levelPeak && offsetLevels == h.levelOffset)
        return;

    float dB = 20.0f * std::log10 (std::max (peak, 1.0e-6f));
    if (offsetLevels)
        dB = std::max (dB + 100.0f, 0.0f);
    levels[channel] = dB;
    h.levelPeak = peak;
    h.levelOffset = offsetLevels;
    h.levelValid = true;
}
