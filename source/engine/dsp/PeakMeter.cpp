#include "engine/dsp/PeakMeter.h"

PeakMeter::PeakMeter (bool offset) : offsetLevels (offset), windows { makeWorkBuffer(), makeWorkBuffer() } {}

void PeakMeter::process (float* buffer, int numSamples, int channel, const ProcessBlockParameters&)
{
    process (static_cast<const float*> (buffer), numSamples, channel);
}

void PeakMeter::process (const float* buffer, int numSamples, int channel)
{
    const int n = limitLength (numSamples);
    if (n == 0 || channel < 0 || channel > 1)
        return;

    const int size = std::clamp (windowSize, 1, kMaxBlockSamples);
    float* window = windows[channel].data();

    for (int start = 0; start < n; start += size)
    {
        const int c = std::min (size, n - start);
        std::copy_backward (window, window + (size - c), window + size);
        // A non-finite sample would freeze the reading for a whole window; it is measured as silence.
        for (int i = 0; i < c; ++i)
        {
            const float x = buffer[start + i];
            window[i] = std::isfinite (x) ? x : 0.0f;
        }
    }

    float peak = 0.0f;
    for (int i = 0; i < size; ++i)
        peak = std::max (peak, std::abs (window[i]));

    float dB = 20.0f * std::log10 (std::max (peak, 1.0e-6f));
    if (offsetLevels)
        dB = std::max (dB + 100.0f, 0.0f);
    levels[channel] = dB;
}
