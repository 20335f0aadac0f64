#include "engine/Quessel2DSPKernel.h"
#include "engine/dsp/VectorLevel.h"

#include "engine/dsp/VectorPrimitives.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace P = Quessel2ParameterIndex;

namespace
{
// The parameters of one LFO, 14 slots apart.
struct LfoSlots
{
    int freeRate, syncRate, timeOffset, timeShape, smooth, amount1, amount2;
};

constexpr LfoSlots lfoSlots[2] = {
    { P::Lfo1FreeRate, P::Lfo1SyncRate, P::Lfo1TimeOffset, P::Lfo1TimeShape, P::Lfo1Smooth, P::Lfo1Amount1, P::Lfo1Amount2 },
    { P::Lfo2FreeRate, P::Lfo2SyncRate, P::Lfo2TimeOffset, P::Lfo2TimeShape, P::Lfo2Smooth, P::Lfo2Amount1, P::Lfo2Amount2 },
};
// What a block reads of a parameter: its buffer, and whether the buffer is the smoother's own
// holding one value (a number) all through, with that value.
struct BlockRead
{
    const float* buffer;
    float value;
    bool holds;
};

// Every parameter of the kernel's table has its entry from the kernel's construction on, so
// entries are looked up without a range check.
[[gnu::always_inline]] inline const ParameterBuffer& entryOf (const ParameterBufferList& list, int index) noexcept
{
    return *list.entries[(size_t) index];
}

[[gnu::always_inline]] inline BlockRead blockReadOf (const ParameterBufferList& list, int index) noexcept
{
    const ParameterBuffer& entry = entryOf (list, index);
    const float* buffer = entry.read;
    const bool holds = entry.steady && buffer != nullptr && buffer == entry.source;
    return { buffer, entry.steadyValue, holds };
}

// A parameter's block values: a buffer that holds one value reaches a block as that value,
// which the block would otherwise find by scanning, or read sample by sample.
[[gnu::always_inline]] inline ParameterInput steadyInputOf (const ParameterBufferList& list, int index) noexcept
{
    const BlockRead read = blockReadOf (list, index);
    return read.holds ? ParameterInput::constant (read.value) : ParameterInput::fromBuffer (read.buffer);
}


} // namespace

Quessel2DSPKernel::Quessel2DSPKernel()
    : displayFold (std::numeric_limits<float>::infinity()),
      bufferList (std::make_unique<ParameterBufferList> (P::NumParameters)),
      workBuffer (maximumBlockSize, 0.0f),
      secondWorkBuffer (maximumBlockSize, 0.0f),
      scratchBuffer (maximumBlockSize, 0.0f),
      inputGain (std::make_unique<Gain>()),
      outputGain (std::make_unique<Gain>()),
      dryWet (std::make_unique<QandelDSP::DryWet>()),
      inputMeter (std::make_unique<PeakMeter>()),
      outputMeter (std::make_unique<PeakMeter>()),
      displayPositions (TableStore::pointsPerFrame, 0.0f),
      displayScratch (maximumBlockSize, 0.0f),
      displayShaper (std::make_unique<Waveshaper>()),
      tableShaper (std::make_unique<TableWaveshaper>()),
      filterStage (std::make_unique<BiFilterStage>()),
      envelopeFollower (std::make_unique<EnvelopeFollower>()),
      envelopeGain (std::make_unique<Gain>()),
      envelopeBuffer (maximumBlockSize, 0.0f),
      envelopeList (std::make_unique<ModulationDestinationList> (ModulatorStage::EnvelopeFollower)),
      sequencerStage (std::make_unique<CurveSequencerStage>()),
      sequencerOutput (maximumBlockSize, 0.0f),
      dcBlocker (std::make_unique<QandelDSP::DCBlocker>())
{
    lfos.push_back (std::make_unique<QandelDSP::Lfo2>());
    lfos.push_back (std::make_unique<QandelDSP::Lfo2>());
    for (auto& scratch : fadeScratch)
        scratch.assign (maximumBlockSize, 0.0f);
    fadeWeights.assign (maximumBlockSize, 0.0f);

    setParameterList (new Quessel2ParameterList());
    setFixedDisplayList (modulatableParameterIndices());

    // Every modulatable parameter gets one private copy of its block buffer for modulation.
    for (const auto& m : modulatableParameterIndices())
    {
        bufferList->ensureBuffer (m.index);
        bufferList->entries[(size_t) m.index]->allocateCopies (1);
    }

    for (int stage = ModulatorStage::Lfo1; stage <= ModulatorStage::Sequencer; ++stage)
        stageLists.push_back (std::make_unique<ModulationDestinationList> (stage));

    tableShaper->table = tables.currentSamples();
    tableShaper->frameCount = (std::uint64_t) tables.currentFrameCount();
    dryWet->fullGainAtCentre = false;
    displayShaper->type = WaveshaperType::Fold;
    displayShaper->positiveFold = true;
    filterStage->setTwoStages();
    for (auto& lfo : lfos)
    {
        lfo->smoothEnabled = true;
        lfo->filterEnabled = true;
    }

    envelopeList->bindToParameters (*parameterList, bufferList.get());

    configureSequencer (*sequencerStage);

    sequencerStage->settingsMap.clear();
    sequencerStage->settingsMap[P::SequencerState] = 0;
    sequencerStage->settingsMap[P::SequencerRandomness] = 3;
    sequencerStage->settingsMap[P::SequencerLength] = 4;

    // The defaults reach the blocks without a ramp; every stepped default reaches
    // parameterChanged, which sets placements, switches, routings and sequencer settings.
    // Each smoother takes its default at once rather than at the first block: no block runs yet,
    // and a ramp set before the first block (a host restoring its state, a preset) replaces a
    // request not yet taken, so it would start from the smoother's empty 0 instead of the
    // default, a value outside many ranges (as a note, a frequency far below any filter's).
    if (! defaultsApplied)
    {
        for (auto* parameter : parameterList->registered)
        {
            setParameter (parameter->index, parameter->defaultValue, rampSamples);
            if (auto* smoother = parameter->value->smoother.get())
            {
                smoother->setTarget (smoother->getTarget(), 0, parameter->value->integer);
                smoother->applyPendingTarget();
            }
        }
        defaultsApplied = true;
    }

    updateTableDisplay (true, false);
    refreshTableDisplay();
    applyChangesImmediately = false;
}

Quessel2DSPKernel::~Quessel2DSPKernel() = default;

void Quessel2DSPKernel::configureSequencer (CurveSequencerStage& stage)
{
    stage.kind = 1;
    stage.mode = 1;
    auto& sequencer = stage.sequencer;
    sequencer.songLocked = true;
    sequencer.stepsPerTrigger = 1;
    sequencer.ignoreTriggers = false;
    sequencer.advanceFromAnyStep = true;
    sequencer.loop = true;
    sequencer.linked = false;
    sequencer.restart();
}

const float* Quessel2DSPKernel::parameterBuffer (int index) noexcept
{
    return entryOf (*bufferList, index).read;
}

void Quessel2DSPKernel::applyPendingChanges()
{
    pendingChanges.take ([this] (int index, float value) { applyParameterChange (index, value); });

    // While audio runs a new table is taken at a grid point, when the shaper is not fading, and
    // the shaper fades over from the table it leaves (which the store keeps until then).
    const bool fades = audioRunning;
    if (fades && (gridPosition != 0 || shaperFade.running() || foldMeasure.running()))
        return;
    if (fades)
        shapingLeft = { bipolarShaping, tableShaper->table, tableShaper->frameCount, true };
    if (tables.takePendingTable (fades))
    {
        tableShaper->table = tables.currentSamples();
        tableShaper->frameCount = (std::uint64_t) tables.currentFrameCount();
        updateTableDisplay (true, false);
        if (fades)
        {
            shaperFade.begin();
            ++fadesRunning;
        }
    }
}

void Quessel2DSPKernel::process (std::int64_t numSamplesIn, std::int64_t startSample, int busIndex)
{
    if (numSamplesIn <= 0 || inputBusChannels.empty() || outputBusChannels.empty() || inputBusChannels[0] == nullptr
        || outputBusChannels[0] == nullptr)
        return;
    if (numSamplesIn <= maximumBlockSize)
        return processPiece ((int) numSamplesIn, startSample, busIndex);
    processInPieces (numSamplesIn, startSample, busIndex);
}

void Quessel2DSPKernel::processInPieces (std::int64_t numSamplesIn, std::int64_t startSample, int busIndex, int firstPiece)
{
    // A block longer than the work buffers goes through in pieces, with the channel pointers and
    // the transport moved on for each piece as the processor moves them for a long host block.
    constexpr int maximumChannels = 8;
    float** const input = inputBusChannels[0];
    float** const output = outputBusChannels[0];
    const int channels = std::clamp (numChannels, 0, maximumChannels);
    float* inputPiece[maximumChannels] {};
    float* outputPiece[maximumChannels] {};
    const TransportState blockTransport = transport;
    int piece = std::clamp (firstPiece, 1, (int) maximumBlockSize);
    for (std::int64_t done = 0; done < numSamplesIn; done += piece, piece = (int) maximumBlockSize)
    {
        if (done > 0 && transport.isPlaying)
        {
            transport.timeInSamples += piece;
            transport.ppqPosition += (double) piece / sampleRate * transport.bpm / 60.0;
        }
        for (int c = 0; c < channels; ++c)
        {
            inputPiece[c] = input[c] != nullptr ? input[c] + done : nullptr;
            outputPiece[c] = output[c] != nullptr ? output[c] + done : nullptr;
        }
        inputBusChannels[0] = inputPiece;
        outputBusChannels[0] = outputPiece;
        processPiece ((int) std::min<std::int64_t> (done == 0 ? piece : maximumBlockSize, numSamplesIn - done), startSample, busIndex);
    }
    inputBusChannels[0] = input;
    outputBusChannels[0] = output;
    transport = blockTransport;
}

void Quessel2DSPKernel::processPiece (int numSamples, std::int64_t startSample, int busIndex)
{
    const int n = numSamples;

    applyPendingChanges();
    // A switch begins at a grid point, wherever the host's blocks begin: the block up to it runs
    // on the settings before.
    const int toGrid = (kGridCellSamples - gridPosition) % kGridCellSamples;
    if (toGrid != 0 && n > toGrid && ((switchesAsked && switchWaiting()) || tables.hasPendingTable()))
        return processInPieces (n, startSample, busIndex, toGrid);
    // A fold mode switch's measure ends between two pieces, where the switch is taken.
    if (foldMeasure.running() && n > foldMeasureLength - foldMeasure.done)
        return processInPieces (n, startSample, busIndex, foldMeasureLength - foldMeasure.done);
    FilterDSPKernel::process (n, startSample, busIndex);
    audioRunning = true;
    if (gridPosition == 0 && switchesAsked)
    {
        beginSwitches();
        // What waits for a fade still running begins when it has ended.
        switchesAsked = false;
    }
    parameterList->fillBuffers ((std::uint64_t) n, bufferList.get());
    blockProcessed = true;

    // Every block that decides once per stretch of samples learns where this block starts on the grid.
    filterStage->setGridPosition (gridPosition);
    filterStage->followJumpsFrom = (int) std::clamp<std::int64_t> (settlingSamples() - samplesSincePrepare, 0, n);
    tableShaper->setGridPosition (gridPosition);
    envelopeFollower->setWindowPosition (gridPosition);
    for (auto& lfo : lfos)
        lfo->setGridPosition (gridPosition);

    float** input = inputBusChannels[0];
    float** output = outputBusChannels[0];

    // Modulators first, each after every modulator that may reach its parameters.
    sequencerStage->setTransport (transport, transport.isPlaying);
    sequencerStage->processCurves (sequencerOutput.data(), n, parameterBuffer (P::SequencerResolution),
                                   parameterBuffer (P::SequencerRandomness), blockReadOf (*bufferList, P::SequencerRandomness).holds);
    fadeModulatorOutput (sequencerOutput.data(), n, sequencerSwitch);
    static constexpr int sequencerAmounts[2] = { P::SequencerAmount1, P::SequencerAmount2 };
    routeModulator (6, 2, sequencerAmounts, n, sequencerOutput.data(), stageLists[ModulatorStage::Sequencer].get(),
                    sequencerStage->curvesHold() && ! sequencerSwitch.fade.running());

    if (envelopeEnabled)
        processEnvelopeFollower (input[0], n);

    for (int l = 1; l >= 0; --l)
    {
        // Only a tempo-synced LFO that runs reads the tempo and the song position.
        if (! lfoOutputs[(size_t) l].enabled || lfos[(size_t) l]->syncMode == QandelDSP::Lfo2::Free)
            continue;
        auto& beat = lfos[(size_t) l]->beatPhasor;
        beat.playing = transport.isPlaying;
        // The tempo's divisions are kept while the tempo and the rate hold.
        BeatRate& rate = beatRates[(size_t) l];
        const auto bpmBits = std::bit_cast<std::uint64_t> (transport.bpm);
        const auto rateBits = std::bit_cast<std::uint64_t> (beat.sampleRate);
        if (! rate.known || rate.bpmBits != bpmBits || rate.rateBits != rateBits)
        {
            rate.beatsPerSecond = transport.bpm / 60.0;
            rate.beatsPerSample = rate.beatsPerSecond / beat.sampleRate;
            rate.bpmBits = bpmBits;
            rate.rateBits = rateBits;
            rate.known = true;
        }
        beat.beatsPerSecond = rate.beatsPerSecond;
        beat.beatPosition = rate.beatsPerSample * (double) startSample + std::max (transport.ppqPosition, 0.0);
    }
    processLfos (n);

    // The chain's parameter buffers, modulation included, are the same for every channel.
    const GainParameters inputGainParameters { steadyInputOf (*bufferList, P::InputGain) };
    const GainParameters outputGainParameters { steadyInputOf (*bufferList, P::OutputGain) };
    const ParameterInput mixInput = steadyInputOf (*bufferList, P::DryWet);
    const float* mix = parameterBuffer (P::DryWet);
    const BlockRead mix1 = blockReadOf (*bufferList, P::Filter1Mix), mix2 = blockReadOf (*bufferList, P::Filter2Mix);
    const FilterSlotBuffers slot1 { parameterBuffer (P::Filter1Freq), parameterBuffer (P::Filter1Res), parameterBuffer (P::Filter1Gain),
                                    mix1.buffer, mix1.holds, mix1.value, entryOf (*bufferList, P::Filter1Freq).source };
    const FilterSlotBuffers slot2 { parameterBuffer (P::Filter2Freq), parameterBuffer (P::Filter2Res), parameterBuffer (P::Filter2Gain),
                                    mix2.buffer, mix2.holds, mix2.value, entryOf (*bufferList, P::Filter2Freq).source };
    TableWaveshaperParameters shaping;
    shaping.position = ParameterInput::fromBuffer (parameterBuffer (P::WaveshaperPosition));
    shaping.fold = ParameterInput::fromBuffer (parameterBuffer (P::WaveshaperFold));
    shaping.bipolar = bipolarShaping;
    const bool blockDc = dcBlockerRunning;
    const bool clip = hardClipEnabled.load (std::memory_order_relaxed);

    inputGain->beginBlock (inputGainParameters, n);
    outputGain->beginBlock (outputGainParameters, n);
    if (! mixInput.hasBuffer() && mix != nullptr)
        dryWet->beginHeldBlock (mix, n, mixInput.value);
    else
        dryWet->beginBlock (mix, n);
    const float* inputFactors = inputGain->blockSampleFactors();
    const float inputFactor = inputGain->blockOneFactor();
    const float* outputFactors = outputGain->blockSampleFactors();
    const float outputFactor = outputGain->blockOneFactor();
    // The meters measure for an open editor only; their passes write the chain's samples either way.
    const bool shown = publishDisplay.load (std::memory_order_relaxed);
    inputMeter->setMeasuring (shown);
    outputMeter->setMeasuring (shown);

    // The channels go through the chain a pair at a time, stage by stage, so that the filters
    // can run both channels' recursions side by side. Each channel gets what it would get on its
    // own; its output is written after every read of its input, for hosts that process in place.
    float* const work[2] = { workBuffer.data(), secondWorkBuffer.data() };
    for (int first = 0; first < numChannels; first += 2)
    {
        const int count = std::min (2, numChannels - first);
        // The input gain and the input meter in one pass.
        inputMeter->processScaled (input + first, work, first, count, n, inputFactors, inputFactor);
        filterStage->processPre (work, first, count, n, slot1, slot2);
        if (shaperFade.running())
            processFadingShaper (work, first, count, n, shaping);
        else if (foldMeasure.running())
            processMeasuringShaper (work, first, count, n, shaping);
        else
            tableShaper->processChannels (work, first, count, n, shaping);
        if (foldGlide.running())
            applyFoldGlide (work, first, count, n);
        filterStage->processPost (work, first, count, n, slot1, slot2);

        // The output gain is folded into the dry/wet pass, a pair of channels in one.
        if (count == 2)
            dryWet->applyBlockPair (input + first, work, work, n, outputFactors, outputFactor);
        else
            dryWet->applyBlock (input[first], work[0], work[0], n, outputFactors, outputFactor);
        // The hard clip (or the copy) into the output and the output meter in one pass. Whatever
        // reached the chain (non-finite input, a state that overflowed), the host gets finite
        // samples; the filters, DC blocker and smoothers clear non-finite state by themselves.
        // With the meter not measuring, its pass would only write: the DC blocker writes the
        // output itself, as that pass writes it, and the pass goes.
        if (dcFade.running())
        {
            processFadingDcBlocker (work, output + first, first, count, n, clip);
            continue;
        }
        const QandelDSP::DCBlockerParameters dcParameters { dcBlockerCoefficient };
        if (blockDc && ! shown && dcBlocker->processChannelsFinite (work, output + first, first, count, n, dcParameters, clip))
            continue;
        if (blockDc)
            dcBlocker->processChannels (work, first, count, n, dcParameters);
        outputMeter->processFinite (work, output + first, first, count, n, clip);
    }

    gridPosition = (gridPosition + n) % kGridCellSamples;
    samplesSincePrepare = std::min<std::int64_t> (samplesSincePrepare + n, settlingSamples());
    const bool filtersFaded = filterStage->fading();
    filterStage->finishBlock (n);
    // A filter switch asked for while its slot faded begins at the next grid point.
    if (filtersFaded && filterStage->switchWaiting())
        switchesAsked = true;
    if (fadesRunning > 0)
        finishSwitches (n);

    if (shown)
        publish();
    // The display follows the fold's first value of the block.
    showFold (parameterBuffer (P::WaveshaperFold)[0], false);
}

void Quessel2DSPKernel::processEnvelopeFollower (const float* input, int numSamples)
{
    const int n = numSamples;
    envelopeGain->beginBlock (GainParameters { steadyInputOf (*bufferList, P::EnvelopeFollowerGain) }, n);

    // Kept from block to block: only the buffers change.
    EnvelopeFollowerParameters& follower = followerParameters;
    follower.attack = ParameterInput::fromBuffer (parameterBuffer (P::EnvelopeFollowerAttack));
    follower.release = ParameterInput::fromBuffer (parameterBuffer (P::EnvelopeFollowerRelease));
    // A gain with one factor for the block reaches the follower as that factor: the gained input
    // is never written, only its peak is needed.
    if (envelopeGain->blockSampleFactors() == nullptr)
    {
        envelopeFollower->processScaled (input, envelopeGain->blockOneFactor(), envelopeBuffer.data(), n, 0, follower);
    }
    else
    {
        envelopeGain->applyBlock (input, envelopeBuffer.data(), n);
        envelopeFollower->process (envelopeBuffer.data(), n, 0, follower);
    }

    fadeModulatorOutput (envelopeBuffer.data(), n, envelopeSwitch);
    static constexpr int amounts[2] = { P::EnvelopeFollowerAmount1, P::EnvelopeFollowerAmount2 };
    routeModulator (4, 2, amounts, n, envelopeBuffer.data(), envelopeList.get());
}

void Quessel2DSPKernel::processLfos (int numSamples)
{
    const int n = numSamples;
    for (int l = 1; l >= 0; --l)
    {
        ModulatorOutput& out = lfoOutputs[(size_t) l];
        if (! out.enabled)
        {
            out.displayValue.store (0.0f, std::memory_order_relaxed);
            continue;
        }

        const LfoSlots& slots = lfoSlots[l];
        // Kept from block to block: only the buffers change.
        QandelDSP::Lfo2Parameters& parameters = lfoParameters[(size_t) l];
        parameters.freeRate = ParameterInput::fromBuffer (parameterBuffer (slots.freeRate));
        // A sync rate that holds is one value: the LFO need not read it at every cell start. A free
        // LFO reads none.
        const bool freeRunning = lfos[(size_t) l]->syncMode == QandelDSP::Lfo2::Free;
        parameters.syncRate = freeRunning ? ParameterInput {} : steadyInputOf (*bufferList, slots.syncRate);
        // A time offset or shape held at 0 (as they mostly are) moves no phase: the LFO gets no
        // buffer for it, and neither adds zeros to its phases nor scans a buffer to find them.
        const auto unlessHeldAtZero = [this] (int index)
        {
            const BlockRead read = blockReadOf (*bufferList, index);
            return read.holds && read.value == 0.0f ? ParameterInput::constant (0.0f) : ParameterInput::fromBuffer (read.buffer);
        };
        parameters.timeOffset = unlessHeldAtZero (slots.timeOffset);
        parameters.timeShape = unlessHeldAtZero (slots.timeShape);
        // A smoothing time that holds still is taken as one value (the smoother would scan for it).
        parameters.smooth = steadyInputOf (*bufferList, slots.smooth);
        lfos[(size_t) l]->process (out.output.data(), n, 0, parameters);
        fadeModulatorOutput (out.output.data(), n, lfoSwitches[(size_t) l]);
        out.displayValue.store (out.output[0], std::memory_order_relaxed);

        const int amounts[2] = { slots.amount1, slots.amount2 };
        routeModulator (2 * l, 2, amounts, n, out.output.data(), stageLists[(size_t) l].get());
    }
}

void Quessel2DSPKernel::publish()
{
    publishDisplayValues (bufferList.get(), modulatableParameterIndices());

    displayValues[P::Lfo1Meter][0].store (lfoOutputs[0].displayValue.load (std::memory_order_relaxed), std::memory_order_relaxed);
    displayValues[P::Lfo2Meter][0].store (lfoOutputs[1].displayValue.load (std::memory_order_relaxed), std::memory_order_relaxed);

    for (int c = 0; c < std::min (numChannels, 2); ++c)
    {
        displayValues[P::InputMeter][c].store (inputMeter->levels[c], std::memory_order_relaxed);
        displayValues[P::OutputMeter][c].store (outputMeter->levels[c], std::memory_order_relaxed);
    }

    displayValues[P::EnvelopeFollowerMeter][0].store (1.0f - envelopeBuffer[0], std::memory_order_relaxed);

    const auto& sequencer = sequencerStage->sequencer;
    displayValues[P::SequencerFeedback][0].store ((float) std::max (sequencer.currentStep, 0) + (float) sequencer.stepPhase,
                                                  std::memory_order_relaxed);
    displayValues[P::SequencerFeedback][1].store (sequencer.lastOutput, std::memory_order_relaxed);
}

void Quessel2DSPKernel::updateTableDisplay (bool tableChanged, bool force)
{
    if (tableChanged)
        tableDisplayChanged.store (true, std::memory_order_release);

    // Before the first block the fold buffer holds nothing yet: read the parameter instead.
    float fold;
    if (blockProcessed)
    {
        fold = parameterBuffer (P::WaveshaperFold)[0];
    }
    else
    {
        const Parameter& foldParameter = parameterAt (P::WaveshaperFold);
        fold = foldParameter.value->get() * foldParameter.scale;
    }
    showFold (fold, force || tableChanged);
}

bool Quessel2DSPKernel::refreshTableDisplay()
{
    if (! displayCurvesStale.load (std::memory_order_acquire))
        return false;
    // Holds off table loads, and any second refresh, while the curves are drawn.
    const auto tableLock = tables.lockTableForReading();
    if (! displayCurvesStale.exchange (false, std::memory_order_acq_rel))
        return false;

    const float fold = publishedFold.load (std::memory_order_relaxed);
    const TableStore::TableRef table = tables.currentTable();
    const int frames = std::clamp (table.frameCount(), 1, (int) TableStore::maxFrames);

    constexpr int points = TableStore::pointsPerFrame;
    float* positions = displayPositions.data();
    ippsVectorSlope_32f (positions, points, 0.0f, 0.0025f);

    WaveshaperParameters bend;
    bend.amount = ParameterInput::constant (fold);
    if (bipolarFold.load (std::memory_order_relaxed))
    {
        ippsMulC_32f_I (2.0f, positions, points);
        ippsAddC_32f_I (-1.0f, positions, points);
        displayShaper->process (positions, points, 0, bend);
        ippsMulC_32f_I (0.5f, positions, points);
        ippsAddC_32f_I (0.5f, positions, points);
    }
    else
    {
        displayShaper->process (positions, points, 0, bend);
    }
    ippsMulC_32f_I ((float) TableStore::frameSize, positions, points);

    // As many frames at a time as the scratch buffer holds curves of.
    float* curves = displayScratch.data();
    const int framesAtOnce = (int) displayScratch.size() / points;
    tables.beginCurveUpdate();
    for (int first = 0; first < frames; first += framesAtOnce)
    {
        const int count = std::min (framesAtOnce, frames - first);
        lookupLinearFrames (positions, table.samples + TableStore::frameSize * (std::uint64_t) first, TableStore::frameSize, count, curves,
                            points);
        tables.writeCurvePoints ((std::uint64_t) (first * points), curves, count * points);
    }
    tables.endCurveUpdate (frames);

    displayFold.store (fold, std::memory_order_relaxed);
    displayCurveDrawings.fetch_add (1, std::memory_order_relaxed);
    return true;
}

int Quessel2DSPKernel::readTableDisplay (float* destination, std::uint64_t destinationSize)
{
    refreshTableDisplay();
    return tables.readCurves (destination, destinationSize);
}
