/*
 * Paints text buttons as rounded pills and toggles as captions, symbols or icons. A text button
 * takes two calls from JUCE, the background first and then the caption over it. A toggle is
 * painted in one call that picks a fill, computes a box, paints the box's on or off look, and then
 * either draws a caption and returns or builds a path stroked at the end. The colour last set on
 * the graphics context carries over from step to step, so the order of the drawing calls decides
 * what each is painted with.
 */
#include "ui/framework/look/ButtonLookAndFeel.h"

#include "ui/framework/look/DesignFont.h"
#include "ui/framework/look/ToggleButtonIcons.h"

#include <numbers>
#include <algorithm>
#include <cmath>

namespace
{

// The caption box: centred vertically, never lower than a tenth of the button.
void drawCaption (juce::Graphics& g, const juce::String& text, int width, int height)
{
    // Uses the font already set on g, so callers set it first. A 20-high font in a 40-high button
    // gives a box from y 10 to 30; a 1-high font in a 100-high button still gets 10.
    const double textHeight = std::max (static_cast<double> (g.getCurrentFont().getHeight()), 0.1 * height);
    const juce::Rectangle<int> box (0, static_cast<int> (0.5 * height - 0.5 * textHeight), width, static_cast<int> (textHeight));
    g.drawFittedText (text, box, juce::Justification::centred, 2, 0.0f);
}
} // namespace

void ButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted, bool down)
{
    // Pressed is tested before hovered, because a pressed button is usually under the mouse as
    // well and must turn white.
    auto colour = accentColour;
    if (down)
        colour = juce::Colour (Palette::white);
    else if (highlighted)
        colour = colour.brighter (0.4f);

    g.setColour (greyedIfNeeded (colour));
    const auto h = static_cast<float> (button.getHeight());
    g.fillRoundedRectangle (0.0f, 0.0f, static_cast<float> (button.getWidth()), h, h * 0.5f);
}

juce::Font ButtonLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    // The metrics are passed explicitly because nothing here installs them for the thread.
    auto font = getDesignFont (DesignMetrics::of (button));
    if (heightScaledText)
        font.setHeight (0.9f * static_cast<float> (buttonHeight));
    return font;
}

void ButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    // Black on the pill in every state: it stays readable on the accent, the brightened accent and white.
    g.setColour (juce::Colour (0xff000000));
    drawCaption (g, button.getButtonText(), button.getWidth(), button.getHeight());
}

void ButtonLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    // The calls below without arguments, such as getDesignFont() and getLineThickness(), read the
    // metrics installed on this thread, so this must come before them and stay in scope.
    const ScopedDesignMetrics metrics (DesignMetrics::of (button));
    const bool on = button.getToggleState();
    const int w = button.getWidth();
    const int h = button.getHeight();

    const auto fill = greyedIfNeeded (useCustomColours ? (on ? onFillColour : offFillColour) : accentColour);
    g.setColour (fill);

    // The box: the whole button, or a centred square for symbols and square toggles.
    float boxW = static_cast<float> (w);
    float boxH = static_cast<float> (h);
    if (powerSymbol || recordSymbol || squareBox)
    {
        // In a 100 by 40 button a power symbol gets side 24 at (38, 8), and a record symbol side
        // 20 at (40, 10).
        float side = std::min (boxW, boxH);
        if (powerSymbol)
            side *= 0.6f;
        if (recordSymbol)
            side *= 0.5f;
        boxW = boxH = side;
    }
    const auto x0 = static_cast<float> ((w - static_cast<double> (boxW)) * 0.5);
    const auto y0 = static_cast<float> ((h - static_cast<double> (boxH)) * 0.5);
    const juce::Rectangle<float> box (x0, y0, boxW, boxH);

    if (! powerSymbol && ! recordSymbol)
    {
        if (on)
        {
            g.fillRect (box);
            // The caption is drawn later in this colour, so it has to be set after the box is
            // filled.
            g.setColour (useCustomColours ? onTextColour : juce::Colour (0xff000000));
        }
        else
        {
            if (gradientWhenOff)
            {
                // This replaces the plain fill, so the frame below, and the caption without custom
                // colours, are drawn with the gradient too.
                g.setGradientFill (juce::ColourGradient (scaleRGB (offFillColour, 0.4f).withAlpha (static_cast<juce::uint8> (0x33)), 0.0f, 0.0f,
                                                         offFillColour.withAlpha (static_cast<juce::uint8> (0x33)), 0.0f, static_cast<float> (h), false));
                g.fillRect (box);
            }
            if (drawFrame)
                g.drawRect (box, getHalfLineThickness());
            if (useCustomColours)
                g.setColour (offTextColour);
        }
    }

    auto text = button.getButtonText();

    if (! iconMode)
    {
        // Only captions fall back to onText and offText; in icon mode the text names the icon and
        // is passed on as it is.
        if (text.isEmpty())
            text = on ? onText : offText;
        // The cut applies to the fallback captions too: with a limit of 3, "OFF" stays whole and
        // "Filter" becomes "Fil".
        if (maxTextLength > 0 && text.length() > maxTextLength)
            text = text.substring (0, maxTextLength);

        auto font = getDesignFont();
        if (heightScaledText)
            font.setHeight (0.6f * static_cast<float> (h));
        g.setFont (font);
        drawCaption (g, text, w, h);
        return;
    }

    const float line = getLineThickness();
    juce::Path path;
    juce::PathStrokeType stroke (line, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    // Starting colour for the named icons; the power and record branches set their own.
    g.setColour (greyedIfNeeded (juce::Colour (Palette::white)));

    if (powerSymbol)
    {
        // The switch's state is the symbol's brightness, so greying does not apply to it.
        g.setColour (on ? accentColour : accentColour.withAlpha (Palette::greyedAlpha));
        stroke = juce::PathStrokeType (1.5f * line, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
        const auto centre = box.getCentre();
        path.startNewSubPath (centre);
        path.lineTo (centre.x, y0);
        // Angles run clockwise from the top, so the arc goes from 36 to 324 degrees and leaves a
        // 72 degree gap around the upright line. The final true starts a new sub-path; without it
        // a line would join the upright to the arc.
        path.addCentredArc (centre.x, centre.y, 0.5f * boxW, 0.5f * boxH, 0.0f, std::numbers::pi_v<float> / 5.0f, 9.0f * std::numbers::pi_v<float> / 5.0f, true);
    }
    else if (recordSymbol)
    {
        g.setColour (juce::Colour (Palette::text));
        juce::Path ring;
        // With a line of 1 the ring's centre runs 4 outside the box and its stroke covers 2.5 to
        // 5.5, leaving a gap around the dot.
        ring.addEllipse (box.expanded (4.0f * line));
        g.strokePath (ring, juce::PathStrokeType (3.0f * line, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        g.setColour (juce::Colour (0xffff0000));
        if (on)
            g.fillRoundedRectangle (x0 + 0.2f * boxW, y0 + 0.2f * boxH, 0.6f * boxW, 0.6f * boxH, 3.0f * line);
        else
            g.fillEllipse (box);
    }
    else
    {
        addToggleButtonIcon (g, path, text, box, line);
    }

    // For the record symbol the path is still empty, so this adds nothing to what its branch has
    // drawn.
    g.strokePath (path, stroke);
}
