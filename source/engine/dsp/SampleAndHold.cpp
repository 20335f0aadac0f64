/*
 * Writes a channel's output as runs between triggers. The triggers are found for the whole block
 * first, so writing out cannot disturb a trigger source in the same buffer.
 */
#include "engine/dsp/SampleAndHold.h"

void SampleAndHold::prepare (int channels, double rate)
{
    ProcessBlock::prepare (channels, rate);
    // Resizing keeps the values of channels that already exist; reset clears them.
    held.resize ((size_t) std::max (channels, 0), 0.0f);
    next.resize ((size_t) std::max (channels, 0), 0.0f);
}

void SampleAndHold::reset()
{
    std::fill (held.begin(), held.end(), 0.0f);
    std::fill (next.begin(), next.end(), 0.0f);
}

void SampleAndHold::process (const float* values, const float* triggerSource, float* out, int channel, int numSamples)
{
    const int n = limitLength (numSamples);
    if (n == 0 || channel < 0 || (size_t) channel >= held.size())
        return;

    const auto& triggers = detector.detect (triggerSource, n);
    float& h = held[(size_t) channel];
    float& nx = next[(size_t) channel];

    int from = 0;
    const auto fillTo = [&] (int to)
    {
        if (passThrough)
            std::copy (values + from, values + to, out + from);
        else
            std::fill (out + from, out + to, h);
    };

    // Unless passThrough is set, triggers at 10 and 30 make samples 10 to 29 hold the old nx and
    // those from 30 on values[10].
    for (const auto t : triggers)
    {
        fillTo ((int) t);
        h = nx;
        nx = DspMath::finiteOr (values[t], 0.0f);
        from = (int) t;
    }
    fillTo (n);
}
