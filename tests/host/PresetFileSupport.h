#pragma once

#include <juce_core/juce_core.h>

#include <map>

// What the hosting tests read from the factory preset files themselves, to set a state the way
// a preset does.

// A factory preset file as key -> text (reals and strings; categories left out).
std::map<juce::String, juce::String> readPresetFile (const juce::File& file);

// The last position of each choice the preset files store as text.
int lastChoice (const juce::String& id);
