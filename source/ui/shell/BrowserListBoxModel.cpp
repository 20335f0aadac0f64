/*
 * Supplies the rows of the preset browser's lists and passes their events on. The model holds
 * plain pointers to directories or presets; for each visible row the list box asks it for a
 * component, which is reused and pointed at the row's object. Backgrounds are painted by the
 * model, names and icons by the row components on top. A star click changes the preset first and
 * then travels from button to row to model to the model's delegate, while a selection goes
 * straight from the model to that delegate.
 */
#include "ui/shell/BrowserListBoxModel.h"

#include "presets/FactoryResources.h"
#include "ui/framework/look/DesignFont.h"
#include "ui/framework/look/IconPath.h"
#include "ui/shell/ShellColours.h"

#include <algorithm>

namespace
{
const juce::Colour iconColour { 0xffffffff };
const juce::Colour iconHoverColour { 0xffd4d4d4 };  // white with each channel at five sixths
} // namespace

void BrowserItemButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    if (item == nullptr)
        return;

    const auto& metrics = DesignMetrics::of (*this);
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    juce::Path shape;
    bool filled = false;
    auto colour = iconColour;

    // An objectType of 1 marks a directory, and anything else is treated as a preset here. The
    // static casts rely on this value being right.
    if (item->objectType == 1)
    {
        const auto* directory = static_cast<const PresetDirectory*> (item);
        switch (directory->info.kind)
        {
            case DirectoryKind::User:
            {
                // The picture is decoded once and kept by JUCE's image cache.
                const auto image = juce::ImageCache::getFromMemory (FactoryResources::userPresetsImage,
                                                                    (int) FactoryResources::userPresetsImageSize);
                g.drawImage (image, 0, 0, getWidth(), getHeight(), 0, 0, image.getWidth(), image.getHeight());
                // The shape stays empty for this kind, so the stroke at the end adds nothing to
                // the picture.
                break;
            }
            case DirectoryKind::Favourites:
                // Both coordinates use the height because the button is square: at 40 pixels the
                // centre is (20, 20) and the radii are 6 and 14.
                shape.addStar ({ h / 2.0f, h / 2.0f }, 5, 0.15f * h, 0.35f * h, 0.0f);
                filled = true;
                break;
            case DirectoryKind::Pack:
                shape = PresetPackPath().getPath (0.0f, 0.0f, w, h);
                break;
            default:
                break;
        }
    }
    else
    {
        if (highlighted || down)
            colour = iconHoverColour;
        shape = StarPath().getPath (0.0f, 0.0f, w, h);
        filled = static_cast<const Preset*> (item)->favourite;
    }

    g.setColour (colour);
    if (filled)
        g.fillPath (shape);
    g.strokePath (shape, juce::PathStrokeType (getLineThickness (metrics), juce::PathStrokeType::curved,
                                               juce::PathStrokeType::butt));
}

BrowserListBoxItem::BrowserListBoxItem()
{
    setInterceptsMouseClicks (false, true);
    addAndMakeVisible (button);
}

// Row and button each keep the pointer, one for the name and one for the icon, so both must change
// together. With null the row stays in place but paints nothing and ignores star clicks.
void BrowserListBoxItem::setItem (PresetObject* object)
{
    item = object;
    button.item = object;
    if (object == nullptr)
        return;

    if (object->objectType == 1)
    {
        // A directory's icon is only a picture: clicks on it pass through to the list and select
        // the row.
        button.setEnabled (false);
        button.setInterceptsMouseClicks (false, false);
    }
    else
    {
        button.setInterceptsMouseClicks (true, true);
        // Set without a notification, so filling a row is not taken for a click on its star.
        button.setToggleState (static_cast<Preset*> (object)->favourite, juce::dontSendNotification);
    }
    button.onClick = [this] { favouriteClicked(); };
}

// The button has already flipped its state when this runs, so the toggle state is the new value.
// The preset is updated before the report, and a delegate that reads it sees the change.
void BrowserListBoxItem::favouriteClicked()
{
    if (item == nullptr || item->objectType != 0)
        return;
    static_cast<Preset*> (item)->setFavourite (button.getToggleState());
    if (delegate != nullptr)
        delegate->favouriteToggled (item);
}

void BrowserListBoxItem::resized()
{
    // Placed here too, so the star takes clicks before the row's first paint.
    const int s = getHeight() - 2;
    button.setBounds (1, 1, s, s);
}

// With a row of 200 by 30 the icon is 28 wide and the name runs from x 34 to the right edge. A tag
// 50 wide puts the pill at 146 to 196 and ends the name at 144.
void BrowserListBoxItem::paint (juce::Graphics& g)
{
    if (item == nullptr)
        return;

    const int h = getHeight();
    const int w = getWidth();
    const int s = h - 2;
    button.setBounds (1, 1, s, s);

    auto font = getDesignFont (DesignMetrics::of (*this));
    font.setHeight (0.75f * (float) h);
    g.setFont (font);
    // A user preset may share its name with a factory preset: its row says whose it is.
    const auto tag = libraryTag();
    int tagWidth = 0;
    if (tag.isNotEmpty())
    {
        // A dark pill with light letters reads on the selected row's accent and on the others.
        tagWidth = juce::roundToInt (font.getStringWidthFloat (tag + "  "));
        const juce::Rectangle<float> pill ((float) (w - tagWidth - 4), 0.2f * (float) h, (float) tagWidth, 0.6f * (float) h);
        g.setColour (juce::Colour (Palette::background));
        g.fillRoundedRectangle (pill, 0.3f * pill.getHeight());
        g.setColour (juce::Colour (Palette::lightGrey));
        g.setFont (font.withHeight (0.5f * (float) h));
        g.drawText (tag, pill, juce::Justification::centred, false);
        g.setFont (font);
        // Covers the 4 pixels right of the pill and a gap of 2 between it and the name.
        tagWidth += 6;
    }
    g.setColour (juce::Colours::white);
    g.drawText (item->name, s + 6, 1, (w - 6) - s - tagWidth, h - 2, juce::Justification::left, true);
}

juce::String BrowserListBoxItem::libraryTag() const
{
    if (item == nullptr || item->objectType != 0)
        return {};
    return static_cast<const Preset*> (item)->kind == PresetKind::User ? juce::String ("USER") : juce::String();
}

// Only swaps the pointers. A list box showing this model needs updateContent() afterwards, and the
// objects must live as long as they are listed.
void BrowserListBoxModel::setRows (std::vector<PresetObject*> objects)
{
    rows = std::move (objects);
}

// Compares addresses, not names, so equally named presets stay distinct; -1 means not listed.
int BrowserListBoxModel::indexOfRow (const PresetObject* object) const
{
    const auto found = std::find (rows.begin(), rows.end(), object);
    return found == rows.end() ? -1 : (int) (found - rows.begin());
}

PresetObject* BrowserListBoxModel::objectAt (int row) const
{
    return row >= 0 && row < (int) rows.size() ? rows[(size_t) row] : nullptr;
}

int BrowserListBoxModel::getNumRows()
{
    return (int) rows.size();
}

void BrowserListBoxModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // A list box may ask for rows past the end to fill its area; those stay unpainted.
    if (row < 0 || row >= (int) rows.size())
        return;
    const auto colour = selected ? juce::Colour (Palette::accentBlue)
                                 : (row % 2 == 0 ? ShellColours::raised() : ShellColours::hovered());
    g.setColour (colour);
    g.fillRect (1, 1, width - 2, height - 2);
}

// The list box owns the returned component and hands over the old one, which must be either
// returned again or deleted here. Rows past the end get an item without an object.
juce::Component* BrowserListBoxModel::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    auto* item = dynamic_cast<BrowserListBoxItem*> (existing);
    if (item == nullptr)
    {
        delete existing;
        item = new BrowserListBoxItem();
        item->delegate = this;
    }
    item->setItem (objectAt (row));
    item->repaint();
    return item;
}

// A negative row means that the selection was cleared, which is not reported.
void BrowserListBoxModel::selectedRowsChanged (int lastRowSelected)
{
    if (delegate == nullptr || lastRowSelected < 0)
        return;
    if (auto* object = objectAt (lastRowSelected))
        delegate->rowSelected (this, object, lastRowSelected);
}

void BrowserListBoxModel::favouriteToggled (PresetObject* object)
{
    if (delegate != nullptr)
        delegate->favouriteToggled (object);
}
