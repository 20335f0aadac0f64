#pragma once

#include "ui/framework/look/Palette.h"

#include <juce_graphics/juce_graphics.h>

// Derived colours of the shell's panels, fields and rows.
namespace ShellColours
{
// Moves each of red, green and blue towards white: c becomes 255 - (255 - c) * k, truncated.
inline juce::Colour lighten (juce::Colour colour, float k)
{
    auto channel = [k] (juce::uint8 c) { return (juce::uint8) (255.0f - (255.0f - (float) c) * k); };
    return juce::Colour (channel (colour.getRed()), channel (colour.getGreen()), channel (colour.getBlue()), colour.getAlpha());
}

// Fields and buttons stand out a little from the background; hover states and odd rows more.
inline juce::Colour raised() { return lighten (juce::Colour (Palette::background), 25.0f / 26.0f); }
inline juce::Colour hovered() { return lighten (juce::Colour (Palette::background), 25.0f / 27.0f); }

// The dark blue of panels and dialog boxes: the accent with each channel divided by three.
inline juce::Colour darkPanel (juce::uint8 alpha = 0xff)
{
    const juce::Colour accent (Palette::accentBlue);
    auto third = [] (juce::uint8 c) { return (juce::uint8) ((float) c * 0.33333334f); };
    return juce::Colour (third (accent.getRed()), third (accent.getGreen()), third (accent.getBlue()), alpha);
}

inline const juce::Colour mutedGrey { 0xff808080 };   // placeholders, "CANCEL" and "DONE" outlines
inline const juce::Colour dimmed { 0x801d1d1d };      // behind a dialog
} // namespace ShellColours
