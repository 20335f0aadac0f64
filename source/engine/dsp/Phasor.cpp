// First: it sets how this file is compiled.
#include "engine/dsp/VectorDispatch.h"

#include "engine/dsp/Phasor.h"

#include "engine/dsp/FastMath.h"

namespace
{
// A non-finite rate stands for 0 Hz, so it cannot poison the running phase.
inline float finiteRate (float rate) noexcept { return rate - rate == 0.0f ? rate : 0.0f; }

// increments[i] = the finite rate times scale. Returns whether every finite rate equals the
// first one: the rates are compared rather than the increments, since two different rates can
// round to the same increment and must still be summed one by one.
TARVEL_VECTOR_CLONES
bool incrementsOf (const float* rates, float* increments, int n, float scale) noexcept
{
    const float first = finiteRate (rates[0]);
    int differing = 0;
    for (int i = 0; i < n; ++i)
    {
        const float rate = finiteRate (rates[i]);
        differing |= rate != first ? 1 : 0;
        increments[i] = rate * scale;
    }
    return differing == 0;
}

TARVEL_VECTOR_CLONES
void rampFrom (float* out, int n, float start, float increment) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = start + increment * (float) i;
}

TARVEL_VECTOR_CLONES
bool allEqualTo (const float* values, int n, float value) noexcept
{
    int differing = 0;
    for (int i = 0; i < n; ++i)
        differing |= values[i] != value ? 1 : 0;
    return differing == 0;
}

// A wrapped phase, with a non-finite one read as phase 0.
[[gnu::always_inline]] inline float wrappedPhase (float x) noexcept
{
    const float wrapped = FastMath::wrapTurns (x);
    return wrapped == wrapped ? wrapped : 0.0f;
}

// x = wrappedPhase (x + offset + channelOffset), adding only the offsets that are present, in
// that order.
TARVEL_VECTOR_CLONES
void offsetAndWrap (float* x, int n, const float* offset, const float* channelOffset) noexcept
{
    if (offset != nullptr && channelOffset != nullptr)
        for (int i = 0; i < n; ++i)
            x[i] = wrappedPhase ((x[i] + offset[i]) + channelOffset[i]);
    else if (offset != nullptr || channelOffset != nullptr)
    {
        const float* added = offset != nullptr ? offset : channelOffset;
        for (int i = 0; i < n; ++i)
            x[i] = wrappedPhase (x[i] + added[i]);
    }
    else
        for (int i = 0; i < n; ++i)
            x[i] = wrappedPhase (x[i]);
}

// Song-locked phases, wrapped in double precision so that phases far into a song keep their
// resolution.
TARVEL_VECTOR_CLONES
void songPhases (float* out, int n, double position, double step, double beatsPerCycle) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = (float) DspMath::wrapUnit ((position + step * (double) i) / beatsPerCycle);
}
} // namespace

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
    rampFrom (out, n, phase, increment);
    phase = DspMath::finiteOr (DspMath::wrapUnit (out[n - 1] + increment), 0.0f);
}

template <typename P>
template <typename Segment>
float PhasorBase<P>::accumulateSegments (int n, int channel, const float* trigger, Segment&& segment)
{
    const float phase = phases[(size_t) channel];
    if (! synced || trigger == nullptr)
        return segment (0, n, phase);

    const auto& positions = detector->detect (trigger, n);
    float value = trigger[0] > 0.0f ? 0.0f : phase;
    int from = 0;
    for (const auto position : positions)
    {
        const int to = (int) position;
        segment (from, to, value);
        value = 0.0f;
        from = to;
    }
    return segment (from, n, value);
}

template <typename P>
void PhasorBase<P>::accumulateUniform (float* out, int n, int channel, float rate, float lastRate, const float* trigger)
{
    const float scale = (float) (1.0 / this->sampleRate);
    const float increment = finiteRate (rate) * scale;

    // Each segment is a ramp from its start value; the value after it continues the ramp.
    accumulateSegments (n, channel, trigger, [&] (int from, int to, float value)
                        {
                            rampFrom (out + from, to - from, value, increment);
                            return to > from ? out[to - 1] + increment : value;
                        });

    phases[(size_t) channel] = DspMath::finiteOr (DspMath::wrapUnit (out[n - 1] + finiteRate (lastRate) * scale), 0.0f);
}

template <typename P>
void PhasorBase<P>::accumulateBuffer (float* out, int n, int channel, const float* rateInput, const float* trigger)
{
    // rateInput may be out: the increments go to the work buffer first.
    float* increments = accumulator.data();
    const float scale = (float) (1.0 / this->sampleRate);
    if (incrementsOf (rateInput, increments, n, scale))
    {
        accumulateUniform (out, n, channel, rateInput[0], rateInput[n - 1], trigger);
        return;
    }

    // A running sum, one sample after the other: the order of the additions is part of the result.
    accumulateSegments (n, channel, trigger, [&] (int from, int to, float value)
                        {
                            for (int i = from; i < to; ++i)
                            {
                                out[i] = value;
                                value += increments[i];
                            }
                            return value;
                        });

    phases[(size_t) channel] = DspMath::finiteOr (DspMath::wrapUnit (out[n - 1] + increments[n - 1]), 0.0f);
}

template <typename P>
bool PhasorBase<P>::shapeLeavesPhases (const float* shape, int n) const noexcept
{
    // The fold passes its input through when its amount is 0 throughout the block (and nothing
    // else is switched on in it).
    return shaper->type == WaveshaperType::Fold && ! shaper->addRipple && ! shaper->highPass && shape[0] == 0.0f
           && shape[n - 1] == 0.0f && allEqualTo (shape, n, 0.0f);
}

template <typename P>
void PhasorBase<P>::postProcess (float* buffer, int numSamples, int channel, const P& p)
{
    const int n = std::clamp (numSamples, 0, kMaxBlockSamples);
    if (n == 0)
        return;

    const float* channelOffset = p.channelOffsets != nullptr ? p.channelOffsets[channel] : nullptr;

    // Wrapping twice gives what wrapping once gives, so a shape that changes nothing is left out
    // together with the wrap before it.
    if (p.shape == nullptr || shapeLeavesPhases (p.shape, n))
    {
        offsetAndWrap (buffer, n, p.offset, channelOffset);
        return;
    }

    if (p.offset != nullptr)
        for (int i = 0; i < n; ++i)
            buffer[i] += p.offset[i];

    if (channelOffset != nullptr)
        for (int i = 0; i < n; ++i)
            buffer[i] += channelOffset[i];

    for (int i = 0; i < n; ++i)
        buffer[i] = DspMath::wrapUnit (buffer[i]);
    shaper->process (buffer, n, channel, WaveshaperParameters { ParameterInput::fromBuffer (p.shape), {}, {}, {} });

    // A non-finite offset or shape reads as phase 0.
    offsetAndWrap (buffer, n, nullptr, nullptr);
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
        songPhases (buffer, n, DspMath::finiteOr (beatPosition, 0.0), bps / sampleRate, beatsPerCycle);
    }
    else
    {
        const float rate = validCycle ? (float) (bps / beatsPerCycle) : 0.0f;
        accumulateUniform (buffer, n, channel, rate, rate, p.trigger);
    }

    postProcess (buffer, n, channel, p);
}
