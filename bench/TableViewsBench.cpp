#include "EditorBenchSupport.h"

#include "engine/Quessel2DSPKernel.h"
#include "engine/parameters/Quessel2ParameterList.h"
#include "ui/framework/look/Palette.h"
#include "ui/views/SimpleCurveView.h"
#include "ui/views/TableWaveshaperView.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <memory>
#include <vector>

// What the table-waveshaper view and the curve view cost in an editor 500 pixels high: one paint
// into an image of the view's size (paths cached, as between changes), one paint right after a
// change (paths rebuilt), and one editor tick's refresh with nothing changed, which must repaint
// nothing and build no path (reported as counters that stay 0).
namespace
{
namespace P = Quessel2ParameterIndex;

// A kernel with an eight-frame table of sine sweeps, its display curves drawn, and position and
// fold published as a block would.
std::unique_ptr<Quessel2DSPKernel> makeKernel()
{
    auto kernel = std::make_unique<Quessel2DSPKernel>();
    std::vector<float> table (8 * TableStore::frameSize);
    for (int f = 0; f < 8; ++f)
        for (int i = 0; i < (int) TableStore::frameSize; ++i)
            table[(size_t) f * TableStore::frameSize + (size_t) i] =
                std::sin (6.2831853f * (float) i / (float) TableStore::frameSize * (1.0f + 0.5f * (float) f)) * (0.5f + 0.06f * (float) f);
    kernel->setTable (table.data(), table.size());
    kernel->applyPendingChanges();
    kernel->displayValues[(size_t) P::WaveshaperPosition]->store (0.4f);
    kernel->displayValues[(size_t) P::WaveshaperFold]->store (0.6f);
    return kernel;
}

struct TableViewBench
{
    explicit TableViewBench (bool threeD)
    {
        view = std::make_unique<TableWaveshaperViewContainer> (kernel->parameterList->getParameter (P::WaveshaperPosition),
                                                               kernel->parameterList->getParameter (P::WaveshaperFold),
                                                               kernel->parameterList->getParameter (P::FoldMode), "Position");
        editor.addAndMakeVisible (*view);
        view->setBounds (10, 10, 420, 260);
        view->setTableDisplay (kernel.get());
        view->window->positionSlot = kernel->displayValues[(size_t) P::WaveshaperPosition];
        view->window->foldSlot = kernel->displayValues[(size_t) P::WaveshaperFold];
        view->setColour (Palette::accentRed);
        view->viewModeButton->setToggleState (threeD, juce::sendNotificationSync);
        view->refresh();
    }

    BenchEditor editor;
    std::unique_ptr<Quessel2DSPKernel> kernel = makeKernel();
    std::unique_ptr<TableWaveshaperViewContainer> view;
};

struct CurveViewBench
{
    CurveViewBench()
    {
        view = std::make_unique<SimpleCurveContainer> (kernel->parameterList->getParameter (P::Lfo1TimeShape), "Time shape", nullptr, nullptr);
        editor.addAndMakeVisible (*view);
        view->setBounds (10, 10, 200, 170);
        // A modulated value, as while an LFO moves the time shape: both curves are drawn.
        view->view->modulationSlot = kernel->displayValues[(size_t) P::Lfo1TimeShape];
        view->view->modulatedFlag = kernel->modulatedFlags[(size_t) P::Lfo1TimeShape];
        kernel->modulatedFlags[(size_t) P::Lfo1TimeShape]->store (1);
        kernel->displayValues[(size_t) P::Lfo1TimeShape]->store (0.8f);
        view->setColour (Palette::accentOrange);
        view->refresh();
    }

    BenchEditor editor;
    std::unique_ptr<Quessel2DSPKernel> kernel = makeKernel();
    std::unique_ptr<SimpleCurveContainer> view;
};

void paint (benchmark::State& state, juce::Component& view, bool rebuild)
{
    juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
    // One paint before timing: the fonts and glyphs a first paint loads are no part of a paint.
    {
        juce::Graphics g (image);
        view.paintEntireComponent (g, false);
    }
    for (auto _ : state)
    {
        if (rebuild)
            view.resized();
        juce::Graphics g (image);
        view.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelData());
    }
    state.SetLabel (std::to_string (view.getWidth()) + "x" + std::to_string (view.getHeight()) + " px");
}

// The whole view (window, sliders and switches); with rebuild, the window alone with its paths
// built anew on every paint, as on the first paint after a change.
void tablePaint (benchmark::State& state, bool threeD, bool rebuild)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    TableViewBench bench (threeD);
    if (rebuild)
        paint (state, *bench.view->window, true);
    else
        paint (state, *bench.view, false);
}

void tableRefresh (benchmark::State& state, bool threeD)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    TableViewBench bench (threeD);
    measureUnchangedRefresh (state, *bench.view, bench.editor.countRepaints(), "pathBuilds",
                             [&] { return bench.view->window->pathBuilds; });
}

void curvePaint (benchmark::State& state, bool rebuild)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    CurveViewBench bench;
    if (rebuild)
        paint (state, *bench.view->view, true);
    else
        paint (state, *bench.view, false);
}

void curveRefresh (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    CurveViewBench bench;
    measureUnchangedRefresh (state, *bench.view, bench.editor.countRepaints(), "pathBuilds",
                             [&] { return bench.view->view->pathBuilds; });
}

const bool registered = [] {
    benchmark::RegisterBenchmark ("TableWaveshaperView/Paint2D", [] (benchmark::State& s) { tablePaint (s, false, false); })->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("TableWaveshaperView/Paint3D", [] (benchmark::State& s) { tablePaint (s, true, false); })->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("TableWaveshaperView/WindowPaintRebuilding3D", [] (benchmark::State& s) { tablePaint (s, true, true); })->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("TableWaveshaperView/RefreshUnchanged2D", [] (benchmark::State& s) { tableRefresh (s, false); })->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("TableWaveshaperView/RefreshUnchanged3D", [] (benchmark::State& s) { tableRefresh (s, true); })->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("SimpleCurveView/Paint", [] (benchmark::State& s) { curvePaint (s, false); })->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("SimpleCurveView/ViewPaintRebuilding", [] (benchmark::State& s) { curvePaint (s, true); })->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("SimpleCurveView/RefreshUnchanged", [] (benchmark::State& s) { curveRefresh (s); })->Unit (benchmark::kMicrosecond);
    return true;
}();
} // namespace
