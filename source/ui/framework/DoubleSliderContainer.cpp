/*
 * Shows two frequency parameters as handles on one bar and lets a drag move either handle or both.
 * Positions run from 0 to 1 across the width and are spaced by note, not by hertz. A drag stores
 * the new position and writes the value to the host; changes arriving through the subscriptions
 * store a position and raise a flag that the next refresh turns into a repaint. Until attach has
 * supplied the host parameters, dragging moves the handles without changing a value. Right-button
 * presses are left to the container, which asks for the value editor.
 */
#include "ui/framework/DoubleSliderContainer.h"

#include "engine/dsp/RangeConverters.h"
#include "ui/framework/ContainerSupport.h"
#include "ui/framework/look/DesignFont.h"

#include <algorithm>
#include <cmath>
#include <utility>

DoubleSliderView::DoubleSliderView()
{
    firstLabel = std::make_unique<juce::Label>();
    secondLabel = std::make_unique<juce::Label>();
    for (auto* label : { firstLabel.get(), secondLabel.get() })
    {
        addAndMakeVisible (*label);
        label->setFont (getDesignFont (DesignMetrics::of (*this)));
        // The labels cover the whole bar, so they must let the mouse through for presses to reach
        // the view.
        label->setInterceptsMouseClicks (false, false);
        label->setColour (juce::Label::textColourId, juce::Colour (Palette::white));
    }
    firstLabel->setJustificationType (juce::Justification::centredLeft);
    secondLabel->setJustificationType (juce::Justification::centredRight);
}

DoubleSliderView::~DoubleSliderView() = default;

// Equal distances on the bar are equal steps in notes. On a logarithmic note scale, bounds of 20
// and 20480 Hz span ten octaves and put 640 Hz, five octaves up, at 0.5.
float DoubleSliderView::positionOf (float value, const ParameterBounds& bounds)
{
    const float low = frequencyToNote (bounds.minimum);
    const float span = frequencyToNote (bounds.maximum) - low;
    // Equal bounds leave no span to divide by, so the handle rests at 0. The result is not
    // clamped: a value outside the bounds gives a position outside 0 to 1.
    return span != 0.0f ? (frequencyToNote (value) - low) / span : 0.0f;
}

// The inverse of positionOf, working on the same note scale; the two must change together or a
// handle would jump away from the pointer when its value comes back.
float DoubleSliderView::valueAt (float position, const ParameterBounds& bounds)
{
    const float low = frequencyToNote (bounds.minimum);
    return noteToFrequency (low + (frequencyToNote (bounds.maximum) - low) * position);
}

void DoubleSliderView::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
        return;
    ContainerSupport::beginUndoTransaction (treeState);
    // The width is raised to at least 1 so that a view not yet laid out does not divide by zero.
    const float c = (float) event.position.x / (float) std::max (1, getWidth());
    dragStart = c;
    const float first = firstPosition;
    const float second = secondPosition;
    const float d1 = std::abs (c - first);
    const float d2 = std::abs (c - second);
    // A press between the handles and more than 0.05 from both moves the pair; any other press
    // takes the nearer handle, the second one on a tie. With handles at 0.2 and 0.8, a press at
    // 0.5 moves both, 0.23 takes the first and 0.9 the second.
    if (first < c && c < second && d1 > 0.05f && d2 > 0.05f)
    {
        dragMode = 2;
        dragStartFirst = first;
        dragStartSecond = second;
    }
    else
        dragMode = d1 < d2 ? 0 : 1;
    // Applied on the press itself: a single handle jumps to the pointer at once, while a pair
    // stays put because the distance moved is still 0.
    applyPosition (event);
}

void DoubleSliderView::mouseDrag (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown())
        applyPosition (event);
}

void DoubleSliderView::mouseUp (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown())
        applyPosition (event);
    // Mode 3 means no drag and makes applyPosition return early, so it is set only after the
    // release position has been applied.
    dragMode = 3;
}

void DoubleSliderView::applyPosition (const juce::MouseEvent& event)
{
    if (dragMode == 3 || firstBounds == nullptr || secondBounds == nullptr)
        return;
    const float b = (float) event.position.x / (float) std::max (1, getWidth());
    auto setFrom = [] (juce::RangedAudioParameter* host, float position, const ParameterBounds& bounds)
    {
        if (host != nullptr)
            ContainerSupport::setPlainValue (*host, valueAt (position, bounds));
    };

    if (dragMode == 0)
    {
        // The position is stored here as well as sent to the host, so the repaint below follows
        // the pointer without waiting for a refresh.
        firstPosition = b;
        setFrom (firstHostParameter, b, *firstBounds);
    }
    else if (dragMode == 1)
    {
        secondPosition = b;
        setFrom (secondHostParameter, b, *secondBounds);
    }
    else
    {
        // Measured from the press, not from the last move. With handles at 0.2 and 0.8 and a press
        // at 0.5, dragging to 0.6 gives -0.1 and so 0.3 and 0.9. Dragging to 0.8 gives 0.5 and
        // 1.1, clamped to 1.0: the gap narrows at the edge, and returns when the pointer moves
        // back because the start positions are kept.
        const float delta = dragStart - b;
        const float first = std::clamp (dragStartFirst - delta, 0.0f, 1.0f);
        const float second = std::clamp (dragStartSecond - delta, 0.0f, 1.0f);
        firstPosition = first;
        secondPosition = second;
        setFrom (firstHostParameter, first, *firstBounds);
        setFrom (secondHostParameter, second, *secondBounds);
    }
    repaint();
}

juce::Colour DoubleSliderView::colourAt (std::size_t i) const
{
    // Fewer colours than parts: the missing parts take the accent colour.
    return i < colours.size() ? juce::Colour (colours[i]) : accentColour;
}

void DoubleSliderView::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const float x1 = w * firstPosition;
    const float x2 = w * secondPosition;

    g.setColour (colourAt (0));
    g.fillRect (0.0f, 0.0f, x1, h);
    // Greying out dims only the band between the handles, to an alpha of 76 out of 255, about 30
    // percent.
    g.setColour (greyedOut ? colourAt (1).withAlpha ((juce::uint8) 0x4c) : colourAt (1));
    // If the first handle lies right of the second, the width would be negative; the limit draws
    // no band instead.
    g.fillRect (x1, 0.0f, std::max (x2 - x1, 0.0f), h);
    g.setColour (colourAt (2));
    g.fillRect (x2, 0.0f, w - x2, h);

    g.setColour (juce::Colour (Palette::white));
    // Each handle is 4 units wide and starts 2 to the left, which centres it on its position.
    g.fillRoundedRectangle (x1 - 2.0f, 0.15f * h, 4.0f, 0.7f * h, 1.6f);
    g.fillRoundedRectangle (x2 - 2.0f, 0.15f * h, 4.0f, 0.7f * h, 1.6f);
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, w, h), 0.5f * getLineThickness (DesignMetrics::of (*this)));

    auto readout = [] (juce::RangedAudioParameter* host)
    {
        if (host == nullptr)
            return juce::String();
        return juce::String (juce::roundToInt (ContainerSupport::plainValueOf (*host))) + " Hz";
    };
    // The readouts come from the host parameters, not from the handle positions, so they show the
    // snapped value rounded to whole hertz. A missing host parameter leaves its label empty.
    firstLabel->setText (readout (firstHostParameter), juce::dontSendNotification);
    secondLabel->setText (readout (secondHostParameter), juce::dontSendNotification);
}

void DoubleSliderView::resized()
{
    for (auto* label : { firstLabel.get(), secondLabel.get() })
    {
        label->setBounds (getLocalBounds());
        label->setFont (getDesignFont (DesignMetrics::of (*this)));
    }
}

DoubleSliderContainer::DoubleSliderContainer (Parameter* first, Parameter* second, std::string containerName,
                                              std::vector<std::uint32_t> colours)
    : UIContainer (first, std::move (containerName))
{
    view = std::make_unique<DoubleSliderView>();
    addAndMakeVisible (*view);
    needsRefresh = true;
    view->firstParameter = first;
    view->secondParameter = second;
    // A null parameter gives bounds of 0 to 1 and an empty identifier. The host lookup in attach
    // then yields null, and that handle writes nothing.
    view->firstBounds = std::make_unique<ParameterBounds> (first);
    view->secondBounds = std::make_unique<ParameterBounds> (second);
    view->colours = std::move (colours);
}

DoubleSliderContainer::~DoubleSliderContainer()
{
    view.reset();
}

void DoubleSliderContainer::attach (ParameterBindings& bindings)
{
    // A set tree state marks the view as attached, so a repeated call does not subscribe again.
    if (view->treeState != nullptr)
        return;
    auto& treeState = bindings.state;
    view->firstHostParameter = ContainerSupport::hostParameterOf (treeState, view->firstBounds->parameterID);
    view->secondHostParameter = ContainerSupport::hostParameterOf (treeState, view->secondBounds->parameterID);
    view->treeState = &treeState;
    auto* shown = view.get();
    // The callbacks only store a position and raise the flag; several changes between two
    // refreshes therefore cost one repaint.
    const auto showFirst = [shown] (float value)
    {
        shown->firstPosition = DoubleSliderView::positionOf (value, *shown->firstBounds);
        shown->needsRepaint = true;
    };
    const auto showSecond = [shown] (float value)
    {
        shown->secondPosition = DoubleSliderView::positionOf (value, *shown->secondBounds);
        shown->needsRepaint = true;
    };
    firstSubscription = bindings.subscribe (view->firstBounds->parameterID, showFirst);
    secondSubscription = bindings.subscribe (view->secondBounds->parameterID, showSecond);
    // Places the handles from the current values, so they do not depend on a later change to reach
    // their starting positions.
    if (view->firstHostParameter != nullptr)
        showFirst (ContainerSupport::plainValueOf (*view->firstHostParameter));
    if (view->secondHostParameter != nullptr)
        showSecond (ContainerSupport::plainValueOf (*view->secondHostParameter));
}

void DoubleSliderContainer::refresh()
{
    // Reads and clears the flag in one step, so an unchanged view is not repainted.
    if (std::exchange (view->needsRepaint, false))
        view->repaint();
}

void DoubleSliderContainer::setGreyedOut (bool shouldBeGreyed)
{
    UIContainer::setGreyedOut (shouldBeGreyed);
    view->greyedOut = shouldBeGreyed;
}

void DoubleSliderContainer::resized()
{
    UIContainer::resized();
    view->setBounds (getContentBounds());
}

void DoubleSliderContainer::mouseDown (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown() || delegate == nullptr || ! isNewPress (event))
        return;
    // Both parameters go into one request, first then second, each titled from its identifier,
    // whichever handle is nearer to the press.
    requestControlEditor ({ ControlEditorItem (juce::String (makeTitleFromParameterID (view->firstBounds->parameterID)), view->firstParameter),
                            ControlEditorItem (juce::String (makeTitleFromParameterID (view->secondBounds->parameterID)), view->secondParameter) });
}
