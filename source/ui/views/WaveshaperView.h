#pragma once

#include "ui/framework/UIContainer.h"
#include "ui/framework/UIView.h"

#include <memory>

// One analytic transfer curve of twelve shape types on a grid spanning -1.6...+1.6 on both axes,
// with a white marker at an output level. A vertical drag moves one parameter, a horizontal drag
// the other. The curve is computed from display inputs; whoever sets them repaints the window.
class WaveshaperWindow : public UIView
{
public:
    WaveshaperWindow() = default;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;

    // The transfer curve for the current inputs, as painted (empty for an unknown shape type).
    juce::Path makeTransferCurve (float w, float h) const;
    // The shaped value of types 0...9 before the ripple.
    float shape (float x, int i) const;

    juce::AudioProcessorValueTreeState* valueTreeState = nullptr;
    bool greyed = false;
    juce::Colour curveColour { 0xff00b8f8 };
    Parameter* verticalParameter = nullptr;
    Parameter* horizontalParameter = nullptr;
    juce::RangedAudioParameter* verticalTreeParameter = nullptr;
    juce::RangedAudioParameter* horizontalTreeParameter = nullptr;
    int shapeType = 0;
    float markerLevel = 0.0f;
    float shapeAmount = 1.0f;
    float rippleDepth = 0.0f;
    float rippleRate = 0.0f;
    float halfRange = 1.6f;
    juce::Path gridPath;
    juce::Path markerPath;
    juce::Path curvePath;
    juce::Point<int> pressPosition;
    float pressVertical = 0.0f;
    float pressHorizontal = 0.0f;

private:
    void addArctanCurve (juce::Path& p, float w, float h) const;
};

class WaveshaperViewContainer : public UIContainer
{
public:
    // With no drag parameters the window draws but presses change nothing.
    WaveshaperViewContainer (ParameterBase* mainParameter, Parameter* vertical, Parameter* horizontal, std::string containerName);
    ~WaveshaperViewContainer() override;

    void resized() override;
    void attach (ParameterBindings& bindings) override;
    void setColour (std::uint32_t argb) override;
    void setGreyedOut (bool shouldBeGreyed) override;

    std::unique_ptr<WaveshaperWindow> window;
};
