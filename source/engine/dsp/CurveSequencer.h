#pragma once

#include "engine/dsp/Sequencer.h"

#include <cstdint>

namespace CurveType
{
enum Type : int
{
    Hold = 0,
    LineToNext = 1,
    RampUp = 2,
    RampDown = 3,
    EaseToNext = 4
};
} // namespace CurveType

struct CurveStep
{
    float level = 0.0f;
    int curve = CurveType::LineToNext;
};

// The weights of a glide of one length, ease (k / length), kept as they are first computed: every
// later glide of that length reads them instead of taking a sine per sample.
class GlideWeights
{
public:
    // Room for glides of up to this many samples; the only allocation.
    void reserve (int capacity);
    // Starts over when the length differs from the last one used.
    void use (int length) noexcept;
    float at (int k) noexcept;

private:
    std::vector<float> weights;
    int length = 0;
    int filled = 0;
};

// Sixteen steps, each a level and a curve towards the next step, with per-step randomness, a depth
// around a base level and a glide from the previous output at each step change.
class CurveSequencer : public Sequencer
{
public:
    CurveSequencer();

    // Also makes room for the glide weights of up to a second.
    void prepare (int newNumChannels, double newSampleRate) override;

    using Sequencer::process;
    // randomAmounts and depth are per-sample buffers (null reads 0 and 1); triggers may be null.
    // inputsHoldThroughCall tells that each holds one value through the call, which the caller knows without
    // looking: a held step's level is then worked out once and a straight one needs no scan.
    void process (const float* triggers, const float* depth, const float* randomAmounts, float* out, int numSamples, bool inputsHoldThroughCall = false);
    void restart() override;
    // After process: every sample it wrote equals the first, known without a look (each run of
    // the block was one held level, and the same one), so that a reader of the output need not
    // scan it. False says nothing.
    bool outputHolds() const noexcept { return runsHold; }

    // Copies the current and the next step's level and curve from the steps again, so that an
    // edit of either reaches the output at once rather than at the next step change.
    void refreshSteps() noexcept;
    // refreshSteps for a step held at rest: an edit that changes what it plays glides there from
    // the last output, as a step change does.
    void followStepEdits() noexcept;
    // Puts the sequencer on the step the song position is in (position + half a sample's worth of
    // beats, as a trigger would), changing step when it stands on another one or on none yet. The
    // first step it ever takes starts without a glide; no random offset is drawn.
    void restOnSongStep (double beatsPerSampleAtTempo);

    CurveStep steps[kMaxSteps];
    int smoothSamples = 44;
    bool bipolarOutput = false;
    bool ignoreTriggers = false;
    bool loop = true;
    bool advanceFromAnyStep = true;
    bool linked = false;
    int* linkedCounter = nullptr;

    float currentLevel = 0.0f, nextLevel = 0.0f;
    int currentCurve = CurveType::LineToNext, nextCurve = CurveType::LineToNext;
    float base = 0.0f;
    float lastOutput = 1.0f;
    float glideStart = 1.0f;
    int songStep = 0;
    double stepPhase = 0.0;
    float curRandom = 0.0f, nextRandom = 0.0f;
    int samplesSinceStep = 0;
    double stepTime = 0.0;
    bool running = true;
    std::uint64_t autoAdvances = 0;

private:
    // Blocks are cut into chunks of this many samples so the per-sample step phases fit on the stack.
    static constexpr int kChunk = 512;

    // What adding the beats per sample does within one binade of a running sum.
    struct SumGrid
    {
        int binade = 0;
        double step = 0.0;
        std::int64_t units = -1; // in grid steps; -1 when the sums must be taken one by one
        double increment = 0.0;
    };
    SumGrid positionGrid, stepTimeGrid;
    GlideWeights glideWeights;
    bool inputsHold = false; // as process was told
    // Through a block: every run so far was filled with one level, the bits of heldBits.
    bool runsHold = false;
    bool anyRun = false;
    std::uint32_t heldBits = 0;

    // exactSums and processChunk run every block from one or two places each: inlined there, a
    // block does not pay for the calls.
    [[gnu::always_inline]] static int exactSums (SumGrid& grid, double x, double b, int maxCount, double& increment) noexcept;
    void changeStep();
    // A song-locked step that holds its level: its phases (always within 0...1) cannot change the
    // output, so they are not computed.
    bool phaseFree() const noexcept;
    void advance (int steps);
    [[gnu::always_inline]] void processChunk (const float* triggers, const float* depth, const float* randomAmounts, float* out,
                                              int numSamples, double beatsPerSample, int count, double spb);
    int quietRun (const float* triggers, double* phases, int begin, int numSamples, double beatsPerSample, double spb) noexcept;
    void renderRun (const float* depth, const float* randomAmounts, const double* phases, float* out, int begin, int end);
};
