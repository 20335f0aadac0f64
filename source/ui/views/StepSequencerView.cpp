/*
 * Draws a row of vertical bars, each editing one parameter with the mouse. Construction only
 * creates the bars; attach then binds them to the host's parameters, and until that succeeds a bar
 * draws empty and ignores left presses. Values are not cached for drawing: paint and refresh both
 * read the host parameter, so edits made here and automation take the same path to the screen.
 */
#include "ui/views/StepSequencerView.h"

#include "ui/framework/ContainerSupport.h"
#include "ui/framework/look/DesignFont.h"

#include <cmath>
#include <utility>

StepSequencerStep::StepSequencerStep (ParameterBase* stepParameter, std::string stepName)
    : UIContainer (stepParameter, std::move (stepName))
{
}

StepSequencerStep::~StepSequencerStep() = default;

void StepSequencerStep::attach (ParameterBindings& bindings)
{
    auto& treeState = bindings.state;
    valueTreeState = &treeState;
    if (parameter == nullptr)
        return;
    hostParameter = ContainerSupport::hostParameterOf (treeState, parameter);
    if (hostParameter != nullptr)
        subscription = bindings.subscribe (parameter->identifier, [this] (float) { changed = true; });
}

float StepSequencerStep::normalisedValue() const
{
    if (hostParameter == nullptr)
        return 0.0f;
    const auto& range = hostParameter->getNormalisableRange();
    // Snapping first makes the bar show the stepped value the parameter can really take.
    const float plain = range.snapToLegalValue (ContainerSupport::plainValueOf (*hostParameter));
    return juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (plain));
}

void StepSequencerStep::refresh()
{
    // The flag is cleared before the value is read, so a change delivered in between sets it again
    // for the next refresh. Comparing with lastDrawn also catches a move that raised no flag, and
    // its initial -1 lies outside 0..1, forcing the first repaint.
    const bool flagged = std::exchange (changed, false);
    const float value = normalisedValue();
    if (flagged || value != lastDrawn)
        repaint();
}

void StepSequencerStep::paint (juce::Graphics& g)
{
    const ScopedDesignMetrics metrics (DesignMetrics::of (*this));
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    // What is drawn now includes every change delivered so far.
    changed = false;
    const float v = normalisedValue();
    lastDrawn = v;

    g.setColour (colour.withAlpha ((juce::uint8) 0x66));
    // With v = 0.25 and h = 80 the fill starts at y = 60 and is 20 high.
    g.fillRect (juce::Rectangle<float> (0.0f, (1.0f - v) * h, w, v * h));
    g.setColour (colour);
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, w, h), getLineThickness());
}

void StepSequencerStep::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
    {
        UIContainer::mouseDown (event);
        return;
    }
    if (! isNewPress (event) || hostParameter == nullptr)
        return;

    // Opened once per press, ahead of its first value change; mouseDrag opens none of its own.
    ContainerSupport::beginUndoTransaction (valueTreeState);
    dragging = false;
    pressOpen = true;
    pressY = event.getEventRelativeTo (this).position.y;
    // Anything above the minimum counts as on, so clicking a half-height bar drops it to zero, and
    // the next click raises it to full rather than to its old height.
    wasOn = ContainerSupport::plainValueOf (*hostParameter) > hostParameter->getNormalisableRange().start;
}

void StepSequencerStep::mouseDrag (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown() || ! pressOpen || hostParameter == nullptr || getHeight() <= 0)
        return;
    const float h = (float) getHeight();
    const float y = event.getEventRelativeTo (this).position.y;
    // Half a percent of the height is the hand's tremble on a click, not a drag.
    if (std::abs (std::round (y - pressY)) / h <= 0.005f)
        return;
    // Stays set until the next press, so a drag that returns to its starting point does not toggle
    // on release.
    dragging = true;
    setNormalised (juce::jlimit (0.0f, 1.0f, 1.0f - y / h));
}

void StepSequencerStep::mouseUp (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown() || ! pressOpen)
        return;
    pressOpen = false;
    if (! dragging)
        setNormalised (wasOn ? 0.0f : 1.0f);
}

void StepSequencerStep::setNormalised (float normalised)
{
    if (hostParameter == nullptr)
        return;
    ContainerSupport::setPlainValue (*hostParameter, hostParameter->convertFrom0to1 (normalised));
    repaint();
}

StepSequencerContainer::StepSequencerContainer (Parameter* main, std::vector<Parameter*> extras, std::string containerName)
    : UIContainer (main, std::move (containerName))
{
    needsRefresh = true;
    setInterceptsMouseClicks (false, true);

    std::vector<Parameter*> list { main };
    list.insert (list.end(), extras.begin(), extras.end());
    // A null entry still gets a step, which keeps later parameters in their places.
    for (auto* entry : list)
    {
        auto step = std::make_unique<StepSequencerStep> (entry, entry != nullptr ? entry->identifier : std::string());
        step->hideTitle();
        addAndMakeVisible (*step);
        steps.push_back (std::move (step));
    }
}

StepSequencerContainer::~StepSequencerContainer()
{
    steps.clear();
}

void StepSequencerContainer::attach (ParameterBindings& bindings)
{
    for (auto& step : steps)
    {
        step->attach (bindings);
        // Steps receive the delegate the container holds at this moment, so it has to be set
        // before attach.
        step->delegate = delegate;
    }
}

void StepSequencerContainer::resized()
{
    UIContainer::resized();
    const auto content = getContentBounds();
    for (auto& step : steps)
        step->setVisible (false);
    // Always a sixteenth of the width, so four steps fill only a quarter of the row.
    const float w = (float) content.getWidth() / (float) visibleSteps;
    for (int i = 0; i < visibleSteps && i < (int) steps.size(); ++i)
    {
        // Each x is computed from the fractional width, so rounding does not add up: at width 330
        // from x = 0, w is 20.625 and the last step starts at 309, not 300.
        steps[(std::size_t) i]->setBounds ((int) ((float) content.getX() + (float) i * w), content.getY(), (int) w, content.getHeight());
        steps[(std::size_t) i]->setVisible (true);
    }
}

void StepSequencerContainer::refresh()
{
    for (auto& step : steps)
        step->refresh();
}
