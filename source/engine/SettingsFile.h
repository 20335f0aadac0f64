#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// The product's settings file: <user application data>/QANDEL/QANDEL Tarvel/QANDEL Tarvel.settings
// (~/.config/... on Linux), compressed binary, saved 3000 ms after a change.
namespace SettingsFile
{
juce::PropertiesFile::Options getOptions();

// Where the file lives; tests may point it elsewhere (an empty file restores the default).
juce::File getLocation();
void setLocationOverride (const juce::File& file);

// Opens (or starts) the file at getLocation(), creating its folder.
std::unique_ptr<juce::PropertiesFile> open();
} // namespace SettingsFile
