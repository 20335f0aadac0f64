#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Base of the editor's panels (value editor, about panel, preset browser): a component over the
// whole area below the header that draws one rounded panel and closes itself on a press beside
// that panel.
class Overlay : public juce::Component
{
public:
    Overlay();

    void mouseDown (const juce::MouseEvent& event) override;
    // Escape closes the panel (through close), when it reaches the panel: panels without a
    // focusable child of their own want the keyboard focus for it.
    bool keyPressed (const juce::KeyPress& key) override;
    // Hides the panel and tells onClose.
    void close();
    std::function<void()> onClose;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // The panel's fill: the background colour at this opacity.
    juce::Colour panelColour() const;

    juce::Rectangle<int> panelBounds;
    float opacity = 0.85f;
};
