#pragma once

#include "ui/framework/UIContainer.h"
#include "ui/framework/UIView.h"

#include <atomic>
#include <vector>

// One or more lamps stacked vertically that show values the kernel publishes.
class LEDView : public UIView
{
public:
    LEDView();
    void paint (juce::Graphics& g) override;

    // The kernel's display slot of the LED's entry (count floats); null until attached.
    std::atomic<float>* source = nullptr;
    // false: the lamp follows the value; true: a positive value lights it and it then fades.
    bool decaying = false;
    std::vector<float> levels;
    int count = 0;
};

// A lamp showing a display-only entry's published value, directly or as a decaying flash.
class LEDContainer : public UIContainer
{
public:
    LEDContainer (ParameterBase* entry, std::string containerName);
    ~LEDContainer() override;

    void resized() override;
    void attach (ParameterBindings& bindings) override;
    void setColour (std::uint32_t argb) override;
    void refresh() override;

    std::unique_ptr<LEDView> view;
};
