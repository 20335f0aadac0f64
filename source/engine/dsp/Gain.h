#pragma once

#include "engine/dsp/ProcessBlock.h"

#include <bit>
#include <cstdint>

struct GainParameters
{
    ParameterInput gain; // dB
};

// buffer[i] *= Gain::factorFor (dB[i]) for i < n, vectorised.
void applyDecibelGains (float* buffer, const float* dB, int n) noexcept;

// Multiplies a buffer by a gain in decibels, one factor per block or one per sample.
class Gain : public MonoProcessBlock<GainParameters>
{
public:
    Gain();

    void process (float* buffer, int numSamples, const GainParameters& parameters) override;

    // For channels that share their parameters in a block: the factors are worked out once by
    // beginBlock, then applyBlock gives each channel exactly what process would give it
    // (output[i] = input[i] * factor; input may be output).
    void beginBlock (const GainParameters& parameters, int numSamples) noexcept
    {
        // A held gain at the value of the factor worked out last (a gain nobody moves) is taken
        // here, without a call.
        if (! parameters.gain.hasBuffer() && factorKnown && numSamples > 0
            && std::bit_cast<std::uint32_t> (parameters.gain.value) == factorDecibelBits)
        {
            blockLength = limitLength (numSamples);
            perSample = false;
            blockFactor = factorOfBits;
            return;
        }
        beginAnyBlock (parameters, numSamples);
    }
    void applyBlock (const float* input, float* output, int numSamples) const noexcept;

    // ln(10) / 20: e^(dB * this) is 10^(dB / 20).
    static constexpr float kDecibelsToExponent = 0.11512925f;

    // The linear factor of a gain in dB; the per-sample and the one-factor paths both use it.
    static float factorFor (float decibels) noexcept;

    // What applyBlock multiplies by in this block: one factor per sample (the first numSamples of
    // blockSampleFactors), or blockOneFactor for all; for passes that fold the gain into theirs.
    const float* blockSampleFactors() const noexcept { return perSample ? blockFactors.data() : nullptr; }
    float blockOneFactor() const noexcept { return blockFactor; }
    int blockSamples() const noexcept { return blockLength; }

private:
    void beginAnyBlock (const GainParameters& parameters, int numSamples) noexcept;

    std::vector<float> blockFactors;
    float blockFactor = 1.0f;
    bool perSample = false;
    int blockLength = 0;
    // The last one-factor gain and its factor: a gain nobody moves costs no exp per block.
    std::uint32_t factorDecibelBits = 0;
    float factorOfBits = 1.0f;
    bool factorKnown = false;
};
