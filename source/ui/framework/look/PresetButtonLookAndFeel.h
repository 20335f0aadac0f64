#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Styles the buttons and labels of the editor shell (header, preset browser, dialogs, value
// editor): rounded buttons in the colours the components set through their colour IDs
// (TextButton::buttonColourId, buttonOnColourId, textColourOffId, textColourOnId), captions in the
// embedded typeface. Like every look-and-feel it must outlive the components that use it: declare
// it before them, or detach them in the owner's destructor.
class PresetButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    PresetButtonLookAndFeel() = default;
    ~PresetButtonLookAndFeel() override = default;

    // Oswald Light at JUCE's default height, made once per process; copy it and set a height.
    static const juce::Font& baseFont();

    // A rounded button: its colour (the on colour while pressed, slightly brighter under the
    // mouse) framed by the text-on colour, darkened to 5/7 when disabled.
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    // A pill in the button or on colour with an optional frame and a white caption.
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    juce::Font getLabelFont (juce::Label&) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetButtonLookAndFeel)
};
