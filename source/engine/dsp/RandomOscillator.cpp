/*
 * Turns a phase ramp into stepped noise in place: a block of noise goes into a scratch buffer, and
 * the shifted phase then serves as the trigger for the sample-and-hold, which writes its output
 * over it.
 */
#include "engine/dsp/RandomOscillator.h"
#include "engine/dsp/VectorLevel.h"

#include "engine/dsp/FastMath.h"

namespace QandelDSP
{
namespace
{
TARVEL_VECTORISED (void, shiftAndWrap, (float* buffer, int n, float shift), (buffer, n, shift))
{
    for (int i = 0; i < n; ++i)
        buffer[i] = FastMath::wrapTurns (buffer[i] + shift);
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
    // The scratch buffer bounds the length: samples past kMaxBlockSamples are left holding their
    // phase.
    const int n = limitLength (numSamples);
    if (n == 0)
        return;

    noise.fill (noiseBuffer.data(), n);
    // Shifted so the value crosses 0.5 upwards just where the phase wraps.
    shiftAndWrap (buffer, n, 0.49999f);
    sampleAndHold.process (noiseBuffer.data(), buffer, buffer, channel, n);
}
} // namespace QandelDSP
