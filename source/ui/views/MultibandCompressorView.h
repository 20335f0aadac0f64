#pragma once

#include "ui/framework/UIContainer.h"
#include "ui/framework/UIView.h"
#include "ui/views/DisplaySlots.h"

#include <atomic>
#include <memory>
#include <vector>

// One band's strip: a lower and an upper threshold line, shaded below the lower and above the
// upper line, with the band's level bar and marker. Everything sits on the upper parameter's
// range. A press near a line grabs it, between the lines grabs both; the lines never cross.
class MultibandCompressorBandView : public UIView
{
public:
    MultibandCompressorBandView();

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    // Height fraction of a plain value on the vertical axis (0 at the bottom); 0 for a value that
    // is not a number or without an upper parameter.
    float fractionOf (float plainValue) const;
    // The plain value a mouse height stands for.
    float valueAt (float y) const;

    struct DragTarget
    {
        juce::RangedAudioParameter* parameter;
        float startValue;
    };

    juce::AudioProcessorValueTreeState* valueTreeState = nullptr;
    juce::RangedAudioParameter* lowerParameter = nullptr;
    juce::RangedAudioParameter* upperParameter = nullptr;
    float markerLevel = 0.0f;
    float barLevel = 0.0f;
    juce::Colour meterColour { 0xff54bd61 };
    float pressValue = 0.0f;
    std::vector<DragTarget> dragTargets;
    bool upperHovered = false;
    bool lowerHovered = false;

private:
    // Which lines a value grabs: the upper alone, the lower alone, or both.
    enum class Grab { upper, lower, both };
    Grab grabAt (float value) const;
    bool hasParameters() const { return lowerParameter != nullptr && upperParameter != nullptr; }
};

class MultibandCompressorBandContainer : public UIContainer
{
public:
    MultibandCompressorBandContainer (Parameter* lower, Parameter* upper, std::string bandName);
    ~MultibandCompressorBandContainer() override;

    void attach (ParameterBindings& bindings) override;
    void refresh() override;
    void resized() override;
    void setColour (std::uint32_t argb) override;
    void setGreyedOut (bool shouldBeGreyed) override;
    void mouseDown (const juce::MouseEvent& event) override;

    std::unique_ptr<MultibandCompressorBandView> view;
    Parameter* lowerParameter = nullptr;
    Parameter* upperParameter = nullptr;
    // The band's two display floats (marker, bar); empty when the kernel publishes fewer.
    DisplayRun displaySlot;
    // Set when a change of a threshold is delivered; taken by refresh.
    bool needsRepaint = false;

private:
    std::vector<ParameterBindings::Subscription> subscriptions;
};

class MultibandCompressorContainer : public UIContainer
{
public:
    // Six threshold parameters: lower and upper of "LOW", "MID" and "HIGH" in turn.
    MultibandCompressorContainer (ParameterBase* displayParameter, std::vector<Parameter*> thresholds, std::string containerName);
    ~MultibandCompressorContainer() override;

    void attach (ParameterBindings& bindings) override;
    void resized() override;
    void refresh() override;
    void setColour (std::uint32_t argb) override;
    void setGreyedOut (bool shouldBeGreyed) override;
    // The bands open the value editor for their own thresholds.
    void mouseDown (const juce::MouseEvent&) override {}

    std::vector<std::unique_ptr<MultibandCompressorBandContainer>> bands;
};
