/*
 * Registers one paint benchmark for each listed container kind while a constant at namespace scope
 * is initialised. A run builds the container through ViewContainerBuilder on parameters of its
 * own, puts it in a BenchEditor, gives its views the values to show, and times repeated painting
 * into an image of the same size. Values have to be set before the refresh, and the refresh comes
 * before the first, untimed paint. Parameters, editor and container are locals of the run, so one
 * kind's values do not reach the next.
 */
#include "EditorBenchSupport.h"

#include "engine/parameters/Parameter.h"
#include "ui/views/ViewContainerBuilder.h"
#include "ui/framework/DoubleSliderContainer.h"
#include "ui/framework/DropdownListContainer.h"
#include "ui/framework/LEDContainer.h"
#include "ui/framework/OnOffGroupContainer.h"
#include "ui/framework/PeakMeterContainer.h"
#include "ui/framework/RadioContainer.h"
#include "ui/framework/look/Palette.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

// What one paint of each container kind costs in an editor 500 pixels high: the container and
// its children painted into an image of its own size, as the editor's window would.
namespace
{
std::string choiceText (int index)
{
    // An index outside 0 to 3 gives an empty text instead of reading past the table: 3 gives
    // "Wrap", 4 gives nothing.
    static const char* const texts[] = { "Hard", "Soft", "Fold", "Wrap" };
    return index >= 0 && index < 4 ? texts[index] : "";
}

// Unbound parameters with the ranges the product's controls have; the containers are painted
// with values handed to them as the editor's refresh would.
struct BenchParameters
{
    BenchParameters()
    {
        // The members are already constructed when this body runs, so the text function is in
        // place before a container is built on the parameter.
        choice.valueToText = choiceText;
    }
    Parameter level { 0, "Level", ParameterRange (0, 1, ParameterUnit::Decimal), 0.3f, 1 };
    Parameter onOff { 1, "Power", ParameterRange (0, 1, ParameterUnit::Switch), 1.0f, 0 };
    // Three bits fit the range 0 to 7; the value 5 is 4 + 1, so the lowest and the highest are set
    // and the middle one is clear.
    Parameter flags { 2, "Flags", 0.0f, 7.0f, 5.0f, { ParameterFlags::Stepped }, 1.0f };
    Parameter choice { 3, "Shape", ParameterRange (0, 3, ParameterUnit::Integer), 1.0f, 0 };
    Parameter low { 4, "LowFreq", ParameterRange (20, 20000, ParameterUnit::Frequency), 200.0f, 0 };
    Parameter high { 5, "HighFreq", ParameterRange (20, 20000, ParameterUnit::Frequency), 5000.0f, 0 };
    ParameterUI meter { 6, "Meter", 2 };
    ParameterUI lamp { 7, "Lamp", 1 };
    // The meter and lamp views are given pointers to these atomics, so this struct has to outlive
    // the container that reads them.
    std::atomic<float> meterValues[2] { 80.0f, 60.0f };
    std::atomic<float> lampValue { 1.0f };
};

// Passed to the benchmark by value. The name is only a pointer, which stays valid because it
// points to a string literal.
struct KindSpec
{
    const char* name;
    int kind;
    float w, h;
};

void paintContainer (benchmark::State& state, KindSpec spec)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    BenchParameters p;
    BenchEditor editor;
    ViewContainerBuilder builder;

    // The slider, the knob and the waveform knob keep this parameter; the other listed kinds
    // replace it in the switch.
    ParameterBase* parameter = &p.level;
    std::vector<ParameterBase*> extras;
    std::vector<std::string> items;
    switch (spec.kind)
    {
        case ContainerKind::DoubleSlider: parameter = &p.low; extras = { &p.high }; break;
        case ContainerKind::WaveformKnob: items = { "shape" }; break;
        case ContainerKind::OnOff:
        case ContainerKind::SimpleButton: parameter = &p.onOff; break;
        case ContainerKind::OnOffGroup: parameter = &p.onOff; extras = { &p.onOff, &p.onOff }; break;
        case ContainerKind::BitFlagsGroup: parameter = &p.flags; items = { "Low", "Mid", "High" }; break;
        case ContainerKind::Radio:
        case ContainerKind::DropdownList: parameter = &p.choice; break;
        case ContainerKind::PeakMeter: parameter = &p.meter; break;
        case ContainerKind::LED: parameter = &p.lamp; break;
        default: break;
    }
    // Declared after the parameters and the editor, so that it would be destroyed before them on
    // any way out.
    std::unique_ptr<UIContainer> container (builder.build (parameter, spec.name, spec.kind, extras, items, {}));
    editor.addAndMakeVisible (*container);
    const float scale = 1.0f;
    container->setBounds (10, 10, juce::roundToInt (spec.w * scale), juce::roundToInt (spec.h * scale));

    // The casts below pick the set-up by the container's real type: one that does not match gives
    // null and its step is skipped.
    if (auto* meter = dynamic_cast<PeakMeterContainer*> (container.get()))
    {
        meter->view->stereo = true;
        meter->view->fromBottom = true;
        meter->view->source = p.meterValues;
        meter->view->sourceCount = 2;
    }
    if (auto* led = dynamic_cast<LEDContainer*> (container.get()))
        led->view->source = &p.lampValue;
    if (auto* band = dynamic_cast<DoubleSliderContainer*> (container.get()))
    {
        band->view->firstPosition = 0.3f;
        band->view->secondPosition = 0.7f;
    }
    // What a delivery of the bound parameter's value would show.
    if (auto* onOff = dynamic_cast<OnOffContainer*> (container.get()))
        onOff->showValue (1.0f);
    // The value 1 is also the choice parameter's default, the one choiceText names "Soft".
    if (auto* radio = dynamic_cast<RadioContainer*> (container.get()))
        radio->showValue (1.0f);
    if (auto* dropdown = dynamic_cast<DropdownListContainer*> (container.get()))
        dropdown->showValue (1.0f);
    // Each switch in a group gets the whole value 5, the default of the flags parameter, not a bit
    // of its own. Children of another type are passed over.
    if (auto* group = dynamic_cast<OnOffGroupContainerBase*> (container.get()))
        for (auto& child : group->children)
            if (auto* onOff = dynamic_cast<OnOffContainer*> (child.get()))
                onOff->showValue (5.0f);
    container->refresh();

    // The image starts out transparent and is not cleared between paints, so each timed paint
    // draws over the one before.
    juce::Image image (juce::Image::ARGB, container->getWidth(), container->getHeight(), true);
    // One paint before timing: the fonts and glyphs a first paint loads are no part of a paint.
    {
        juce::Graphics g (image);
        container->paintEntireComponent (g, false);
    }
    // The Graphics object is made anew on each pass, so its set-up is part of the reported time;
    // the refresh is not.
    for (auto _ : state)
    {
        juce::Graphics g (image);
        container->paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelData());
    }
    state.SetLabel (std::to_string (container->getWidth()) + "x" + std::to_string (container->getHeight()) + " px");
    container.reset();
}

const bool registered = [] {
    // Sizes in pixels of a 500-pixel editor, as the gallery lays them out.
    const KindSpec specs[] = {
        { "Slider", ContainerKind::Slider, 60, 220 },        { "DoubleSlider", ContainerKind::DoubleSlider, 300, 60 },
        { "Knob", ContainerKind::Knob, 90, 110 },            { "WaveformKnob", ContainerKind::WaveformKnob, 90, 110 },
        { "OnOff", ContainerKind::OnOff, 100, 60 },          { "OnOffGroup", ContainerKind::OnOffGroup, 180, 110 },
        { "BitFlagsGroup", ContainerKind::BitFlagsGroup, 180, 110 }, { "SimpleButton", ContainerKind::SimpleButton, 100, 40 },
        { "Radio", ContainerKind::Radio, 100, 150 },         { "PeakMeter", ContainerKind::PeakMeter, 60, 220 },
        { "LED", ContainerKind::LED, 50, 70 },               { "DropdownList", ContainerKind::DropdownList, 190, 60 },
    };
    // The spec is copied into the registration, so the local array may go once the lambda returns.
    // The names come out as "ContainerPaint/Knob", so a filter can pick a single kind.
    for (const auto& spec : specs)
        benchmark::RegisterBenchmark ((std::string ("ContainerPaint/") + spec.name).c_str(), paintContainer, spec)->Unit (benchmark::kMicrosecond);
    return true;
}();
} // namespace
