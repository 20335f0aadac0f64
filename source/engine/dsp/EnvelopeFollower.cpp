#include "engine/dsp/EnvelopeFollower.h"
#include "engine/dsp/VectorLevel.h"

#include <bit>
#include <cstring>

namespace
{
// The input's peak, NaN passed over, in this file's compiled versions.
TARVEL_VECTORISED (float, peakOf, (const float* data, int n), (data, n))
{
    return DspMath::largestMagnitude (data, n);
}

// The envelope's straight line from e, clamped, squared and scaled, in one pass; b[0] is the
// line's sample `first`.
TARVEL_VECTORISED (void, renderEnvelope, (float* b, int n, float e, float slope, float lower, float upper, int first, const float* scale,
                   float scaleValue), (b, n, e, slope, lower, upper, first, scale, scaleValue))
{
    for (int i = 0; i < n; ++i)
    {
        float v = std::clamp (e + slope * (float) (first + i), lower, upper);
        v = v * v;
        b[i] = v * (scale != nullptr ? scale[i] : scaleValue);
    }
}
} // namespace

EnvelopeFollower::EnvelopeFollower() : work (makeWorkBuffer()) {}

EnvelopeFollower::Window EnvelopeFollower::restingWindow() const noexcept
{
    Window w;
    w.lower = minimum;
    w.upper = maximum;
    return w;
}

void EnvelopeFollower::prepare (int channels, double rate)
{
    ProcessBlock::prepare (channels, rate);
    envelope.assign ((size_t) std::max (channels, 0), 0.0f);
    windows.assign ((size_t) std::max (channels, 0), restingWindow());
    gain.prepare (channels, rate);
}

void EnvelopeFollower::reset()
{
    std::fill (envelope.begin(), envelope.end(), 0.0f);
    std::fill (windows.begin(), windows.end(), restingWindow());
    gain.reset();
}

int EnvelopeFollower::windowLength() const noexcept { return (int) std::clamp<std::uint64_t> (blockSize, 1, kMaxBlockSamples); }

void EnvelopeFollower::setWindowPosition (int position) noexcept
{
    const int length = windowLength();
    // The kernel's grid position is already within a window: no division on the usual call.
    const int at = position >= 0 && position < length ? position : ((position % length) + length) % length;
    for (auto& w : windows)
        w.position = at;
}

int EnvelopeFollower::windowPosition (int channel) const noexcept
{
    return channel >= 0 && (size_t) channel < windows.size() ? windows[(size_t) channel].position : 0;
}
[[gnu::always_inline]] inline float EnvelopeFollower::constantInputFactor (const ParameterInput& inputGain, int n) noexcept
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
    const float factor = constantInputFactor (p.inputGain, n);
    if (factor == 1.0f)
    {
        follow (b, n, channel, p, [b] (int from, int count) { return peakOf (b + from, count); });
    }
    else if (factor > 0.0f && factor <= 3.40282347e38f)
    {
        follow (b, n, channel, p, [b, factor] (int from, int count) { return peakOf (b + from, count) * factor; });
    }
    else
    {
        std::copy (b, b + n, work.data());
        gain.process (work.data(), n, GainParameters { p.inputGain });
        const float* gained = work.data();
        follow (b, n, channel, p, [gained] (int from, int count) { return peakOf (gained + from, count); });
    }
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
    follow (output, n, channel, p, [input, scale, factor] (int from, int count)
            {
                const float peak = peakOf (input + from, count) * scale;
                return factor != 1.0f ? peak * factor : peak;
            });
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

[[gnu::always_inline]] inline void EnvelopeFollower::beginWindow (int channel, int at, const EnvelopeFollowerParameters& p) noexcept
{
    Window& w = windows[(size_t) channel];
    const float e = envelope[(size_t) channel];

    // NaN in the input is passed over by the peak; an infinite peak is held at the maximum.
    const float level = std::sqrt (std::min (w.measured, 1.0e30f));
    if (level >= e)
    {
        w.slope = (level - e) * attackSpeed.of (p.attack.at (at), sampleRate);
        w.upper = std::min (level, maximum);
        w.lower = minimum;
    }
    else
    {
        w.slope = -(e - level) * releaseSpeed.of (p.release.at (at), sampleRate);
        w.lower = std::max (level, minimum);
        w.upper = maximum;
    }
}

template <typename PeakOf>
void EnvelopeFollower::follow (float* b, int n, int channel, const EnvelopeFollowerParameters& p, PeakOf&& peakOf) noexcept
{
    Window& w = windows[(size_t) channel];
    const int length = windowLength();
    const float* scale = p.scale.hasBuffer() ? p.scale.buffer : nullptr;
    for (int i = 0; i < n;)
    {
        if (w.position <= 0 || w.position >= length)
        {
            w.position = 0;
            beginWindow (channel, i, p);
        }
        const int count = std::min (n - i, length - w.position);
        // Measured before the envelope is written over the input.
        const float peak = peakOf (i, count);
        if (peak > w.peak)
            w.peak = peak;
        const float e = envelope[(size_t) channel];
        renderEnvelope (b + i, count, e, w.slope, w.lower, w.upper, w.position, scale != nullptr ? scale + i : nullptr, p.scale.value);
        w.position += count;
        i += count;

        if (w.position == length)
        {
            const float last = std::clamp (e + w.slope * (float) (length - 1), w.lower, w.upper);
            envelope[(size_t) channel] = DspMath::clampFinite (last + w.slope, w.lower, w.upper);
            w.measured = w.peak;
            w.peak = 0.0f;
            w.position = 0;
        }
    }
}
