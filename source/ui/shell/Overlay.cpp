/*
 * Gives panels their shared behaviour: they start hidden, draw one rounded rectangle, and hide on
 * Escape or a press outside panelBounds. Escape goes through close and so calls onClose; a press
 * beside the panel does not.
 */
#include "ui/shell/Overlay.h"

#include "ui/framework/look/Palette.h"

#include <cmath>

Overlay::Overlay()
{
    setVisible (false);
}

bool Overlay::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey)
        return false;
    close();
    return true;
}

void Overlay::close()
{
    // Keeps onClose from being called again for a hidden panel.
    if (! isVisible())
        return;
    setVisible (false);
    if (onClose)
        onClose();
}

juce::Colour Overlay::panelColour() const
{
    // 0.85 gives 217 of 255; the limits keep the cast within a byte.
    const auto alpha = opacity <= 0.0f ? 0 : opacity >= 1.0f ? 255 : (int) std::lround (opacity * 255.0f);
    return juce::Colour (Palette::background).withAlpha ((juce::uint8) alpha);
}

void Overlay::paint (juce::Graphics& g)
{
    g.setColour (panelColour());
    g.fillRoundedRectangle (panelBounds.toFloat(), 0.015f * (float) panelBounds.getHeight());
}

void Overlay::resized()
{
    panelBounds = getLocalBounds();
}

void Overlay::mouseDown (const juce::MouseEvent& event)
{
    const auto position = event.getEventRelativeTo (this).getPosition();
    // The right and bottom edge lines lie outside the panel, the left and top inside.
    if (! panelBounds.contains (position))
        setVisible (false);
}
