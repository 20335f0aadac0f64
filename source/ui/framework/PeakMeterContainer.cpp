#include "ui/framework/PeakMeterContainer.h"

#include "ui/framework/ContainerSupport.h"
#include "ui/framework/look/DesignFont.h"

#include <algorithm>

void PeakMeterView::paint (juce::Graphics& g)
{
    const int count = barCount();
    for (int i = 0; i < count; ++i)
        paintBar (g, i, count);
}

void PeakMeterView::paintBar (juce::Graphics& g, int i, int count)
{
    double w = (double) getWidth();
    if (! horizontal && narrow)
        w = (double) (int) (w * 0.6);
    const double gap = 2.0 * (double) getLineThickness (DesignMetrics::of (*this));
    const double barWidth = (w - (double) (count - 1) * gap) / (double) count;
    const double x = (barWidth + gap) * (double) i + (double) ((getWidth() - (int) w) / 2);

    g.setColour (accentColour.withAlpha ((juce::uint8) 0x26));
    g.fillRect (juce::Rectangle<double> (x, 0.0, barWidth, (double) getHeight()).toFloat());
    g.setColour (accentColour);

    // A bar the slot has no float for shows its track only.
    if (source == nullptr || i >= sourceCount)
        return;
    const double v = (double) source[i].load();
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
        g.fillRect (bar.toFloat());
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

void PeakMeterContainer::attach (juce::AudioProcessorValueTreeState& treeState)
{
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
    bool changed = false;
    if (view->stereo != view->lastStereo)
    {
        view->lastStereo = view->stereo;
        changed = true;
    }
    const int count = std::min (view->barCount(), view->sourceCount);
    for (int i = 0; i < count; ++i)
    {
        const float value = view->source[i].load();
        if (! (view->levels[i] == value))
        {
            view->levels[i] = value;
            changed = true;
        }
    }
    if (changed)
        view->repaint();
}

void PeakMeterContainer::resized()
{
    UIContainer::resized();
    view->setBounds (getContentBounds());
}
