/*
 * Blends a dry and a wet signal sample by sample under either a linear crossfade or a law that
 * holds both sides at full gain at the centre. The free functions do the arithmetic, and the
 * DryWet methods choose among them by whether the mix holds one value and which law is set.
 * process does everything in one call and leaves the block state alone. For channels sharing a
 * mix, beginBlock or beginHeldBlock must come first: it stores the length, the mix pointer and,
 * for a held mix, the two gains, which applyBlock and applyBlockPair then only read.
 */
#include "engine/dsp/DryWet.h"
#include "engine/dsp/LoopHints.h"
#include "engine/dsp/VectorLevel.h"

namespace
{
// One pass per law, no intermediate buffers; the arithmetic is the same per sample in every
// compiled version. out may be dry or wet, so nothing is declared __restrict.
TARVEL_VECTORISED (void, mixLinear, (const float* dry, const float* wet, float* out, int n, const float* mixPercent), (dry, wet, out, n,
                   mixPercent))
{
    for (int i = 0; i < n; ++i)
    {
        const float m = DspMath::clampFinite (mixPercent[i] * 0.01f, 0.0f, 1.0f);
        out[i] = dry[i] * (1.0f - m) + wet[i] * m;
    }
}

// The same law with one mix for the whole block: the gains every sample would compute, once.
TARVEL_VECTORISED (void, mixConstant, (const float* dry, const float* wet, float* out, int n, float dryGain, float wetGain), (dry, wet, out,
                   n, dryGain, wetGain))
{
    for (int i = 0; i < n; ++i)
        out[i] = dry[i] * dryGain + wet[i] * wetGain;
}

// Whether the mix holds one value through the block, in this file's compiled versions.
TARVEL_VECTORISED (bool, holdsOneMix, (const float* mixPercent, int n), (mixPercent, n))
{
    return DspMath::holdsOneValue (mixPercent, n);
}

// Turns one mix percentage into the two gains of the full-gain law. Each side ramps over its own
// half of the range and stays at 1 over the other. A mix of 25 gives m = 0.25, so wet is 0.5 and
// dry is min (1.5, 1) = 1; at 50 both are 1.
void fullGainSides (float mixPercent, bool powerCurve, float& dryGain, float& wetGain) noexcept
{
    const float m = DspMath::clampFinite (mixPercent * 0.01f, 0.0f, 1.0f);
    float w = std::min (2.0f * m, 1.0f);
    float d = std::min (2.0f - 2.0f * m, 1.0f);
    if (powerCurve)
    {
        // x * sqrt (x) is x to the power 1.5, so a ramp at 0.5 drops to about 0.354. Gains of 0
        // and 1 stay as they are, which keeps the ends and the centre in place. The clamped m
        // keeps both arguments from going below zero.
        w = w * std::sqrt (w);
        d = d * std::sqrt (d);
    }
    dryGain = d;
    wetGain = w;
}

TARVEL_VECTORISED (void, mixFullGain, (const float* dry, const float* wet, float* out, int n, const float* mixPercent, bool powerCurve),
                   (dry, wet, out, n, mixPercent, powerCurve))
{
    for (int i = 0; i < n; ++i)
    {
        float d, w;
        fullGainSides (mixPercent[i], powerCurve, d, w);
        out[i] = dry[i] * d + wet[i] * w;
    }
}

// The linear and the one-mix laws with the wet side scaled first, one factor per sample or one
// for all: (wet[i] * factor) is rounded before the mix, as a gain pass before the mix rounds it.
TARVEL_VECTORISED (void, mixLinearScaled, (const float* dry, const float* wet, float* out, int n, const float* mixPercent,
                   const float* factors, float factor), (dry, wet, out, n, mixPercent, factors, factor))
{
    // The choice between per-sample factors and the single one is made once, outside the loops; a
    // null factors selects factor.
    if (factors != nullptr)
        for (int i = 0; i < n; ++i)
        {
            const float m = DspMath::clampFinite (mixPercent[i] * 0.01f, 0.0f, 1.0f);
            const float w = wet[i] * factors[i];
            out[i] = dry[i] * (1.0f - m) + w * m;
        }
    else
        for (int i = 0; i < n; ++i)
        {
            const float m = DspMath::clampFinite (mixPercent[i] * 0.01f, 0.0f, 1.0f);
            const float w = wet[i] * factor;
            out[i] = dry[i] * (1.0f - m) + w * m;
        }
}

TARVEL_VECTORISED (void, mixConstantScaled, (const float* dry, const float* wet, float* out, int n, float dryGain, float wetGain,
                   const float* factors, float factor), (dry, wet, out, n, dryGain, wetGain, factors, factor))
{
    if (factors != nullptr)
        for (int i = 0; i < n; ++i)
        {
            const float w = wet[i] * factors[i];
            out[i] = dry[i] * dryGain + w * wetGain;
        }
    else
        for (int i = 0; i < n; ++i)
        {
            const float w = wet[i] * factor;
            out[i] = dry[i] * dryGain + w * wetGain;
        }
}

// mixConstantScaled for two channels in one loop, sample for sample the same operations. A buffer
// that is another's is the same buffer, never one at an offset, so sample i depends on no other
// sample (ivdep).
TARVEL_VECTORISED (void, mixConstantScaledPair, (const float* dry0, const float* dry1, const float* wet0, const float* wet1, float* out0,
                   float* out1, int n, float dryGain, float wetGain, const float* factors, float factor),
                   (dry0, dry1, wet0, wet1, out0, out1, n, dryGain, wetGain, factors, factor))
{
    if (factors != nullptr)
    {
        TARVEL_LOOP_INDEPENDENT
        for (int i = 0; i < n; ++i)
        {
            const float w0 = wet0[i] * factors[i];
            const float w1 = wet1[i] * factors[i];
            out0[i] = dry0[i] * dryGain + w0 * wetGain;
            out1[i] = dry1[i] * dryGain + w1 * wetGain;
        }
    }
    else
    {
        TARVEL_LOOP_INDEPENDENT
        for (int i = 0; i < n; ++i)
        {
            const float w0 = wet0[i] * factor;
            const float w1 = wet1[i] * factor;
            out0[i] = dry0[i] * dryGain + w0 * wetGain;
            out1[i] = dry1[i] * dryGain + w1 * wetGain;
        }
    }
}

TARVEL_VECTORISED (void, mixFullGainScaled, (const float* dry, const float* wet, float* out, int n, const float* mixPercent,
                   bool powerCurve, const float* factors, float factor), (dry, wet, out, n, mixPercent, powerCurve, factors, factor))
{
    for (int i = 0; i < n; ++i)
    {
        float d, g;
        // g takes the wet gain here because w below is the wet sample after its factor.
        fullGainSides (mixPercent[i], powerCurve, d, g);
        const float w = wet[i] * (factors != nullptr ? factors[i] : factor);
        out[i] = dry[i] * d + w * g;
    }
}
} // namespace

namespace QandelDSP
{
// Scans the mix once so that each channel's applyBlock need not. Only the pointer is kept, so when
// the mix varies the buffer must stay valid and unchanged until the last channel is done. An empty
// block does not read mixPercent, and without a held mix the old gains stay behind unused.
void DryWet::beginBlock (const float* mixPercent, int numSamples) noexcept
{
    blockLength = limitLength (numSamples);
    blockMix = mixPercent;
    blockMixHolds = blockLength > 0 && holdsOneMix (mixPercent, blockLength);
    if (blockMixHolds)
        constantSides (mixPercent[0], blockDryGain, blockWetGain);
}

// Skips the scan and takes the gains from mix instead of mixPercent[0]. Since a non-empty block is
// marked as held, applyBlock then works from the gains and does not read the buffer.
void DryWet::beginHeldBlock (const float* mixPercent, int numSamples, float mix) noexcept
{
    blockLength = limitLength (numSamples);
    blockMix = mixPercent;
    blockMixHolds = blockLength > 0;
    if (blockMixHolds)
        constantSides (mix, blockDryGain, blockWetGain);
}

// Must use the same formulas as the per-sample loops, or output would shift when a mix stops
// moving. In the linear law a mix of 30 gives dry 0.7 and wet 0.3.
void DryWet::constantSides (float mixPercent, float& dryGain, float& wetGain) const noexcept
{
    if (fullGainAtCentre)
    {
        fullGainSides (mixPercent, powerCurve, dryGain, wetGain);
    }
    else
    {
        const float m = DspMath::clampFinite (mixPercent * 0.01f, 0.0f, 1.0f);
        dryGain = 1.0f - m;
        wetGain = m;
    }
}

void DryWet::applyBlock (const float* dry, const float* wet, float* out, int numSamples, const float* wetFactors, float wetFactor) const noexcept
{
    // The mix was examined only over blockLength samples, so a longer request is cut to that and
    // the rest of out is left unwritten. Before the first begin call blockLength is 0 and nothing
    // is written.
    const int n = std::min (limitLength (numSamples), blockLength);
    if (n == 0)
        return;
    if (blockMixHolds)
    {
        mixConstantScaled (dry, wet, out, n, blockDryGain, blockWetGain, wetFactors, wetFactor);
        return;
    }
    if (! fullGainAtCentre)
    {
        mixLinearScaled (dry, wet, out, n, blockMix, wetFactors, wetFactor);
        return;
    }
    mixFullGainScaled (dry, wet, out, n, blockMix, powerCurve, wetFactors, wetFactor);
}

void DryWet::applyBlockPair (const float* const* dry, const float* const* wet, float* const* out, int numSamples, const float* wetFactors,
                             float wetFactor) const noexcept
{
    const int n = std::min (limitLength (numSamples), blockLength);
    if (n > 0 && blockMixHolds)
        return mixConstantScaledPair (dry[0], dry[1], wet[0], wet[1], out[0], out[1], n, blockDryGain, blockWetGain, wetFactors, wetFactor);
    // Reached when the mix varies or there is nothing to do; applyBlock works out the length again
    // and returns at once for an empty block.
    for (int k = 0; k < 2; ++k)
        applyBlock (dry[k], wet[k], out[k], numSamples, wetFactors, wetFactor);
}

DryWet::DryWet (bool fullGain, bool power)
    : fullGainAtCentre (fullGain), powerCurve (power)
{
}

void DryWet::process (const float* dry, const float* wet, float* out, int numSamples, const float* mixPercent)
{
    const int n = limitLength (numSamples);
    if (n == 0)
        return;

    // A held mix needs its clamp and square roots only once, for the first sample, instead of at
    // every sample.
    if (holdsOneMix (mixPercent, n))
    {
        float d, w;
        constantSides (mixPercent[0], d, w);
        mixConstant (dry, wet, out, n, d, w);
        return;
    }

    if (fullGainAtCentre)
        mixFullGain (dry, wet, out, n, mixPercent, powerCurve);
    else
        mixLinear (dry, wet, out, n, mixPercent);
}
} // namespace QandelDSP
