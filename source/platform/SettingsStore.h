#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>

// Changes to the settings file that several instances share. Each change runs under the
// settings' lock file: the file is read again, the change is made to what it holds now (so no
// instance drops what another wrote), and the result is written through SafeFileWriter in the
// PropertiesFile's compressed binary format, then read back into settings.
namespace SettingsStore
{
juce::Result update (juce::PropertiesFile& settings, const std::function<void (juce::StringPairArray& values)>& change);

// The PropertiesFile compressed binary format, written and read back.
juce::MemoryBlock encode (const juce::StringPairArray& values);
bool decode (const juce::MemoryBlock& data, juce::StringPairArray& values);

juce::File lockFileFor (const juce::File& settingsFile);
} // namespace SettingsStore
