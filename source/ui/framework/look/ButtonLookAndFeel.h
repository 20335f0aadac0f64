#pragma once

#include "ui/framework/look/CommonLookAndFeel.h"

// Draws every button of the controls: on/off switches, radio buttons, momentary text buttons,
// page tabs, a section's power switch and the mode switches of views. The members choose among
// a caption, a power symbol, a record symbol and the named icons of ToggleButtonIcons.h, and
// between the accent colour and four custom colours. Owners configure it right after
// construction; see CommonLookAndFeel for the lifetime rule.
class ButtonLookAndFeel : public CommonLookAndFeel
{
public:
    ButtonLookAndFeel() = default;
    ~ButtonLookAndFeel() override = default;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;

    // Caption of a toggle without text of its own, when on and when off.
    juce::String onText { "ON" };
    juce::String offText { "OFF" };
    // Use the four colours below instead of the accent colour.
    bool useCustomColours = false;
    juce::Colour onTextColour { 0xff000000 };
    juce::Colour offTextColour { 0xff000000 };
    juce::Colour onFillColour { 0xff000000 };
    // Frame of an off toggle with custom colours, and always the base of the off gradient.
    juce::Colour offFillColour { 0xff000000 };
    // Draw the toggle in a centred square of the button's smaller side.
    bool squareBox = false;
    // A power symbol in a centred square of 0.6 times the smaller side.
    bool powerSymbol = false;
    // A ring with a red dot (off) or a red square (on) in a centred square of half the smaller side.
    bool recordSymbol = false;
    // Draw a symbol instead of a caption: the power or record symbol, or the icon the text names.
    bool iconMode = false;
    // Frame an off toggle.
    bool drawFrame = true;
    // Fill an off toggle with a faint vertical gradient of offFillColour.
    bool gradientWhenOff = false;
    // Size captions from the button height instead of the design font.
    bool heightScaledText = false;
    // When positive, captions longer than this many characters are cut to it.
    int maxTextLength = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonLookAndFeel)
};
