#pragma once

#include "engine/dsp/TriggerDetector.h"
#include "engine/dsp/Waveshaper.h"

#include <array>
#include <limits>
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
    // The phase the next sample starts from; inside a grid cell (below) it is the running value,
    // not yet wrapped.
    std::vector<float> phases;

    // Where the next call starts in the owner's grid of cells of blockSize samples, 0 ... blockSize
    // - 1, or -1 (the default) when every call is a cell of its own. The owner sets it before each
    // call and never lets a call run past the end of a cell. A cell runs as one ramp (or one running
    // sum) from the phase it started with and is wrapped at its end, however the calls cut it, so
    // the phases come out the same whatever the owner's block sizes.
    int cellPosition = -1;

    // Within grid cells, a sine whose phase is a ramp of at most 1/64 turn a sample is computed
    // exactly only every few samples and turned on from there by the ramp's steps, and one whose
    // phase is a running sum is turned from the cell's first phase while it stays within an eighth
    // of a turn of it; within about 1e-6 of the exact sines. false computes every sample (the
    // reference this is measured against).
    bool turnSines = true;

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
    void uniformSines (float* out, int n, int channel, float rate, float lastRate, const float* offset, const float* channelOffset, float sineOffset,
                       int quadrants);

    // Runs piece (from, count) over a call of n samples cut where cells end, with cellPosition set
    // for each piece; in one piece when there are no cells or they cannot be used (restart pulses,
    // per-channel offsets). Leaves cellPosition where the call ends.
    template <typename Piece>
    void byCells (int n, bool possible, Piece&& piece);
    // Whether a running sum's sines are turned from its cell's first phase (see turnSines): only
    // on the grid, where the cell's start is the same whatever the calls.
    bool turnsSums() const noexcept { return turnSines && cellPosition >= 0; }
    // The stride rampCells turns a sine of this increment on by, or 0 for exact sines; has the
    // steps' cosines and sines ready for it.
    int turningStride (float increment) noexcept;
    // The sines of a ramp of this increment through the call's cells in one pass, as byCells with
    // uniformSines would give them; false, having changed nothing, without cells or when the cell
    // so far is no ramp of this increment.
    bool rampCells (float* out, int n, int channel, float increment, const float* offset, const float* channelOffset, float sineOffset,
                    int quadrants);
    bool cellsPossible (const float* trigger, float** channelOffsets) const noexcept
    {
        return ! (synced && trigger != nullptr) && channelOffsets == nullptr;
    }

    std::vector<float> accumulator;

    // Where a ramp of this increment starts: from the cell's first phase at the call's place in
    // the cell when it goes on with the cell's ramp; otherwise (ramp false, nothing changed) the
    // call runs as a running sum (sumStart).
    struct RampStart
    {
        float value;
        int first;
        bool ramp;
    };
    RampStart rampStart (int channel, float increment) noexcept;
    // Where a call that runs as a running sum starts; the cell is no ramp any more. Off the grid
    // (sum null) the phase is summed on in float. On the grid a sample's phase is the cell's first
    // phase (value) plus the sum of the cell's increments before it, kept in double in *sum: that
    // sum of a held increment is exact, so it gives the ramp's bits, and it goes on across calls
    // however they cut the cell.
    struct SumStart
    {
        float value;
        double* sum;
    };
    SumStart sumStart (int channel) noexcept;
    // The phase after a call of n samples whose next value is next: wrapped where a cell ends. On
    // the grid the phase after a cell is its start plus its ramp or its sum, rounded once.
    void finishCall (int channel, float next, int n) noexcept;

    // cos and sin of k steps of stepIncrement turns, k = 0 ... 63 (see turningStride).
    std::array<float, 64> stepCosines {}, stepSines {};
    float stepIncrement = std::numeric_limits<float>::quiet_NaN();
    int stepStride = 0; // the stride of stepIncrement

    // 1 / sampleRate in float, worked out once when preparing: a block's increments are rates times it.
    float sampleScale = (float) (1.0 / 44100.0);

    std::vector<float> cellStarts; // per channel: the phase the current cell started from
    std::vector<float> cellSteps;  // per channel: the increment of the cell's ramp, NaN once it is a sum
    std::vector<double> cellSums;  // per channel: the sum of the cell's increments so far, once it is a sum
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

private:
    // What the tempo and the cycle's length give a block: whether the phase can run through the
    // cycle (a rate of 0 bars or a tempo of 0 would divide by zero: the phase then stands still),
    // the cycle's length in beats and the free-running rate in Hz.
    struct Cycle
    {
        double beatsPerCycle = 0.0;
        bool valid = false;
        float rate = 0.0f;
    };
    Cycle cycle() const noexcept;
};

extern template class PhasorBase<PhasorParameters>;
extern template class PhasorBase<BeatPhasorParameters>;
