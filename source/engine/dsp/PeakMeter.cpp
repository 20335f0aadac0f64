// First: it sets how this file is compiled.
#include "engine/dsp/VectorDispatch.h"

#include "engine/dsp/PeakMeter.h"

#include <cstring>

namespace
{
constexpr std::int64_t ringMask = kMaxBlockSamples - 1;
static_assert ((kMaxBlockSamples & (kMaxBlockSamples - 1)) == 0, "the ring indexes with a mask");
static_assert (kMaxBlockSamples % PeakMeter::kChunk == 0, "chunks tile the ring");

// The largest of the ring's magnitudes (finite and never NaN there), in this file's compiled
// versions.
TARVEL_VECTOR_CLONES
float maxOf (const float* data, int n) noexcept
{
    return DspMath::largestMagnitude (data, n);
}

// The largest of count chunk maxima from position at of their ring, wrapping at its end. The
// maxima are magnitudes, so the largest magnitude is the largest value.
TARVEL_VECTOR_CLONES
float maxOfChunks (const float* maxima, int at, int count) noexcept
{
    const int firstRun = std::min (count, PeakMeter::kChunks - at);
    const float first = DspMath::largestMagnitude (maxima + at, firstRun);
    return count > firstRun ? std::max (first, DspMath::largestMagnitude (maxima, count - firstRun)) : first;
}

// Writes the magnitudes and returns the largest of them. A non-finite sample would freeze the
// reading for a whole window; it is measured as silence. On the bits, with masks rather than
// choices, so that the loop stays in vector lanes: the sign cleared, and anything from infinity
// up (NaN included) cleared to 0.
[[gnu::always_inline]] inline float magnitudesOf (const float* __restrict buffer, float* __restrict ring, int n) noexcept
{
    std::uint32_t largest = 0;
    for (int k = 0; k < n; ++k)
    {
        std::uint32_t bits;
        std::memcpy (&bits, buffer + k, sizeof (bits));
        bits &= 0x7fffffffu;
        bits &= 0u - (std::uint32_t) (bits < 0x7f800000u);
        std::memcpy (ring + k, &bits, sizeof (bits));
        largest = std::max (largest, bits);
    }
    float largestMagnitude;
    std::memcpy (&largestMagnitude, &largest, sizeof (largestMagnitude));
    return largestMagnitude;
}

TARVEL_VECTOR_CLONES
float writeMagnitudes (const float* buffer, float* ring, int n) noexcept
{
    return magnitudesOf (buffer, ring, n);
}

// count whole chunks at once, each chunk's largest magnitude into maxima.
TARVEL_VECTOR_CLONES
void writeChunks (const float* buffer, float* ring, float* maxima, int count) noexcept
{
    for (int c = 0; c < count; ++c)
        maxima[c] = magnitudesOf (buffer + c * PeakMeter::kChunk, ring + c * PeakMeter::kChunk, PeakMeter::kChunk);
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

float PeakMeter::windowPeak (History& h, int size) noexcept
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
    static_assert (kChunk == 64, "windowPeak divides by shifting");
    const int n = limitLength (numSamples);
    if (n == 0 || channel < 0 || channel > 1)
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
            writeChunks (buffer + done, ring + at, maxima, chunks);
            for (int c = 0; c < chunks; ++c)
                enqueueChunk (h, first + c, maxima[c]);
            done += chunks * kChunk;
            continue;
        }
        const int run = std::min (n - done, kChunk - (int) (position & (kChunk - 1)));
        h.openChunkPeak = std::max (h.openChunkPeak, writeMagnitudes (buffer + done, ring + at, run));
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
