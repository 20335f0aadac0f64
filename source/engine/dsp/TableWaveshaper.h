#pragma once

#include "engine/dsp/Waveshaper.h"

struct TableWaveshaperParameters
{
    ParameterInput position; // 0...1 across the table's frames
    ParameterInput fold;     // -1...1, the Fold amount
    bool bipolar = false;
};

// The ways whole groups of samples are shaped, all giving the same bits: widest takes sixteen
// samples at a time where the processor has AVX-512, eight where it has AVX2, one elsewhere (the
// rest of a block always goes one by one); eight and one are there for tests and benchmarks.
enum class TableShaperLanes
{
    widest,
    eight, // needs AVX2
    one
};

bool isTableShaperLanesAvailable (TableShaperLanes lanes) noexcept;

// Reads the transfer curve from a wavetable of frameSize-sample frames, crossfading between the two
// frames around the position input, after bending the signal with the fold curve.
class TableWaveshaper : public MultiChannelProcessBlock<TableWaveshaperParameters>
{
public:
    TableWaveshaper();

    void prepare (int numChannels, double sampleRate) override;
    void reset() override;
    // Where the next block starts in the owner's grid (see BiquadFilter::setGridPhase): the 20 Hz
    // filter then runs the same whatever the owner's block sizes.
    void setGridPosition (int position) noexcept { filter.setGridPhase (position); }
    // The buffer holds the input on entry and the shaped signal on return.
    void process (float* buffer, int numSamples, int channel, const TableWaveshaperParameters& parameters) override;
    // Channels firstChannel ... firstChannel + count - 1 (buffers[k] holds channel firstChannel + k)
    // with the same parameters, each getting exactly what process gives it; the frames and their
    // weights are worked out once for all of them.
    void processChannels (float* const* buffers, int firstChannel, int count, int numSamples, const TableWaveshaperParameters& parameters);

    bool highPass = false;
    TableShaperLanes lanes = TableShaperLanes::widest; // must be available
    static constexpr std::uint64_t frameSize = 2048;
    static constexpr std::uint64_t maxFrames = 256;
    // Whole frames in table; fewer than one is read as one.
    std::uint64_t frameCount = 1;
    // frameCount * frameSize samples, owned by the table's owner.
    const float* table = nullptr;

private:
    // Position and fold as per-sample values when they arrive as constants.
    std::vector<float> positionValues, foldValues;
    BiquadFilter filter { BiquadFilterType::HighPass, 1 };
};

// out[i] = table read at positions[i] with linear interpolation; positions outside the table give
// its first or last sample.
void lookupLinear (const float* positions, const float* table, std::uint64_t tableLength, float* out, int count);

// lookupLinear of the same positions in frameCount consecutive frames of frameLength samples
// (at least 2): frame f's values go to out + f * count. The positions' indices and weights are
// worked out once for all frames.
void lookupLinearFrames (const float* positions, const float* frames, int frameLength, int frameCount, float* out, int count);
