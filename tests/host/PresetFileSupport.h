#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>

// What the hosting tests read from the factory preset files themselves, to set a state the way
// a preset does.

// A factory preset file as key -> text (reals and strings; categories left out).
std::map<juce::String, juce::String> readPresetFile (const juce::File& file);

// The last position of each choice the preset files store as text.
int lastChoice (const juce::String& id);

// Writes preset values into the plug-in's state chunk as a preset restores them: "Wavetable" as
// the chunk's attribute, every other key as the value of its parameter, a number as it is and a
// choice saved as its host text by its position (every such choice counts from 0). Returns what
// stopped it, empty when every value was written: an unknown key, a choice the plug-in does not
// have, or a text that is none of its choices.
std::string writePresetValues (juce::AudioPluginInstance& plugin, juce::XmlElement& state,
                               const std::map<juce::String, juce::String>& values);

// A host's transport playing in 4/4 at a steady tempo; the caller moves it on to each block's
// first sample.
class PlayingTransport final : public juce::AudioPlayHead
{
public:
    PlayingTransport (double sampleRateToUse, double bpmToUse) : sampleRate (sampleRateToUse), bpm (bpmToUse) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setIsPlaying (true);
        info.setTimeInSamples (samples);
        info.setTimeInSeconds ((double) samples / sampleRate);
        const double beats = (double) samples / sampleRate * bpm / 60.0;
        info.setPpqPosition (beats);
        info.setPpqPositionOfLastBarStart (std::floor (beats / 4.0) * 4.0);
        info.setBarCount ((int64_t) std::floor (beats / 4.0));
        return info;
    }

    int64_t samples = 0;

private:
    double sampleRate, bpm;
};
