#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Counts repaint requests that reach an editor: installed as the editor's cached image, it hears
// every repaint of a visible component inside it. The editor then paints nothing itself, so tests
// and benchmarks install it only to count.
class RepaintCounter : public juce::CachedComponentImage
{
public:
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { ++count; return true; }
    bool invalidate (const juce::Rectangle<int>&) override { ++count; return true; }
    void releaseResources() override {}

    int count = 0;
};

// Records where repaints of one component land (in its own coordinates), a whole-component
// repaint as its bounds. Like the counter, the component then paints nothing itself: remove it
// (taking the areas first) before rendering.
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    explicit RepaintRecorder (juce::Component& owner) : component (owner) {}

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { areas.add (component.getLocalBounds()); return true; }
    bool invalidate (const juce::Rectangle<int>& area) override { areas.add (area); return true; }
    void releaseResources() override {}

    juce::Component& component;
    juce::RectangleList<int> areas;
};
