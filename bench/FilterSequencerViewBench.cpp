/*
 * Times two editor views off screen by painting them into an in-memory image or by calling their
 * refresh again with nothing changed. Every benchmark first starts JUCE, then builds its own
 * ProductViews, so processor, bindings and views are set up outside the timed loop and no state
 * passes from one benchmark to the next. Parameter values reach the views through the bindings,
 * while filter types, randomness and feedback are set on the views directly. Curve builds and
 * repaints are reported as counters beside the times.
 */
#include "EditorBenchSupport.h"

#include "engine/Quessel2DSPKernel.h"
#include "engine/Quessel2Processor.h"
#include "engine/parameters/ParameterList.h"
#include "engine/parameters/Quessel2ParameterIndex.h"
#include "platform/FolderProvider.h"
#include "ui/views/ViewContainerBuilder.h"
#include "ui/framework/ContainerSupport.h"
#include "ui/framework/look/Palette.h"
#include "ui/views/CurveSequencer.h"
#include "ui/views/DoubleFilterView.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The double filter graph and the curve sequencer in an editor 500 pixels high, bound to the
// product's processor: microseconds per paint (cached curves, and with the curves rebuilt), and
// per editor tick when nothing changed, which must neither rebuild a curve nor repaint.
namespace
{
namespace P = Quessel2ParameterIndex;

// The product's processor over an empty temporary home, with both views built by the factory.
struct ProductViews
{
    ProductViews()
    {
        root.createDirectory();
        // The overrides must be in place before the processor is constructed, so that folders it
        // looks up resolve under root and not in the user's own home.
        FolderProvider::setOverrides ({ root.getChildFile ("Documents"), root.getChildFile ("Factory"), root.getChildFile ("Config/bench.settings") });
        processor = std::make_unique<Quessel2Processor>();
        auto entry = [this] (int index) { return processor->getKernel().parameterList->byIndex[(std::size_t) index]; };
        // Takes a value in the parameter's own units, such as 150 for a frequency, and converts it
        // to the 0 to 1 range that setValueNotifyingHost expects.
        auto set = [this, entry] (int index, float value)
        {
            auto* p = processor->parameters.getParameter (juce::String (entry (index)->identifier));
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        };
        bindings = std::make_unique<ParameterBindings> (processor->parameters, *processor->getKernel().parameterList);
        ViewContainerBuilder builder;
        filter.reset (dynamic_cast<DoubleFilterContainer*> (builder.build (entry (P::FilterViewParameter), "", ContainerKind::DoubleFilter,
                                                                           { entry (P::Filter2Freq), entry (P::Filter2Res), entry (P::Filter2Gain),
                                                                             entry (P::Filter1Freq), entry (P::Filter1Res), entry (P::Filter1Gain) },
                                                                           {}, {})));
        // Step 1's value is the main parameter of the build call, so the extras hold the values of
        // steps 2 to 16 and then all 16 curves. Values and curves alternate in the index, hence
        // the stride of 2.
        std::vector<ParameterBase*> extras;
        for (int k = 1; k < 16; ++k)
            extras.push_back (entry (P::SequencerStep01Value + 2 * k));
        for (int k = 0; k < 16; ++k)
            extras.push_back (entry (P::SequencerStep01Curve + 2 * k));
        sequencer.reset (dynamic_cast<CurveSequencerContainer*> (
            builder.build (entry (P::SequencerStep01Value), "", ContainerKind::CurveSequencer, extras, {}, {})));

        for (int k = 0; k < 16; ++k)
        {
            // 7 and 16 share no factor, so the 16 steps take 16 different heights from 0 to 1:
            // step index 3 gives 21 % 16 = 5, so 5 / 15 = 0.33. The curve codes cycle through 0 to
            // 4.
            set (P::SequencerStep01Value + 2 * k, (float) ((k * 7) % 16) / 15.0f);
            set (P::SequencerStep01Curve + 2 * k, (float) (k % 5));
        }
        set (P::Filter1Freq, 150.0f);
        set (P::Filter2Freq, 6000.0f);
        set (P::Filter1Res, 6.0f);

        for (UIContainer* c : { (UIContainer*) filter.get(), (UIContainer*) sequencer.get() })
        {
            editor.addAndMakeVisible (*c);
            c->hideTitle();
            c->attach (*bindings);
            c->setColour (Palette::accentBlue);
        }
        filter->setBounds (0, 0, 500, 220);
        sequencer->setBounds (0, 230, 560, 180);
        filter->view->first.enabled = true;
        filter->view->second.enabled = true;
        filter->view->second.typeCode = BiquadFilterType::HighPass;
        sequencer->setRandomness (0.2f);
        // The sequencer is handed the array itself, so feedback has to outlive it.
        sequencer->setFeedbackSlot (feedback);
        feedback[0] = 5.5f;
        feedback[1] = 0.4f;
        filter->refresh();
        sequencer->refresh();
        counter = &editor.countRepaints();
    }

    // Tears down in reverse order of use: views before the bindings they are attached to, bindings
    // before the processor they refer to. The overrides and the folder go last, once the processor
    // is gone. Default member destruction would end feedback before the sequencer.
    ~ProductViews()
    {
        filter.reset();
        sequencer.reset();
        bindings.reset();
        processor.reset();
        FolderProvider::clearOverrides();
        root.deleteRecursively();
    }

    juce::File root { juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tarvel-view-bench", "") };
    std::unique_ptr<Quessel2Processor> processor;
    std::unique_ptr<ParameterBindings> bindings;
    BenchEditor editor;
    std::unique_ptr<DoubleFilterContainer> filter;
    std::unique_ptr<CurveSequencerContainer> sequencer;
    std::atomic<float> feedback[2];
    RepaintCounter* counter = nullptr;
};

void paintInto (juce::Component& c, juce::Image& image)
{
    juce::Graphics g (image);
    // The opaque fill covers the previous iteration's picture, so translucent drawing doesn't
    // build up in the reused image.
    g.fillAll (juce::Colour (Palette::background));
    c.paintEntireComponent (g, false);
}

void BM_DoubleFilterPaintCached (benchmark::State& state)
{
    // Declared before the views so that it is destroyed after them: JUCE must be running for their
    // whole life.
    const juce::ScopedJuceInitialiser_GUI juce;
    ProductViews views;
    juce::Image image (juce::Image::ARGB, views.filter->getWidth(), views.filter->getHeight(), true);
    // An untimed first paint builds the curves, and the count is taken after it, so curve_rebuilds
    // shows only what the timed paints add.
    paintInto (*views.filter, image);
    const int builds = views.filter->view->curveBuilds;
    for (auto _ : state)
        paintInto (*views.filter, image);
    state.counters["curve_rebuilds"] = views.filter->view->curveBuilds - builds;
}

void BM_DoubleFilterPaintRebuilt (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    ProductViews views;
    juce::Image image (juce::Image::ARGB, views.filter->getWidth(), views.filter->getHeight(), true);
    for (auto _ : state)
    {
        // Emptying the path is part of the timed work, along with the paint that follows.
        views.filter->view->responsePath.clear();
        paintInto (*views.filter, image);
    }
}

void BM_DoubleFilterIdleRefresh (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    ProductViews views;
    measureUnchangedRefresh (state, *views.filter, *views.counter, "curve_rebuilds", [&] { return views.filter->view->curveBuilds; });
}

void BM_CurveSequencerPaint (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    ProductViews views;
    juce::Image image (juce::Image::ARGB, views.sequencer->getWidth(), views.sequencer->getHeight(), true);
    for (auto _ : state)
        paintInto (*views.sequencer, image);
}

void BM_CurveSequencerIdleRefresh (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    ProductViews views;
    // Drops the repaints caused by the setup. The counter then reports the total over all
    // iterations, not a figure per refresh.
    views.counter->count = 0;
    for (auto _ : state)
        views.sequencer->refresh();
    state.counters["repaints"] = views.counter->count;
}
} // namespace

BENCHMARK (BM_DoubleFilterPaintCached)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_DoubleFilterPaintRebuilt)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_DoubleFilterIdleRefresh)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_CurveSequencerPaint)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_CurveSequencerIdleRefresh)->Unit (benchmark::kMicrosecond);
