/*
 * Shows the product's icon, name and version above a link to the maker's website. The icon and the
 * two labels sit in an info area over the upper half, while the link belongs to the overlay
 * itself. The constructor sets content and colours once; resized works out positions and text
 * sizes from the current height.
 */
#include "ui/shell/AboutOverlay.h"

#include "ui/framework/look/DesignFont.h"
#include "ui/framework/look/Palette.h"
#include "ui/shell/ProductInfo.h"

namespace
{
const juce::Font& boldFont()
{
    // Built on the first call and shared afterwards, so resizing does not load the font data
    // again.
    static const juce::Font font = makeEmbeddedFont (oswaldBoldData());
    return font;
}
} // namespace

AboutOverlay::AboutOverlay (const juce::XmlElement* iconDocument, juce::Image aboutImage)
    : websiteLink (ProductInfo::makerWebsiteText, juce::URL (ProductInfo::makerWebsite))
{
    opacity = 0.85f;
    // Takes the focus when it opens, so that Escape closes it; its buttons never take the focus.
    setWantsKeyboardFocus (true);
    iconButton.setWantsKeyboardFocus (false);
    websiteLink.setWantsKeyboardFocus (false);

    if (iconDocument != nullptr)
        iconDrawable = juce::Drawable::createFromSVG (*iconDocument);

    // A missing document and one that yields no drawable both leave this null, and the plain image
    // then takes the icon's place.
    if (iconDrawable != nullptr)
    {
        iconButton.setImages (iconDrawable.get());
        infoArea.addAndMakeVisible (iconButton);
    }
    else
    {
        iconImage.setImage (aboutImage);
        iconImage.setImagePlacement (juce::RectanglePlacement::centred);
        infoArea.addAndMakeVisible (iconImage);
    }

    addAndMakeVisible (infoArea);
    infoArea.addAndMakeVisible (nameLabel);
    infoArea.addAndMakeVisible (versionLabel);
    addAndMakeVisible (websiteLink);
    // The panel takes the presses; the info area and labels only show.
    infoArea.setInterceptsMouseClicks (false, true);
    nameLabel.setInterceptsMouseClicks (false, false);
    versionLabel.setInterceptsMouseClicks (false, false);

    nameLabel.setText (ProductInfo::name, juce::dontSendNotification);
    nameLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    nameLabel.setJustificationType (juce::Justification::centred);
    versionLabel.setText (juce::String ("version ") + ProductInfo::version, juce::dontSendNotification);
    versionLabel.setColour (juce::Label::textColourId, juce::Colour (Palette::accentBlue));
    versionLabel.setJustificationType (juce::Justification::centred);

    websiteLink.setColour (juce::HyperlinkButton::textColourId, juce::Colour (Palette::accentBlue));
}

void AboutOverlay::resized()
{
    const int W = getWidth();
    const int H = getHeight();
    panelBounds = { 0, 0, W, H };

    // The link is the lowest ninth of the panel, wholly inside it, so its text is never cut.
    websiteLink.setBounds (0, H - H / 9, W, H / 9);
    infoArea.setBounds (0, 0, W, H / 2);

    // The icon's side sets the scale for the rest. At 400 by 500 it is 90, so the icon starts at x
    // 155, the name at y 90 with height 62, and the version at y 144, overlapping the name's box
    // by 8.
    const float s = 0.18f * (float) H;
    const int side = (int) s;
    const int iconX = (int) ((float) infoArea.getWidth() / 2.0f - s / 2.0f);
    iconButton.setBounds (iconX, 0, side, side);
    iconImage.setBounds (iconX, 0, side, side);

    nameLabel.setBounds (0, side, W, (H / 2) / 4);
    versionLabel.setBounds (0, nameLabel.getBottom() - 8, W, (H / 2) / 8);

    const auto lightFont = getDesignFont (DesignMetrics::of (*this));
    versionLabel.setFont (lightFont.withHeight (0.4f * s));
    nameLabel.setFont (boldFont().withHeight (0.55f * s));
    // No height is set on this font, because the true argument makes the link fit its text to its
    // own height.
    websiteLink.setFont (lightFont, true, juce::Justification::centred);
}
