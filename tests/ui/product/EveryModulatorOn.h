#pragma once

#include "engine/Quessel2DSPKernel.h"
#include "engine/Quessel2Processor.h"
#include "engine/parameters/Quessel2ParameterIndex.h"

#include <cmath>

// Every modulator running, routed to something audible, and a few controls off their defaults,
// set as a host would: the editor then shows live values everywhere. Shared by the editor's
// pictures and its message-thread benchmark.
inline void setEveryModulatorOn (Quessel2Processor& processor)
{
    namespace P = Quessel2ParameterIndex;
    const auto& list = *processor.getKernel().parameterList;
    const auto setPlain = [&] (int index, float value)
    {
        auto* host = processor.parameters.getParameter (juce::String (list.getParameter (index)->identifier));
        host->setValueNotifyingHost (host->convertTo0to1 (value));
    };
    for (const int index : { P::Lfo1State, P::Lfo2State, P::EnvelopeFollowerState, P::SequencerState })
        setPlain (index, 1);
    setPlain (P::Lfo1Destination1, 3);
    setPlain (P::Lfo1Amount1, 60);
    setPlain (P::Lfo2Destination1, 5);
    setPlain (P::Lfo2Amount1, -40);
    setPlain (P::Lfo2SyncMode, 1);
    setPlain (P::EnvelopeFollowerDestination1, 2);
    setPlain (P::EnvelopeFollowerAmount1, 50);
    setPlain (P::SequencerDestination1, 4);
    setPlain (P::SequencerAmount1, 70);
    setPlain (P::Filter1State, 1);
    setPlain (P::Filter2Type, 1);
    setPlain (P::InputGain, 6);
    const auto* step = list.getParameter (P::SequencerStep01Value);
    for (int k = 0; k < 16; ++k)
        setPlain (P::SequencerStep01Value + 2 * k, step->minimum + (step->maximum - step->minimum) * (0.5f + 0.45f * std::sin (0.9f * (float) k)));
}
