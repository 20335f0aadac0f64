#pragma once

#include "ui/framework/ParameterBindings.h"
#include "ui/framework/UIContainer.h"
#include "ui/framework/look/ComboBoxLookAndFeel.h"


class DropdownListContainer;

// One entry handed to DropdownListContainer::setItems: an item, or a heading of the pop-up.
struct DropdownItem
{
    std::string text;
    bool isSectionHeader = false;
};

// Whoever acts on the choices of a drop-down bound to no host parameter.
class DropdownListContainerDelegate
{
public:
    virtual ~DropdownListContainerDelegate() {}
    virtual void itemSelected (DropdownListContainer* container, int itemIndex, std::string itemText) = 0;
};

// The arrows beside a drop-down: a triangle with a soft shadow, ignoring the right button.
class CustomArrowButton : public juce::ArrowButton
{
public:
    CustomArrowButton (const juce::String& buttonName, float directionInTurns, juce::Colour colour);
    ~CustomArrowButton() override;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    juce::Colour arrowColour;
    juce::Path arrowPath;
};

// A combo box that leaves the right button to the container's value editor.
class LeftClickComboBox : public juce::ComboBox
{
public:
    using juce::ComboBox::ComboBox;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
};

// One item of a list shown in the accent colour, with the list as a pop-up and arrows that
// step through it. Bound to a host parameter, the item index is the parameter's plain value;
// bound to a display-only entry, choices go to the delegate.
class DropdownListContainer : public UIContainer
{
public:
    DropdownListContainer (ParameterBase* boundEntry, std::string containerName, std::vector<std::string> itemTexts,
                           std::vector<std::uint32_t> itemColours);
    ~DropdownListContainer() override;

    void resized() override;
    void attach (ParameterBindings& bindings) override;
    void setColour (std::uint32_t argb) override;
    void setGreyedOut (bool shouldBeGreyed) override;
    void refresh() override;

    // A delivered plain value of the parameter: its item is shown at the next refresh.
    void showValue (float newValue);
    // Shows this item at the next refresh (for a display-only entry, whose owner knows its value).
    void showIndex (int index);

    void hideArrows();
    void setItems (std::vector<DropdownItem> entries);
    // Gives every item a colour of its own (item i gets itemColours[i]; items beyond the list
    // get the palette's text colour) and keeps the shown choice.
    void setItemColours (std::vector<std::uint32_t> itemColours);

    DropdownListContainerDelegate* delegate = nullptr;
    Parameter* boundParameter = nullptr;
    bool showArrows = true;
    bool useItemColours = false;
    // Declared before the combo box so that it outlives it.
    ComboBoxLookAndFeel lookAndFeel;
    juce::AudioProcessorValueTreeState* treeState = nullptr;
    juce::RangedAudioParameter* hostParameter = nullptr;
    juce::StringArray items;
    int pendingIndex = 0;
    bool pendingChange = false;
    std::unique_ptr<juce::Label> valueLabel;
    std::unique_ptr<LeftClickComboBox> comboBox;
    std::unique_ptr<CustomArrowButton> previousButton;
    std::unique_ptr<CustomArrowButton> nextButton;

private:
    void step (int direction);
    void comboBoxChanged();
    void choose (int index, bool fromPopup);
    void addComboItem (int index, juce::Colour colour);
    // Ends the pop-up's columns before headings, so that no column starts under none.
    void breakColumnsAtHeadings();

    std::vector<std::uint32_t> colours;
    ParameterBindings::Subscription subscription;
};

// An item text split at its capitals: LowPass gives Low Pass.
std::string splitAtCapitals (const std::string& text);
