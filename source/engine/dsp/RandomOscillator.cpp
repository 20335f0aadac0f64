// First: it sets how this file is compiled.
#include "engine/dsp/VectorDispatch.h"

#include "engine/dsp/RandomOscillator.h"

namespace QandelDSP
{
namespace
{
// buffer[i] = DspMath::wrapUnit (buffer[i] + shift), written with selects only so that it
// vectorises for every instruction set (from SSE4.1 on, the library form becomes a branch around
// a rounding instruction). Below 2^23 the sum with 2^23 rounds to the nearest whole number,
// which steps down once when above; beyond, every float is whole, and x - x gives 0, or NaN for
// infinities and NaN, as x - trunc (x) does.
TARVEL_VECTOR_CLONES
void shiftAndWrap (float* buffer, int n, float shift) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float x = buffer[i] + shift;
        const float magnitude = std::abs (x);
        const float nearest = (magnitude + 8388608.0f) - 8388608.0f;
        const float truncated = nearest > magnitude ? nearest - 1.0f : nearest;
        buffer[i] = magnitude < 8388608.0f ? x - std::copysign (truncated, x) : x - x;
    }
}
} // namespace

RandomOscillator::RandomOscillator() : noiseBuffer (makeWorkBuffer()) {}

void RandomOscillator::prepare (int channels, double rate)
{
    ProcessBlock::prepare (channels, rate);
    noise.prepare (channels, rate);
    sampleAndHold.prepare (channels, rate);
}

void RandomOscillator::reset()
{
    noise.reset();
    sampleAndHold.reset();
}

void RandomOscillator::process (float* buffer, int numSamples, int channel, const RandomOscillatorParameters&)
{
    const int n = limitLength (numSamples);
    if (n == 0)
        return;

    noise.fill (noiseBuffer.data(), n);
    // Shifted so the value crosses 0.5 upwards just where the phase wraps.
    shiftAndWrap (buffer, n, 0.49999f);
    sampleAndHold.process (noiseBuffer.data(), buffer, buffer, channel, n);
}
} // namespace QandelDSP
