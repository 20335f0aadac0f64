#pragma once

#include "engine/dsp/ProcessBlock.h"

// Peak level of the last windowSize samples of channels 0 and 1, in dB.
class PeakMeter : public MultiChannelProcessBlock<ProcessBlockParameters>
{
public:
    explicit PeakMeter (bool offsetLevels = true);

    // Measures only; the buffer is unchanged.
    void process (float* buffer, int numSamples, int channel, const ProcessBlockParameters& parameters) override;
    void process (const float* buffer, int numSamples, int channel);

    int windowSize = 1024;
    // Last measured level per channel.
    float levels[2] = { 0.0f, 0.0f };
    // Levels as max(dB + 100, 0): silence reads 0 and full scale 100.
    bool offsetLevels;

    // The history holds the magnitudes of the last kMaxBlockSamples samples (the largest window)
    // in a ring, with the maximum of every aligned chunk of kChunk samples kept beside it (and of
    // the chunk being written, so far), so a reading scans at most the partial chunk the window
    // starts in and one maximum per further chunk instead of the window.
    static constexpr int kChunk = 64;
    static constexpr int kChunks = kMaxBlockSamples / kChunk;

private:
    struct History
    {
        std::vector<float> magnitudes;
        std::vector<float> chunkMaxima;
        // Samples written so far; positions in the ring are this modulo kMaxBlockSamples.
        std::int64_t written = 0;
        // The largest magnitude of the chunk being written, over the samples written so far.
        float openChunkPeak = 0.0f;
        // The peak and the setting levels[channel] was last computed from.
        float levelPeak = 0.0f;
        bool levelOffset = true, levelValid = false;
    };

    float windowPeak (const History& history, int size) const noexcept;

    History histories[2];
};
