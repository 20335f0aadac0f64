#pragma once

#include <juce_graphics/juce_graphics.h>

// The system's typefaces that give the letters the embedded typeface lacks (Greek, Chinese,
// Japanese, Korean, the replacement character of a broken file name, ...), found through
// fontconfig and read with FreeType directly, so that JUCE never builds its own list of the
// system's fonts. fontconfig is asked only when a text first needs a letter the embedded
// typeface lacks; each character's typeface is chosen once per process.
//
// A character comes from the first typeface that has an outline for it, in the order fontconfig
// prefers typefaces for a light "sans-serif", so the same character always looks the same, whichever
// text needed it first. Thread-safe.
namespace FallbackTypefaces
{
// The character's glyph in the units of a juce::CustomTypeface whose em is emSize units, with
// its advance; false when no typeface of the system has the character.
bool loadGlyph (juce::juce_wchar character, float emSize, juce::Path& shape, float& advance);

// The file of the typeface that gives the character; empty when none does.
juce::String fileFor (juce::juce_wchar character);
} // namespace FallbackTypefaces
