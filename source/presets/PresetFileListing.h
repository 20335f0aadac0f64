#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

// The files of folder (not its sub-folders) that juce::RangedDirectoryIterator lists for
// "*.<extension>" and File::findFiles, in the order the folder gives them, found without the
// iterator's two file-system calls per entry: with a thousand presets in the folder and dozens of
// instances created one after the other, those calls were most of an instance's creation.
// A name whose bytes juce::String cannot hold unchanged (UnicodeText::juceStringCanHold: an
// overlong or zero-decoding sequence, which JUCE's copies would overrun) is left out; other
// names that are not UTF-8 are listed with their bytes as they are.
std::vector<juce::File> listPresetFiles (const juce::File& folder, const juce::String& extension);

// The first file of folder (not a sub-folder), in the order the folder gives them, whose name
// (UTF-8) `matches`; none when no name does. Makes no string for a name that does not match.
juce::File findFolderFile (const juce::File& folder, const std::function<bool (const char*)>& matches);
