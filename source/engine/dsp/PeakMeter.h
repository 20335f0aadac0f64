#pragma once

#include "engine/dsp/ProcessBlock.h"

#include <array>
#include <limits>

// Peak level of the last windowSize samples of channels 0 and 1, in dB.
class PeakMeter : public MultiChannelProcessBlock<ProcessBlockParameters>
{
public:
    explicit PeakMeter (bool offsetLevels = true);

    // Measures only; the buffer is unchanged.
    void process (float* buffer, int numSamples, int channel, const ProcessBlockParameters& parameters) override;
    void process (const float* buffer, int numSamples, int channel);
    // A pass that writes output and the measurement of what it wrote, in one: the hard clip
    // min (max (x, -1), 1) of the input (NaN passed through), or with clip false a copy.
    void processClipped (const float* input, float* output, int numSamples, int channel, bool clip);
    // The same with every sample that is not finite (NaN, infinities) written as 0: the last
    // pass before the host, which must never be handed a non-finite sample. Costs one mask.
    void processFinite (const float* input, float* output, int numSamples, int channel, bool clip);
    // The same with the input times a gain: one factor per sample (factors), or factor for all.
    void processScaled (const float* input, float* output, int numSamples, int channel, const float* factors, float factor);
    // The last two for count channels from channel first in one call (a stereo pair pays for the
    // call's set-up once), each channel as a call of its own would do it.
    void processFinite (const float* const* inputs, float* const* outputs, int first, int count, int numSamples, bool clip);
    void processScaled (const float* const* inputs, float* const* outputs, int first, int count, int numSamples, const float* factors,
                        float factor);

    // Whether the passes measure. Off (while nobody reads the levels) they write their output
    // only, with the same bits, and the levels hold. Measuring starts again from a window of
    // silence, so nothing from before the pause is shown.
    void setMeasuring (bool on) noexcept
    {
        if (on && ! measuring)
            startMeasuring();
        measuring = on;
    }

    int windowSize = 1024;
    // Last measured level per channel.
    float levels[2] = { 0.0f, 0.0f };
    // Levels as max(dB + 100, 0): silence reads 0 and full scale 100.
    bool offsetLevels;

    // The history holds the magnitudes of the last kMaxBlockSamples samples (the largest window)
    // in a ring, with the maximum of every aligned chunk of kChunk samples kept beside it (and of
    // the chunk being written, so far). The completed chunks also pass through a queue that keeps
    // only those no later chunk reaches: its first entry inside the window is the largest of the
    // window's whole chunks. A reading scans at most the partial chunk the window starts in.
    static constexpr int kChunk = 64;
    static constexpr int kChunks = kMaxBlockSamples / kChunk;

    // One measuring pass: where its samples come from (defined with the meter's loops).
    struct Pass;

private:
    void measure (const Pass& pass, int numSamples, int channel);
    void writeAndMeasure (const Pass& pass, int numSamples, int channel);

    struct History
    {
        std::vector<float> magnitudes;
        std::vector<float> chunkMaxima;
        // Samples written so far; positions in the ring are this modulo kMaxBlockSamples.
        std::int64_t written = 0;
        // The largest magnitude of the chunk being written, over the samples written so far.
        float openChunkPeak = 0.0f;
        // Completed chunks (numbered from the start of the stream) with their maxima, maxima
        // falling from front to back; a ring of kChunks entries from queueHead. The largest
        // maximum of the chunks from any number on, up to the last completed one, is that of the
        // first entry from that number on, for numbers from queueFrom on (chunks before the
        // stream count as silence).
        struct Entry
        {
            std::int64_t chunk;
            float maximum;
        };
        std::array<Entry, kChunks> queue {};
        int queueHead = 0, queueSize = 0;
        std::int64_t queueFrom = std::numeric_limits<std::int64_t>::min();
        // The peak and the setting levels[channel] was last computed from.
        float levelPeak = 0.0f;
        bool levelOffset = true, levelValid = false;
    };

    // The largest magnitude of the last size samples; drops queue entries before the window.
    static float windowPeak (History& history, int size) noexcept;
    // Takes a completed chunk into the queue.
    static void enqueueChunk (History& history, std::int64_t chunk, float maximum) noexcept;

    // Clears the histories for a window that starts in silence.
    void startMeasuring() noexcept;

    History histories[2];
    bool measuring = true;
};
