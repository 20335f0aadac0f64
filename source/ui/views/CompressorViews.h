#pragma once

#include "ui/framework/UIContainer.h"
#include "ui/framework/UIView.h"
#include "ui/views/DisplaySlots.h"

#include <memory>

// The static transfer curve of a compressor on a -60...0 dB square: a soft knee at the
// threshold, a slope above it, a make-up gain, and the input level as a bar under the curve.
// Dragging towards the top right moves the first parameter, towards the bottom right the second.
class CompressorWindow : public UIView
{
public:
    CompressorWindow();

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;

    // The closed area under the curve (also where the level bar shows) for a w x h window.
    juce::Path makeCurvePath (float w, float h) const;
    // Fraction of the width the level bar covers; 0 for no bar.
    float levelBarFraction() const;

    juce::AudioProcessorValueTreeState* valueTreeState = nullptr;
    // threshold, slope, knee, level, make-up
    DisplayRun slots;
    float threshold = 0.0f;
    float slope = 0.0f;
    float knee = 0.0f;
    float level = 0.0f;
    float makeup = 0.0f;
    juce::RangedAudioParameter* firstParameter = nullptr;
    juce::RangedAudioParameter* secondParameter = nullptr;
    juce::Point<int> dragStart;
    float firstStartValue = 0.0f;
    float secondStartValue = 1.0f;
};

class CompressorViewContainer : public UIContainer
{
public:
    CompressorViewContainer (ParameterBase* displayParameter, Parameter* first, Parameter* second, std::string containerName);
    ~CompressorViewContainer() override;

    void attach (ParameterBindings& bindings) override;
    void resized() override;
    void setColour (std::uint32_t argb) override;
    void refresh() override;
    // The display parameter holds no value to edit: a right-click edits the two dragged ones.
    void mouseDown (const juce::MouseEvent& event) override;

    std::unique_ptr<CompressorWindow> window;
    Parameter* firstParameter = nullptr;
    Parameter* secondParameter = nullptr;
};

// An upper knee with a slope above it and a lower knee with a slope below it (expansion), the
// 1:1 line between them; display only.
class DoubleCompressorWindow : public UIView
{
public:
    DoubleCompressorWindow();
    void paint (juce::Graphics& g) override;

    juce::Path makeCurvePath (float w, float h) const;
    float levelBarFraction() const;

    float highThreshold = 0.0f;
    float highSlope = 0.5f;
    float lowThreshold = 0.0f;
    float lowSlope = 2.0f;
    float knee = 4.0f;
    std::atomic<float>* levelSlot = nullptr;
    float level = 0.0f;
};

class DoubleCompressorViewContainer : public UIContainer
{
public:
    DoubleCompressorViewContainer (ParameterBase* displayParameter, std::string containerName);
    ~DoubleCompressorViewContainer() override;

    void attach (ParameterBindings& bindings) override;
    void resized() override;
    void setColour (std::uint32_t argb) override;
    void refresh() override;
    // Display only: there is nothing for the value editor.
    void mouseDown (const juce::MouseEvent&) override {}

    std::unique_ptr<DoubleCompressorWindow> window;
};
