#pragma once

#include "engine/dsp/TransportState.h"
#include "engine/dsp/Clock.h"
#include "engine/dsp/CurveSequencer.h"

#include <map>

// Owns a clock and receives the host transport.
class SyncStage
{
public:
    SyncStage();
    virtual ~SyncStage() = default;

    // Stores the host's sample rate and prepares the clock with it.
    virtual void prepare (double newSampleRate);
    virtual void setTransport (const TransportState& transport, bool isPlaying);

    // A tempo or position the host reports as NaN or infinity is read as stopped / song start.
    static double tempoOf (const TransportState& transport) noexcept { return DspMath::finiteOr (transport.bpm, 0.0); }
    static double positionOf (const TransportState& transport) noexcept { return DspMath::finiteOr (transport.ppqPosition, 0.0); }

    // Parameter index -> setting kind; filled by the kernel.
    std::map<int, int> settingsMap;
    Clock clock;
    std::vector<float> triggerBuffer;
    bool playing = false;
    double bpm = 120.0;
    double sampleRate = 44100.0;
};

template <typename S>
class SequencerStage : public SyncStage
{
public:
    void setTransport (const TransportState& transport, bool isPlaying) override
    {
        SyncStage::setTransport (transport, isPlaying);
        // What the clock was given, worked out again from the transport: reading the clock's
        // fields back right after they were stored, as one pair, would wait for the stores.
        sequencer.bpm = tempoOf (transport);
        sequencer.position = positionOf (transport);
    }

    virtual void setStepValue (int step, float value)
    {
        if (step >= 0 && step < (int) sequencer.values.size())
            sequencer.values[(size_t) step] = value;
    }

    // The clock part only: step triggers into the trigger buffer (and into out when given).
    virtual void process (float* out, int numSamples, int samplesBefore, const float* stepsPerBeat)
    {
        const int n = std::clamp (numSamples, 0, kMaxBlockSamples);
        if (n == 0)
            return;
        clock.stepsPerBeat = stepsPerBeat != nullptr ? stepsPerBeat[0] : 4.0;
        std::fill (triggerBuffer.begin(), triggerBuffer.begin() + n, 0.0f);
        clock.process (triggerBuffer.data(), n, samplesBefore);
        if (out != nullptr)
            std::copy (triggerBuffer.begin(), triggerBuffer.begin() + n, out);
    }

    int mode = 0;
    S sequencer;
    bool enabled = false;
};

// The motion sequencer: a clock and a sixteen-step curve sequencer with a bipolar output.
class CurveSequencerStage final : public SequencerStage<CurveSequencer>
{
public:
    CurveSequencerStage();

    void prepare (double newSampleRate) override;
    void setStepValue (int step, float value) override;

    // Glide length at each step change, kept in ms so a new sample rate rescales it.
    void setSmoothingTime (float milliseconds);

    // One block of the control signal into out (bipolar, -1...1). randomnessHolds tells that the
    // randomness buffer holds one value through the block.
    void processCurves (float* out, int numSamples, const float* stepsPerBeat, const float* randomness, bool randomnessHolds = false);
    // After processCurves: every sample of its block equals the first, known without a look.
    bool curvesHold() const noexcept { return ! enabled || sequencer.outputHolds(); }

    int kind = 0;
    bool retriggerOnPositive = false;
    bool lastRetrigger = false;

private:
    float smoothingMs = 1.0f;
    // How many of the trigger buffer's first samples the last block may have left a pulse in.
    int firedSamples = 0;
};
