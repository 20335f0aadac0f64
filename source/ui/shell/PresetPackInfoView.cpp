/*
 * Shows the pack a preset belongs to, with picture, title, number of presets, description and a
 * button for its web page. setDirectory fills everything from one directory and hides the picture
 * or the button when the pack has none. info points into that directory, while webLink is a copy,
 * so a click on the button does not read the directory.
 */
#include "ui/shell/PresetPackInfoView.h"

#include "ui/framework/look/DesignFont.h"
#include "ui/framework/look/IconPath.h"
#include "ui/shell/ShellColours.h"

#include <algorithm>

namespace
{
// Draws the button's picture once, on a cleared and therefore transparent image; the constructor
// uses it for all three button states.
juce::Image makeWebButtonImage()
{
    juce::Image picture (juce::Image::ARGB, 40, 40, true);
    juce::Graphics g (picture);
    g.setColour (juce::Colour (Palette::background).withAlpha ((juce::uint8) 0xe6));
    g.fillRoundedRectangle (0.0f, 0.0f, 40.0f, 40.0f, 8.0f);
    const auto path = WebUrlPath().getPath (0.0f, 0.0f, 40.0f, 40.0f);
    g.setColour (juce::Colour (Palette::accentBlue));
    g.strokePath (path, juce::PathStrokeType (2.857143f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    g.fillPath (path);
    return picture;
}
} // namespace

PresetPackInfoView::PresetPackInfoView()
{
    titleLabel.setJustificationType (juce::Justification::centred);
    // A long title is squeezed, down to a tenth of its width, before it is cut.
    titleLabel.setMinimumHorizontalScale (0.1f);
    titleLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    countLabel.setJustificationType (juce::Justification::centred);
    countLabel.setColour (juce::Label::textColourId, juce::Colour (Palette::accentBlue));
    descriptionLabel.setJustificationType (juce::Justification::horizontallyJustified);
    descriptionLabel.setColour (juce::Label::textColourId, juce::Colour (Palette::text));
    image.setImagePlacement (juce::RectanglePlacement::centred);

    addAndMakeVisible (titleLabel);
    addAndMakeVisible (countLabel);
    addAndMakeVisible (descriptionLabel);
    addAndMakeVisible (image);

    const auto picture = makeWebButtonImage();
    webButton.setLookAndFeel (&lookAndFeel);
    // The same picture serves as normal, hovered and pressed, told apart by opacity: 1, 0.7 and
    // 0.4. The first argument keeps the button at the size resized gives it.
    webButton.setImages (false, true, true, picture, 1.0f, {}, picture, 0.7f, {}, picture, 0.4f, {});
    webButton.onClick = [this] { openWebLink(); };
    addAndMakeVisible (webButton);
}

PresetPackInfoView::~PresetPackInfoView()
{
    webButton.setLookAndFeel (nullptr);
}

void PresetPackInfoView::setDirectory (PresetDirectory* directory)
{
    // Without a directory the view keeps showing the previous pack.
    if (directory == nullptr)
        return;

    info = &directory->info;
    auto& presets = directory->presets;
    // This shortens the directory's own list, not a copy, so it must not run while that list is
    // being iterated. Three entries with one null are then counted as "2 presets".
    presets.erase (std::remove (presets.begin(), presets.end(), nullptr), presets.end());

    if (const auto picture = directory->getImage(); picture.isValid())
    {
        image.setImage (picture);
        image.setVisible (true);
    }
    else
    {
        image.setVisible (false);
    }

    titleLabel.setText (info->name, juce::dontSendNotification);
    countLabel.setText (presets.empty() ? juce::String() : juce::String ((int) presets.size()) + " presets",
                        juce::dontSendNotification);
    descriptionLabel.setText (info->description, juce::dontSendNotification);

    if (info->webLink.toString (true).isNotEmpty())
    {
        // Moved in from a copy: JUCE's copy-assignment of a URL passes a null pointer to
        // memcpy for an empty post-data block.
        webLink = juce::URL (info->webLink);
        webButton.setVisible (true);
    }
    else
    {
        webButton.setVisible (false);
    }
}

void PresetPackInfoView::openWebLink()
{
    // The button is visible from construction on, so it can be clicked before a directory has set
    // a link.
    if (! webLink.isEmpty())
        webLink.launchInDefaultBrowser();
}

void PresetPackInfoView::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (Palette::background));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 0.015f * (float) getHeight());
}

// At 300 by 600 the margin is 15 and the picture's square o about 91, which puts B, the edge where
// the description starts, at 106.
void PresetPackInfoView::resized()
{
    const float W = (float) getWidth();
    const float H = (float) getHeight();
    const float m = 0.05f * W;
    const int iw = (int) (W - 2.0f * m);
    const int ih = (int) (H - m - 1.0f);
    const int mi = (int) m;
    const float o = 0.34f * (float) iw;
    const float g = 0.1f * H;
    const float v = 0.1f * (float) ih;
    const float u = 0.06f * (float) ih;
    const float a = 0.04f * o;
    const float c = 0.22f * o;
    const float B = (float) mi + o;

    auto font = getDesignFont (DesignMetrics::of (*this));
    titleLabel.setFont (font.withHeight (0.9f * g));
    countLabel.setFont (font.withHeight (0.6f * g));
    descriptionLabel.setFont (font.withHeight (0.6f * g));

    image.setBounds ((int) ((float) mi + a), (int) ((float) mi + a), (int) (o - 2.0f * a), (int) (o - 2.0f * a));
    // Lies over the lower right corner of the picture: in the example the picture spans 18 to 102
    // and the button 86 to 101.
    webButton.setBounds ((int) (B - c), (int) (B - c), (int) (c - 1.2f * a), (int) (c - 1.2f * a));
    titleLabel.setBounds ((int) B, mi, (int) ((float) iw - o), (int) o);
    // Ends at B and so covers the lower part of the title's area.
    countLabel.setBounds ((int) B, (int) (B - g), (int) ((float) iw - o), (int) g);
    descriptionLabel.setBounds (mi, (int) B, iw, (int) ((float) ih - o - v - u));
}
