#pragma once

#include "engine/dsp/TriggerDetector.h"
#include "engine/dsp/Waveshaper.h"

#include <memory>

struct PhasorParameters
{
    float** channelOffsets = nullptr; // one offset buffer per channel
    const float* offset = nullptr;    // phase offset in cycles, per sample
    const float* shape = nullptr;     // fold amount per sample
    const float* trigger = nullptr;   // restart pulses
    ParameterInput rate;              // Hz
};

struct BeatPhasorParameters
{
    float** channelOffsets = nullptr;
    const float* offset = nullptr;
    const float* shape = nullptr;
    const float* trigger = nullptr;
    bool beatLocked = false;
};

// Shared by the phasors: phase accumulation with optional restarts, offsets, the fold time shape
// and wrapping. The phase of each sample is written in cycles.
template <typename P>
class PhasorBase : public MultiChannelProcessBlock<P>
{
public:
    PhasorBase();

    void prepare (int numChannels, double sampleRate) override;
    void reset() override;
    virtual void resetPhase (int channel);
    virtual void setSynced (bool shouldRestartAtTriggers);
    virtual void postProcess (float* buffer, int numSamples, int channel, const P& parameters);

    std::unique_ptr<Waveshaper> shaper;
    // Created with the phasor, so switching to synced operation never allocates.
    std::unique_ptr<TriggerDetector> detector;
    bool synced = false;
    std::vector<float> phases;

protected:
    // out[i] = phase + (rate / fs) * i, then the stored phase continues after the block.
    void accumulateConstant (float* out, int n, int channel, float rate);
    // Per-sample rates in Hz (rates may be out); restarts at triggers when synced.
    void accumulateBuffer (float* out, int n, int channel, const float* rates, const float* trigger);
    // What accumulateBuffer gives for a rate buffer holding rate throughout (lastRate in its last
    // sample, which may differ from rate only in the sign of a zero), without the buffer.
    void accumulateUniform (float* out, int n, int channel, float rate, float lastRate, const float* trigger);

    // Runs segment (from, to, startValue) -> valueAfter over the block, split at the restarts
    // when synced; returns the value after the last segment.
    template <typename Segment>
    float accumulateSegments (int n, int channel, const float* trigger, Segment&& segment);

    // True when the fold time shape would pass every phase of the block through unchanged.
    bool shapeLeavesPhases (const float* shape, int n) const noexcept;

    // True when the block's phases need nothing but accumulation, the offsets and the wrap: no
    // restarts and no time shape that changes them.
    bool onlyWrapsPhases (const P& parameters, int n) const noexcept;

    // What accumulateUniform (no restarts) and postProcess (no shape) give, followed by
    // sineOfPhases (out, n, sineOffset, quadrants), in one pass.
    void uniformSines (float* out, int n, int channel, float rate, float lastRate, const P& parameters, float sineOffset, int quadrants);

    std::vector<float> accumulator;
};

class Phasor : public PhasorBase<PhasorParameters>
{
public:
    void process (float* buffer, int numSamples, int channel, const PhasorParameters& parameters) override;

    // process, then sineOfPhases (buffer, n, sineOffset, quadrants), with the same bits but fewer
    // passes over the buffer. Returns false, having changed nothing, when restarts, a time shape,
    // a sine offset of 2^22 turns or more, or an unknown channel need the separate steps.
    bool processSine (float* buffer, int numSamples, int channel, const PhasorParameters& parameters, float sineOffset, int quadrants);
};

// Tempo-synced phasor: cycles of rateBars bars, free-running from the tempo or locked to the song.
class BeatPhasor : public PhasorBase<BeatPhasorParameters>
{
public:
    void process (float* buffer, int numSamples, int channel, const BeatPhasorParameters& parameters) override;
    // As Phasor::processSine.
    bool processSine (float* buffer, int numSamples, int channel, const BeatPhasorParameters& parameters, float sineOffset, int quadrants);

    float rateBars = 1.0f;
    float beatsPerBar = 4.0f;
    // Song position in beats at the block start.
    double beatPosition = 0.0;
    double beatsPerSecond = 2.0;
    bool playing = false;
};

extern template class PhasorBase<PhasorParameters>;
extern template class PhasorBase<BeatPhasorParameters>;
