#pragma once

#include "ui/framework/LeftClickButtons.h"
#include "ui/framework/ParameterBindings.h"
#include "ui/framework/UIContainer.h"
#include "ui/framework/look/ButtonLookAndFeel.h"

// A choice parameter as a column of mutually exclusive buttons, one per choice.
class RadioContainer : public UIContainer
{
public:
    RadioContainer (Parameter* boundParameter, std::string containerName, std::vector<std::string> items);
    ~RadioContainer() override;

    void addButton (int value, std::string text);

    void resized() override;
    void attach (ParameterBindings& bindings) override;
    void setColour (std::uint32_t argb) override;
    void setGreyedOut (bool shouldBeGreyed) override;
    void refresh() override;

    // A delivered plain value of the parameter: its button is selected at the next refresh.
    void showValue (float newValue);

    // Button i stands for i / (buttons - 1) instead of i; set by an owner before attach.
    bool normalised = false;
    // Declared before the buttons so that it outlives them.
    ButtonLookAndFeel lookAndFeel;
    std::vector<std::unique_ptr<LeftClickToggleButton>> buttons;
    juce::AudioProcessorValueTreeState* treeState = nullptr;
    juce::RangedAudioParameter* hostParameter = nullptr;
    int pendingIndex = 0;
    bool pendingChange = false;

private:
    void buttonClicked (juce::Button& button, int value);
    // The value of button i: i, or its normalised position (0 for a single button).
    float valueOfButton (int value) const;

    ParameterBindings::Subscription subscription;
};
