#pragma once

#include "engine/dsp/BiquadFilter.h"

namespace WaveshaperType
{
enum Type : int
{
    HardClip = 0,
    Cubic = 1,
    Tanh = 2,
    Exponential = 3,
    Sine = 4,
    Chebyshev2 = 5,
    Chebyshev3 = 6,
    Chebyshev4 = 7,
    Chebyshev5 = 8,
    Fold = 9,
    Power = 10,
    Atan = 11
};
} // namespace WaveshaperType

struct WaveshaperParameters
{
    ParameterInput amount;
    ParameterInput rippleLevel;
    ParameterInput rippleDensity;
    ParameterInput offset; // percent
};

// Bends a signal through one of twelve static transfer curves, optionally adding a ripple and
// removing DC with a 20 Hz high-pass.
class Waveshaper : public MultiChannelProcessBlock<WaveshaperParameters>
{
public:
    Waveshaper();

    void prepare (int numChannels, double sampleRate) override;
    void reset() override;
    void process (float* buffer, int numSamples, int channel, const WaveshaperParameters& parameters) override;

    int type = WaveshaperType::HardClip;
    bool addRipple = false;
    bool highPass = false;
    // Sign of k in the Fold curve: set pulls values towards 0, clear pushes them towards +-1.
    bool positiveFold = false;

private:
    std::vector<float> amounts, work1, work2, work3;
    BiquadFilter filter { BiquadFilterType::HighPass, 1 };
};

// The Fold curve with k = +-0.98 amount. For |x| <= 1 it keeps -1, 0 and 1 fixed; k > 0 pulls the
// values in between towards 0, k < 0 pushes them towards +-1; k = 0 returns x exactly.
inline float foldCurve (float x, float k) noexcept { return x * (1.0f - k) / (1.0f + k - 2.0f * k * std::abs (x)); }

// out[i] = a[i] * b[i] + c[i]; out may be c.
void multiplyAdd (const float* a, const float* b, const float* c, float* out, int count);
