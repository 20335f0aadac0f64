#pragma once

#include "ui/framework/look/DesignMetrics.h"

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

// One embedded font file: read-only bytes compiled into the library.
struct EmbeddedFontFile
{
    const void* data;
    std::size_t size;
};

// Oswald Light (weight 300): every text of the editor.
EmbeddedFontFile oswaldLightData() noexcept;
// Oswald Bold (weight 700): emphasised text of the about panel.
EmbeddedFontFile oswaldBoldData() noexcept;

// A font of the typeface made from an embedded file, at JUCE's default height. Each embedded
// file gives one typeface per process, read with FreeType directly: JUCE never builds its list
// of the system's fonts, and fontconfig is asked only for letters the embedded file lacks.
// Still, keep the font in a function-local static, which C++ creates once, thread-safely, and
// copy that static on every use:
//
//     static const juce::Font baseFont = makeEmbeddedFont (oswaldLightData());
//     auto font = baseFont;
//     font.setHeight (...);
juce::Font makeEmbeddedFont (EmbeddedFontFile file);

// Whether the Oswald Light typeface holds a glyph of its own for every character of text (spaces
// aside). A character it lacks is drawn from a system typeface that has it (FallbackTypefaces),
// or as the font's empty missing-glyph box when none has it.
bool embeddedTypefaceCanShow (const juce::String& text);

// Makes the Oswald Light typeface what JUCE draws every font of its default sans-serif name with
// (labels, text editors, tooltips and whatever else JUCE's own look-and-feel creates), so that no
// text of the editor makes JUCE look up, and so scan, the system's fonts. Message thread.
void useEmbeddedTypefaceByDefault();

// The design font sized for the given metrics: Oswald Light at scaled(fontUnit). The typeface is
// made once per process; each call returns an independent copy that shares it.
juce::Font getDesignFont (const DesignMetrics& metrics);
// Stroke width of frames, curves and icons: max(1, scaled(lineUnit)).
float getLineThickness (const DesignMetrics& metrics) noexcept;
// Thin frame of buttons and slider tracks: half the line thickness.
float getHalfLineThickness (const DesignMetrics& metrics) noexcept;
// Inset of the knob ring and width of the modulation ring: 2 * max(1, scaled(marginUnit)).
float getDoubleMargin (const DesignMetrics& metrics) noexcept;

// The same, for the metrics installed on this thread (DesignMetrics::current(); see
// DesignMetrics.h for how an editor installs its own). Before any are installed every metric is
// 1.0: font height 1, line thickness 1, double margin 2.
juce::Font getDesignFont();
float getLineThickness() noexcept;
float getHalfLineThickness() noexcept;
float getDoubleMargin() noexcept;
