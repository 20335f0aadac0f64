#include "engine/dsp/Smooth.h"
#include "engine/dsp/VectorLevel.h"

#include <bit>

namespace QandelDSP
{
namespace
{
[[gnu::always_inline]] inline bool sameBits (float a, float b) noexcept
{
    return std::bit_cast<std::uint32_t> (a) == std::bit_cast<std::uint32_t> (b);
}

// The coefficient of a time in ms; NaN times read as the shortest time.
[[gnu::always_inline]] inline float coefficientOf (float time, float scale) noexcept
{
    const float t = time >= 0.01f ? time : 0.01f;
    return std::clamp (scale / t, -1.0f, 1.0f);
}

TARVEL_VECTORISED (void, coefficientsOf, (const float* times, float* a, float* b, int n, float scale), (times, a, b, n, scale))
{
    for (int i = 0; i < n; ++i)
    {
        a[i] = coefficientOf (times[i], scale);
        b[i] = 1.0f - a[i];
    }
}
// DspMath::holdsOneValue, compiled for each instruction set: every block asks it of the times.
TARVEL_VECTORISED (bool, holdsOneValue, (const float* values, int n), (values, n))
{
    return DspMath::holdsOneValue (values, n);
}
} // namespace

Smooth::Smooth() : coefficients (makeWorkBuffer()), complements (makeWorkBuffer()) {}

void Smooth::prepare (int channels, double rate)
{
    ProcessBlock::prepare (channels, rate);
    previous.resize ((size_t) std::max (channels, 0), 0.0f);
}

void Smooth::reset() { std::fill (previous.begin(), previous.end(), 0.0f); }

void Smooth::process (float* x, int numSamples, int channel, const SmoothParameters& p)
{
    const int n = limitLength (numSamples);
    if (n == 0 || channel < 0 || (size_t) channel >= previous.size())
        return;

    const bool constantTime = ! p.time.hasBuffer() || n <= 1
                              || holdsOneValue (p.time.buffer, n);
    if (p.time.first() == 0.0f && constantTime)
        return;

    const float scale = (float) (1000.0 / sampleRate);
    float y = previous[(size_t) channel];
    if (constantTime)
    {
        const float a = coefficientOf (p.time.first(), scale);
        const float b = 1.0f - a;
        for (int i = 0; i < n;)
        {
            const float input = x[i];
            const float next = b * y + a * input;
            x[i++] = next;
            // An output that a step leaves unchanged is a fixed point for that input: every
            // further step with the same input computes the same numbers, so held inputs (a
            // square or stepped random LFO, once settled) need no arithmetic.
            if (sameBits (next, y))
                while (i < n && sameBits (x[i], input))
                    x[i++] = next;
            y = next;
        }
    }
    else
    {
        float* a = coefficients.data();
        float* b = complements.data();
        coefficientsOf (p.time.buffer, a, b, n, scale);
        for (int i = 0; i < n; ++i)
        {
            y = b[i] * y + a[i] * x[i];
            x[i] = y;
        }
    }
    previous[(size_t) channel] = std::isfinite (y) ? y : 0.0f;
}
} // namespace QandelDSP
