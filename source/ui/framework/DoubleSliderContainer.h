#pragma once

#include "ui/framework/UIContainer.h"
#include "ui/framework/UIView.h"

#include <cstdint>
#include <vector>

// A range bar over a logarithmic frequency axis with two markers: each marker sets one
// frequency, the band between them moves both.
class DoubleSliderView : public UIView
{
public:
    DoubleSliderView();
    ~DoubleSliderView() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // Position (fraction of the width) of a frequency within the bounds, and back.
    static float positionOf (float value, const ParameterBounds& bounds);
    static float valueAt (float position, const ParameterBounds& bounds);

    std::unique_ptr<ParameterBounds> firstBounds, secondBounds;
    juce::RangedAudioParameter* firstHostParameter = nullptr;
    juce::RangedAudioParameter* secondHostParameter = nullptr;
    // Set by the mouse and by delivered changes of the two parameters.
    float firstPosition = 0.0f, secondPosition = 0.0f;
    float dragStart = 0.0f;
    float dragStartFirst = 0.0f, dragStartSecond = 0.0f;
    juce::AudioProcessorValueTreeState* treeState = nullptr;
    Parameter* firstParameter = nullptr;
    Parameter* secondParameter = nullptr;
    // 0 first marker, 1 second marker, 2 the band between them, 3 nothing.
    int dragMode = 3;
    bool needsRepaint = false;
    // Left part, band, right part.
    std::vector<std::uint32_t> colours { 0xff54bd61, 0xff00b8f8, 0xffff6759 };
    std::unique_ptr<juce::Label> firstLabel, secondLabel;

private:
    void applyPosition (const juce::MouseEvent& event);
    juce::Colour colourAt (std::size_t i) const;
};

class DoubleSliderContainer : public UIContainer
{
public:
    DoubleSliderContainer (Parameter* first, Parameter* second, std::string containerName, std::vector<std::uint32_t> colours);
    ~DoubleSliderContainer() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void resized() override;
    void attach (ParameterBindings& bindings) override;
    void setGreyedOut (bool shouldBeGreyed) override;
    void refresh() override;

    std::unique_ptr<DoubleSliderView> view;

private:
    ParameterBindings::Subscription firstSubscription, secondSubscription;
};
