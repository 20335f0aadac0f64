#pragma once

#include "engine/dsp/Noise.h"
#include "engine/dsp/Phasor.h"

#include <array>

namespace QandelDSP
{
namespace OscillatorWaveform
{
enum Type : int
{
    Cosine = 0,
    Sine = 1,
    Triangle = 2,
    Saw = 3,
    Square = 4,
    Noise = 5,
    InverseSaw = 6
};
} // namespace OscillatorWaveform

struct OscillatorParameters
{
    ParameterInput frequency; // Hz
    ParameterInput shape;
    float** channelOffsets = nullptr;
    // The buffer already holds the phase.
    bool phaseGiven = false;
};

// Band-limited saw and triangle tables: 735 rows of 1024 samples, row k holding the harmonics up
// to k, each row scaled to a peak of 1.
struct BandLimitedTables
{
    static constexpr int kRows = 735;
    static constexpr int kRowLength = 1024;
    static constexpr std::uint64_t kLength = (std::uint64_t) kRows * kRowLength;

    std::vector<float> saw, triangle;

    // Built once per process on first use; never call it first from the audio thread.
    static const BandLimitedTables& get();
};

// buffer[i] = sin (2 pi (buffer[i] + offset) + quadrants pi / 2), vectorised: quadrants 1 is the
// cosine.
void sineOfPhases (float* buffer, int numSamples, float offset, int quadrants) noexcept;

// Periodic waveforms of a phase (its own or the one given in the buffer).
class Oscillator : public MultiChannelProcessBlock<OscillatorParameters>
{
public:
    Oscillator();

    // Also builds the band-limited tables the first time bandLimited is set when preparing.
    void prepare (int numChannels, double sampleRate) override;
    void reset() override;
    void process (float* buffer, int numSamples, int channel, const OscillatorParameters& parameters) override;

    // Whether the waveform, given the phase, is sineOfPhases (phase, n, offset, quadrants); if so
    // sets its offset and quadrants.
    // Inline: an LFO asks every block.
    bool sineOfPhase (float& offset, int& quadrants) const noexcept
    {
        const int w = waveform;
        if (w != OscillatorWaveform::Cosine && w != OscillatorWaveform::Sine)
            return false;
        const float o = phaseOffsets[(size_t) w];
        offset = o > 0.0f ? o : 0.0f;
        quadrants = w == OscillatorWaveform::Cosine ? 1 : 0;
        return true;
    }

    int waveform = OscillatorWaveform::Cosine;
    // Added to the phase before shaping, one per waveform (a fixed array: the sine's needs no
    // range check).
    std::array<float, 7> phaseOffsets { 0.0f, 0.0f, 0.0f, 0.0f, 0.25f, 0.0f, 0.0f };
    bool bandLimited = false;

private:
    void readBandLimited (const std::vector<float>& table, const float* phases, float* out, int n, const OscillatorParameters& p);

    Phasor phasor;
    QandelDSP::Noise noise;
    std::vector<float> work1, work2, work3, work4, work5, work6;
    const BandLimitedTables* tables = nullptr;
};
} // namespace QandelDSP
