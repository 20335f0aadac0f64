/*
 * Shows three compressor bands side by side, each with a lower and an upper threshold line that
 * can be dragged and two level meters. The outer container splits the thresholds into pairs and
 * the display run into two floats per band, then passes attach, refresh, colour and greying down.
 * Parameter changes only set a flag in the band container; its refresh turns that flag and new
 * meter readings into one repaint of the view. The view itself keeps no threshold values and reads
 * them from the parameters whenever it paints or handles the mouse.
 */
#include "ui/views/MultibandCompressorView.h"

#include "ui/framework/ContainerSupport.h"
#include "ui/framework/look/DesignFont.h"
#include "ui/framework/look/DesignMetrics.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
// How close (in the parameter's plain units) a press must come to a line to grab it alone.
constexpr float grabDistance = 3.0f;

// Lighter shrinks each channel's distance from 255, darker shrinks the channel itself: 0 becomes
// 72 or stays 0, and 255 stays 255 or becomes 182. The fixed alpha of 0x66 makes both fills 40%
// opaque.
juce::Colour shade (juce::Colour c, bool lighter)
{
    constexpr float factor = 0.71428573f;
    auto component = [&] (juce::uint8 v) {
        return (juce::uint8) (lighter ? (int) (255.0f - (float) (255 - v) * factor) : (int) ((float) v * factor));
    };
    return juce::Colour (component (c.getRed()), component (c.getGreen()), component (c.getBlue()), (juce::uint8) 0x66);
}
} // namespace

// --- MultibandCompressorBandView --------------------------------------------------------------

MultibandCompressorBandView::MultibandCompressorBandView()
{
    accentColour = juce::Colour (0xff00b8f8);
}

// The upper parameter's range is the scale for both lines and both meters, so that equal values
// sit at equal heights. With a linear range of -60 to 0, -15 gives 0.75 and is drawn a quarter of
// the way down.
float MultibandCompressorBandView::fractionOf (float plainValue) const
{
    if (upperParameter == nullptr || std::isnan (plainValue))
        return 0.0f;
    const auto& range = upperParameter->getNormalisableRange();
    // Infinite levels pin to the ends of the range rather than leaving it.
    const float clamped = std::clamp (plainValue, range.start, range.end);
    return std::clamp (range.convertTo0to1 (range.snapToLegalValue (clamped)), 0.0f, 1.0f);
}

// The inverse of fractionOf for a mouse position, with the range's end at the top. Positions
// outside the view pin to the nearest end, so a drag may leave the component, and a view without
// height gives the range's start.
float MultibandCompressorBandView::valueAt (float y) const
{
    if (upperParameter == nullptr)
        return 0.0f;
    const float h = (float) getHeight();
    const float n = h > 0.0f ? std::clamp (1.0f - y / h, 0.0f, 1.0f) : 0.0f;
    const auto& range = upperParameter->getNormalisableRange();
    return range.snapToLegalValue (range.convertFrom0to1 (n));
}

MultibandCompressorBandView::Grab MultibandCompressorBandView::grabAt (float value) const
{
    const float upper = ContainerSupport::plainValueOf (*upperParameter);
    const float lower = ContainerSupport::plainValueOf (*lowerParameter);
    if (value > upper || std::abs (value - upper) <= grabDistance)
        return Grab::upper;
    if (value < lower || std::abs (value - lower) <= grabDistance)
        return Grab::lower;
    return Grab::both;
}

void MultibandCompressorBandView::paint (juce::Graphics& g)
{
    const auto& metrics = DesignMetrics::of (*this);
    const float w = (float) getWidth(), h = (float) getHeight();
    if (w <= 0.0f || h <= 0.0f)
        return;
    const float line = getLineThickness (metrics);

    if (hasParameters())
    {
        // The lighter fill rises from the bottom to the lower line and the darker one hangs from
        // the top to the upper line; the span between the thresholds stays unfilled.
        const float nL = fractionOf (ContainerSupport::plainValueOf (*lowerParameter));
        const float nU = fractionOf (ContainerSupport::plainValueOf (*upperParameter));
        g.setColour (shade (accentColour, true));
        g.fillRect (juce::Rectangle<float> (0.0f, (1.0f - nL) * h, w, nL * h));
        g.setColour (shade (accentColour, false));
        g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, w, (1.0f - nU) * h));

        const auto lineColour = juce::Colours::white.withAlpha (greyedOut ? (juce::uint8) 0x80 : (juce::uint8) 0xff);
        auto drawLine = [&] (float n, bool hovered) {
            juce::Path p;
            p.startNewSubPath (0.0f, (1.0f - n) * h);
            p.lineTo (w, (1.0f - n) * h);
            g.setColour (lineColour);
            g.strokePath (p, juce::PathStrokeType (hovered && ! greyedOut ? 2.0f * line : line));
        };
        drawLine (nU, upperHovered);
        drawLine (nL, lowerHovered);
    }

    // The meters need only the upper parameter, because fractionOf takes its scale from it.
    if (! greyedOut && upperParameter != nullptr)
    {
        const float m = 8.0f * line;
        const float x = (w - m) / 2.0f;
        // The bar grows from the bottom. A NaN level comes back as 0 here and draws no bar.
        float n = fractionOf (barLevel);
        g.setColour (meterColour);
        if (n > 0.0f)
            g.fillRect (juce::Rectangle<float> (x, (1.0f - n) * h, m, n * h));
        // A level that is not a number places no marker.
        if (! std::isnan (markerLevel))
        {
            n = fractionOf (markerLevel);
            g.setColour (juce::Colour (0xffffa600));
            // The marker's top edge is at its level, and its thickness extends downwards from
            // there.
            g.fillRect (juce::Rectangle<float> (x, (1.0f - n) * h, m, 2.0f * line));
        }
    }

    g.setColour (juce::Colours::white);
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, w, h), getHalfLineThickness (metrics));
}

// Uses the same test as a press, so the thickened lines are the ones a press here would take. Both
// thicken between the thresholds.
void MultibandCompressorBandView::mouseMove (const juce::MouseEvent& event)
{
    if (! hasParameters())
        return;
    const auto grab = grabAt (valueAt ((float) event.position.y));
    const bool upper = grab != Grab::lower;
    const bool lower = grab != Grab::upper;
    if (upper != upperHovered || lower != lowerHovered)
    {
        upperHovered = upper;
        lowerHovered = lower;
        repaint();
    }
}

void MultibandCompressorBandView::mouseExit (const juce::MouseEvent&)
{
    if (upperHovered || lowerHovered)
    {
        upperHovered = lowerHovered = false;
        repaint();
    }
}

// Records what the drag will move and each line's value at the press. mouseDrag works from these
// starting values, not from the previous drag step.
void MultibandCompressorBandView::mouseDown (const juce::MouseEvent& event)
{
    // The right button is left to the container, which opens the control editor with it.
    if (event.mods.isRightButtonDown())
        return;
    ContainerSupport::beginUndoTransaction (valueTreeState);
    // Cleared before the parameter check, so targets from an earlier press cannot survive into
    // this one.
    dragTargets.clear();
    if (! hasParameters())
        return;
    pressValue = valueAt ((float) event.position.y);
    const auto grab = grabAt (pressValue);
    if (grab != Grab::lower)
        dragTargets.push_back ({ upperParameter, ContainerSupport::plainValueOf (*upperParameter) });
    if (grab != Grab::upper)
        dragTargets.push_back ({ lowerParameter, ContainerSupport::plainValueOf (*lowerParameter) });
}

// Moves each target by the distance from the press, so a line does not jump to the pointer. A
// press at -30 dragged to -25 takes lines at -20 and -40 to -15 and -35.
void MultibandCompressorBandView::mouseDrag (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown() || ! hasParameters())
        return;
    const float v = valueAt ((float) event.position.y);
    for (const auto& target : dragTargets)
    {
        ContainerSupport::setPlainValue (*target.parameter, v - pressValue + target.startValue);
        // Both values are read back after the write, so the comparison uses what the parameters
        // now hold, not what was asked for.
        const float lower = ContainerSupport::plainValueOf (*lowerParameter);
        const float upper = ContainerSupport::plainValueOf (*upperParameter);
        // The moved line pushes the other along to keep lower <= upper: an upper line taken to -45
        // past a lower one at -40 brings that to -45 too. When both are dragged, the lower target
        // comes second and is then set from its own start value.
        if (lower > upper)
        {
            if (target.parameter == upperParameter)
                ContainerSupport::setPlainValue (*lowerParameter, upper);
            else
                ContainerSupport::setPlainValue (*upperParameter, lower);
        }
    }
    repaint();
}

void MultibandCompressorBandView::mouseUp (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown())
        dragTargets.clear();
}

// --- MultibandCompressorBandContainer ---------------------------------------------------------

MultibandCompressorBandContainer::MultibandCompressorBandContainer (Parameter* lower, Parameter* upper, std::string bandName)
    : UIContainer (lower, std::move (bandName)), lowerParameter (lower), upperParameter (upper)
{
    view = std::make_unique<MultibandCompressorBandView>();
    addAndMakeVisible (*view);
}

MultibandCompressorBandContainer::~MultibandCompressorBandContainer()
{
    view.reset();
}

// May run again: the old subscriptions are dropped first, so a parameter change is not reported
// twice.
void MultibandCompressorBandContainer::attach (ParameterBindings& bindings)
{
    auto& treeState = bindings.state;
    view->valueTreeState = &treeState;
    subscriptions.clear();
    // Either threshold may be null or absent from the tree; such a one gets no subscription and
    // leaves a null pointer in the view.
    for (auto* p : { lowerParameter, upperParameter })
        if (p != nullptr && ContainerSupport::hostParameterOf (treeState, p) != nullptr)
            subscriptions.push_back (bindings.subscribe (p->identifier, [this] (float) { needsRepaint = true; }));
    // A band without both thresholds in the tree draws its frame and meters but cannot be moved.
    view->lowerParameter = lowerParameter != nullptr ? ContainerSupport::hostParameterOf (treeState, lowerParameter) : nullptr;
    view->upperParameter = upperParameter != nullptr ? ContainerSupport::hostParameterOf (treeState, upperParameter) : nullptr;
}

void MultibandCompressorBandContainer::refresh()
{
    bool changed = false;
    // Having value 1 means that both floats are there: 0 is the marker and 1 the bar.
    if (displaySlot.has (1))
    {
        const float marker = displaySlot.read (0), bar = displaySlot.read (1);
        if (! sameDisplayValue (marker, view->markerLevel) || ! sameDisplayValue (bar, view->barLevel))
        {
            view->markerLevel = marker;
            view->barLevel = bar;
            changed = true;
        }
    }
    // Reads and clears the flag in one step, so several parameter changes between two refreshes
    // cost one repaint.
    if (std::exchange (needsRepaint, false))
        changed = true;
    if (changed)
        view->repaint();
}

void MultibandCompressorBandContainer::resized()
{
    UIContainer::resized();
    view->setBounds (getContentBounds());
}

void MultibandCompressorBandContainer::setColour (std::uint32_t argb)
{
    accentColour = juce::Colour (argb);
    view->accentColour = accentColour;
}

void MultibandCompressorBandContainer::setGreyedOut (bool shouldBeGreyed)
{
    UIContainer::setGreyedOut (shouldBeGreyed);
    view->greyedOut = shouldBeGreyed;
    // The repaint is needed at once, as greying hides the meters, halves the opacity of the lines
    // and stops the hover thickening.
    view->repaint();
}

// Offers one editor entry for each threshold that exists, lower before upper, and opens nothing
// when the band has neither.
void MultibandCompressorBandContainer::mouseDown (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown() || delegate == nullptr || ! isNewPress (event))
        return;
    std::vector<ControlEditorItem> items;
    for (auto* p : { lowerParameter, upperParameter })
        if (p != nullptr)
            items.emplace_back (juce::String (makeTitleFromParameterID (p->identifier)), p);
    if (! items.empty())
        requestControlEditor (std::move (items));
}

// --- MultibandCompressorContainer -------------------------------------------------------------

MultibandCompressorContainer::MultibandCompressorContainer (ParameterBase* displayParameter, std::vector<Parameter*> thresholds,
                                                            std::string containerName)
    : UIContainer (displayParameter, std::move (containerName))
{
    static const char* const names[] = { "LOW", "MID", "HIGH" };
    // A description with fewer thresholds leaves the missing lines of its bands unbound.
    thresholds.resize (6, nullptr);
    for (int i = 0; i < 3; ++i)
    {
        // Thresholds come in pairs, lower then upper, in band order, so MID takes entries 2 and 3.
        bands.push_back (std::make_unique<MultibandCompressorBandContainer> (thresholds[(size_t) (2 * i)], thresholds[(size_t) (2 * i + 1)], names[i]));
        addAndMakeVisible (*bands.back());
    }
    needsRefresh = true;
}

MultibandCompressorContainer::~MultibandCompressorContainer()
{
    bands.clear();
}

void MultibandCompressorContainer::attach (ParameterBindings& bindings)
{
    auto& treeState = bindings.state;
    const auto run = displayRunOf (ContainerSupport::kernelOf (treeState), parameter);
    for (size_t i = 0; i < bands.size(); ++i)
    {
        // Each band reads two floats; a band the run does not fully cover shows no meters.
        const auto bandRun = run.advancedBy (2 * (int) i);
        // The length of 2 limits the band to its own floats; HIGH, for example, gets those at
        // offsets 4 and 5 of the whole run.
        bands[i]->displaySlot = bandRun.has (1) ? DisplayRun { bandRun.first, 2 } : DisplayRun {};
        bands[i]->attach (bindings);
        // Passed on as it stands at this moment. A band whose delegate is null ignores the right
        // click that opens its editor.
        bands[i]->delegate = delegate;
    }
}

// Start and width are truncated separately: at width 100 the bands start at 0, 33 and 66, each 33
// wide, and the last pixel stays free.
void MultibandCompressorContainer::resized()
{
    const int n = (int) bands.size();
    const int w = getWidth();
    for (int i = 0; i < n; ++i)
        bands[(size_t) i]->setBounds ((int) ((float) i * (float) w / (float) n), 0, (int) ((float) w / (float) n), getHeight());
}

// Only passes the call on; each band decides for itself whether its view must be repainted.
void MultibandCompressorContainer::refresh()
{
    for (auto& band : bands)
        band->refresh();
}

void MultibandCompressorContainer::setColour (std::uint32_t argb)
{
    accentColour = juce::Colour (argb);
    for (auto& band : bands)
        band->setColour (argb);
}

void MultibandCompressorContainer::setGreyedOut (bool shouldBeGreyed)
{
    UIContainer::setGreyedOut (shouldBeGreyed);
    for (auto& band : bands)
        band->setGreyedOut (shouldBeGreyed);
}
