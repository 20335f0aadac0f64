#include "engine/dsp/RandomOscillator.h"

namespace QandelDSP
{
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
    for (int i = 0; i < n; ++i)
        buffer[i] = DspMath::wrapUnit (buffer[i] + 0.49999f);
    sampleAndHold.process (noiseBuffer.data(), buffer, buffer, channel, n);
}
} // namespace QandelDSP
