#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The lines of the favourites text. Every version writes a plain line, "DIRECTORY/NAME" (split
// at the first "/"). A line that begins with "/" names one preset exactly, with "\", "/", line
// feed and carriage return escaped by a backslash: "/USER/<file name>" for a user preset (two
// files whose names differ only by case are two presets), "/<directory>/<name>" for a preset of
// a name a plain line cannot hold. Earlier versions never wrote a line that begins with "/" and
// ignored such lines, so every stored line reads as before.
namespace FavouritesText
{
struct Line
{
    juce::String directory;
    juce::String key;  // a preset's name; for an exact user line, its file name
    bool exact = false;
};

// One line of the text, or nothing for a line no version would write.
std::optional<Line> parse (const juce::String& line);

juce::String plainLine (const juce::String& directory, const juce::String& name);
juce::String exactLine (const juce::String& directory, const juce::String& key);

// Whether a plain line can hold the pair (it reads back as the same two texts).
bool fitsPlainLine (const juce::String& directory, const juce::String& name);
} // namespace FavouritesText
