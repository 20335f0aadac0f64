#include "engine/Quessel2DSPKernel.h"

#include "engine/dsp/RandomGenerator.h"
#include "engine/dsp/Oscillator.h"
#include "engine/dsp/Rounding.h"
#include "engine/dsp/SwitchFade.h"

#include <algorithm>
#include <cmath>

namespace P = Quessel2ParameterIndex;

namespace
{
float randomUnit() { return (float) RandomGenerator::next() / (float) RandomGenerator::kRandomMax; }

float uniform (float a, float b) { return randomUnit() * (b - a) + a; }

// Bends 0...1 towards one end: k < 0 favours high values, k > 0 low ones.
float shape (float x, float k) { return (x - x * k) / (k - 2.0f * std::fabs (x) * k + 1.0f); }
} // namespace

void Quessel2DSPKernel::parameterChanged (int index, float value)
{
    if (applyChangesImmediately)
        applyParameterChange (index, value);
    else
        pendingChanges.post (index, value);
}

void Quessel2DSPKernel::setLfoWaveform (QandelDSP::Lfo2& lfo, int waveform)
{
    const int w = (waveform >= 0 && waveform <= 5) ? waveform : 0;
    lfo.waveform = w;
    lfo.source = w == 5 ? 1 : 0;
    static constexpr int oscillatorWaveforms[] = { QandelDSP::OscillatorWaveform::Cosine, QandelDSP::OscillatorWaveform::Triangle, QandelDSP::OscillatorWaveform::Saw,
                                                   QandelDSP::OscillatorWaveform::InverseSaw, QandelDSP::OscillatorWaveform::Square };
    if (w < 5)
        lfo.oscillator.waveform = oscillatorWaveforms[w];
    else
        lfo.randomOscillator.sampleAndHold.passThrough = false;
}

void Quessel2DSPKernel::applyParameterChange (int index, float v)
{
    const int r = Rounding::roundToInt (v);
    const bool on = r != 0;
    // A destination changed while audio runs is taken at the next grid point (beginSwitches).
    int destinations[kRoutings];
    for (int k = 0; k < kRoutings; ++k)
        destinations[k] = routingAt (k).destination;

    switch (index)
    {
        case P::FoldMode:
            bipolarFold.store (v == 0.0f, std::memory_order_relaxed);
            if (! audioRunning)
                bipolarShaping = v == 0.0f;
            updateTableDisplay (false, true);
            foldDisplayChanged.store (true, std::memory_order_release);
            break;
        case P::DCBlockerState:
            dcBlockerEnabled.store (on, std::memory_order_relaxed);
            // Before any block it simply holds; while audio runs the block takes it with a fade.
            if (! audioRunning)
                dcBlockerRunning = on;
            break;
        case P::HardClipState:
            hardClipEnabled.store (on, std::memory_order_relaxed);
            break;
        case P::Filter1State:
        case P::Filter2State:
        {
            const float placement = std::isfinite (v) ? std::trunc (v) : 0.0f;
            if (audioRunning)
                filterStage->requestPlacement (index == P::Filter1State ? 1 : 2, placement);
            else
                filterStage->setPlacement (index == P::Filter1State ? 1 : 2, placement);
            break;
        }
        case P::Filter1Type:
        case P::Filter2Type:
        {
            const int slot = index == P::Filter1Type ? 1 : 2;
            const int choice = std::isfinite (v) ? (int) std::clamp (std::trunc (v), -1.0f, 3.0f) : 0;
            if (audioRunning)
                filterStage->requestFilterType (slot, choice);
            else
                filterStage->setFilterType (slot, choice);
            filterStage->getSlot (slot).filter->reset();
            break;
        }
        case P::Lfo1State:
        case P::Lfo2State:
        {
            const size_t l = index == P::Lfo1State ? 0 : 1;
            lfoSwitches[l].wanted = on;
            if (audioRunning)
                break;
            if (! on)
                stopLfo (l);
            lfoOutputs[l].enabled = on;
            break;
        }
        case P::Lfo1Waveform:
        case P::Lfo2Waveform:
            setLfoWaveform (*lfos[index == P::Lfo1Waveform ? 0u : 1u], r);
            break;
        case P::Lfo1SyncMode:
        case P::Lfo2SyncMode:
            lfos[index == P::Lfo1SyncMode ? 0u : 1u]->syncMode = r;
            break;
        case P::Lfo1NoTriplets:
        case P::Lfo2NoTriplets:
            lfos[index == P::Lfo1NoTriplets ? 0u : 1u]->allowTriplets = r == 0;
            break;
        case P::Lfo1Destination1: lfoRoutings[0].destination = r; break;
        case P::Lfo1Destination2: lfoRoutings[1].destination = r; break;
        case P::Lfo2Destination1: lfoRoutings[2].destination = r; break;
        case P::Lfo2Destination2: lfoRoutings[3].destination = r; break;
        case P::EnvelopeFollowerState:
            envelopeSwitch.wanted = on;
            if (audioRunning)
                break;
            if (! on)
                stopEnvelopeFollower();
            envelopeEnabled = on;
            break;
        case P::EnvelopeFollowerDestination1: envelopeRoutings[0].destination = r; break;
        case P::EnvelopeFollowerDestination2: envelopeRoutings[1].destination = r; break;
        case P::SequencerSmooth:
            sequencerStage->setSmoothingTime (v);
            break;
        case P::SequencerDestination1: sequencerRoutings[0].destination = r; break;
        case P::SequencerDestination2: sequencerRoutings[1].destination = r; break;
        default:
            break;
    }

    // A destination outside its list (a value the host should never send) means "None".
    auto limit = [] (ModulationRouting& routing, const ModulationDestinationList& list) {
        if (routing.destination < 0 || routing.destination >= (int) list.destinations.size())
            routing.destination = 0;
    };
    limit (lfoRoutings[0], *stageLists[0]);
    limit (lfoRoutings[1], *stageLists[0]);
    limit (lfoRoutings[2], *stageLists[1]);
    limit (lfoRoutings[3], *stageLists[1]);
    limit (envelopeRoutings[0], *envelopeList);
    limit (envelopeRoutings[1], *envelopeList);
    limit (sequencerRoutings[0], *stageLists[3]);
    limit (sequencerRoutings[1], *stageLists[3]);
    static constexpr int destinationParameters[kRoutings] = { P::Lfo1Destination1,         P::Lfo1Destination2,         P::Lfo2Destination1,
                                                              P::Lfo2Destination2,         P::EnvelopeFollowerDestination1,
                                                              P::EnvelopeFollowerDestination2, P::SequencerDestination1, P::SequencerDestination2 };
    for (int k = 0; k < kRoutings; ++k)
    {
        ModulationRouting& routing = routingAt (k);
        if (routing.destination == destinations[k] && index != destinationParameters[k])
            continue;
        routingSwitches[(size_t) k].wanted = routing.destination;
        if (audioRunning)
            routing.destination = destinations[k];
    }

    if (audioRunning)
        switchesAsked = true;

    const auto setting = sequencerStage->settingsMap.find (index);
    if (setting != sequencerStage->settingsMap.end())
    {
        switch (setting->second)
        {
            case 0:
                sequencerSwitch.wanted = on;
                if (! audioRunning)
                    sequencerStage->enabled = on;
                break;
            case 3: sequencerStage->sequencer.randomness = v; break;
            case 4: sequencerStage->sequencer.stepCount = r; break;
            default: break;
        }
    }

    if (index >= P::SequencerStep01Curve && index <= P::SequencerStep16Value)
    {
        const int step = (index - P::SequencerStep01Curve) / 2;
        if ((index - P::SequencerStep01Curve) % 2 == 1)
            sequencerStage->setStepValue (step, v);
        else
            sequencerStage->sequencer.steps[step].curve = std::clamp (r, 0, 4);
    }
}

void Quessel2DSPKernel::reset()
{
    inputGain->reset();
    outputGain->reset();
    dryWet->reset();
    envelopeGain->reset();
    envelopeFollower->reset();
    // A state restored or a preset loaded while audio plays resets the kernel between two blocks:
    // the DC blocker then goes on from what it holds (cleared, its output would jump by the DC it
    // was taking away) and the grid goes on where it is (the switches the new settings make fade
    // from their grid point). Before audio runs everything starts afresh.
    if (audioRunning)
        return;
    dcBlocker->reset();
    gridPosition = 0;
}

void Quessel2DSPKernel::prepare()
{
    inputGain->prepare (numChannels, sampleRate);
    outputGain->prepare (numChannels, sampleRate);
    tableShaper->prepare (numChannels, sampleRate);
    filterStage->prepare (numChannels, sampleRate);
    dcBlocker->prepare (numChannels, sampleRate);
    switchFadeLength = SwitchFade::lengthFor (sampleRate);
    // No block runs until the next one: settings take hold at once, and a fade cut short ends.
    audioRunning = false;
    samplesSincePrepare = 0;
    switchesAsked = false;
    fadesRunning = routingFadesRunning = 0;
    dcFade = {};
    dcBlockerRunning = dcBlockerEnabled.load (std::memory_order_relaxed);
    shaperFade = {};
    foldMeasure = {};
    foldGlide = {};
    foldMeasured = false;
    foldMeasureLength = SwitchFade::cellsFor (sampleRate, 0.09);
    foldGlideLength = SwitchFade::cellsFor (sampleRate, 0.75);
    bipolarShaping = bipolarFold.load (std::memory_order_relaxed);
    tables.releaseLeavingTable();
    shapingLeft.keptTable = false;
    // A modulator fading out stops; one asked for meanwhile starts.
    for (size_t l = 0; l < 2; ++l)
    {
        lfoSwitches[l].fade = {};
        if (! lfoSwitches[l].wanted && lfoOutputs[l].enabled)
            stopLfo (l);
        lfoOutputs[l].enabled = lfoSwitches[l].wanted;
    }
    envelopeSwitch.fade = {};
    if (! envelopeSwitch.wanted && envelopeEnabled)
        stopEnvelopeFollower();
    envelopeEnabled = envelopeSwitch.wanted;
    sequencerSwitch.fade = {};
    sequencerStage->enabled = sequencerSwitch.wanted;
    for (int k = 0; k < kRoutings; ++k)
    {
        routingSwitches[(size_t) k].fade = {};
        routingAt (k).destination = routingSwitches[(size_t) k].wanted;
    }
    for (int slot = 1; slot <= 2; ++slot)
    {
        auto& s = filterStage->getSlot (slot);
        filterStage->setPlacement (slot, (float) s.wantedPlacement);
        s.type = s.wantedType;
        s.filter->type = s.type;
    }
    dcBlockerCoefficient = QandelDSP::DCBlocker::coefficientFor (sampleRate);
    gridPosition = 0;
    for (auto& lfo : lfos)
        lfo->prepare (1, sampleRate);
    envelopeGain->prepare (1, sampleRate);
    envelopeFollower->prepare (1, sampleRate);
    // The sequencer's steps and glides follow the host's rate, not the one it was built with.
    sequencerStage->prepare (sampleRate);

    if (! modulationListsBound)
    {
        for (auto& list : stageLists)
            list->bindToParameters (*parameterList, bufferList.get(), [this] (const std::string& id) { return mapParameterID (id); });
        modulationListsBound = true;
    }

    // No block runs during prepare: take what the message thread handed over.
    applyPendingChanges();
}

float Quessel2DSPKernel::randomiseValue (std::map<int, float>, int index, float p)
{
    switch (index)
    {
        case P::DryWet: return uniform (30.0f, 100.0f);
        case P::InputGain: return 0.0f;
        case P::WaveshaperPosition:
        case P::WaveshaperFold: return uniform (0.0f, 100.0f);
        case P::FoldMode: return (float) (RandomGenerator::next() % 2);
        case P::DCBlockerState:
        case P::HardClipState: return 1.0f;
        case P::OutputGain: return shape (randomUnit(), -0.95f) * 45.0f - 45.0f;
        case P::Filter1State:
        case P::Filter2State:
        case P::Filter1Type:
        case P::Filter2Type: return (float) (RandomGenerator::next() % 3);
        case P::Filter1Freq:
        {
            const float x = randomUnit();
            return x * x * x * 1500.0f + 20.0f;
        }
        case P::Filter2Freq:
        {
            const float x = randomUnit();
            return x * x * x * 15000.0f + 800.0f;
        }
        case P::Filter1Res:
        case P::Filter2Res: return uniform (-10.0f, 10.0f);
        case P::Filter1Gain:
        case P::Filter2Gain: return uniform (-12.0f, 12.0f);
        case P::Filter1Mix:
        case P::Filter2Mix: return uniform (0.0f, 100.0f);
        case P::Lfo1State:
        case P::Lfo2State: return (float) (RandomGenerator::next() % 2);
        case P::Lfo1TimeShape:
        case P::Lfo2TimeShape: return RandomGenerator::next() % 3 == 0 ? p : 0.0f;
        case P::Lfo1Smooth:
        case P::Lfo2Smooth:
            if (RandomGenerator::next() % 3 == 0)
                return shape (randomUnit(), 0.8f) * 200.0f;
            return 0.0f;
        case P::Lfo1Destination1:
        case P::Lfo1Destination2:
        case P::Lfo2Destination1:
        case P::Lfo2Destination2:
        case P::EnvelopeFollowerDestination1:
        case P::EnvelopeFollowerDestination2:
        {
            const int pick = RandomGenerator::next() % 8;
            const float d = pick == 0 ? 11.0f : (pick == 1 ? 19.0f : p);
            return RandomGenerator::next() % 3 == 0 ? d : 0.0f;
        }
        case P::SequencerState: return RandomGenerator::next() % 3 == 0 ? 1.0f : 0.0f;
        case P::SequencerLength: return (float) (1 << (RandomGenerator::next() % 4 + 1));
        case P::SequencerRandomness: return RandomGenerator::next() % 6 == 0 ? p : 0.0f;
        default: return p;
    }
}
