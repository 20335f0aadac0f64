/*
 * Paints the pop-up menu of a drop-down list and leaves the closed box unpainted. The menu
 * background goes down first, and each row then lays a translucent tint over it before its icon or
 * text. Menu and box text use resized copies of one shared font.
 */
#include "ui/framework/look/ComboBoxLookAndFeel.h"

#include "ui/framework/look/DesignFont.h"

const juce::Font& ComboBoxLookAndFeel::baseFont()
{
    static const juce::Font font = makeEmbeddedFont (oswaldLightData());
    return font;
}

void ComboBoxLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (juce::Colour (Palette::background));
    // The tint fades from about 25% opacity at the top to 5% at the bottom, so it needs the base
    // colour filled in beneath it.
    g.setGradientFill (juce::ColourGradient (menuColour.withAlpha (static_cast<juce::uint8> (0x40)), 0.0f, 0.0f,
                                             menuColour.withAlpha (static_cast<juce::uint8> (0x0d)), 0.0f, static_cast<float> (height), false));
    g.fillRect (0, 0, width, height);
}

void ComboBoxLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool, bool, bool isHighlighted, bool isTicked, bool,
                                             const juce::String& text, const juce::String&, const juce::Drawable* icon, const juce::Colour* textColour)
{
    auto colour = textColour != nullptr ? *textColour : menuColour;
    // A ticked row keeps its full colour even while hovered. Of the others, the hovered one is
    // brightened and the rest are halved, a channel of 200 becoming 100.
    if (! isTicked)
        colour = isHighlighted ? colour.brighter (0.2f) : scaleRGB (colour, 0.5f);

    g.setColour (colour.withAlpha (static_cast<juce::uint8> (0xb2)));
    g.fillRect (area);

    if (icon != nullptr)
    {
        // An icon takes the place of the text, which is why the function returns after drawing it.
        icon->drawWithin (g, juce::Rectangle<float> (0.0f, 0.0f, static_cast<float> (area.getWidth()), static_cast<float> (area.getHeight())),
                          juce::RectanglePlacement::centred, 1.0f);
        return;
    }

    g.setFont (getPopupMenuFont());
    g.setColour (juce::Colour (Palette::white));
    g.drawText (text, area, juce::Justification::centred, true);
}

void ComboBoxLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& sectionName)
{
    g.setFont (getPopupMenuFont());
    g.setColour (juce::Colour (Palette::white));
    g.drawText (sectionName, area, juce::Justification::centredLeft, true);
}

juce::Font ComboBoxLookAndFeel::getPopupMenuFont()
{
    // auto drops the reference, so the height is set on a copy and the shared font stays
    // unchanged.
    auto font = baseFont();
    font.setHeight (largePopupFont ? 46.0f : 22.0f);
    return font;
}

void ComboBoxLookAndFeel::drawComboBox (juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&)
{
}

juce::Font ComboBoxLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    auto font = baseFont();
    font.setHeight (20.0f);
    return font;
}

// JUCE's own version would set the label's bounds and font, overriding what the owner chose.
void ComboBoxLookAndFeel::positionComboBoxText (juce::ComboBox&, juce::Label&)
{
}

juce::PopupMenu::Options ComboBoxLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // 19 items ask for at least one column, 20 for two and 45 for three.
    return juce::LookAndFeel_V2::getOptionsForComboBoxPopupMenu (box, label).withMinimumNumColumns (popupColumnsFor (box.getNumItems()));
}
