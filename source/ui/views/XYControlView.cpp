#include "ui/views/XYControlView.h"

#include "ui/framework/look/DesignFont.h"
#include "ui/framework/look/DesignMetrics.h"

#include <algorithm>
#include <cmath>
#include <utility>

XYControlView::XYControlView() = default;
XYControlView::~XYControlView() = default;

void XYControlView::refresh()
{
    if (std::exchange (dirty, false))
        repaint();
}

void XYControlView::setParameterFromPosition (float position, juce::RangedAudioParameter* host, const ParameterBounds& bounds)
{
    if (host == nullptr)
        return;
    ContainerSupport::setPlainValue (*host, bounds.minimum + (bounds.maximum - bounds.minimum) * position);
}

float XYControlView::positionFromValue (float value, float, const ParameterBounds& bounds)
{
    // An empty range has no position to speak of: the low end.
    if (bounds.maximum == bounds.minimum)
        return 0.0f;
    return (value - bounds.minimum) / (bounds.maximum - bounds.minimum);
}

void XYControlView::axisValueChanged (bool xAxis, float value)
{
    dirty = true;
    // A value that is not finite (a host may send NaN) is no position: the point stays where it is.
    if (! std::isfinite (value))
        return;
    const auto* bounds = xAxis ? xBounds.get() : yBounds.get();
    if (bounds == nullptr)
        return;
    // The tree reports the value through its own float conversions: within a millionth of the
    // range it is the value written.
    auto& written = xAxis ? xWritten : yWritten;
    const bool ownWrite = std::abs (value - written) <= 1.0e-6f * std::abs (bounds->maximum - bounds->minimum);
    written = std::numeric_limits<float>::quiet_NaN();
    if (ownWrite)
        return;
    auto& position = xAxis ? xPosition : yPosition;
    position = positionFromValue (value, position, *bounds);
}

void XYControlView::readPositions()
{
    auto positionOf = [] (juce::RangedAudioParameter* host) {
        const auto& range = host->getNormalisableRange();
        return range.convertTo0to1 (range.snapToLegalValue (ContainerSupport::plainValueOf (*host)));
    };
    if (xHostParameter != nullptr)
        xPosition = positionOf (xHostParameter);
    if (yHostParameter != nullptr)
        yPosition = positionOf (yHostParameter);
}

void XYControlView::writeBothParameters()
{
    // The values come back through the bindings at the next tick: what the host parameter holds
    // after the write is what will arrive.
    if (xBounds != nullptr && xHostParameter != nullptr)
    {
        setParameterFromPosition (xPosition, xHostParameter, *xBounds);
        xWritten = ContainerSupport::plainValueOf (*xHostParameter);
    }
    if (yBounds != nullptr && yHostParameter != nullptr)
    {
        setParameterFromPosition (yPosition, yHostParameter, *yBounds);
        yWritten = ContainerSupport::plainValueOf (*yHostParameter);
    }
}

void XYControlView::dragTo (const juce::MouseEvent& event)
{
    if (! dragging || getWidth() <= 0 || getHeight() <= 0)
        return;
    const auto p = event.getEventRelativeTo (this).getPosition();
    xPosition = std::clamp ((float) p.x / (float) getWidth(), 0.0f, 1.0f);
    yPosition = std::clamp (1.0f - (float) p.y / (float) getHeight(), 0.0f, 1.0f);
    writeBothParameters();
    repaint();
}

void XYControlView::setHold (bool shouldHold)
{
    hold = shouldHold;
    if (shouldHold)
        return;
    xPosition = defaultX;
    yPosition = defaultY;
    writeBothParameters();
}

void XYControlView::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    dirty = true;
}

void XYControlView::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    dirty = true;
}

void XYControlView::mouseDown (const juce::MouseEvent& event)
{
    // The right button belongs to the container's value editor.
    if (event.mods.isRightButtonDown())
        return;
    // One press and its drag are one undo step.
    ContainerSupport::beginUndoTransaction (state);
    dragging = true;
    dragTo (event);
}

void XYControlView::mouseDrag (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
        return;
    dragTo (event);
}

void XYControlView::mouseUp (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown() && dragging && ! hold)
    {
        xPosition = defaultX;
        yPosition = defaultY;
        writeBothParameters();
        repaint();
    }
    dragging = false;
}

void XYControlView::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float t = getLineThickness (DesignMetrics::of (*this));
    const float x = xPosition, y = yPosition;

    if (! puckOnlyWhileDragging || dragging)
    {
        if (showAxisTint)
        {
            g.fillAll (accentColour.withAlpha (0.7f * x));
            g.fillAll (juce::Colour (Palette::white).withAlpha (0.7f * y));
        }
        if (showPuck)
        {
            // The puck keeps half its size from every edge so that it is never cut.
            const float s = (hovered ? 14.0f : 12.0f) * t;
            const float cx = std::min (std::max (w * x, s / 2.0f), w - s / 2.0f);
            const float cy = std::min (std::max ((1.0f - y) * h, s / 2.0f), h - s / 2.0f);
            if (! showAxisTint)
            {
                g.setColour (juce::Colour (Palette::white).withAlpha ((juce::uint8) 0x4c));
                g.fillRect (cx - t / 2.0f, 0.0f, t, h);
                g.fillRect (0.0f, cy - t / 2.0f, w, t);
            }
            g.setColour (juce::Colour (Palette::white));
            g.fillEllipse (cx - s / 2.0f, cy - s / 2.0f, s, s);
            g.setColour (accentColour);
            g.fillEllipse (cx - 0.45f * s, cy - 0.45f * s, 0.9f * s, 0.9f * s);
        }
    }
    g.setColour (juce::Colour (Palette::white));
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, w, h), 0.5f * t);
}
