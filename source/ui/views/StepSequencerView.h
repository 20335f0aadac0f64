#pragma once

#include "ui/framework/UIContainer.h"

#include <memory>
#include <string>
#include <vector>

// One bar of the step sequencer: its parameter's value as a bar rising from the bottom. A click
// switches it between the range's minimum and maximum, a vertical drag sets it from the pointer's
// height, a right-click opens the value editor for it.
class StepSequencerStep : public UIContainer
{
public:
    StepSequencerStep (ParameterBase* stepParameter, std::string stepName);
    ~StepSequencerStep() override;

    void attach (ParameterBindings& bindings) override;
    // Repaints when the value moved since the bar was last drawn (or a change was delivered).
    void refresh() override;

    void paint (juce::Graphics& g) override;
    void resized() override {}
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    // The value the bar shows, normalised 0..1 through the parameter's range.
    float normalisedValue() const;

    juce::AudioProcessorValueTreeState* valueTreeState = nullptr;
    juce::RangedAudioParameter* hostParameter = nullptr;
    juce::Colour colour { juce::Colour (Palette::accentBlue) };
    bool dragging = false;
    bool wasOn = true;

private:
    void setNormalised (float normalised);

    bool changed = false;
    ParameterBindings::Subscription subscription;
    float lastDrawn = -1.0f;
    // The step listens to itself through UIContainer, so each event arrives twice: the release
    // of one press must act once.
    bool pressOpen = false;
    float pressY = 0.0f;
};

// A row of sixteen steps, one per parameter (main first, then the extras); further steps exist
// but stay hidden.
class StepSequencerContainer : public UIContainer
{
public:
    StepSequencerContainer (Parameter* main, std::vector<Parameter*> extras, std::string containerName);
    ~StepSequencerContainer() override;

    void attach (ParameterBindings& bindings) override;
    void resized() override;
    void refresh() override;
    // The container itself offers no value editor: each step offers its own.
    void mouseDown (const juce::MouseEvent&) override {}

    std::vector<std::unique_ptr<StepSequencerStep>> steps;

    static constexpr int visibleSteps = 16;
};
