#pragma once

#include "ui/framework/SliderContainer.h"
#include "ui/framework/UIContainer.h"
#include "ui/framework/look/ButtonLookAndFeel.h"

#include <atomic>
#include <memory>
#include <vector>

// What the owner of a wavetable's display curves hands the view. The owner writes the curves
// (pointsPerFrame floats per frame, at most capacityFrames frames) and the frame count, then raises
// the flag; the view takes the flag first and the count after it. All three are atomics, so the
// curves cross threads without a data race.
struct WavetableDisplay
{
    const std::atomic<float>* curves = nullptr;
    int capacityFrames = 0;
    const std::atomic<int>* frameCount = nullptr;
    std::atomic<bool>* tableChanged = nullptr;
};

// The curves of a table of frames: in 2D the single curve at the current position, in 3D a stack
// of up to six frame curves plus the current one. Pressing and dragging sets the position
// (vertical, 0...100) and the second parameter (horizontal, -100...100).
class WavetableWindow : public juce::Component
{
public:
    WavetableWindow() = default;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;

    // Appends the curve at table position p (0...1) to the path.
    void addFrameCurve (float p, juce::Path& path) const;
    // One point of a curve: x fraction, value, depth.
    juce::Point<float> curvePoint (float xFraction, float value, float depth) const;
    // Copies the curves of the current frame count out of the owner's memory.
    void takeCurves();

    juce::AudioProcessorValueTreeState* valueTreeState = nullptr;
    juce::Colour accentColour { 0xff00b8f8 };
    juce::RangedAudioParameter* positionParameter = nullptr;
    juce::RangedAudioParameter* secondParameter = nullptr;
    std::atomic<float>* positionSlot = nullptr;
    std::atomic<float>* secondSlot = nullptr;
    WavetableDisplay display;
    size_t pointsPerFrame = 400;
    size_t maxCurves = 6;
    size_t frames = 2;
    size_t curveCount = 2;
    juce::Path framesPath;
    juce::Path positionPath;
    float lastPosition = 0.0f;
    float lastSecond = 0.0f;
    bool threeD = true;
    // The view's own copy of the curves, taken on the message thread; paint draws only from it.
    std::vector<float> curves;

private:
    void assignFromMouse (const juce::MouseEvent& event);
};

class WavetableViewContainer : public UIContainer
{
public:
    WavetableViewContainer (Parameter* position, Parameter* second, std::string containerName);
    ~WavetableViewContainer() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void resized() override;
    void attach (ParameterBindings& bindings) override;
    void setColour (std::uint32_t argb) override;
    void setGreyedOut (bool shouldBeGreyed) override;
    void refresh() override;

    void setTableDisplay (WavetableDisplay newDisplay);
    // Where the 2D/3D choice is written for the owner of the curves, which may read it on its
    // own thread while it builds them.
    void setViewModeFlag (std::atomic<bool>* flag);
    void viewModeButtonClicked();

    std::unique_ptr<juce::ToggleButton> viewModeButton;
    ButtonLookAndFeel viewModeLookAndFeel;
    std::unique_ptr<WavetableWindow> window;
    std::unique_ptr<SliderContainer> positionSlider;
    std::unique_ptr<SliderContainer> secondSlider;
    std::atomic<bool>* viewModeFlag = nullptr;
    Parameter* positionParameter = nullptr;
    Parameter* secondParameter = nullptr;
};
