#include "engine/parameters/Parameter.h"
#include "ui/framework/look/DesignMetrics.h"
#include "ui/framework/look/Palette.h"
#include "ui/framework/look/SliderLookAndFeel.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// Paints one knob or slider through its look-and-feel at an editor height of 500 pixels, as the
// editor repaints it, and reports microseconds per paint. "Idle" repaints reuse the cached
// geometry; "Moving" changes the value (and the modulation) on every paint, so the paths are
// rebuilt each time. The reported time per iteration (in microseconds) is the time per paint.
namespace
{
struct EditorStandIn : juce::Component, DesignMetricsProvider
{
    EditorStandIn() : metrics (DesignMetrics::compute (500.0f, true, false)) {}
    const DesignMetrics& getDesignMetrics() const noexcept override { return metrics; }
    DesignMetrics metrics;
};

enum Kind
{
    valueKnob,
    modulatedKnob,
    waveformKnob,
    horizontalSlider
};

void paintControl (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto kind = static_cast<Kind> (state.range (0));
    const bool moving = state.range (1) != 0;

    const Parameter percent (0, "Drive", ParameterRange (0.0f, 100.0f, ParameterUnit::Percent), 50.0f, 0);
    EditorStandIn editor;
    SliderLookAndFeel laf;
    juce::Slider slider (kind == horizontalSlider ? juce::Slider::LinearHorizontal : juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&laf);
    slider.setRange (0.0, 100.0);
    slider.setValue (37.0, juce::dontSendNotification);
    laf.parameter = &percent;
    if (kind == waveformKnob)
    {
        laf.shapeStyle = true;
        laf.styleName = "waveform";
        slider.setRange (0.0, 1.0);
        slider.setValue (0.4, juce::dontSendNotification);
    }
    if (kind == modulatedKnob)
        laf.setModulation (true, 0.8f);

    const bool knob = kind != horizontalSlider;
    slider.setBounds (0, 0, knob ? 70 : 200, knob ? 70 : 22);
    editor.setSize (slider.getWidth(), slider.getHeight());
    editor.addAndMakeVisible (slider);

    juce::Image image (juce::Image::ARGB, slider.getWidth(), slider.getHeight(), true);
    juce::Graphics g (image);
    // One paint before timing: the fonts and glyphs a first paint loads are no part of a paint.
    slider.paintEntireComponent (g, false);
    double value = slider.getValue();
    for (auto _ : state)
    {
        if (moving)
        {
            value = slider.getMaximum() - value * 0.999;
            slider.setValue (value, juce::dontSendNotification);
            if (kind == modulatedKnob)
                laf.setModulation (true, static_cast<float> (slider.valueToProportionOfLength (value)) * 0.5f + 0.25f);
        }
        g.fillAll (juce::Colour (Palette::background));
        slider.paintEntireComponent (g, false);
    }
    slider.setLookAndFeel (nullptr);
}
} // namespace

BENCHMARK (paintControl)
    ->ArgNames ({ "kind", "moving" })
    ->ArgsProduct ({ { valueKnob, modulatedKnob, waveformKnob, horizontalSlider }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);
