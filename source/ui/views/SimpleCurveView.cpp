/*
 * Draws a bend curve for one parameter, with an optional second curve for its modulated value and
 * a dot for a modulator's output, and lets the mouse change the parameter. attach() connects the
 * view to the host parameter, the engine's display slots and the bindings. Delivered changes and
 * hovering just set needsRedraw; refresh() takes that flag, polls the slots and asks for at most
 * one repaint of the view. paint() then works from the values refresh() stored and from cached
 * paths, which are rebuilt when the bend, polarity or size differs.
 */
#include "ui/views/SimpleCurveView.h"

#include "ui/framework/ContainerSupport.h"
#include "ui/framework/look/DesignFont.h"
#include "ui/framework/look/DesignMetrics.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace
{
bool sameBits (float a, float b) noexcept
{
    // Comparing bits makes a NaN equal to itself, so an unchanged NaN causes no endless rebuilding
    // or repainting. The price is that 0 and -0 count as different.
    return std::bit_cast<std::uint32_t> (a) == std::bit_cast<std::uint32_t> (b);
}

// A normalised value as the parameter's plain value, snapped to a legal one.
float plainOf (const juce::RangedAudioParameter& parameter, float normalised)
{
    const auto& range = parameter.getNormalisableRange();
    return range.snapToLegalValue (range.convertFrom0to1 (std::clamp (normalised, 0.0f, 1.0f)));
}

// k as drawn: kept inside (-1, 1) so that the curve's denominator cannot vanish, and 0 when not
// finite (a host may set NaN). The curve and its dot both use it, so the dot stays on the curve.
float drawnBend (float k) noexcept
{
    return std::isfinite (k) ? std::clamp (k, -0.999f, 0.999f) : 0.0f;
}
} // namespace

float SimpleCurveView::curve (float x, float k) noexcept
{
    // Keeps 0 and ±1 fixed for a k inside (-1, 1), and abs makes the negative half mirror the
    // positive one. A positive k sags below the diagonal: x = 0.5 with k = 0.5 gives 0.25 / 1 =
    // 0.25.
    return x * (1.0f - k) / (1.0f + k - 2.0f * k * std::abs (x));
}

float SimpleCurveView::inverse (float y, float k) noexcept
{
    // This is curve() with the sign of k turned round: y = 0.25 with k = 0.5 gives 0.375 / 0.75 =
    // 0.5, undoing the example above.
    return y * (1.0f + k) / (1.0f - k + 2.0f * k * std::abs (y));
}

float SimpleCurveView::currentValue() const
{
    return parameter != nullptr ? ContainerSupport::plainValueOf (*parameter) : 0.0f;
}

bool SimpleCurveView::showsModulatedCurve() const
{
    // modulatedValue is a plain value, converted in refresh(), so it can be compared directly with
    // the parameter's own.
    return modulationSlot != nullptr && modulationKnown && modulatedValue != currentValue();
}

const juce::Path& SimpleCurveView::curvePath (CachedCurve& cache, float k)
{
    // The returned reference points into the cache and is overwritten by the next rebuild of that
    // same cache. The main and modulated curves have separate caches so that drawing one does not
    // evict the other.
    const bool isBipolar = bipolar;
    if (cache.valid && sameBits (cache.k, k) && cache.bipolar == isBipolar && cache.bounds == getLocalBounds())
        return cache.path;

    ++pathBuilds;
    cache.path.clear();
    // The key is the raw k, not the bend limited by drawnBend(), so that it matches what callers
    // pass in next time.
    cache.k = k;
    cache.bipolar = isBipolar;
    cache.bounds = getLocalBounds();
    cache.valid = true;

    const float bend = drawnBend (k);
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    // Bipolar output spans 2 instead of 1, so it is halved to fit the height: x = -1 lands at h, 0
    // at half the height and 1 at the top.
    const float scale = isBipolar ? 0.5f : 1.0f;
    cache.path.startNewSubPath (0.0f, h);
    for (int i = 0; i < 100; ++i)
    {
        const float u = (float) i / 100.0f;
        const float x = isBipolar ? 2.0f * u - 1.0f : u;
        cache.path.lineTo (u * w, (1.0f - curve (x, bend)) * scale * h);
    }
    // The loop stops at u = 0.99; this adds the end point exactly, as the curve reaches 1 at x = 1
    // whatever the bend.
    cache.path.lineTo (w, 0.0f);
    return cache.path;
}

void SimpleCurveView::paint (juce::Graphics& g)
{
    const float t = getLineThickness (DesignMetrics::of (*this));
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const float k = currentValue();

    auto strokeCurve = [&] (const juce::Path& path, float alpha, bool hoverAware)
    {
        // Greyed out, both curves get the same faint alpha, whatever was asked for.
        const auto a = greyedOut ? (juce::uint8) 26 : (juce::uint8) ContainerSupport::roundToInt (255.0f * alpha);
        g.setColour (accentColour.withAlpha (a));
        const float width = (hoverAware && hovered ? 2.2f : 1.8f) * t;
        g.strokePath (path, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };

    strokeCurve (curvePath (mainCurve, k), 0.5f, true);
    if (showsModulatedCurve())
        strokeCurve (curvePath (modulatedCurve, modulatedValue), 0.2f, false);

    // The range test also rejects NaN, so the arithmetic below sees finite values in -1...1.
    if (dotSlot != nullptr && dotValue >= -1.0f && dotValue <= 1.0f)
    {
        // The slot gives the curve's output, so the inverse finds the input to place the dot at.
        // Unipolar with k = 0.5, a value of 0.25 gives input 0.5 and a centre at half the width
        // and 0.75 of the height, on the drawn curve.
        const float input = inverse (dotValue, drawnBend (k));
        const bool isBipolar = bipolar;
        const juce::Point<float> centre = isBipolar ? juce::Point<float> (w * (input + 1.0f) / 2.0f, (1.0f - dotValue) / 2.0f * h)
                                                    : juce::Point<float> (w * input, (1.0f - dotValue) * h);
        const float diameter = 5.0f * t;
        g.setColour (greyedOut ? accentColour.withAlpha ((juce::uint8) 102) : accentColour);
        g.fillEllipse (centre.x - diameter / 2.0f, centre.y - diameter / 2.0f, diameter, diameter);
    }

    g.setColour (juce::Colour (Palette::white).withAlpha (greyedOut ? (juce::uint8) 102 : (juce::uint8) 255));
    juce::Path outline;
    outline.addRectangle (0.0f, 0.0f, w, h);
    g.strokePath (outline, juce::PathStrokeType (0.5f * t));
}

void SimpleCurveView::resized()
{
    // Clearing the flags forces a rebuild at the next paint, as the points are stored in pixels.
    mainCurve.valid = false;
    modulatedCurve.valid = false;
}

void SimpleCurveView::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    needsRedraw = true;
}

void SimpleCurveView::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    needsRedraw = true;
}

void SimpleCurveView::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
        return;
    // The transaction begins at the press, before the drag writes its first value.
    ContainerSupport::beginUndoTransaction (valueTreeState);
    mouseDownPosition = event.getPosition();
    valueAtMouseDown = currentValue();
}

void SimpleCurveView::mouseDrag (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
        return;
    const auto p = event.getPosition();
    // Projects the movement since the press onto the down-right diagonal; 0.7071 is 1/√2. In a 100
    // by 100 view, 50 right and 50 down give d = 70.71, half the diagonal, which adds 1. Moving 50
    // right and 50 up cancels out to 0.
    const float d = 0.7071f * (float) (p.x + p.y) - 0.7071f * (float) (mouseDownPosition.x + mouseDownPosition.y);
    const float diagonal = std::sqrt ((float) (getWidth() * getWidth() + getHeight() * getHeight()));
    if (diagonal <= 0.0f)
        return;
    // Starts from the value at the press rather than the current one, so snapping and rounding do
    // not build up over the drag.
    setValue (valueAtMouseDown + d / (0.5f * diagonal));
}

void SimpleCurveView::mouseDoubleClick (const juce::MouseEvent&)
{
    // attach() fills in the default from the host parameter; until then it is 0.
    setValue (defaultValue);
}

void SimpleCurveView::setValue (float plainValue)
{
    // Nothing is redrawn here: the change comes back through the subscription made in attach(),
    // which sets needsRedraw. Without a parameter the mouse has no effect.
    if (parameter != nullptr)
        ContainerSupport::setPlainValue (*parameter, plainValue);
}

SimpleCurveContainer::SimpleCurveContainer (Parameter* curve, std::string containerName, ParameterUI* dots, Parameter* bipolarChoice)
    : UIContainer (curve, containerName)
{
    view = std::make_unique<SimpleCurveView>();
    addAndMakeVisible (*view);
    // The selector is optional, so the other methods test it for null. Being added after the view,
    // it lies on top of the curve.
    if (bipolarChoice != nullptr)
    {
        bipolarSelector = std::make_unique<RadioContainer> (bipolarChoice, containerName, std::vector<std::string>());
        bipolarSelector->hideTitle();
        addAndMakeVisible (*bipolarSelector);
    }
    dotsParameter = dots;
    needsRefresh = true;
}

SimpleCurveContainer::~SimpleCurveContainer()
{
    bipolarSelector.reset();
    view.reset();
}

void SimpleCurveContainer::attach (ParameterBindings& bindings)
{
    auto& state = bindings.state;
    // A second call returns here, so the subscriptions are made once.
    if (std::exchange (attached, true))
        return;
    view->valueTreeState = &state;
    DSPKernel* kernel = ContainerSupport::kernelOf (state);
    // The callbacks keep this raw pointer, so the view must not be replaced once attached.
    auto* shown = view.get();

    if (parameter != nullptr)
    {
        view->parameter = ContainerSupport::hostParameterOf (state, parameter);
        if (view->parameter != nullptr)
        {
            // The delivered value is ignored; paint() reads the parameter afresh through
            // currentValue().
            curveSubscription = bindings.subscribe (parameter->identifier, [shown] (float) { shown->needsRedraw = true; });
            // getDefaultValue() is normalised, while a double-click writes a plain value, hence
            // the conversion.
            view->defaultValue = plainOf (*view->parameter, view->parameter->getDefaultValue());
        }
        view->modulationSlot = ContainerSupport::displaySlotOf (kernel, parameter);
        view->modulatedFlag = ContainerSupport::modulatedFlagOf (kernel, parameter);
    }
    if (dotsParameter != nullptr)
        view->dotSlot = ContainerSupport::displaySlotOf (kernel, dotsParameter);

    if (bipolarSelector != nullptr && bipolarSelector->parameter != nullptr)
    {
        bipolarSelector->attach (bindings);
        if (auto* selector = ContainerSupport::hostParameterOf (state, bipolarSelector->parameter))
        {
            selectorSubscription = bindings.subscribe (bipolarSelector->parameter->identifier, [shown] (float value)
                                                       {
                                                           shown->bipolar = ContainerSupport::roundToInt (value) != 0;
                                                           shown->needsRedraw = true;
                                                       });
            // Read once directly so that the view starts with the right polarity without waiting
            // for a change to be delivered.
            view->bipolar = ContainerSupport::roundToInt (selector->getValue()) != 0;
        }
    }
    view->needsRedraw = true;
}

void SimpleCurveContainer::setColour (std::uint32_t argb)
{
    // The base call comes first because the view copies the container's accentColour afterwards.
    UIContainer::setColour (argb);
    view->accentColour = accentColour;
    if (bipolarSelector != nullptr)
        bipolarSelector->setColour (argb);
    view->repaint();
}

void SimpleCurveContainer::setGreyedOut (bool shouldBeGreyed)
{
    UIContainer::setGreyedOut (shouldBeGreyed);
    view->greyedOut = shouldBeGreyed;
    if (bipolarSelector != nullptr)
        bipolarSelector->setGreyedOut (shouldBeGreyed);
    view->repaint();
}

void SimpleCurveContainer::resized()
{
    UIContainer::resized();
    const auto content = getContentBounds();
    view->setBounds (content);
    if (bipolarSelector != nullptr)
    {
        // The selector takes a fifth of the width and a quarter of the height per button: with
        // content of 200 by 100 and two buttons it is 40 by 50, set into the bottom right corner
        // over the curve.
        const float w = 0.2f * (float) content.getWidth();
        const float h = (float) bipolarSelector->buttons.size() * 0.25f * (float) content.getHeight();
        bipolarSelector->setBounds ((int) ((float) content.getRight() - w), (int) ((float) content.getBottom() - h), (int) w, (int) h);
    }
}

void SimpleCurveContainer::refresh()
{
    SimpleCurveView& v = *view;
    // Taking the flag clears it in the same step, so one change leads to one repaint.
    bool redraw = std::exchange (v.needsRedraw, false);

    if (v.dotSlot != nullptr)
    {
        // A relaxed load is enough for a single number that is merely displayed and orders no
        // other data.
        const float dot = v.dotSlot->load (std::memory_order_relaxed);
        if (! sameBits (dot, v.dotValue))
        {
            v.dotValue = dot;
            redraw = true;
        }
    }

    if (v.modulationSlot != nullptr)
    {
        // The slot holds 0 until the engine first publishes, so a value counts as modulation only
        // while a modulator targets k; before that, and after it stops, no second curve shows.
        const bool targeted = v.modulatedFlag == nullptr || v.modulatedFlag->load (std::memory_order_acquire) != 0;
        const float input = v.modulationSlot->load (std::memory_order_relaxed);
        if (! targeted || ! std::isfinite (input))
        {
            // Redraws once to remove the second curve, then stays quiet while there is no
            // modulation.
            if (v.modulationKnown)
            {
                v.modulationKnown = false;
                redraw = true;
            }
        }
        else if (! v.modulationKnown || ! sameBits (input, v.lastModulationInput))
        {
            v.lastModulationInput = input;
            v.modulatedValue = v.parameter != nullptr ? plainOf (*v.parameter, input) : input;
            v.modulationKnown = true;
            redraw = true;
        }
    }

    if (redraw)
        v.repaint();
    // The selector is refreshed whether or not the curve needed a repaint.
    if (bipolarSelector != nullptr)
        bipolarSelector->refresh();
}
