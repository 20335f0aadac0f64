#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// One input bus and one output bus of these channel sets, as a host proposes a layout.
inline juce::AudioProcessor::BusesLayout busesLayout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}
