#pragma once

#include "engine/dsp/VectorLevel.h"

namespace BiquadDesignBatch
{
struct Coefficients;
}

namespace BiquadFilterType
{
enum Type : int
{
    LowPass = 0,
    HighPass = 1,
    BandPass = 2,
    Notch = 3,
    Bell = 4,
    LowShelf = 5,
    HighShelf = 6,
    AllPass = 7
};
} // namespace BiquadFilterType

// One normalised second-order section (a0 = 1).
struct BiquadCoefficients
{
    float sampleRate = 44100.0f;
    float a1 = 0.0f, a2 = 0.0f;
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f;

    // Designs a section for the given frequency (Hz), resonance (dB) and gain (dB). The shelving
    // types take their gain from the resonance argument. A type above 7 leaves the coefficients
    // unchanged. The frequency is limited to below Nyquist, where the design would turn unstable.
    void compute (float frequency, float resonance, float gain, int type);

    // Designs count sections (at most eight) of one type side by side, section i for frequency[i],
    // resonance[i] and gain[i], each exactly as compute makes it, into lane i of out. Afterwards
    // the coefficients are those of the last one, as if compute had made them in turn.
    void computeLanes (const float* frequency, const float* resonance, const float* gain, int type, int count,
                       BiquadDesignBatch::Coefficients& out) noexcept;
    TARVEL_VECTORISED_MEMBER_DECLARATIONS (void, computeLanes, (const float* frequency, const float* resonance, const float* gain, int type,
                                           int count, BiquadDesignBatch::Coefficients& out))

    // The highest frequency a design uses, as a fraction of the sample rate.
    static constexpr double kMaxFrequencyRatio = 0.49;

private:
    // The last dB values turned into factors: a swept frequency usually keeps its resonance and
    // gain, whose powers of ten then need working out only once.
    struct DecibelFactor
    {
        float decibels = 0.0f, factor = 1.0f;
        bool valid = false;
        float of (float dB) noexcept;
    };
    DecibelFactor qFactor, vFactor;

    // pi / sampleRate, worked out again when the rate changes.
    double piOverRate() noexcept;
    float rateOfPiOverRate = 0.0f;
    double piOverRateValue = 0.0;
    bool piOverRateValid = false;
};
