/*
 * A choice, by arrow or pop-up, ends in choose(), which writes the host parameter if there is one
 * and otherwise tells the delegate. What is shown travels the other way: showValue() and
 * showIndex() only store an index and raise a flag, and refresh() later puts it on the label and
 * the combo box without notification, so showing a value cannot count as choosing it. Item i has
 * pop-up ID i + 1 throughout. attach() has to run before choices can reach a parameter.
 */
#include "ui/framework/DropdownListContainer.h"

#include "ui/framework/ContainerSupport.h"
#include "ui/framework/look/DesignFont.h"

#include <algorithm>
#include <cmath>
#include <utility>

// Looks at one character at a time, so a run of capitals is split too: LFORate gives L F O Rate.
// The first character gets no space before it, and only A to Z count as capitals.
std::string splitAtCapitals (const std::string& text)
{
    std::string result;
    // At most one space is added per character, so twice the length is enough without growing.
    result.reserve (text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (i > 0 && text[i] >= 'A' && text[i] <= 'Z')
            result += ' ';
        result += text[i];
    }
    return result;
}

CustomArrowButton::CustomArrowButton (const juce::String& buttonName, float directionInTurns, juce::Colour arrowColourToUse)
    : juce::ArrowButton (buttonName, directionInTurns, arrowColourToUse), arrowColour (arrowColourToUse)
{
    // A triangle in the unit square pointing right. Turning it about the centre of the square
    // gives the other directions: 0 turns stays right, 0.5 turns points left.
    arrowPath.addTriangle (0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.5f);
    arrowPath.applyTransform (juce::AffineTransform::rotation (directionInTurns * 6.2831855f, 0.5f, 0.5f));
}

CustomArrowButton::~CustomArrowButton() = default;

void CustomArrowButton::paintButton (juce::Graphics& g, bool, bool down)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    // Leaves 5 pixels on either side. A button 10 pixels wide or less has no room for a triangle
    // and draws nothing.
    const float side = w - 10.0f;
    if (! (side > 0.0f))
        return;
    const float d = down ? 1.0f : 0.0f;
    juce::Path arrow (arrowPath);
    // Centres the triangle vertically: at 30 by 40 pixels the side is 20 and the top is at 10.
    // While pressed it moves one pixel right and down, and the shadow below shrinks to match.
    arrow.applyTransform (arrow.getTransformToScaleToFit (5.0f + d, (h - side) * 0.5f + d, side, side, false));
    juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 76), down ? 2 : 4, {}).drawForPath (g, arrow);
    g.setColour (arrowColour);
    g.fillPath (arrow);
}

void CustomArrowButton::mouseDown (const juce::MouseEvent& event)
{
    // The drag and release handlers repeat this test, so a right-button press does not leave the
    // base class with a drag or release whose press it never saw.
    if (! event.mods.isRightButtonDown())
        juce::ArrowButton::mouseDown (event);
}

void CustomArrowButton::mouseDrag (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown())
        juce::ArrowButton::mouseDrag (event);
}

void CustomArrowButton::mouseUp (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown())
        juce::ArrowButton::mouseUp (event);
}

void LeftClickComboBox::mouseDown (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown())
        juce::ComboBox::mouseDown (event);
}

void LeftClickComboBox::mouseDrag (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown())
        juce::ComboBox::mouseDrag (event);
}

void LeftClickComboBox::mouseUp (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown())
        juce::ComboBox::mouseUp (event);
}

DropdownListContainer::DropdownListContainer (ParameterBase* boundEntry, std::string containerName, std::vector<std::string> itemTexts,
                                              std::vector<std::uint32_t> itemColours)
    : UIContainer (boundEntry, std::move (containerName))
{
    valueLabel = std::make_unique<juce::Label>();
    comboBox = std::make_unique<LeftClickComboBox>();
    previousButton = std::make_unique<CustomArrowButton> ("previous", 0.5f, accentColour);
    nextButton = std::make_unique<CustomArrowButton> ("next", 0.0f, accentColour);
    // The editor's timer calls refresh() only on containers with this flag set.
    needsRefresh = true;
    // Null for an entry that is not a Parameter; choices then take the delegate path.
    boundParameter = dynamic_cast<Parameter*> (boundEntry);

    // A parameter with its own text function ignores itemTexts. Both ends of the range are
    // included, so 0 to 3 gives four items. The item index serves as the plain value elsewhere,
    // which fits a range starting at 0.
    if (boundParameter != nullptr && boundParameter->valueToText != nullptr)
    {
        for (int v = (int) boundParameter->minimum; (float) v <= boundParameter->maximum; ++v)
            items.add (juce::String (boundParameter->valueToText (v)));
    }
    else
    {
        for (const auto& text : itemTexts)
            items.add (juce::String (splitAtCapitals (text)));
    }

    // Has to be read before the move on the next line empties the argument.
    useItemColours = ! itemColours.empty();
    colours = std::move (itemColours);
    for (int i = 0; i < items.size(); ++i)
    {
        // Fewer colours than items: the rest are drawn in the light text colour.
        const auto colour = ! useItemColours ? accentColour
                            : (std::size_t) i < colours.size() ? juce::Colour (colours[(std::size_t) i])
                                                               : juce::Colour (Palette::text);
        addComboItem (i, colour);
    }

    valueLabel->setJustificationType (juce::Justification::centred);
    valueLabel->setInterceptsMouseClicks (false, false);
    valueLabel->setColour (juce::Label::textColourId, accentColour);
    lookAndFeel.menuColour = accentColour;

    comboBox->setLookAndFeel (&lookAndFeel);
    // Later children lie in front. The combo box spans the full width, so the arrows are added
    // after it to receive their own clicks.
    addAndMakeVisible (*valueLabel);
    addAndMakeVisible (*comboBox);
    addAndMakeVisible (*previousButton);
    addAndMakeVisible (*nextButton);

    previousButton->onClick = [this] { step (-1); };
    nextButton->onClick = [this] { step (1); };
    comboBox->onChange = [this] { comboBoxChanged(); };

    previousButton->arrowColour = accentColour;
    nextButton->arrowColour = accentColour;
    previousButton->repaint();
    nextButton->repaint();
}

DropdownListContainer::~DropdownListContainer()
{
    // Cut first, so that nothing done to the combo box during teardown can call back into this
    // object.
    comboBox->onChange = nullptr;
    comboBox->clear (juce::dontSendNotification);
    comboBox->setLookAndFeel (nullptr);
    nextButton.reset();
    previousButton.reset();
    comboBox.reset();
    valueLabel.reset();
}

void DropdownListContainer::addComboItem (int index, juce::Colour colour)
{
    juce::PopupMenu::Item item (items[index]);
    // IDs start at 1 because the combo box uses 0 for no selection. The item goes straight into
    // the root menu since the combo box's own addItem takes no colour.
    item.itemID = index + 1;
    item.colour = colour;
    comboBox->getRootMenu()->addItem (std::move (item));
}

void DropdownListContainer::attach (ParameterBindings& bindings)
{
    if (boundParameter == nullptr)
    {
        // Nothing will be delivered for such an entry, so the first refresh is made to show the
        // stored index.
        pendingChange = true;
        return;
    }
    // treeState doubles as the mark of a finished attach: a second call does nothing, while one
    // that found no host parameter can be repeated.
    if (treeState != nullptr)
        return;
    hostParameter = follow (bindings, boundParameter, subscription, [this] (float value) { showValue (value); });
    if (hostParameter != nullptr)
        treeState = &bindings.state;
}

void DropdownListContainer::showValue (float newValue)
{
    showIndex (ContainerSupport::roundToInt (newValue));
}

void DropdownListContainer::showIndex (int index)
{
    // Several calls before a refresh leave only the last index to show. It is not checked here;
    // refresh() shows an index outside the list as an empty label with nothing selected.
    pendingIndex = index;
    pendingChange = true;
}

void DropdownListContainer::refresh()
{
    if (! std::exchange (pendingChange, false))
        return;
    const int index = pendingIndex;
    valueLabel->setText (index >= 0 && index < items.size() ? items[index] : juce::String(), juce::dontSendNotification);
    // With a notification this would run comboBoxChanged() and send the shown value back as a new
    // choice.
    comboBox->setSelectedId (index >= 0 && index < items.size() ? index + 1 : 0, juce::dontSendNotification);
}

void DropdownListContainer::step (int direction)
{
    const int count = items.size();
    // An empty list has nothing to step to.
    if (count == 0)
        return;
    // From the value the parameter holds now: a host change may still wait for its delivery.
    const int current = hostParameter != nullptr ? ContainerSupport::roundToInt (ContainerSupport::plainValueOf (*hostParameter)) : pendingIndex;
    // Wraps at both ends: with four items, back from 0 gives 3 and forward from 3 gives 0.
    int index = current + direction;
    if (index < 0)
        index = count - 1;
    else if (index >= count)
        index = 0;
    choose (index, false);
}

void DropdownListContainer::comboBoxChanged()
{
    const int index = comboBox->getSelectedId() - 1;
    // No selection (the list was cleared): nothing was chosen.
    if (index < 0 || index >= items.size())
        return;
    choose (index, true);
}

void DropdownListContainer::choose (int index, bool fromPopup)
{
    // With a host parameter no refresh is requested here; the display follows when the parameter's
    // change is delivered to showValue().
    pendingIndex = index;
    if (hostParameter != nullptr)
    {
        // Picking the shown item again changes nothing. Every other choice, by the pop-up or
        // an arrow, is an undo step of its own.
        if (fromPopup && (float) index == ContainerSupport::plainValueOf (*hostParameter))
            return;
        // Opened before the value is set, so that the change falls into the new transaction.
        ContainerSupport::beginUndoTransaction (treeState);
        ContainerSupport::setPlainValue (*hostParameter, (float) index);
        return;
    }
    if (delegate != nullptr)
    {
        delegate->itemSelected (this, index, index < items.size() ? items[index].toStdString() : std::string());
        // Raised after the delegate has run, so if it answers with showIndex(), that index is the
        // one shown.
        pendingChange = true;
    }
}

void DropdownListContainer::hideArrows()
{
    showArrows = false;
    nextButton->setVisible (false);
    previousButton->setVisible (false);
    // Lays out again at once, giving the label the width the arrows had.
    resized();
}

void DropdownListContainer::setItems (std::vector<DropdownItem> entries)
{
    comboBox->clear (juce::dontSendNotification);
    items.clear();
    int nextID = 1;
    for (const auto& entry : entries)
    {
        if (entry.isSectionHeader)
        {
            // A heading takes neither an index nor an ID, so numbering runs on across it: heading,
            // A, heading, B gives A index 0 and B index 1.
            comboBox->addSectionHeading (juce::String (entry.text));
            continue;
        }
        items.add (juce::String (entry.text));
        juce::PopupMenu::Item item (juce::String (entry.text));
        item.itemID = nextID++;
        item.colour = accentColour;
        comboBox->getRootMenu()->addItem (std::move (item));
    }
    // Needs the complete menu, since it measures whole sections.
    breakColumnsAtHeadings();
}

void DropdownListContainer::breakColumnsAtHeadings()
{
    // A list long enough for several columns would be cut into equal runs of entries wherever
    // they fall, leaving entries in a column under no heading. The columns break before headings
    // instead, each a run of whole sections, the tallest as short as such runs allow.
    const int columns = ComboBoxLookAndFeel::popupColumnsFor (items.size());
    if (columns < 2)
        return;
    std::vector<juce::PopupMenu::Item*> entries;
    std::vector<std::size_t> sectionStarts;
    for (juce::PopupMenu::MenuItemIterator it (*comboBox->getRootMenu()); it.next();)
    {
        // A reference into the menu itself, so the flags set through these pointers take effect.
        // The pointers hold because the menu is not changed while they are in use.
        auto& item = it.getItem();
        item.shouldBreakAfter = false;
        // Entries before the first heading form a section of their own, so the first section
        // starts at 0.
        if (item.isSectionHeader || entries.empty())
            sectionStarts.push_back (entries.size());
        entries.push_back (&item);
    }
    if (sectionStarts.size() < 2)
        return;
    std::vector<int> sizes;
    // Each size runs to the next section's start, or to the end for the last one, and includes the
    // heading.
    for (std::size_t s = 0; s < sectionStarts.size(); ++s)
        sizes.push_back ((int) ((s + 1 < sectionStarts.size() ? sectionStarts[s + 1] : entries.size()) - sectionStarts[s]));

    // The smallest column height into which whole sections, in order, fit in the columns.
    const auto columnsNeeded = [&sizes] (int height)
    {
        int used = 1, filled = 0;
        for (const int size : sizes)
        {
            // An empty column accepts a section of any size, so no column is left empty.
            if (filled > 0 && filled + size > height)
            {
                ++used;
                filled = 0;
            }
            filled += size;
        }
        return used;
    };
    // No column can be shorter than the tallest section. Sizes 4, 3, 3, 2 in two columns start at
    // 4 and need more than two columns until 7, which gives 4 + 3 and 3 + 2. The search ends
    // because the sum of all sizes fits in one column.
    int height = *std::max_element (sizes.begin(), sizes.end());
    while (columnsNeeded (height) > columns)
        ++height;

    int filled = 0;
    for (std::size_t s = 0; s < sizes.size(); ++s)
    {
        if (filled > 0 && filled + sizes[s] > height)
        {
            // Filling in the same way as the count above yields no more columns than it found. The
            // break goes on the entry just before the heading; one exists, as something is already
            // in the column.
            entries[sectionStarts[s] - 1]->shouldBreakAfter = true;
            filled = 0;
        }
        filled += sizes[s];
    }
}

void DropdownListContainer::setItemColours (std::vector<std::uint32_t> itemColours)
{
    useItemColours = true;
    colours = std::move (itemColours);
    // Read before the clear, which resets the selection.
    const int shownId = comboBox->getSelectedId();
    comboBox->clear (juce::dontSendNotification);
    for (int i = 0; i < items.size(); ++i)
        addComboItem (i, (std::size_t) i < colours.size() ? juce::Colour (colours[(std::size_t) i]) : juce::Colour (Palette::text));
    comboBox->setSelectedId (shownId, juce::dontSendNotification);
}

void DropdownListContainer::setColour (std::uint32_t argb)
{
    const juce::Colour colour (argb);
    // The accent colour is stored in each menu item, so a new one means rebuilding them. Items
    // with their own colours are left alone, and so is the menu when only the greying changes.
    if (! useItemColours && colour != accentColour)
    {
        comboBox->clear (juce::dontSendNotification);
        for (int i = 0; i < items.size(); ++i)
            addComboItem (i, colour);
    }
    // Keeps the full colour, not the faded one, so that ungreying can restore it. The faded alpha
    // 0x66 is 102 of 255, or 40 percent.
    accentColour = colour;
    const juce::Colour shown = greyedOut ? colour.withAlpha ((juce::uint8) 0x66) : colour;
    lookAndFeel.menuColour = shown;
    valueLabel->setColour (juce::Label::textColourId, shown);
    previousButton->arrowColour = shown;
    nextButton->arrowColour = shown;
    previousButton->repaint();
    nextButton->repaint();
}

void DropdownListContainer::setGreyedOut (bool shouldBeGreyed)
{
    // Comes first because setColour() reads greyedOut to pick the shade.
    UIContainer::setGreyedOut (shouldBeGreyed);
    setColour (accentColour.getARGB());
}

void DropdownListContainer::resized()
{
    UIContainer::resized();
    const float t = getLineThickness (DesignMetrics::of (*this));
    const float top = titleHeight;
    const float width = (float) getWidth();
    const float h = (float) getHeight() - top;
    // The smallest of three limits keeps the arrows in proportion in narrow or low containers.
    // With t = 1, h = 20 and a width of 60 they are 18, 16 and 15, so each arrow is 15 wide and
    // the label gets 60 - 30 - 4 = 26.
    const float arrow = showArrows ? std::min ({ 18.0f * t, 0.8f * h, 0.25f * width }) : 0.0f;

    previousButton->setBounds ((int) (2.0f * t), (int) top, (int) arrow, (int) h);
    nextButton->setBounds ((int) (width - arrow), (int) top, (int) arrow, (int) h);
    valueLabel->setBounds ((int) (arrow + 2.0f * t), (int) top, (int) (width - 2.0f * arrow - 4.0f * t), (int) (h - 2.0f * t));
    comboBox->setBounds (0, (int) top, (int) width, (int) h);
    valueLabel->setFont (getDesignFont (DesignMetrics::of (*this)));
}
