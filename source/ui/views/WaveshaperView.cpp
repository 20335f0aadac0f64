/*
 * Draws a transfer curve, input across and output up, and turns drags on it into changes of two
 * parameters. The container owns the window, places it inside its margins and in attach() gives it
 * the host parameters a drag writes. Shape, ripple and marker level are plain fields read while
 * painting, so a change shows at the next repaint. The curve comes from samples of shape(), except
 * for types 10 and 11, which have formulas of their own.
 */
#include "ui/views/WaveshaperView.h"

#include "ui/framework/ContainerSupport.h"
#include "ui/framework/look/DesignFont.h"
#include "ui/framework/look/DesignMetrics.h"

#include <numbers>
#include <algorithm>
#include <cmath>

namespace
{
}

// The limits are tested on the sample index i, so x and i must agree: x = i * halfRange / 100.
// With halfRange 1.6 the limit is 62.5, so index 62 (x = 0.992) is still shaped and index 63 (x =
// 1.008) is clamped.
float WaveshaperWindow::shape (float x, int i) const
{
    const float r = halfRange;
    const bool left = (float) i < -100.0f / r, right = (float) i > 100.0f / r;
    const float clamped = left ? -1.0f : 1.0f;
    const float a = shapeAmount;
    switch (shapeType)
    {
        case 0: return left || right ? clamped : x;
        case 1: return left || right ? clamped : 1.5f * (x - x * x * x * 0.33333334f);
        case 2:
        {
            // The 0.5 keeps k above zero for amounts from 0 up, so tanh (k) can be divided by;
            // that division puts the curve at 1 for x = 1.
            const float k = (float) (10.0 * (double) a + 0.5);
            return std::tanh (k * x) / std::tanh (k);
        }
        case 3:
        {
            const float k = (float) (10.0 * (double) a + 0.5);
            return x > 0.0f ? 1.0f - std::exp (-k * x) : std::exp (k * x) - 1.0f;
        }
        case 4: return std::sin (x * std::numbers::pi_v<float> / 2.0f);
        // Types 5 to 8 are the Chebyshev polynomials of degree 2 to 5. The even degrees reach +1
        // at both ends, so they are held at 1 instead of the signed clamp.
        case 5: return left || right ? 1.0f : 2.0f * x * x - 1.0f;
        case 6: return left || right ? clamped : 4.0f * x * x * x - 3.0f * x;
        case 7: return left || right ? 1.0f : 8.0f * x * x * x * x - 8.0f * x * x + 1.0f;
        case 8: return left || right ? clamped : 16.0f * std::pow (x, 5.0f) - 20.0f * x * x * x + 5.0f * x;
        case 9:
        {
            // An amount of 0 gives the straight line. With an amount of 1, b is -0.98 and x = 0.5
            // gives 1.98 * 0.5 / 1.0 = 0.99. At x = 1 the result is 1 for either.
            const float b = -0.98f * a;
            const float d = b - 2.0f * b * std::abs (x) + 1.0f;
            return d != 0.0f ? (1.0f - b) * x / d : 0.0f;
        }
        default: return 0.0f;
    }
}

void WaveshaperWindow::addArctanCurve (juce::Path& p, float w, float h) const
{
    const float r = halfRange;
    const float cx = w / 2.0f, cy = h / 2.0f;
    const float a = shapeAmount;
    const double big = 4.0 * (double) a + 1.0;
    const double d = std::atan (2.0);
    p.startNewSubPath (0.0f, cy + h / (2.0f * r));
    for (int i = -100; i <= 100; ++i)
    {
        const float x = (float) i / 62.5f;
        const float g = (float) (1.0 - (std::atan (2.0 * x + 1.0) / d + 1.0) * (0.15 * (double) a));
        float y = (float) ((double) g * std::atan (big * x) / ((0.1 * (double) a + 1.0) * std::atan (big)));
        // Adds a single raised-cosine hump. Its period is 1.6 / 3 = 0.533, or 33.3 samples, so
        // stopping at 33 leaves it almost back at zero. The peak, near x = 0.267, adds 0.52 times
        // the amount.
        if (i >= 0 && i <= 33)
            y += (float) ((1.0 - std::cos (6.0 * x * juce::MathConstants<double>::pi / 1.6)) * 0.26 * (double) a);
        p.lineTo (cx + x * w / (2.0f * r), cy - y * h / (2.0f * r));
    }
    p.lineTo (w, cy - h / (2.0f * r));
}

juce::Path WaveshaperWindow::makeTransferCurve (float w, float h) const
{
    juce::Path p;
    const float r = halfRange;
    // The negated comparison refuses a NaN range along with zero and negative ones.
    if (shapeType < 0 || shapeType > 11 || ! (r > 0.0f))
        return p;
    const float cx = w / 2.0f, cy = h / 2.0f;
    auto X = [&] (float x) { return cx + x * w / (2.0f * r); };
    auto Y = [&] (float y) { return cy - y * h / (2.0f * r); };
    if (shapeType == 11)
    {
        addArctanCurve (p, w, h);
        return p;
    }
    p.startNewSubPath (0.0f, Y (-1.0f));
    if (shapeType == 10)
    {
        // A root curve, mirrored through the centre; no ripple.
        const float e = 1.0f - 0.75f * shapeAmount;
        // The left half is computed from positive x and negated, because pow() of a negative base
        // with a fractional exponent is NaN. Counting down keeps the path running from left to
        // right.
        for (int n = 100; n >= 1; --n)
        {
            const float x = (float) n / 62.5f;
            p.lineTo (cx - w * x / (2.0f * r), cy + std::pow (x, e) * h / (2.0f * r));
        }
        for (int i = 0; i <= 100; ++i)
        {
            const float x = (float) i / 62.5f;
            p.lineTo (cx + w * x / (2.0f * r), cy - std::pow (x, e) * h / (2.0f * r));
        }
    }
    else
    {
        const float rate = (float) (5.0 * (double) rippleRate + 0.1);
        for (int i = -100; i <= 100; ++i)
        {
            const float x = (float) i / (100.0f / r);
            const float y = shape (x, i);
            // The ripple depends on the output y, not on x, so clamped stretches stay flat.
            const float v = y + 0.3f * rippleDepth * std::sin (rate * 15.707964f * y);
            p.lineTo (X (x), Y (v));
        }
    }
    p.lineTo (w, Y (1.0f));
    return p;
}

void WaveshaperWindow::paint (juce::Graphics& g)
{
    const int wi = getWidth(), hi = getHeight();
    if (wi <= 0 || hi <= 0)
        return;
    const float w = (float) wi, h = (float) hi;
    const float r = halfRange > 0.0f ? halfRange : 1.6f;
    const float t = std::max (1.0f, getLineThickness (DesignMetrics::of (*this)));
    const float cx = w / 2.0f, cy = h / 2.0f;
    const float dx = w / (2.0f * r), dy = h / (2.0f * r);

    // The grid is kept until resized() empties it, though it depends on halfRange as well as on
    // the size. Its lines mark 0 and ±1: at 320 pixels and halfRange 1.6 they stand at 60, 160 and
    // 260.
    if (gridPath.isEmpty())
    {
        for (float x : { cx, cx - dx, cx + dx })
        {
            gridPath.startNewSubPath (x, 0.0f);
            gridPath.lineTo (x, h);
        }
        for (float y : { cy, cy - dy, cy + dy })
        {
            gridPath.startNewSubPath (0.0f, y);
            gridPath.lineTo (w, y);
        }
    }
    g.setColour (juce::Colour (0xff808080));
    g.strokePath (gridPath, juce::PathStrokeType (0.5f * t, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    if (verticalTreeParameter != nullptr)
    {
        markerPath.clear();
        const float y = cy - markerLevel * dy;
        markerPath.startNewSubPath (0.0f, y);
        markerPath.lineTo (w, y);
        g.setColour (juce::Colours::white);
        g.strokePath (markerPath, juce::PathStrokeType (t));
    }

    curvePath = makeTransferCurve (w, h);
    if (! curvePath.isEmpty())
    {
        g.setColour (greyed ? curveColour.withAlpha ((juce::uint8) 0x66) : curveColour);
        g.strokePath (curvePath, juce::PathStrokeType (1.5f * t, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    g.setColour (juce::Colours::white);
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, w, h), 0.5f * t);
}

void WaveshaperWindow::resized()
{
    gridPath.clear();
    markerPath.clear();
    curvePath.clear();
}

void WaveshaperWindow::mouseDown (const juce::MouseEvent& event)
{
    // The container's value editor handles the right button.
    if (event.mods.isRightButtonDown())
        return;
    ContainerSupport::beginUndoTransaction (valueTreeState);
    if (verticalTreeParameter == nullptr || horizontalTreeParameter == nullptr)
        return;
    pressPosition = event.getPosition();
    // These values are the base for the whole drag. mouseDrag() adds the total distance to them,
    // so rounding does not build up from event to event.
    pressVertical = ContainerSupport::plainValueOf (*verticalTreeParameter);
    pressHorizontal = ContainerSupport::plainValueOf (*horizontalTreeParameter);
}

void WaveshaperWindow::mouseDrag (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown() || verticalTreeParameter == nullptr || horizontalTreeParameter == nullptr)
        return;
    const float w = (float) getWidth(), h = (float) getHeight();
    if (w <= 0.0f || h <= 0.0f || ! (halfRange > 0.0f))
        return;
    const auto p = event.getPosition();
    const float dx = (float) (p.x - pressPosition.x), dy = (float) (p.y - pressPosition.y);
    // Up is negative in y, hence the minus. At 320 pixels and halfRange 1.6, 50 pixels up add 50.
    // Sideways the scale is w / halfRange, so 100 pixels to the right add 0.5.
    ContainerSupport::setPlainValue (*verticalTreeParameter, pressVertical - dy / (h / (2.0f * halfRange)) * 100.0f);
    ContainerSupport::setPlainValue (*horizontalTreeParameter, pressHorizontal + dx / (w / halfRange));
}

WaveshaperViewContainer::WaveshaperViewContainer (ParameterBase* mainParameter, Parameter* vertical, Parameter* horizontal, std::string containerName)
    : UIContainer (mainParameter, std::move (containerName))
{
    window = std::make_unique<WaveshaperWindow>();
    window->verticalParameter = vertical;
    window->horizontalParameter = horizontal;
    addAndMakeVisible (*window);
}

WaveshaperViewContainer::~WaveshaperViewContainer()
{
    window.reset();
}

void WaveshaperViewContainer::resized()
{
    UIContainer::resized();
    // The window covers the title too when one is shown.
    const float l = getLeftMargin(), t = getTopMargin();
    window->setBounds ((int) l, (int) t, (int) ((float) getWidth() - l - getRightMargin()), (int) ((float) getHeight() - t - getBottomMargin()));
}

void WaveshaperViewContainer::attach (ParameterBindings& bindings)
{
    auto& treeState = bindings.state;
    window->valueTreeState = &treeState;
    // Both parameters or neither: with one missing, both host pointers stay null, which turns off
    // dragging and the marker.
    if (window->verticalParameter != nullptr && window->horizontalParameter != nullptr)
    {
        window->verticalTreeParameter = ContainerSupport::hostParameterOf (treeState, window->verticalParameter);
        window->horizontalTreeParameter = ContainerSupport::hostParameterOf (treeState, window->horizontalParameter);
    }
}

void WaveshaperViewContainer::setColour (std::uint32_t argb)
{
    accentColour = juce::Colour (argb);
    window->curveColour = accentColour;
}

void WaveshaperViewContainer::setGreyedOut (bool shouldBeGreyed)
{
    UIContainer::setGreyedOut (shouldBeGreyed);
    window->greyed = shouldBeGreyed;
}
