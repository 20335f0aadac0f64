// First: it sets how this file is compiled.
#include "engine/dsp/VectorDispatch.h"

#include "engine/dsp/EnvelopeFollower.h"

#include <bit>
#include <cstring>

namespace
{
// The input's peak, NaN passed over, in this file's compiled versions.
TARVEL_VECTORISED (float, peakOf, (const float* data, int n), (data, n))
{
    return DspMath::largestMagnitude (data, n);
}

// The envelope's straight line from e, clamped, squared and scaled, in one pass.
TARVEL_VECTORISED (void, renderEnvelope, (float* b, int n, float e, float slope, float lower, float upper, const float* scale,
                   float scaleValue), (b, n, e, slope, lower, upper, scale, scaleValue))
{
    for (int i = 0; i < n; ++i)
    {
        float v = std::clamp (e + slope * (float) i, lower, upper);
        v = v * v;
        b[i] = v * (scale != nullptr ? scale[i] : scaleValue);
    }
}
} // namespace

EnvelopeFollower::EnvelopeFollower() : work (makeWorkBuffer()) {}

void EnvelopeFollower::prepare (int channels, double rate)
{
    ProcessBlock::prepare (channels, rate);
    envelope.assign ((size_t) std::max (channels, 0), 0.0f);
    gain.prepare (channels, rate);
}

void EnvelopeFollower::reset()
{
    std::fill (envelope.begin(), envelope.end(), 0.0f);
    gain.reset();
}

float EnvelopeFollower::constantInputFactor (const ParameterInput& inputGain, int n) noexcept
{
    if (! inputGain.isConstant (n))
        return 0.0f;
    // A gain nobody moves keeps its factor from block to block.
    const auto bits = std::bit_cast<std::uint32_t> (inputGain.first());
    if (! inputFactorKnown || bits != inputFactorBits)
    {
        inputFactor = Gain::factorFor (inputGain.first());
        inputFactorBits = bits;
        inputFactorKnown = true;
    }
    return inputFactor;
}

void EnvelopeFollower::process (float* b, int numSamples, int channel, const EnvelopeFollowerParameters& p)
{
    const int n = limitLength (numSamples);
    if (n == 0 || channel < 0 || (size_t) channel >= envelope.size())
        return;

    // The measured copy is the input times the gain. One positive factor for the whole block
    // scales the peak as it scales every sample (rounding keeps the order), so the peak of the
    // input times the factor is the peak of the copy.
    float peak;
    const float factor = constantInputFactor (p.inputGain, n);
    if (factor == 1.0f)
    {
        peak = peakOf (b, n);
    }
    else if (factor > 0.0f && factor <= 3.40282347e38f)
    {
        peak = peakOf (b, n) * factor;
    }
    else
    {
        std::copy (b, b + n, work.data());
        gain.process (work.data(), n, GainParameters { p.inputGain });
        peak = peakOf (work.data(), n);
    }
    follow (b, n, channel, peak, p);
}

void EnvelopeFollower::processScaled (const float* input, float scale, float* output, int numSamples, int channel,
                                      const EnvelopeFollowerParameters& p)
{
    const int n = limitLength (numSamples);
    const float factor = n > 0 ? constantInputFactor (p.inputGain, n) : 0.0f;
    const bool positive = scale > 0.0f && scale <= 3.40282347e38f;
    if (! positive || ! (factor > 0.0f && factor <= 3.40282347e38f) || channel < 0 || (size_t) channel >= envelope.size())
    {
        for (int i = 0; i < n; ++i)
            output[i] = input[i] * scale;
        process (output, n, channel, p);
        return;
    }
    // The peak of input[i] * scale, then as process takes it.
    float peak = peakOf (input, n) * scale;
    if (factor != 1.0f)
        peak = peak * factor;
    follow (output, n, channel, peak, p);
}

float EnvelopeFollower::Speed::of (float ms, double sampleRate) noexcept
{
    const auto msBits = std::bit_cast<std::uint32_t> (ms);
    if (known && msBits == bits && std::bit_cast<std::uint64_t> (sampleRate) == std::bit_cast<std::uint64_t> (rate))
        return speed;
    speed = ms == 0.0f ? 1.0f : (float) (1000.0 / ((double) std::max (DspMath::finiteOr (ms, 0.01f), 0.01f) * sampleRate));
    bits = msBits;
    rate = sampleRate;
    known = true;
    return speed;
}

void EnvelopeFollower::follow (float* b, int n, int channel, float peak, const EnvelopeFollowerParameters& p) noexcept
{
    const float attack = p.attack.first();
    const float release = p.release.first();
    const float e = envelope[(size_t) channel];

    // NaN in the input is passed over by the peak; an infinite peak is held at the maximum.
    const float level = std::sqrt (std::min (peak, 1.0e30f));
    float slope, lower, upper;
    if (level >= e)
    {
        slope = (level - e) * attackSpeed.of (attack, sampleRate);
        upper = std::min (level, maximum);
        lower = minimum;
    }
    else
    {
        slope = -(e - level) * releaseSpeed.of (release, sampleRate);
        lower = std::max (level, minimum);
        upper = maximum;
    }

    const float last = std::clamp (e + slope * (float) (n - 1), lower, upper);
    envelope[(size_t) channel] = DspMath::clampFinite (last + slope, lower, upper);
    renderEnvelope (b, n, e, slope, lower, upper, p.scale.hasBuffer() ? p.scale.buffer : nullptr, p.scale.value);
}
