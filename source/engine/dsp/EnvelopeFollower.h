#pragma once

#include "engine/dsp/Gain.h"

struct EnvelopeFollowerParameters
{
    ParameterInput attack;    // ms
    ParameterInput release;   // ms
    ParameterInput scale;     // factor applied to the output
    ParameterInput inputGain; // dB, applied to the copy that is measured
};

// Follows the peak of a signal with attack and release times; the output is the squared
// envelope, so a steady input of peak p settles at p.
//
// The peak is measured over windows of blockSize samples on a grid of the follower's own, not
// over the caller's blocks: through each window the envelope moves in a straight line towards the
// peak of the window before it, so it never answers a sound before the sound comes, lags it by at
// most one window, and comes out the same however the calls cut the signal.
class EnvelopeFollower : public MultiChannelProcessBlock<EnvelopeFollowerParameters>
{
public:
    EnvelopeFollower();

    void prepare (int numChannels, double sampleRate) override;
    void reset() override;
    // The buffer holds the input on entry and the envelope on return.
    void process (float* buffer, int numSamples, int channel, const EnvelopeFollowerParameters& parameters) override;
    // What process gives for a buffer holding input[i] * scale, written to output, without that
    // buffer being written first: one positive finite factor scales the peak as it scales every
    // sample. Another scale goes through the buffer.
    void processScaled (const float* input, float scale, float* output, int numSamples, int channel,
                        const EnvelopeFollowerParameters& parameters);

    // Where the next sample falls in the measuring windows, 0 ... blockSize - 1: the owner sets it
    // from its own sample count before each block; alone the follower counts from its last reset.
    void setWindowPosition (int position) noexcept;
    int windowPosition (int channel) const noexcept;

    // One channel's current window: its line, the peak measured in it so far, the peak of the
    // window before, and how far into it the next sample falls.
    struct Window
    {
        float slope = 0.0f;
        float lower = 0.0f;
        float upper = 1.0f;
        float peak = 0.0f;
        float measured = 0.0f;
        int position = 0;
    };
    std::vector<Window> windows;

    // The envelope at the start of each channel's current window.
    std::vector<float> envelope;
    float minimum = 0.0f;
    float maximum = 1.0f;

private:
    // The factor of a constant input gain (kept while its bits hold), or 0 for a moving one.
    float constantInputFactor (const ParameterInput& gain, int n) noexcept;
    // Writes the envelope into b, window by window; peakOf (from, count) gives the measured
    // copy's peak over those samples of the call, read before b is written there.
    template <typename PeakOf>
    void follow (float* b, int n, int channel, const EnvelopeFollowerParameters& p, PeakOf&& peakOf) noexcept;
    // The line of a window that starts at sample `at` of the call, towards the last window's peak.
    void beginWindow (int channel, int at, const EnvelopeFollowerParameters& p) noexcept;
    int windowLength() const noexcept;

    Window restingWindow() const noexcept;

    // The per-sample step of an attack or release time, kept while the time's bits and the
    // sample rate hold (a division every block otherwise).
    struct Speed
    {
        float of (float ms, double rate) noexcept;

        std::uint32_t bits = 0;
        double rate = 0.0;
        float speed = 1.0f;
        bool known = false;
    };
    Speed attackSpeed, releaseSpeed;

    std::vector<float> work;
    Gain gain;
    // The factor of the last constant input gain, and that gain's bits.
    float inputFactor = 1.0f;
    std::uint32_t inputFactorBits = 0;
    bool inputFactorKnown = false;
};
