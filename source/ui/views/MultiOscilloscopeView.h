#pragma once

#include "ui/framework/UIContainer.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>
#include <string>
#include <vector>

// Eight sine curves in two groups of four, scrolling with time at a fixed rate; a click pauses
// and resumes them. It reads nothing from the engine. Paused, its timer stops: curves that stand
// still are not redrawn sixty times a second.
class MultiCurvesComponent : public juce::Component, private juce::Timer
{
public:
    MultiCurvesComponent();
    ~MultiCurvesComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;

    // Moves time on by this many milliseconds unless paused (what each animation tick does).
    void advance (int milliseconds);
    // Whether the animation timer runs (it does unless paused).
    bool isAnimating() const { return isTimerRunning(); }
    juce::Colour backgroundColour() const;
    // How far the curves have scrolled, in points.
    float shift() const;
    // The curve j of group n across the component's current size.
    juce::Path makeCurvePath (int group, int curve) const;

    float backgroundLevel = 1.0f;
    bool paused = false;
    float pointsPerCurve = 70.0f;
    int groupCount = 2;
    int curvesPerGroup = 4;
    float curvePhaseSpread = 0.4f;
    float groupPhaseSpread = 0.6f;
    float mainAmplitude = 1.0f;
    float otherAmplitude = 0.4f;
    bool allMainAmplitude = false;
    float thicknessBoost = 0.5f;
    float speed = 5.0f;
    std::vector<std::vector<juce::Colour>> colours;
    float elapsedMs = 0.0f;
    float halfHeight = 0.0f;
    float xStep = 0.0f;
    float phaseStep = 0.0f;
    float pi = 3.1415927f;

private:
    void timerCallback() override;

    juce::Time lastPressTime;
    juce::uint32 lastTickMs = 0;
};

class MultiOscilloscopeContainer : public UIContainer
{
public:
    MultiOscilloscopeContainer (ParameterBase* displayParameter, std::string containerName);
    ~MultiOscilloscopeContainer() override;

    void attach (ParameterBindings&) override {}
    // The view animates itself.
    void refresh() override {}
    void resized() override;

    std::unique_ptr<MultiCurvesComponent> view;
};
