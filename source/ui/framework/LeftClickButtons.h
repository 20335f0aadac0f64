#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// juce::Button reacts to every mouse button; in the containers the right button opens the value
// editor instead, so these buttons let it pass without pressing, toggling or clicking.
template <typename ButtonType>
class LeftClickButton : public ButtonType
{
public:
    using ButtonType::ButtonType;

    void mouseDown (const juce::MouseEvent& event) override
    {
        if (! event.mods.isRightButtonDown())
            ButtonType::mouseDown (event);
    }
    void mouseDrag (const juce::MouseEvent& event) override
    {
        if (! event.mods.isRightButtonDown())
            ButtonType::mouseDrag (event);
    }
    void mouseUp (const juce::MouseEvent& event) override
    {
        if (! event.mods.isRightButtonDown())
            ButtonType::mouseUp (event);
    }
};

using LeftClickToggleButton = LeftClickButton<juce::ToggleButton>;
using LeftClickTextButton = LeftClickButton<juce::TextButton>;
