#pragma once

#include "engine/dsp/BiquadFilter.h"
#include "engine/dsp/Oscillator.h"
#include "engine/dsp/Phasor.h"
#include "engine/dsp/RandomOscillator.h"
#include "engine/dsp/Smooth.h"

namespace QandelDSP
{
struct Lfo2Parameters
{
    ParameterInput freeRate;          // Hz
    ParameterInput syncRate;          // bars
    ParameterInput timeOffset;        // its buffer, when present, is added to the phase
    float** channelOffsets = nullptr;
    const float* trigger = nullptr;   // restart pulses
    ParameterInput amount;            // its buffer, when present, multiplies the output
    ParameterInput bias;              // its buffer, when present, is added to the output
    ParameterInput timeShape;         // its buffer, when present, bends the phase with the fold curve
    ParameterInput smooth;            // ms
};

// The product's LFO: a free, tempo-synced or song-locked phase turned into a waveform or stepped
// random values, optionally smoothed and low-passed, scaled, offset and clamped to -1...1.
class Lfo2 : public MultiChannelProcessBlock<Lfo2Parameters>
{
public:
    enum SyncMode
    {
        Free = 0,
        Sync = 1,
        Beat = 2
    };

    Lfo2();

    void prepare (int numChannels, double sampleRate) override;
    void reset() override;
    void process (float* buffer, int numSamples, int channel, const Lfo2Parameters& parameters) override;

    // Where the next block starts in the owner's grid of cells of blockSize samples (its sample
    // count since its last reset), set before each block. From then on the phase is made a cell at
    // a time, and the sync rate is read where a cell starts, so the LFO gives the same values
    // whatever the owner's block sizes. Without it every block starts a cell. Blocks with restart
    // pulses or per-channel offsets are not cut.
    // Inline: the owner sets it for every block.
    void setGridPosition (int position) noexcept
    {
        const int cell = (int) std::clamp<std::uint64_t> (blockSize, 1, kMaxBlockSamples);
        // The owner's count is nearly always inside the cell already: no divisions for it.
        gridPosition = position >= 0 && position < cell ? position : ((position % cell) + cell) % cell;
        onGrid = true;
        filter.setGridPhase (gridPosition);
    }

    bool smoothEnabled = false;
    bool filterEnabled = false;
    int waveform = 0;
    int syncMode = Free;
    int source = 0;
    bool allowTriplets = false;

    Phasor phasor;
    BeatPhasor beatPhasor;
    Oscillator oscillator;
    RandomOscillator randomOscillator;
    Smooth smooth;
    BiquadFilter filter { BiquadFilterType::LowPass, 1 };

    // Cycle lengths in bars, descending; the triplet entries are skipped unless triplets are allowed.
    std::vector<float> syncRates;

    // The straight rate a sync rate plays at: itself when triplets are allowed or it is a whole
    // multiple of 1/64 bar, else the next shorter entry of syncRates.
    float quantiseSyncRate (float bars) const noexcept;

private:
    // The phase and the waveform of samples at ... at + n - 1 of the block, which start at
    // position in a grid cell (-1: no grid); readRate takes the sync rate at their first sample.
    void processPhases (float* buffer, int n, int channel, const Lfo2Parameters& p, int at, int position, bool readRate);

    int gridPosition = 0;
    bool onGrid = false;
    bool rateKnown = false;
};
} // namespace QandelDSP
