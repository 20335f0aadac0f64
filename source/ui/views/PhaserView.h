#pragma once

#include "ui/framework/UIContainer.h"

#include <vector>

// A phaser's notches in two rows (upper and lower half) over a logarithmic frequency grid, inside
// a lens-shaped outline. A horizontal drag moves the frequency parameter in semitones: the full
// width is 127 of them.
class PhaserViewContainer : public UIContainer
{
public:
    PhaserViewContainer (Parameter* mainParameter, Parameter* frequency, std::string containerName);
    ~PhaserViewContainer() override;

    void attach (ParameterBindings& bindings) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;

    // Horizontal position of a frequency, 0...1 of the width.
    float positionOf (float hertz) const;
    // The notches' rectangles for a w x h view, as painted.
    juce::Path makeNotchPath (float w, float h) const;

    juce::AudioProcessorValueTreeState* valueTreeState = nullptr;
    // Display inputs: whoever sets them repaints the view.
    int notchCount = 1;
    float notchWidth = 4.0f;
    float notchOpacity = 1.0f;
    // Two note numbers (upper row, lower row) and two spreads in decibels; no notches until both
    // are given. Not owned.
    const float* notchCentres = nullptr;
    const float* notchSpreadDb = nullptr;
    juce::Path outlinePath;
    juce::Point<int> pressPosition;
    float pressNote = 0.0f;
    Parameter* frequencyParameter = nullptr;
    juce::RangedAudioParameter* frequencyTreeParameter = nullptr;
    int lowestNote = 13;
    int highestNote = 138;
    std::vector<int> majorFrequencies { 100, 1000, 10000 };
    std::vector<int> minorFrequencies { 20, 30, 40, 50, 60, 80, 90, 200, 300, 400, 500, 600, 800, 900, 2000, 3000, 4000, 5000, 6000, 8000, 9000, 20000 };

private:
    void drawFrequencyGrid (juce::Graphics& g, float t);
    void drawNotches (juce::Graphics& g);
};
