#pragma once

#include "engine/dsp/ProcessBlock.h"

#include <array>

namespace QandelDSP
{
struct DCBlockerParameters
{
    float coefficient = 0.999f;
};

// First-order DC blocker: y = R y1 + x - x1, computed sixteen samples at a time. The groups of
// sixteen lie on the blocker's own grid (its samples since reset), not at the starts of calls, so
// a channel's output does not depend on how its samples are cut into calls.
class DCBlocker : public MultiChannelProcessBlock<DCBlockerParameters>
{
public:
    static constexpr int kGroupSamples = 16;

    void prepare (int numChannels, double sampleRate) override;
    void reset() override;
    void process (float* buffer, int numSamples, int channel, const DCBlockerParameters& parameters) override;
    // Channels firstChannel ... firstChannel + count - 1 (buffers[k] holds channel firstChannel + k),
    // each getting exactly what process gives it, their recursions side by side.
    void processChannels (float* const* buffers, int firstChannel, int count, int numSamples, const DCBlockerParameters& parameters);
    // processChannels with each output sample made fit for the host and written into outputs[k]
    // (which may be inputs[k]) in the same pass: hard-clipped to min (max (y, -1), 1) when clip,
    // then 0 if not finite, as PeakMeter::processFinite writes it. The state ends as
    // processChannels leaves it (from the unclipped output). False, with nothing written, for
    // channels the blocker was not prepared for.
    bool processChannelsFinite (const float* const* inputs, float* const* outputs, int firstChannel, int count, int numSamples,
                                const DCBlockerParameters& parameters, bool clip);

    // The pole that puts the blocker's corner where 0.999 puts it at 48 kHz: exactly 0.999 there,
    // nearer 1 at higher rates, so bass keeps its level whatever the rate.
    static float coefficientFor (double sampleRate) noexcept;

    // Per channel: the input and the (unfinished) output before the channel's current group.
    std::vector<float> x1, y1;
    // Per channel: the inputs of the current group so far, and the channel's place in its grid
    // cell (0 ... kGridCellSamples - 1; the group is place / kGroupSamples of the cell).
    std::vector<float> groupInputs;
    std::vector<int> places;

    // R, R^2, ..., R^16 in float (each the product in double, rounded) for the groups, made again
    // only when the coefficient changes.
    const float* groupPowersFor (float coefficient) noexcept;

private:
    std::array<float, kGroupSamples> groupPowers {};
    float groupPowersOf = 0.0f;
    bool groupPowersKnown = false;
};
} // namespace QandelDSP
