#pragma once

#include <juce_graphics/juce_graphics.h>

// The shared colours of the editor code, as ARGB values; `juce::Colour (Palette::text)` gives
// the colour. Containers, views and sections take their accent from these.
struct Palette
{
    static constexpr juce::uint32 accentBlue = 0xff00b8f8;   // default accent of controls and views
    static constexpr juce::uint32 accentGreen = 0xff54bd61;  // section and marker colour
    static constexpr juce::uint32 accentRed = 0xffff6759;    // section colour, delete button
    static constexpr juce::uint32 accentOrange = 0xffffa600; // section colour
    static constexpr juce::uint32 lightGrey = 0xffd3d3d3;    // section colour
    static constexpr juce::uint32 background = 0xff1d1d1d;   // editor background, the empty destination
    static constexpr juce::uint32 text = 0xffeee2df;         // light text
    static constexpr juce::uint32 white = 0xffffffff;        // titles and icons

    // Drawings of a control that an enable rule switched off keep their colours at this alpha.
    static constexpr juce::uint8 greyedAlpha = 0x66;
};
