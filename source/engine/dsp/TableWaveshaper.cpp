#include "engine/dsp/TableWaveshaper.h"

void lookupLinear (const float* positions, const float* table, std::uint64_t tableLength, float* out, int count)
{
    if (tableLength == 0)
    {
        std::fill (out, out + std::max (count, 0), 0.0f);
        return;
    }

    const double lastIndex = (double) (tableLength - 1);
    for (int i = 0; i < count; ++i)
    {
        const double p = positions[i];
        if (p < 0.0)
        {
            out[i] = table[0];
        }
        else if (p < lastIndex)
        {
            const auto index = (std::uint64_t) p;
            const double t = p - (double) index;
            out[i] = (float) ((double) table[index] * (1.0 - t) + t * (double) table[index + 1]);
        }
        else
        {
            out[i] = table[tableLength - 1];
        }
    }
}

TableWaveshaper::TableWaveshaper()
    : shaped (makeWorkBuffer()), framePositions (makeWorkBuffer()), frameLookup (makeWorkBuffer()), frameWeights (makeWorkBuffer())
{
    foldShaper.type = WaveshaperType::Fold;
    foldShaper.positiveFold = true;
}

void TableWaveshaper::prepare (int channels, double rate)
{
    ProcessBlock::prepare (channels, rate);
    foldShaper.prepare (channels, rate);
    filter.prepare (channels, rate);
}

void TableWaveshaper::reset()
{
    foldShaper.reset();
    filter.reset();
}

void TableWaveshaper::process (float* buffer, int numSamples, int channel, const TableWaveshaperParameters& p)
{
    const int n = limitLength (numSamples);
    if (n == 0)
        return;

    if (table == nullptr)
    {
        std::fill (buffer, buffer + n, 0.0f);
        return;
    }

    float* s = shaped.data();
    for (int i = 0; i < n; ++i)
        s[i] = DspMath::clampFinite (buffer[i], -1.0f, 1.0f);

    const WaveshaperParameters foldParameters { p.fold, {}, {}, {} };
    if (p.bipolar)
    {
        foldShaper.process (s, n, channel, foldParameters);
    }
    else
    {
        for (int i = 0; i < n; ++i)
            s[i] = 0.5f * s[i] + 0.5f;
        foldShaper.process (s, n, channel, foldParameters);
        for (int i = 0; i < n; ++i)
            s[i] = 2.0f * s[i] - 1.0f;
    }

    const std::uint64_t frames = std::clamp<std::uint64_t> (frameCount, 1, maxFrames);
    const float lastFrame = (float) (frames - 1);

    float* pos = framePositions.data();
    float minPos = 0.0f, maxPos = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float position = DspMath::finiteOr (p.position.at (i), 0.0f);
        pos[i] = position * lastFrame;
        minPos = i == 0 ? pos[i] : std::min (minPos, pos[i]);
        maxPos = i == 0 ? pos[i] : std::max (maxPos, pos[i]);
    }

    const auto first = (std::uint64_t) std::clamp (std::floor (minPos), 0.0f, lastFrame);
    const auto last = (std::uint64_t) std::clamp (std::ceil (maxPos), 0.0f, lastFrame);

    for (int i = 0; i < n; ++i)
        s[i] = 1023.5f * s[i] + 1023.5f;

    std::fill (buffer, buffer + n, 0.0f);
    float* lookup = frameLookup.data();
    float* weight = frameWeights.data();
    for (std::uint64_t f = first; f <= last; ++f)
    {
        lookupLinear (s, table + f * frameSize, frameSize, lookup, n);
        const float frame = (float) f;
        for (int i = 0; i < n; ++i)
            weight[i] = 1.0f - std::clamp (std::abs (pos[i] - frame), 0.0f, 1.0f);
        multiplyAdd (lookup, weight, buffer, buffer, n);
    }

    if (highPass)
        filter.process (buffer, n, channel,
                        BiquadFilterParameters { ParameterInput::constant (20.0f), ParameterInput::constant (-3.0f),
                                                 ParameterInput::constant (0.0f) });
}
