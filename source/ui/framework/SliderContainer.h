#pragma once

#include "ui/framework/SliderParameterBinding.h"
#include "ui/framework/UIContainer.h"
#include "ui/framework/look/SliderLookAndFeel.h"

#include <atomic>
#include <cstdint>

class PluginProcessor;

// A slider that leaves the right button to the container's value editor.
class CustomSlider : public juce::Slider
{
public:
    using juce::Slider::Slider;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
};

// A vertical slider bound to its host parameter, showing the kernel's modulated value.
class SliderContainer : public UIContainer
{
public:
    SliderContainer (Parameter* boundParameter, std::string containerName, std::vector<std::string> items);
    ~SliderContainer() override;

    void resized() override;
    void setParameter (ParameterBase* newParameter) override;
    void attach (ParameterBindings& bindings) override;
    void setColour (std::uint32_t argb) override;
    void setGreyedOut (bool shouldBeGreyed) override;
    void refresh() override;

    // Declared before the slider so that it outlives it.
    SliderLookAndFeel lookAndFeel;
    std::unique_ptr<CustomSlider> slider;
    // Between the slider and its host parameter; null while unbound. Released before the slider.
    std::unique_ptr<SliderParameterBinding> binding;
    PluginProcessor* processor = nullptr;
    std::atomic<float>* displayValue = nullptr;
    std::atomic<std::uint8_t>* modulatedFlag = nullptr;
    float lastShownValue = 0.0f;

protected:
    // The modulation display; true when it repainted.
    bool refreshModulation();
};

// A rotary knob; with an activity entry it lights a dot at its top right on each value the
// kernel publishes there.
class KnobContainer : public SliderContainer
{
public:
    KnobContainer (Parameter* boundParameter, std::string containerName, std::vector<std::string> items);

    void paint (juce::Graphics& g) override;
    void attach (ParameterBindings& bindings) override;
    void refresh() override;

    ParameterUI* activityParameter = nullptr;
    std::atomic<float>* activitySlot = nullptr;
    float activityLevel = 0.0f;
};

// A knob whose centre shows a drawing named by the control's first item.
class WaveformKnobContainer : public KnobContainer
{
public:
    WaveformKnobContainer (Parameter* boundParameter, std::string containerName, std::string drawingName);
};
