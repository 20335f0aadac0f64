#pragma once

#include "engine/FilterDSPKernel.h"
#include "engine/PendingParameterChanges.h"
#include "engine/TableCurveDisplay.h"
#include "engine/TableStore.h"
#include "engine/dsp/BiFilterStage.h"
#include "engine/dsp/DCBlocker.h"
#include "engine/dsp/DryWet.h"
#include "engine/dsp/EnvelopeFollower.h"
#include "engine/dsp/Gain.h"
#include "engine/dsp/Lfo2.h"
#include "engine/dsp/PeakMeter.h"
#include "engine/dsp/ProcessBlock.h"
#include "engine/dsp/SequencerStage.h"
#include "engine/dsp/SwitchFade.h"
#include "engine/dsp/TableWaveshaper.h"
#include "engine/dsp/Waveshaper.h"
#include "engine/parameters/Modulation.h"
#include "engine/parameters/ParameterBufferList.h"
#include "engine/parameters/Quessel2ParameterList.h"
#include "presets/TableEntry.h"

#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

// One modulator's output as the kernel keeps it.
struct ModulatorOutput
{
    bool enabled = false;
    std::atomic<float> displayValue { 0.0f };
    std::vector<float> output = std::vector<float> (DSPKernel::maximumBlockSize, 0.0f);
};

// The product's processing object: input gain and meter, two filters before or after a table
// waveshaper, output gain, dry/wet, DC blocker, hard clip and output meter, moved by two LFOs,
// an envelope follower and the motion sequencer.
//
// Threads. Stepped parameter changes may arrive on the message thread (editor, presets,
// randomisation, state) while the audio thread runs a block. They are recorded in a lock-free
// table and applied by the audio thread at the start of its next block (or at once while the
// kernel is constructed or prepared, when no block can run), so block settings have one writer.
// A new wavetable is handed over the same way (TableStore). The audio thread only marks the
// display curves stale; they are drawn by refreshTableDisplay off the audio thread and read whole
// through TableStore's sequence counter.
class Quessel2DSPKernel : public FilterDSPKernel, public TableCurveDisplay
{
public:
    Quessel2DSPKernel();
    ~Quessel2DSPKernel() override;

    void reset() override;
    float randomiseValue (std::map<int, float> chosen, int index, float proposed) override;
    void prepare() override;
    void process (std::int64_t numSamples, std::int64_t startSample, int busIndex) override;
    void parameterChanged (int index, float value) override;

    // Audio thread (or whoever owns the kernel while no block runs): applies the stepped
    // changes and the table handed over since the last block.
    void applyPendingChanges();

    void processEnvelopeFollower (const float* input, int numSamples);
    void processLfos (int numSamples);

    // The motion sequencer as the product runs it: curves, song-locked, one step per trigger,
    // looping from any step.
    static void configureSequencer (CurveSequencerStage& stage);

    // Audio thread, or the owner while no block runs: notes what the display curves show (the
    // table when it changed, the fold value when it moved, everything when forced) and marks the
    // curves stale. It draws nothing: at the end of a block it costs a comparison.
    void updateTableDisplay (bool tableChanged, bool force);

    // Off the audio thread, from the editor's timer: draws the curves again when anything they
    // show changed since they were last drawn, for the table the audio thread plays, the fold of
    // its last block and the fold mode. Returns true when it drew. Without an editor nobody calls
    // it, so a modulated fold costs no display work at all; with one, the work is at most one
    // drawing per editor frame.
    bool refreshTableDisplay() override;
    int copyDisplayCurves (float* destination, std::uint64_t destinationSize) const override { return tables.readCurves (destination, destinationSize); }
    std::uint64_t displayCurveValues() const override { return displayCurveCapacity; }
    std::uint64_t displayCurveDrawingCount() const override { return displayCurveDrawings.load (std::memory_order_acquire); }
    std::atomic<bool>& tableChangedFlag() override { return tableDisplayChanged; }
    std::atomic<bool>& foldChangedFlag() override { return foldDisplayChanged; }
    // Refreshes, then reads the curves as TableStore::readCurves does.
    int readTableDisplay (float* destination, std::uint64_t destinationSize);

    // Message thread: hands a new table to the audio thread (see TableStore::setTable).
    bool setTable (const float* samples, std::uint64_t length) { return tables.setTable (samples, length); }

    static constexpr std::uint64_t tableCapacity = TableStore::capacity;
    static constexpr std::uint64_t displayCurveCapacity = TableStore::displayCurveCapacity;

    // The wavetable registry, filled once while the preset library starts (message thread) and
    // never changed afterwards; the kernel owns the entries.
    std::vector<std::unique_ptr<TableEntry>> tableEntries;
    TableStore tables;
    // The registry entry loaded last (null before any), its index and the file's sample count.
    std::atomic<const TableEntry*> currentTableEntry { nullptr };
    std::atomic<int> currentTableIndex { 0 };
    std::atomic<std::uint64_t> tableLength { TableStore::frameSize };
    std::atomic<bool> dcBlockerEnabled { true };
    std::atomic<bool> hardClipEnabled { true };
    std::atomic<bool> tableDisplayChanged { true };
    // The fold value the curves were last drawn for, and the fold of the audio thread's last block.
    std::atomic<float> displayFold;
    std::atomic<float> publishedFold { 0.0f };
    // Set when the curves no longer show the table, the fold or the fold mode.
    std::atomic<bool> displayCurvesStale { true };
    // How many times the curves have been drawn.
    std::atomic<std::uint64_t> displayCurveDrawings { 0 };
    std::atomic<bool> tableViewMode { false };
    std::atomic<bool> bipolarFold { false };
    std::atomic<bool> foldDisplayChanged { false };
    std::atomic<bool> editorPresent { false };

    std::unique_ptr<ParameterBufferList> bufferList;
    std::vector<float> workBuffer, secondWorkBuffer, scratchBuffer;
    std::unique_ptr<Gain> inputGain, outputGain;
    std::unique_ptr<QandelDSP::DryWet> dryWet;
    std::unique_ptr<PeakMeter> inputMeter, outputMeter;
    std::vector<float> displayPositions, displayScratch;
    std::unique_ptr<Waveshaper> displayShaper;
    std::unique_ptr<TableWaveshaper> tableShaper;
    std::unique_ptr<BiFilterStage> filterStage;
    bool modulationListsBound = false;
    std::vector<std::unique_ptr<QandelDSP::Lfo2>> lfos;
    std::array<ModulatorOutput, 2> lfoOutputs;
    std::array<ModulationRouting, 4> lfoRoutings;
    std::vector<std::unique_ptr<ModulationDestinationList>> stageLists;
    std::unique_ptr<EnvelopeFollower> envelopeFollower;
    bool envelopeEnabled = false;
    std::unique_ptr<Gain> envelopeGain;
    std::vector<float> envelopeBuffer;
    std::array<ModulationRouting, 2> envelopeRoutings;
    std::unique_ptr<ModulationDestinationList> envelopeList;
    std::unique_ptr<CurveSequencerStage> sequencerStage;
    std::vector<float> sequencerOutput;
    std::array<ModulationRouting, 2> sequencerRoutings;
    std::unique_ptr<QandelDSP::DCBlocker> dcBlocker;
    // The DC blocker's pole for the prepared sample rate.
    float dcBlockerCoefficient = 0.999f;
    // Whether the chain runs the DC blocker: dcBlockerEnabled is what was asked for, taken at a
    // grid point with a crossfade while audio runs (see SwitchFade). The fade's samples done, -1
    // while none runs, and its length.
    bool dcBlockerRunning = true;
    SwitchFade::Fade dcFade;
    int switchFadeLength = 4 * kGridCellSamples;
    // The shaper's fold mode as the chain runs it (bipolarFold is what was asked for), and its fade.
    bool bipolarShaping = true;
    SwitchFade::Fade shaperFade;
    // What the shaper played before its fold mode or its table switched, while it fades out of it.
    struct Shaping
    {
        bool bipolar = true;
        const float* table = nullptr;
        std::uint64_t frameCount = 1;
        bool keptTable = false; // the table is the one TableStore keeps until the fade ends
    };
    Shaping shapingLeft;
    // With the DC blocker running, a fold mode switch first measures, over foldMeasureLength
    // samples, how far the new mode's mean lies from the old one's on each channel (the shaper
    // running both ways); the crossfade then takes the new mode with that offset taken away, and
    // gives it back in a glide slow enough for the blocker to follow: a step of the mean into the
    // blocker would come out whole and take its time constant to die away.
    static constexpr int kFoldMeasuredChannels = 8;
    SwitchFade::Fade foldMeasure, foldGlide;
    int foldMeasureLength = 64 * kGridCellSamples, foldGlideLength = 512 * kGridCellSamples;
    bool foldMeasured = false;
    std::array<double, kFoldMeasuredChannels> foldOffsetSums {};
    std::array<float, kFoldMeasuredChannels> foldOffsets {};
    // A modulator turned on or off while audio runs: what was asked for, taken at a grid point,
    // where its output fades in, or fades out before the modulator stops.
    struct ModulatorSwitch
    {
        bool wanted = false;
        bool fadingOut = false;
        SwitchFade::Fade fade;
    };
    std::array<ModulatorSwitch, 2> lfoSwitches;
    ModulatorSwitch envelopeSwitch, sequencerSwitch;
    // A routing given another destination while audio runs: the destination asked for, and the
    // routing left, which fades out while the new one fades in. Routings 0-3 are the LFOs', 4-5
    // the envelope follower's, 6-7 the sequencer's.
    struct RoutingSwitch
    {
        int wanted = 0;
        ModulationRouting leaving;
        SwitchFade::Fade fade;
    };
    static constexpr int kRoutings = 8;
    std::array<RoutingSwitch, kRoutings> routingSwitches;
    ModulationRouting& routingAt (int r) noexcept
    {
        return r < 4 ? lfoRoutings[(size_t) r] : (r < 6 ? envelopeRoutings[(size_t) (r - 4)] : sequencerRoutings[(size_t) (r - 6)]);
    }
    const ModulationRouting& routingAt (int r) const noexcept { return const_cast<Quessel2DSPKernel*> (this)->routingAt (r); }

    // The engine's own grid, in samples since the last reset or prepare: where the next block
    // starts in its cells of kGridCellSamples. Whatever the blocks decide once per stretch of
    // samples (filter designs, the follower's measuring window, the LFOs' cells) they decide on
    // this grid, never where a host block happens to start, so every host block size sounds the
    // same. The DC blocker counts its groups from the same reset.
    int gridPosition = 0;

private:
    // One piece of at most maximumBlockSize samples.
    void processPiece (int numSamples, std::int64_t startSample, int busIndex);
    // A block longer than the work buffers, a piece at a time (the first one firstPiece samples
    // long, which a switch waiting for a grid point sets); out of line, so that the usual block
    // reaches processPiece without the pieces' frame.
    [[gnu::noinline]] void processInPieces (std::int64_t numSamples, std::int64_t startSample, int busIndex,
                                            int firstPiece = maximumBlockSize);
    // Whether a filter or DC blocker switch waits for the next grid point.
    bool switchWaiting() const noexcept
    {
        const auto waits = [] (const ModulatorSwitch& s, bool running) { return ! s.fade.running() && s.wanted != running; };
        for (int r = 0; r < kRoutings; ++r)
            if (! routingSwitches[(size_t) r].fade.running()
                && routingSwitches[(size_t) r].wanted != routingAt (r).destination)
                return true;
        return filterStage->switchWaiting() || dcBlockerRunning != dcBlockerEnabled.load (std::memory_order_relaxed)
               || bipolarShaping != bipolarFold.load (std::memory_order_relaxed) || tables.hasPendingTable() || waits (lfoSwitches[0], lfoOutputs[0].enabled)
               || waits (lfoSwitches[1], lfoOutputs[1].enabled) || waits (envelopeSwitch, envelopeEnabled)
               || waits (sequencerSwitch, sequencerStage->enabled);
    }
    // At a grid point: begins the fades of the switches that wait.
    void beginSwitches() noexcept;
    // After a block: moves the fades on, and stops the modulators whose fade out ended.
    [[gnu::noinline]] void finishSwitches (int numSamples) noexcept;
    // A stepped change arrived while audio runs (it may be a switch: switchWaiting says), and the
    // kernel's own fades running (the routings' of them apart): a block without either pays two
    // comparisons for the switches.
    bool switchesAsked = false;
    int fadesRunning = 0, routingFadesRunning = 0;
    // A modulator's routings first ... first + count - 1 (consecutive in their array) from its
    // output, as ModulationRouting::applyEach routes them; a routing whose destination changes
    // routes the output faded in there and faded out to the destination it left.
    void routeModulator (int first, int count, const int* amounts, int numSamples, const float* source, ModulationDestinationList* list,
                         bool sourceHolds = false) noexcept
    {
        if (routingFadesRunning > 0)
            return routeModulatorFading (first, count, amounts, numSamples, source, list);
        ModulationRouting::applyEach (&routingAt (first), amounts, count, numSamples, source, scratchBuffer.data(), list, *bufferList,
                                      sourceHolds);
    }
    [[gnu::noinline]] void routeModulatorFading (int first, int count, const int* amounts, int numSamples, const float* source,
                                                 ModulationDestinationList* list) noexcept;
    // Scales a modulator's output by its fade (nothing while none runs).
    void fadeModulatorOutput (float* output, int numSamples, const ModulatorSwitch& s) noexcept
    {
        if (s.fade.running())
            fadeRunningModulatorOutput (output, numSamples, s);
    }
    [[gnu::noinline]] void fadeRunningModulatorOutput (float* output, int numSamples, const ModulatorSwitch& s) noexcept;
    // The modulators' off actions: their state cleared, their outputs silent.
    void stopLfo (size_t l);
    void stopEnvelopeFollower();
    // The DC blocker of a pair of channels while it fades in or out, with the output pass.
    [[gnu::noinline]] void processFadingDcBlocker (float* const* work, float** output, int first, int count, int numSamples, bool clip);
    // The shaper of a pair of channels while its fold mode crosses over.
    [[gnu::noinline]] void processFadingShaper (float* const* work, int first, int count, int numSamples, TableWaveshaperParameters shaping);
    // The shaper of a pair of channels while a fold mode switch measures the new mode's offset.
    [[gnu::noinline]] void processMeasuringShaper (float* const* work, int first, int count, int numSamples, TableWaveshaperParameters shaping);
    // The measured offset taken from the new fold mode, fading in with the crossfade, then out.
    [[gnu::noinline]] void applyFoldGlide (float* const* work, int first, int count, int numSamples) noexcept;
    std::vector<float> fadeScratch[2];
    std::vector<float> fadeWeights;
    // A block has run since the last prepare: switches from then on fade.
    bool audioRunning = false;
    // Samples run since the last prepare (up to the first ramp's end): a filter follows jumps of
    // its frequency setting from then on, not while the ramps a host's state sets before playing
    // settle.
    std::int64_t samplesSincePrepare = 0;
    // Two ramps' length: the ramps set before the first block have ended by then.
    std::int64_t settlingSamples() const noexcept { return 2 * (std::int64_t) rampSamples.load (std::memory_order_relaxed); }
    void applyParameterChange (int index, float value);
    void setLfoWaveform (QandelDSP::Lfo2& lfo, int waveform);
    const float* parameterBuffer (int index) noexcept;
    void publish();

    std::array<QandelDSP::Lfo2Parameters, 2> lfoParameters {};
    // Per LFO: its beat phasor's beats per second and per sample, and the tempo and rate bits
    // they were worked out from.
    struct BeatRate
    {
        std::uint64_t bpmBits = 0, rateBits = 0;
        double beatsPerSecond = 0.0, beatsPerSample = 0.0;
        bool known = false;
    };
    std::array<BeatRate, 2> beatRates {};
    // The follower's output scale and input gain never change; attack and release get their
    // buffers every block.
    EnvelopeFollowerParameters followerParameters { {}, {}, ParameterInput::constant (1.0f), ParameterInput::constant (0.0f) };

    PendingParameterChanges pendingChanges { Quessel2ParameterIndex::NumParameters };
    // While set, stepped changes apply at once (construction, prepare): no block can run then.
    bool applyChangesImmediately = true;
    bool blockProcessed = false;
    float lastPublishedFold = 0.0f; // audio thread
    // Takes fold (0 for one that is not finite) as the value the curves show when it moved, or
    // always, and marks the curves stale. Inline, so that a block's end pays only the comparison.
    void showFold (float fold, bool always) noexcept
    {
        if (! std::isfinite (fold))
            fold = 0.0f;
        if (fold == lastPublishedFold && ! always)
            return;
        lastPublishedFold = fold;
        publishedFold.store (fold, std::memory_order_relaxed);
        // Released after the fold (and after the table and the fold mode a caller changed), so a
        // refresh that takes the flag sees them.
        displayCurvesStale.store (true, std::memory_order_release);
    }
};
