#pragma once

#include "engine/dsp/BiquadCoefficients.h"
#include "ui/framework/ControlEditorItem.h"
#include "ui/framework/OnOffContainer.h"
#include "ui/framework/UIContainer.h"
#include "ui/framework/UIView.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <string>

// The graph of two filters in series over a log-frequency axis (12 Hz across 11 octaves, +-24 dB),
// with one draggable handle per filter: frequency across, resonance (gain for a bell) up and down.
//
// Threads: message thread only; parameter changes arrive through the editor's bindings. The
// curves are rebuilt on the first paint after a change, never in the timer.
class DoubleFilterView : public UIView
{
public:
    DoubleFilterView (FilterHandleParameters first, FilterHandleParameters second);
    ~DoubleFilterView() override;

    // Linear in notes for a frequency parameter, linear in value otherwise; 0...1 spans the
    // parameter's own range.
    virtual void setParameterFromPosition (float position, juce::RangedAudioParameter* parameter, const ParameterBounds* bounds);
    virtual float positionFromValue (float value, const ParameterBounds& bounds) const;

    // A delivered change of one of the view's parameters: the handles and curves follow at the
    // next refresh. A parameter that is a filter's switch also sets whether that filter is on.
    void parameterValueChanged (bool switchesFirst, bool switchesSecond, float newValue);
    // What the owner knows of the filters that the view's parameters do not say: which are
    // switched on and which BiquadFilterType each runs. Drawn at the next refresh.
    void setFilterStates (bool firstOn, int firstType, bool secondOn, int secondType);
    // Message thread, on every editor tick: compares the display slots with what was drawn.
    void refreshModulation();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;

    // The dB of the drawn response at a frequency: both filters run as two identical sections in
    // series, so each contributes its section's magnitude squared.
    static double cascadedDecibels (const BiquadCoefficients* sections[2], double frequency);
    // |H| of one section at x = frequency / 22050.
    static double magnitudeAt (const BiquadCoefficients& section, double x);

    // One filter's bounds, host parameters, display slots and flags.
    struct Filter
    {
        FilterHandleParameters parameters;
        std::unique_ptr<ParameterBounds> frequencyBounds, resonanceBounds, gainBounds, enableBounds;
        juce::RangedAudioParameter* frequencyParameter = nullptr;
        juce::RangedAudioParameter* resonanceParameter = nullptr;
        juce::RangedAudioParameter* gainParameter = nullptr;
        juce::RangedAudioParameter* enableParameter = nullptr;
        std::atomic<float>* frequencySlot = nullptr;
        std::atomic<float>* resonanceSlot = nullptr;
        std::atomic<float>* gainSlot = nullptr;
        float lastFrequency = 0.0f, lastResonance = 0.0f, lastGain = 0.0f;
        // Set by delivered changes of the switch and by the product editor.
        bool enabled = false;
        int typeCode = 0;
        int hitX = 0, hitY = 0;
        juce::Path handlePath;
        juce::Colour handleColour;
        std::unique_ptr<juce::Label> label;
        std::unique_ptr<OnOffContainer> toggle;
    };

    Filter first, second;
    juce::AudioProcessorValueTreeState* valueTreeState = nullptr;
    static constexpr float baseFrequency = 12.0f;
    static constexpr std::uint64_t octaveCount = 11;
    static constexpr float decibelRange = 24.0f;
    // Set by every change the view must show; taken by refreshModulation.
    bool needsRepaint = false;
    bool dragging = false;
    bool draggingFirst = false;
    bool mouseInside = false;
    bool firstHovered = true;
    juce::Path responsePath, modulatedPath;

    // How many times the curves were rebuilt (benchmarks and tests check that an idle refresh
    // rebuilds nothing).
    int curveBuilds = 0;

    // The handle centre the filter has now (from its host parameters), in view pixels.
    juce::Point<float> handleCentre (const Filter& filter) const;

private:
    struct CurveInput
    {
        float frequency, resonance, gain;
    };
    juce::Path computeResponsePath (CurveInput a, CurveInput b);
    void updateHandleLabel (Filter& filter, float frequency, float value);
    void updateHitPoints();
    void dragHandle (juce::Point<float> position);
    static float valueOf (const juce::RangedAudioParameter* parameter, float fallback);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DoubleFilterView)
};

class DoubleFilterContainer : public UIContainer
{
public:
    DoubleFilterContainer (FilterHandleParameters first, FilterHandleParameters second, std::string name);
    ~DoubleFilterContainer() override;

    void attach (ParameterBindings& bindings) override;
    void refresh() override;
    void setColour (std::uint32_t argb) override;
    void setGreyedOut (bool shouldBeGreyed) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;

    std::unique_ptr<DoubleFilterView> view;

private:
    std::vector<int> subscribedIndices;
    std::vector<ParameterBindings::Subscription> subscriptions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DoubleFilterContainer)
};
