#pragma once

#include "engine/dsp/ProcessBlock.h"

namespace QandelDSP
{
// Mixes an unprocessed and a processed signal by a per-sample percentage (0 dry ... 100 wet).
class DryWet : public ProcessBlock
{
public:
    explicit DryWet (bool fullGainAtCentre = true, bool powerCurve = true);

    // out may be the same buffer as dry or wet.
    void process (const float* dry, const float* wet, float* out, int numSamples, const float* mixPercent);

    // For channels that share the mix in a block: beginBlock looks at the mix once, then each
    // applyBlock gives a channel exactly what process would give it with wet[i] first multiplied
    // by wetFactors[i] (or, without them, by wetFactor) and rounded: a gain folded into the mix.
    void beginBlock (const float* mixPercent, int numSamples) noexcept;
    // The same for a mix buffer the caller knows to hold mix (a number) through the block.
    void beginHeldBlock (const float* mixPercent, int numSamples, float mix) noexcept;
    void applyBlock (const float* dry, const float* wet, float* out, int numSamples, const float* wetFactors, float wetFactor) const noexcept;
    // applyBlock for a pair of channels (dry[k] and wet[k] into out[k]) in one pass where the mix
    // holds: each gets the bits applyBlock gives it. Every buffer is either another one's very
    // buffer or apart from all the others.
    void applyBlockPair (const float* const* dry, const float* const* wet, float* const* out, int numSamples, const float* wetFactors,
                         float wetFactor) const noexcept;

    // Both sides at full gain in the middle of the range instead of a linear crossfade.
    bool fullGainAtCentre;
    // With fullGainAtCentre: each side's gain raised to the power 1.5.
    bool powerCurve;

private:
    // The dry and wet gains of a mix that holds one value.
    void constantSides (float mixPercent, float& dryGain, float& wetGain) const noexcept;

    // Set by beginBlock.
    const float* blockMix = nullptr;
    int blockLength = 0;
    bool blockMixHolds = false;
    float blockDryGain = 1.0f, blockWetGain = 0.0f;
};
} // namespace QandelDSP
