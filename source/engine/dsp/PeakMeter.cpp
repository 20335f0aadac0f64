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

// A non-finite sample would freeze the reading for a whole window; it is measured as silence.
TARVEL_VECTOR_CLONES
void writeMagnitudes (const float* buffer, float* ring, int n) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        const float a = std::abs (buffer[k]);
        ring[k] = a <= 3.40282347e38f ? a : 0.0f;
    }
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

float PeakMeter::windowPeak (const History& h, int size) const noexcept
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
    // The whole chunks' maxima lie in at most two runs of their ring, each scanned in vector lanes
    // (the maxima are magnitudes, so the largest magnitude is the largest value).
    const int wholeChunks = (int) ((end - i) >> 6);
    if (wholeChunks > 0)
    {
        const int at = (int) ((i >> 6) & (kChunks - 1));
        const int firstRun = std::min (wholeChunks, kChunks - at);
        peak = std::max (peak, maxOf (h.chunkMaxima.data() + at, firstRun));
        if (wholeChunks > firstRun)
            peak = std::max (peak, maxOf (h.chunkMaxima.data(), wholeChunks - firstRun));
        i += (std::int64_t) wholeChunks * kChunk;
    }
    const int tail = (int) (end - i);
    if (tail > 0)
        peak = std::max (peak, maxOf (ring + (i & ringMask), tail));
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

    const std::int64_t start = h.written;
    int done = 0;
    while (done < n)
    {
        const int at = (int) ((start + done) & ringMask);
        const int run = std::min (n - done, kMaxBlockSamples - at);
        writeMagnitudes (buffer + done, ring + at, run);
        done += run;
    }
    h.written = start + n;

    // Every chunk completed by this block gets its maximum.
    for (std::int64_t chunkEnd = (start & ~(std::int64_t) (kChunk - 1)) + kChunk; chunkEnd <= h.written; chunkEnd += kChunk)
    {
        const std::int64_t chunkStart = chunkEnd - kChunk;
        h.chunkMaxima[(size_t) ((chunkStart >> 6) & (kChunks - 1))] = maxOf (ring + (chunkStart & ringMask), kChunk);
    }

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
