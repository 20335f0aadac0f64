#pragma once

#include "ui/shell/Overlay.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Tells the user, in a few words, what failed and why: a box in the middle of the overlay area
// with the message and "OK". It opens in front of every other panel; "OK", Return, Escape or a
// press beside the box close it.
class AlertOverlay : public Overlay
{
public:
    AlertOverlay();

    // Shows the message in front of everything else; a newer message replaces an older one.
    void showMessage (const juce::String& message);
    juce::String getMessage() const { return messageLabel.getText(); }

    bool keyPressed (const juce::KeyPress& key) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Label titleLabel;
    juce::Label messageLabel;
    juce::TextButton okButton { "OK" };
};
