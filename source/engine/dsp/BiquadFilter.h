#pragma once

#include "engine/dsp/BiquadCoefficients.h"
#include "engine/dsp/ProcessBlock.h"
#include "engine/dsp/VectorPrimitives.h"

#include <memory>

struct BiquadFilterParameters
{
    ParameterInput frequency; // Hz
    ParameterInput resonance; // dB
    ParameterInput gain;      // dB
};

// Per-section filter memory.
class BiquadState
{
public:
    virtual ~BiquadState() = default;
    virtual void clear() = 0;
    virtual void finishBlock() = 0;
};

// Section state kept in the vector library's one-section IIR state. The 2-value delay line is read
// back before every re-initialisation, so new coefficients never clear the memory; clear and
// finishBlock do nothing, so only a new prepare starts a section from silence.
class IPPBiquadState : public BiquadState
{
public:
    IPPBiquadState();
    ~IPPBiquadState() override;

    IPPBiquadState (const IPPBiquadState&) = delete;
    IPPBiquadState& operator= (const IPPBiquadState&) = delete;

    void clear() override {}
    void finishBlock() override {}

    // Rebuilds the library state from the taps and the current delay line and filters in place.
    void run (const float* taps, float* buffer, int numSamples);

    IppsIIRState_32f* state = nullptr;
    Ipp8u* stateBuffer = nullptr;
};

// A cascade of identical second-order sections per channel whose coefficients follow frequency,
// resonance and gain inputs, updated at most once per blockSize samples.
class BiquadFilter : public MultiChannelProcessBlock<BiquadFilterParameters>
{
public:
    explicit BiquadFilter (int type = BiquadFilterType::LowPass, int stages = 1);

    void prepare (int numChannels, double sampleRate) override;
    void reset() override;
    void process (float* buffer, int numSamples, int channel, const BiquadFilterParameters& parameters) override;

    std::vector<std::unique_ptr<BiquadState>> states; // channel c, section s at c + s * numChannels
    int type;
    int stageCount;
    int maxStages;
    float lastFrequency = 0.0f, lastResonance = 0.0f, lastGain = 0.0f;
    bool dirty = true;
    int lastType = -1;
    BiquadCoefficients coefficients;

private:
    void updateCoefficients (float f, float r, float g);
    int preparedChannels = 0;
};
