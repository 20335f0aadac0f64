#pragma once

#include "ui/framework/RadioContainer.h"
#include "ui/framework/UIContainer.h"
#include "ui/framework/UIView.h"

#include <atomic>
#include <cstdint>
#include <memory>

// The bend curve F(x) = x (1 - k) / (1 + k - 2k |x|) of one parameter k, over 0...1 or, bipolar,
// over -1...1. Shows the modulated curve faintly while the engine modulates k, optionally a dot
// where a modulator's output lies on the curve. A drag along the diagonal changes k (half the
// diagonal towards the bottom-right adds 1), a double-click restores its default.
class SimpleCurveView : public UIView
{
public:
    SimpleCurveView() = default;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;

    // The curve and its inverse at k; k must lie inside (-1, 1).
    static float curve (float x, float k) noexcept;
    static float inverse (float y, float k) noexcept;

    // k as the host parameter holds it (0 without a parameter).
    float currentValue() const;
    // True when the modulated curve is to be drawn: a modulator targets k, a modulated value has
    // arrived since, and it differs from k.
    bool showsModulatedCurve() const;

    juce::AudioProcessorValueTreeState* valueTreeState = nullptr;
    juce::RangedAudioParameter* parameter = nullptr;
    float defaultValue = 0.0f;
    const std::atomic<float>* modulationSlot = nullptr;
    // The kernel's flag that a modulator targets k; null when it keeps none, and then any value
    // in the slot counts as modulation.
    const std::atomic<std::uint8_t>* modulatedFlag = nullptr;
    const std::atomic<float>* dotSlot = nullptr;
    // Set by delivered changes of k or the selector and by the mouse; taken by the next refresh.
    bool needsRedraw = true;
    bool bipolar = false;
    float lastModulationInput = 0.0f;
    float modulatedValue = 0.0f;
    // A modulated value has been taken from the slot while a modulator targets k.
    bool modulationKnown = false;
    float dotValue = 0.0f;
    juce::Point<int> mouseDownPosition;
    float valueAtMouseDown = 0.0f;
    bool hovered = false;

    // How many times a curve path has been built; a refresh with nothing changed builds none.
    std::uint64_t pathBuilds = 0;

private:
    struct CachedCurve
    {
        juce::Path path;
        float k = 0.0f;
        bool bipolar = false;
        juce::Rectangle<int> bounds;
        bool valid = false;
    };
    const juce::Path& curvePath (CachedCurve& cache, float k);
    void setValue (float plainValue);

    CachedCurve mainCurve, modulatedCurve;
};

// The container of a curve view, with an optional unipolar/bipolar selector at the bottom right
// of its content area. Follows k (and the selector) through the editor's bindings.
class SimpleCurveContainer : public UIContainer
{
public:
    SimpleCurveContainer (Parameter* curve, std::string containerName, ParameterUI* dots, Parameter* bipolarChoice);
    ~SimpleCurveContainer() override;

    void attach (ParameterBindings& bindings) override;
    void setColour (std::uint32_t argb) override;
    void setGreyedOut (bool shouldBeGreyed) override;
    void resized() override;
    void refresh() override;

    std::unique_ptr<SimpleCurveView> view;
    std::unique_ptr<RadioContainer> bipolarSelector;
    ParameterUI* dotsParameter = nullptr;

private:
    bool attached = false;
    ParameterBindings::Subscription curveSubscription, selectorSubscription;
};
