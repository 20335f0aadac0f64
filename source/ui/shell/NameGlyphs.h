#pragma once

#include <juce_core/juce_core.h>

// Whether the embedded typeface the header and the browser draw preset names with holds a glyph
// for every character of text. A character it lacks would show as an empty box, so such a name
// is refused when a preset is saved under it.
bool embeddedTypefaceCanShow (const juce::String& text);
