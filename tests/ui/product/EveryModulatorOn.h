#pragma once

#include "engine/Quessel2DSPKernel.h"
#include "engine/Quessel2Processor.h"
#include "engine/parameters/Quessel2ParameterIndex.h"

#include <cmath>
#include <utility>

// Every modulator of the product running, routed to something audible, a few controls off their
// defaults and the sequencer's steps spread out, so that an editor shows live values: the state
// the editor's pictures and the editor benchmarks show. setPlain (index, value) sets a host
// parameter's plain value; range (index) gives its minimum and maximum as a pair.
template <typename SetPlain, typename Range>
void turnEveryModulatorOn (SetPlain&& setPlain, Range&& range)
{
    namespace P = Quessel2ParameterIndex;
    for (const int index : { P::Lfo1State, P::Lfo2State, P::EnvelopeFollowerState, P::SequencerState })
        setPlain (index, 1.0f);
    setPlain (P::Lfo1Destination1, 3.0f);
    setPlain (P::Lfo1Amount1, 60.0f);
    setPlain (P::Lfo2Destination1, 5.0f);
    setPlain (P::Lfo2Amount1, -40.0f);
    setPlain (P::Lfo2SyncMode, 1.0f);
    setPlain (P::EnvelopeFollowerDestination1, 2.0f);
    setPlain (P::EnvelopeFollowerAmount1, 50.0f);
    setPlain (P::SequencerDestination1, 4.0f);
    setPlain (P::SequencerAmount1, 70.0f);
    setPlain (P::Filter1State, 1.0f);
    setPlain (P::Filter2Type, 1.0f);
    setPlain (P::InputGain, 6.0f);
    const auto [low, high] = range (P::SequencerStep01Value);
    for (int k = 0; k < 16; ++k)
        setPlain (P::SequencerStep01Value + 2 * k, low + (high - low) * (0.5f + 0.45f * std::sin (0.9f * (float) k)));
}

// The same, set on a processor's host parameters as a host would.
inline void setEveryModulatorOn (Quessel2Processor& processor)
{
    const auto& list = *processor.getKernel().parameterList;
    turnEveryModulatorOn (
        [&] (int index, float value)
        {
            auto* host = processor.parameters.getParameter (juce::String (list.getParameter (index)->identifier));
            host->setValueNotifyingHost (host->convertTo0to1 (value));
        },
        [&] (int index) { return std::pair { list.getParameter (index)->minimum, list.getParameter (index)->maximum }; });
}
