/*
 * Draws buttons and toggles and supplies text fonts, all sized from the component's own height.
 * Toggles also look their colours up under the TextButton ids, so those are the ids to set on
 * them. Button and label fonts come from one shared embedded font, while the toggle uses its
 * editor's design font with a cap on the height.
 */
#include "ui/framework/look/PresetButtonLookAndFeel.h"

#include "ui/framework/look/CommonLookAndFeel.h"
#include "ui/framework/look/DesignFont.h"

#include <algorithm>

const juce::Font& PresetButtonLookAndFeel::baseFont()
{
    // Created on the first call and shared afterwards; callers change the height on their own
    // copy.
    static const juce::Font font = makeEmbeddedFont (oswaldLightData());
    return font;
}

void PresetButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted, bool down)
{
    // Pressed wins over hovered: the brightening below applies only while the button is not down.
    auto colour = button.findColour (down ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId);
    if (! down && highlighted)
        colour = colour.brighter (0.08f);

    const int h = button.getHeight();
    const juce::Rectangle<float> bounds (0.0f, 0.0f, static_cast<float> (button.getWidth()), static_cast<float> (h));
    // Integer division drops the fraction, so a height of 30 gives a corner of 7.
    const auto corner = static_cast<float> (h / 4);
    g.setColour (colour);
    g.fillRoundedRectangle (bounds, corner);

    auto outline = button.findColour (juce::TextButton::textColourOnId);
    // Being disabled changes only the outline here; the fill is chosen without looking at the
    // enabled state.
    if (! button.isEnabled())
        outline = scaleRGB (outline, 0.71428573f);
    g.setColour (outline);
    g.drawRoundedRectangle (bounds, corner, 2.0f);
}

juce::Font PresetButtonLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    auto font = baseFont();
    font.setHeight (0.7f * static_cast<float> (buttonHeight));
    return font;
}

juce::Font PresetButtonLookAndFeel::getLabelFont (juce::Label& label)
{
    auto font = baseFont();
    font.setHeight (0.8f * static_cast<float> (label.getHeight()));
    return font;
}

void PresetButtonLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    auto colour = button.findColour (button.getToggleState() ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId);
    if (highlighted)
        colour = colour.brighter (0.08f);

    const int w = button.getWidth(), h = button.getHeight();
    // The clamp keeps the size from going negative on a tiny button. A height of 24 gives a pill
    // of 22 with a corner of 11, which makes the ends fully round.
    const juce::Rectangle<int> pill (2, 1, std::max (0, w - 4), std::max (0, h - 2));
    const auto corner = static_cast<float> (pill.getHeight() / 2);
    g.setColour (colour);
    g.fillRoundedRectangle (pill.toFloat(), corner);

    const auto outline = button.findColour (juce::TextButton::textColourOffId);
    // Only the all-zero colour skips the outline; the comparison covers the colour channels as
    // well as alpha.
    if (outline != juce::Colour (0x00000000))
    {
        g.setColour (outline);
        g.drawRoundedRectangle (pill.toFloat(), corner, 0.04f * static_cast<float> (pill.getHeight()));
    }

    auto font = getDesignFont (DesignMetrics::of (button));
    // The design font shrinks only when it is too tall: a pill of 20 caps it at 16.
    font.setHeight (std::min (font.getHeight(), 0.8f * static_cast<float> (pill.getHeight())));
    g.setFont (font);
    g.setColour (juce::Colour (0xffffffff));
    g.drawFittedText (button.getButtonText(), pill, juce::Justification::centred, 2, 0.0f);
}
