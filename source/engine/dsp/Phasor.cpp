#include "engine/dsp/Phasor.h"

template <typename P>
PhasorBase<P>::PhasorBase()
    : shaper (std::make_unique<Waveshaper>()), detector (std::make_unique<TriggerDetector> (0)),
      accumulator (std::vector<float> (kMaxBlockSamples, 0.0f))
{
    shaper->type = WaveshaperType::Fold;
    shaper->positiveFold = true;
}

template <typename P>
void PhasorBase<P>::prepare (int channels, double rate)
{
    ProcessBlock::prepare (channels, rate);
    shaper->prepare (channels, rate);
    phases.resize ((size_t) std::max (channels, 0), 0.0f);
}

template <typename P>
void PhasorBase<P>::reset()
{
    shaper->reset();
    std::fill (phases.begin(), phases.end(), 0.0f);
}

template <typename P>
void PhasorBase<P>::resetPhase (int channel)
{
    if (channel >= 0 && (size_t) channel < phases.size())
        phases[(size_t) channel] = 0.0f;
}

template <typename P>
void PhasorBase<P>::setSynced (bool shouldRestartAtTriggers)
{
    synced = shouldRestartAtTriggers;
}

template <typename P>
void PhasorBase<P>::accumulateConstant (float* out, int n, int channel, float rate)
{
    float& phase = phases[(size_t) channel];
    const float increment = (float) ((double) DspMath::finiteOr (rate, 0.0f) / this->sampleRate);
    for (int i = 0; i < n; ++i)
        out[i] = phase + increment * (float) i;
    phase = DspMath::finiteOr (DspMath::wrapUnit (out[n - 1] + increment), 0.0f);
}

template <typename P>
void PhasorBase<P>::accumulateBuffer (float* out, int n, int channel, const float* rateInput, const float* trigger)
{
    // A non-finite rate stands for 0 Hz, so it cannot poison the running phase.
    float* rates = accumulator.data();
    for (int i = 0; i < n; ++i)
        rates[i] = rateInput[i] - rateInput[i] == 0.0f ? rateInput[i] : 0.0f;

    float& phase = phases[(size_t) channel];
    const float scale = (float) (1.0 / this->sampleRate);
    const float lastIncrement = rates[n - 1] * scale;

    bool allEqual = true;
    for (int i = 1; i < n && allEqual; ++i)
        allEqual = rates[i] == rates[0];

    // Fills [from, to) starting at value; returns the value after the segment.
    const auto segment = [&] (int from, int to, float value)
    {
        if (allEqual)
        {
            const float increment = rates[0] * scale;
            for (int i = from; i < to; ++i)
                out[i] = value + increment * (float) (i - from);
            return to > from ? out[to - 1] + increment : value;
        }
        for (int i = from; i < to; ++i)
        {
            const float increment = rates[i] * scale;
            out[i] = value;
            value += increment;
        }
        return value;
    };

    if (synced && trigger != nullptr)
    {
        const auto& positions = detector->detect (trigger, n);
        float value = trigger[0] > 0.0f ? 0.0f : phase;
        int from = 0;
        for (const auto position : positions)
        {
            const int to = (int) position;
            value = segment (from, to, value);
            value = 0.0f;
            from = to;
        }
        segment (from, n, value);
    }
    else
    {
        segment (0, n, phase);
    }

    phase = DspMath::finiteOr (DspMath::wrapUnit (out[n - 1] + lastIncrement), 0.0f);
}

template <typename P>
void PhasorBase<P>::postProcess (float* buffer, int numSamples, int channel, const P& p)
{
    const int n = std::clamp (numSamples, 0, kMaxBlockSamples);
    if (n == 0)
        return;

    if (p.offset != nullptr)
        for (int i = 0; i < n; ++i)
            buffer[i] += p.offset[i];

    if (p.channelOffsets != nullptr && p.channelOffsets[channel] != nullptr)
    {
        const float* channelOffset = p.channelOffsets[channel];
        for (int i = 0; i < n; ++i)
            buffer[i] += channelOffset[i];
    }

    if (p.shape != nullptr)
    {
        for (int i = 0; i < n; ++i)
            buffer[i] = DspMath::wrapUnit (buffer[i]);
        shaper->process (buffer, n, channel, WaveshaperParameters { ParameterInput::fromBuffer (p.shape), {}, {}, {} });
    }

    // A non-finite offset or shape reads as phase 0.
    for (int i = 0; i < n; ++i)
    {
        const float wrapped = DspMath::wrapUnit (buffer[i]);
        buffer[i] = wrapped == wrapped ? wrapped : 0.0f;
    }
}

template class PhasorBase<PhasorParameters>;
template class PhasorBase<BeatPhasorParameters>;

void Phasor::process (float* buffer, int numSamples, int channel, const PhasorParameters& p)
{
    const int n = limitLength (numSamples);
    if (n == 0 || channel < 0 || (size_t) channel >= phases.size())
        return;

    if (p.rate.hasBuffer())
        accumulateBuffer (buffer, n, channel, p.rate.buffer, p.trigger);
    else
        accumulateConstant (buffer, n, channel, p.rate.value);

    postProcess (buffer, n, channel, p);
}

BeatPhasor::BeatPhasor() : rates (std::vector<float> (kMaxBlockSamples, 0.0f)) {}

void BeatPhasor::process (float* buffer, int numSamples, int channel, const BeatPhasorParameters& p)
{
    const int n = limitLength (numSamples);
    if (n == 0 || channel < 0 || (size_t) channel >= phases.size())
        return;

    // A rate of 0 bars or a tempo of 0 would divide by zero: the phase then stands still.
    const double beatsPerCycle = (double) beatsPerBar * (double) rateBars;
    const bool validCycle = std::isfinite (beatsPerCycle) && beatsPerCycle > 0.0;
    const double bps = DspMath::finiteOr (beatsPerSecond, 0.0);

    if (p.beatLocked && playing && validCycle)
    {
        const double position = DspMath::finiteOr (beatPosition, 0.0);
        const double step = bps / sampleRate;
        // Wrapped in double precision, so phases far into a song keep their resolution.
        for (int i = 0; i < n; ++i)
            buffer[i] = (float) DspMath::wrapUnit ((position + step * (double) i) / beatsPerCycle);
    }
    else
    {
        const float rate = validCycle ? (float) (bps / beatsPerCycle) : 0.0f;
        std::fill (rates.begin(), rates.begin() + n, rate);
        accumulateBuffer (buffer, n, channel, rates.data(), p.trigger);
    }

    postProcess (buffer, n, channel, p);
}
