#pragma once

#include "ui/framework/LeftClickButtons.h"
#include "ui/framework/ParameterBindings.h"
#include "ui/framework/UIContainer.h"
#include "ui/framework/look/ButtonLookAndFeel.h"

// A toggle switch bound to one host parameter. Changes of the parameter arrive through the
// editor's bindings and show at the next refresh; showing a value never writes it back.
class OnOffContainer : public UIContainer
{
public:
    OnOffContainer (Parameter* boundParameter, std::string containerName, std::vector<std::string> items);
    ~OnOffContainer() override;

    void resized() override;
    void attach (ParameterBindings& bindings) override;
    void setColour (std::uint32_t argb) override;
    void setGreyedOut (bool shouldBeGreyed) override;
    void refresh() override;
    // A click: inverts the state and writes it to the host parameter.
    virtual void toggle();

    // A delivered plain value of the parameter: shown at the next refresh.
    virtual void showValue (float newValue);

    // Declared before the button so that it outlives it.
    ButtonLookAndFeel lookAndFeel;
    std::unique_ptr<LeftClickToggleButton> button;
    juce::AudioProcessorValueTreeState* treeState = nullptr;
    juce::RangedAudioParameter* hostParameter = nullptr;
    bool pendingChange = false;
    bool state = false;

private:
    ParameterBindings::Subscription subscription;
};
