#pragma once

#include "engine/dsp/CurveSequencer.h"
#include "ui/framework/ControlEditorItem.h"
#include "ui/framework/UIContainer.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <vector>

// The curve types of a step are the engine's (CurveType).

// How a step tells its owner that its value or curve type changed.
class CurveSequencerStepDelegate
{
public:
    virtual ~CurveSequencerStepDelegate() {}
    virtual void stepValueChanged (int index, float value) = 0;
};

struct GridLine
{
    GridLine (float lineValue, juce::String lineLabel, float lineAlpha) : value (lineValue), label (std::move (lineLabel)), alpha (lineAlpha) {}

    float value;
    juce::String label;
    bool labelBelow = false;
    float alpha;
};

// The strip under a step that shows its curve type as an icon.
class CurveSequencerStepFooter : public juce::Component
{
public:
    void paint (juce::Graphics& g) override;
    void drawCurveIcon (juce::Graphics& g);
    // The icon of a curve type in a footer of this size; empty for an unknown type.
    static juce::Path iconPath (int type, float w, float h);

    // Set by the step when its curve type changes.
    int curveType = 0;
    juce::Colour colour { 0xff00b8f8 };
    bool greyedOut = false;
};

// One step: its level, the curve to the next step and the randomness bar, over the footer.
//
// Threads: message thread. Its two parameters arrive through the editor's bindings; a delivery
// writes value or curve type and raises dirty, which the container's refresh takes.
class CurveSequencerStep : public juce::Component
{
public:
    CurveSequencerStep (int stepIndex, Parameter* value, Parameter* curve);
    ~CurveSequencerStep() override;

    void attach (ParameterBindings& bindings);
    // A delivered plain value of the step's level or curve type.
    void showValue (float newValue);
    void showCurveType (float newValue);
    void resized() override;
    void paint (juce::Graphics& g) override;

    // Start and end level of the drawn curve for the current type.
    float startLevel() const;
    float endLevel() const;
    juce::Path curvePath() const;

    float stepAreaFraction = 0.88f;
    CurveSequencerStepDelegate* delegate = nullptr;
    juce::AudioProcessorValueTreeState* valueTreeState = nullptr;
    std::unique_ptr<ParameterBounds> valueBounds, curveBounds;
    juce::RangedAudioParameter* valueParameter = nullptr;
    juce::RangedAudioParameter* curveParameter = nullptr;
    std::unique_ptr<CurveSequencerStepFooter> footer;
    float fillBaseline = 0.0f;
    float value = 0.5f;
    float randomness = 0.0f;
    float nextStartLevel = 0.5f;
    const float valueMin = 0.0f, valueMax = 1.0f;
    int curveType = 0;
    Parameter* valueDescription = nullptr;
    Parameter* curveDescription = nullptr;
    float playheadPhase = -1.0f;
    float level = -1.0f;
    bool dirty = false;
    const int index;
    bool greyedOut = false;
    juce::Colour colour { 0xff00b8f8 };
    juce::Rectangle<float> curveArea;

private:
    void drawCurve (juce::Graphics& g);
    void drawRandomness (juce::Graphics& g);

    ParameterBindings::Subscription valueSubscription, curveSubscription;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveSequencerStep)
};

// The grid over all steps: lines with labels, step columns, the border and the play position;
// turns presses and drags into step values and curve types.
class CurveSequencerGrid : public juce::Component
{
public:
    CurveSequencerGrid();
    ~CurveSequencerGrid() override;

    void setGridLines (std::vector<GridLine> newLines);
    int stepAt (int x) const;
    // The value a drag to v sets: v itself, or the nearest line's value while snapping.
    float snappedValue (float v) const;

    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    juce::AudioProcessorValueTreeState* valueTreeState = nullptr;
    float stepAreaFraction = 0.88f;
    bool snapToGrid = false;
    std::vector<CurveSequencerStep*> steps;
    float resetValue = 1.0f;
    bool greyedOut = false;
    int length = 16;
    juce::Point<int> mouseDownPosition;
    bool pressedInFooter = false;
    int pressedStep = -1;
    std::vector<GridLine> lines;
    bool linesShareAlpha = false;
    std::vector<std::unique_ptr<juce::Label>> labels;
    juce::Font labelFont;

private:
    void addLabel();
    void drawPlayPosition (juce::Graphics& g, float t);
    static void setPlain (juce::RangedAudioParameter* parameter, float plainValue);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveSequencerGrid)
};

class CurveSequencerContainer : public UIContainer, public CurveSequencerStepDelegate
{
public:
    CurveSequencerContainer (Parameter* main, std::vector<Parameter*> extras, std::string name);
    ~CurveSequencerContainer() override;

    void attach (ParameterBindings& bindings) override;
    void setColour (std::uint32_t argb) override;
    void setGreyedOut (bool shouldBeGreyed) override;
    void refresh() override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics&) override {}

    void stepValueChanged (int index, float value) override;

    void setFeedbackSlot (const std::atomic<float>* slot);
    void setGridLines (std::vector<GridLine> lines);
    void setResetValueAndBaseline (float resetValue, float fillBaseline);
    void setLength (int n);
    void setStepsPerBeat (float r);
    void setRandomness (float r);
    void setSnapToGrid (bool on);
    // Every step to the reset value, as one undo step.
    void resetSteps();
    void updateStepColours();

    const std::atomic<float>* feedbackSlot = nullptr;
    float stepAreaFraction = 1.0f;
    int length = 16;
    float stepsPerBeat = 1.0f;
    std::unique_ptr<CurveSequencerGrid> grid;
    std::vector<std::unique_ptr<CurveSequencerStep>> steps;
    CurveSequencerStep* playheadStep = nullptr;

private:
    void repaintStep (CurveSequencerStep& step);
    void chainLevels();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveSequencerContainer)
};
