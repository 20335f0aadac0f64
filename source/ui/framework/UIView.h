#pragma once

#include "ui/framework/look/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Base of the framework's drawing-only children: a component that knows whether it is greyed
// out and which accent colour its owner gave it.
class UIView : public juce::Component
{
public:
    UIView() = default;
    ~UIView() override = default;

    void paint (juce::Graphics&) override {}
    void resized() override {}

    bool greyedOut = false;
    juce::Colour accentColour { juce::Colour (Palette::accentBlue) };
};
