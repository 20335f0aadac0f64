#pragma once

#include <juce_graphics/juce_graphics.h>

#include <ft2build.h>
#include FT_FREETYPE_H

// One glyph of a FreeType face as a JUCE path, in the units of a juce::CustomTypeface: the
// face's font units times scale, y pointing down, the baseline at 0. Loads the glyph unscaled
// and unhinted, as JUCE would draw it at any size. advance is the glyph's advance in the same
// units. False when the glyph cannot be loaded or has no outline (shape and advance are then
// left empty and zero).
bool loadFreeTypeGlyph (FT_Face face, FT_UInt glyphIndex, float scale, juce::Path& shape, float& advance);
