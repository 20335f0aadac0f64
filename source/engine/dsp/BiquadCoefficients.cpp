#include "engine/dsp/BiquadCoefficients.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>

float BiquadCoefficients::DecibelFactor::of (float dB) noexcept
{
    // Compared as bits, so that -0 and NaN are worked out as they come.
    if (! valid || std::bit_cast<std::uint32_t> (dB) != std::bit_cast<std::uint32_t> (decibels))
    {
        decibels = dB;
        factor = std::pow (10.0f, dB / 20.0f);
        valid = true;
    }
    return factor;
}

void BiquadCoefficients::compute (float frequency, float resonance, float gain, int type)
{
    if (type < BiquadFilterType::LowPass || type > BiquadFilterType::AllPass)
        return;

    const double nyquistLimit = kMaxFrequencyRatio * (double) sampleRate;
    const double f = std::clamp ((double) frequency, 0.0, nyquistLimit);
    const double pi = 3.14159265358979323846;

    const float K = (float) std::tan (pi * f / (double) sampleRate);
    const float Q = qFactor.of (resonance);
    const float d = type == BiquadFilterType::Bell ? gain : resonance;
    const float V = vFactor.of (std::abs (d));
    const bool boost = d >= 0.0f;
    const float K2 = K * K;
    const float KQ = K / Q;

    switch (type)
    {
        case BiquadFilterType::LowPass:
        case BiquadFilterType::HighPass:
        case BiquadFilterType::BandPass:
        case BiquadFilterType::Notch:
        case BiquadFilterType::AllPass:
        {
            const float n = 1.0f / (1.0f + KQ + K2);
            a1 = 2.0f * (K2 - 1.0f) * n;
            a2 = (1.0f - KQ + K2) * n;
            if (type == BiquadFilterType::LowPass)
            {
                b0 = K2 * n;
                b1 = 2.0f * b0;
                b2 = b0;
            }
            else if (type == BiquadFilterType::HighPass)
            {
                b0 = n;
                b1 = -2.0f * n;
                b2 = n;
            }
            else if (type == BiquadFilterType::BandPass)
            {
                b0 = KQ * n;
                b1 = 0.0f;
                b2 = -b0;
            }
            else if (type == BiquadFilterType::Notch)
            {
                b0 = (1.0f + K2) * n;
                b1 = 2.0f * (K2 - 1.0f) * n;
                b2 = b0;
            }
            else
            {
                b0 = (1.0f - KQ + K2) * n;
                b1 = 2.0f * (K2 - 1.0f) * n;
                b2 = 1.0f;
                a1 = b1;
                a2 = b0;
            }
            break;
        }

        case BiquadFilterType::Bell:
        {
            if (boost)
            {
                const float n = 1.0f / (1.0f + KQ + K2);
                b0 = (1.0f + V * KQ + K2) * n;
                b1 = 2.0f * (K2 - 1.0f) * n;
                b2 = (1.0f - V * KQ + K2) * n;
                a1 = b1;
                a2 = (1.0f - KQ + K2) * n;
            }
            else
            {
                const float n = 1.0f / (1.0f + V * KQ + K2);
                b0 = (1.0f + KQ + K2) * n;
                b1 = 2.0f * (K2 - 1.0f) * n;
                a1 = b1;
                b2 = (1.0f - KQ + K2) * n;
                a2 = (1.0f - V * KQ + K2) * n;
            }
            break;
        }

        case BiquadFilterType::LowShelf:
        {
            const float s2K = (float) (std::sqrt (2.0) * (double) K);
            const float s2VK = (float) (std::sqrt (2.0 * (double) V) * (double) K);
            if (boost)
            {
                const float n = 1.0f / (1.0f + s2K + K2);
                b0 = (1.0f + s2VK + V * K2) * n;
                b1 = 2.0f * (V * K2 - 1.0f) * n;
                b2 = (1.0f - s2VK + V * K2) * n;
                a1 = 2.0f * (K2 - 1.0f) * n;
                a2 = (1.0f - s2K + K2) * n;
            }
            else
            {
                const float n = 1.0f / (1.0f + s2VK + V * K2);
                b0 = (1.0f + s2K + K2) * n;
                b1 = 2.0f * (K2 - 1.0f) * n;
                b2 = (1.0f - s2K + K2) * n;
                a1 = 2.0f * (V * K2 - 1.0f) * n;
                a2 = (1.0f - s2VK + V * K2) * n;
            }
            break;
        }

        case BiquadFilterType::HighShelf:
        {
            const float s2K = (float) (std::sqrt (2.0) * (double) K);
            const float s2VK = (float) (std::sqrt (2.0 * (double) V) * (double) K);
            if (boost)
            {
                const float n = 1.0f / (1.0f + s2K + K2);
                b0 = (V + s2VK + K2) * n;
                b1 = 2.0f * (K2 - V) * n;
                b2 = (V - s2VK + K2) * n;
                a1 = 2.0f * (K2 - 1.0f) * n;
                a2 = (1.0f - s2K + K2) * n;
            }
            else
            {
                const float n = 1.0f / (V + s2VK + K2);
                b0 = (1.0f + s2K + K2) * n;
                b1 = 2.0f * (K2 - 1.0f) * n;
                b2 = (1.0f - s2K + K2) * n;
                a1 = 2.0f * (K2 - V) * n;
                a2 = (V - s2VK + K2) * n;
            }
            break;
        }

        default:
            break;
    }
}
