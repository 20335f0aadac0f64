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

    // Both sides at full gain in the middle of the range instead of a linear crossfade.
    bool fullGainAtCentre;
    // With fullGainAtCentre: each side's gain raised to the power 1.5.
    bool powerCurve;
};
} // namespace QandelDSP
