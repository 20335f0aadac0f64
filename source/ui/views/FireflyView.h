#pragma once

#include "ui/framework/UIContainer.h"
#include "ui/views/DisplaySlots.h"

#include <array>
#include <memory>
#include <string>

// One of the firefly's four wings: 0 and 1 upper, 2 and 3 lower; 0 and 2 left of the centre,
// drawn mirrored. Its value (0 open and brightest) darkens it.
class FireflyWing : public juce::Component
{
public:
    explicit FireflyWing (int wingIndex);
    void paint (juce::Graphics& g) override;
    juce::Colour fillColour() const;

    int index = 0;
    float value = 0.0f;
    bool lit = false;
};

// The firefly: wing openings follow two published values, the bottom corners show two published
// frequencies as note, deviation and frequency.
class FireflyViewContainer : public UIContainer
{
public:
    FireflyViewContainer (ParameterBase* displayParameter, std::string containerName);
    ~FireflyViewContainer() override;

    void attach (ParameterBindings& bindings) override;
    void refresh() override;
    void resized() override;
    // Lays the wings out from the current values; draws nothing itself.
    void paint (juce::Graphics& g) override;
    void layoutWings();

    // The three lines a frequency readout shows.
    static juce::String frequencyText (float hertz);
    static juce::String noteName (int noteNumber);

    // upper, lower, first frequency, second frequency
    DisplayRun displaySlot;
    std::array<float, 2> wingValues { 0.0f, 0.0f };
    std::array<float, 2> lastFrequencies { 0.0f, 0.0f };
    bool active = false;
    bool lastActive = false;
    std::array<std::unique_ptr<juce::Label>, 2> labels;
    juce::Font labelFont;
    std::array<std::unique_ptr<FireflyWing>, 4> wings;
};
