#include "engine/dsp/EnvelopeFollower.h"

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

void EnvelopeFollower::process (float* b, int numSamples, int channel, const EnvelopeFollowerParameters& p)
{
    const int n = limitLength (numSamples);
    if (n == 0 || channel < 0 || (size_t) channel >= envelope.size())
        return;

    const float attack = p.attack.first();
    const float release = p.release.first();
    const float e = envelope[(size_t) channel];

    std::copy (b, b + n, work.data());
    gain.process (work.data(), n, GainParameters { p.inputGain });

    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
        peak = std::max (peak, std::abs (work[(size_t) i]));
    // NaN in the input is skipped by the max above; an infinite peak is held at the maximum.
    const float level = std::sqrt (std::min (peak, 1.0e30f));

    const auto speed = [this] (float ms)
    {
        if (ms == 0.0f)
            return 1.0f;
        return (float) (1000.0 / ((double) std::max (DspMath::finiteOr (ms, 0.01f), 0.01f) * sampleRate));
    };

    float slope, lower, upper;
    if (level >= e)
    {
        slope = (level - e) * speed (attack);
        upper = std::min (level, maximum);
        lower = minimum;
    }
    else
    {
        slope = -(e - level) * speed (release);
        lower = std::max (level, minimum);
        upper = maximum;
    }

    for (int i = 0; i < n; ++i)
        b[i] = std::clamp (e + slope * (float) i, lower, upper);

    envelope[(size_t) channel] = DspMath::clampFinite (b[n - 1] + slope, lower, upper);

    for (int i = 0; i < n; ++i)
        b[i] *= b[i];

    if (p.scale.hasBuffer())
        for (int i = 0; i < n; ++i)
            b[i] *= p.scale.buffer[i];
    else
        for (int i = 0; i < n; ++i)
            b[i] *= p.scale.value;
}
