#pragma once

#include "ui/framework/LeftClickButtons.h"
#include "ui/framework/UIContainer.h"
#include "ui/framework/look/ButtonLookAndFeel.h"

class SimpleButtonContainer;

// Whoever acts on a push button's clicks (the product editor, a bit-flags group).
class SimpleButtonContainerDelegate
{
public:
    virtual ~SimpleButtonContainerDelegate() {}
    virtual void buttonClicked (SimpleButtonContainer* container) = 0;
};

// A momentary push button labelled with the control's label; bound to no value, it reports
// each click to its delegate.
class SimpleButtonContainer : public UIContainer, public juce::Button::Listener
{
public:
    SimpleButtonContainer (Parameter* boundParameter, std::string containerName);
    ~SimpleButtonContainer() override;

    void resized() override;
    void attach (ParameterBindings& bindings) override;
    void setColour (std::uint32_t argb) override;
    void setGreyedOut (bool shouldBeGreyed) override;

    void buttonClicked (juce::Button* clicked) override;
    void buttonStateChanged (juce::Button*) override {}

    SimpleButtonContainerDelegate* delegate = nullptr;
    // Declared before the button so that it outlives it.
    ButtonLookAndFeel lookAndFeel;
    std::unique_ptr<LeftClickTextButton> button;
};
