#include "ui/framework/PeakMeterContainer.h"

#include "ui/framework/ContainerSupport.h"
#include "ui/framework/RepaintArea.h"
#include "ui/framework/look/DesignFont.h"

#include <algorithm>

void PeakMeterView::paint (juce::Graphics& g)
{
    const int count = barCount();
    for (int i = 0; i < count; ++i)
        paintBar (g, i, count);
}

juce::Rectangle<double> PeakMeterView::trackArea (int i, int count) const
{
    double w = (double) getWidth();
    if (! horizontal && narrow)
        w = (double) (int) (w * 0.6);
    const double gap = 2.0 * (double) getLineThickness (DesignMetrics::of (*this));
    const double barWidth = (w - (double) (count - 1) * gap) / (double) count;
    const double x = (barWidth + gap) * (double) i + (double) ((getWidth() - (int) w) / 2);
    return { x, 0.0, barWidth, (double) getHeight() };
}

juce::Rectangle<double> PeakMeterView::barArea (int i, int count, float value) const
{
    return barIn (trackArea (i, count), value);
}

juce::Rectangle<double> PeakMeterView::barIn (juce::Rectangle<double> track, float value) const
{
    const double x = track.getX();
    const double barWidth = track.getWidth();
    const double v = (double) value;
    double t = 0.0;
    if (decibels)
        t = std::clamp ((1.0 - (v - 20.0) / 80.0) * 1.5, 0.0, 1.0);
    else
        t = std::clamp (v, bipolar ? -1.0 : 0.0, 1.0);
    if (! (t == t))
        t = 0.0;

    double h = (double) getHeight();
    double y = 0.0;
    juce::Rectangle<double> bar;
    if (horizontal)
        bar = { x, 0.0, t * barWidth, h };
    else
    {
        if (bipolar)
        {
            h *= 0.5;
            t = -t;
            y = h;
        }
        else if (fromBottom)
        {
            // t is the length a bar hangs from the top; anchored at the bottom the bar shows the
            // rest, from t down to the bottom edge. Slots meant for such a meter publish one minus
            // their level (the envelope follower's does), so silence or a switched-off
            // modulator leaves the meter dark.
            t -= 1.0;
            y = h;
        }
        bar = t < 0.0 ? juce::Rectangle<double> (x, y + h * t, barWidth, -h * t) : juce::Rectangle<double> (x, y, barWidth, h * t);
    }
    if (bar.getWidth() > 0.0 && bar.getHeight() > 0.0)
        return bar;
    return {};
}

float PeakMeterView::valueOf (int i) const
{
    return heldLevels ? levels[i] : source[i].load();
}

void PeakMeterView::paintBar (juce::Graphics& g, int i, int count)
{
    g.setColour (accentColour.withAlpha ((juce::uint8) 0x26));
    g.fillRect (trackArea (i, count).toFloat());
    g.setColour (accentColour);

    // A bar the slot has no float for shows its track only.
    if (source == nullptr || i >= sourceCount)
        return;
    const auto bar = barArea (i, count, valueOf (i));
    if (! bar.isEmpty())
        g.fillRect (bar.toFloat());
}

namespace
{
// The renderer places a filled rectangle's edges to 1/256 of a pixel: two edges that agree there
// give the same pixels.
int subpixel (double edge)
{
    return juce::roundToInt (edge * 256.0);
}

// Adds the pixels between two positions of one edge, when it moved.
void addEdgeSpan (juce::RectangleList<int>& area, double a, double b, bool alongX, const juce::Rectangle<double>& track)
{
    if (subpixel (a) == subpixel (b))
        return;
    const double low = std::min (a, b), high = std::max (a, b);
    const auto span = alongX ? juce::Rectangle<double> (low, track.getY(), high - low, track.getHeight())
                             : juce::Rectangle<double> (track.getX(), low, track.getWidth(), high - low);
    area.add (span.getSmallestIntegerContainer());
}
} // namespace

juce::RectangleList<int> PeakMeterView::changedArea (int i, int count, float before, float after) const
{
    juce::RectangleList<int> area;
    const auto track = trackArea (i, count);
    const auto was = barIn (track, before);
    const auto now = barIn (track, after);
    if (was.isEmpty() && now.isEmpty())
        return area;
    if (was.isEmpty() || now.isEmpty())
    {
        area.add ((was.isEmpty() ? now : was).getSmallestIntegerContainer());
        return area;
    }
    // A bar keeps its width (its height, lying) and moves its two ends.
    if (horizontal)
    {
        addEdgeSpan (area, was.getX(), now.getX(), true, track);
        addEdgeSpan (area, was.getRight(), now.getRight(), true, track);
    }
    else
    {
        addEdgeSpan (area, was.getY(), now.getY(), false, track);
        addEdgeSpan (area, was.getBottom(), now.getBottom(), false, track);
    }
    return area;
}

PeakMeterContainer::PeakMeterContainer (ParameterBase* entry, std::string containerName) : UIContainer (entry, std::move (containerName))
{
    view = std::make_unique<PeakMeterView>();
    addAndMakeVisible (*view);
    needsRefresh = true;
}

PeakMeterContainer::~PeakMeterContainer()
{
    view.reset();
}

void PeakMeterContainer::attach (ParameterBindings& bindings)
{
    auto& treeState = bindings.state;
    view->source = ContainerSupport::displaySlotOf (ContainerSupport::kernelOf (treeState), parameter);
    view->sourceCount = view->source != nullptr ? parameter->displaySlots : 0;
}

void PeakMeterContainer::setColour (std::uint32_t argb)
{
    accentColour = juce::Colour (argb);
    view->accentColour = accentColour;
}

void PeakMeterContainer::refresh()
{
    // The view draws the levels taken here, so that what it paints is what the changed area
    // was worked out from.
    view->heldLevels = true;
    if (view->stereo != view->lastStereo)
    {
        view->lastStereo = view->stereo;
        const int count = std::min (view->barCount(), view->sourceCount);
        for (int i = 0; i < count; ++i)
            view->levels[i] = view->source[i].load();
        view->repaint();
        return;
    }
    const int bars = view->barCount();
    const int count = std::min (bars, view->sourceCount);
    juce::RectangleList<int> changed;
    for (int i = 0; i < count; ++i)
    {
        const float value = view->source[i].load();
        if (! (view->levels[i] == value))
        {
            changed.add (view->changedArea (i, bars, view->levels[i], value));
            view->levels[i] = value;
        }
    }
    // Only the pixels between a bar's old and new ends change; a level that moved by less than
    // the renderer places an edge repaints nothing. The spans of neighbouring bars usually lie
    // close together and are repainted as one rectangle.
    for (const auto& area : RepaintArea::joinedWhereCheap (changed))
        view->repaint (area);
}

void PeakMeterContainer::resized()
{
    UIContainer::resized();
    view->setBounds (getContentBounds());
}
