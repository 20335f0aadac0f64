#pragma once

#include "ui/framework/UIContainer.h"
#include "ui/framework/look/DesignMetrics.h"
#include "support/RepaintCounter.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

// What the editor-view benchmarks share: an editor to place views in, a way to count the repaints
// that reach it, and the measurement of an editor tick with nothing changed.

// Stands in for the product's editor at 500 pixels high: views inside it find their design
// metrics here, as they would in the editor's window.
class BenchEditor : public juce::Component, public DesignMetricsProvider
{
public:
    BenchEditor() : metrics (DesignMetrics::compute (500.0f, true, false))
    {
        setBounds (0, 0, 1000, 500);
        setVisible (true);
    }
    const DesignMetrics& getDesignMetrics() const noexcept override { return metrics; }

    // Installs a repaint counter on the editor (which owns it) and returns it.
    RepaintCounter& countRepaints()
    {
        auto* counter = new RepaintCounter();
        setCachedComponentImage (counter);
        return *counter;
    }

    DesignMetrics metrics;
};

// One editor tick's refresh of a view with nothing changed, timed per tick. The view is painted
// once first, so its paths are current; afterwards it is painted again, so a path a refresh only
// marked stale is built and counted too. Reports the repaints that reached the editor as
// "repaints" and the view's path builds (read through pathBuilds) under buildsName; both must
// stay 0.
template <typename PathBuilds>
void measureUnchangedRefresh (benchmark::State& state, UIContainer& view, RepaintCounter& counter, const char* buildsName,
                              PathBuilds pathBuilds)
{
    juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
    {
        juce::Graphics g (image);
        view.paintEntireComponent (g, false);
    }
    counter.count = 0;
    const auto builds = pathBuilds();
    for (auto _ : state)
        view.refresh();
    {
        juce::Graphics g (image);
        view.paintEntireComponent (g, false);
    }
    state.counters["repaints"] = (double) counter.count;
    state.counters[buildsName] = (double) (pathBuilds() - builds);
}
