#pragma once

#include "presets/PresetObjects.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class BrowserListBoxModel;

// Reports of a list model to the preset browser.
class BrowserListBoxModelDelegate
{
public:
    virtual ~BrowserListBoxModelDelegate() = default;
    virtual void rowSelected (BrowserListBoxModel* model, PresetObject* object, int row) = 0;
    virtual void favouriteToggled (PresetObject* object) = 0;
};

// A row item's report of a click on its star.
class BrowserListBoxItemDelegate
{
public:
    virtual ~BrowserListBoxItemDelegate() = default;
    virtual void favouriteToggled (PresetObject* object) = 0;
};

// The icon of a row: the kind of a directory, or a preset's favourite star (a toggle).
class BrowserItemButton : public juce::ToggleButton
{
public:
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    PresetObject* item = nullptr;
};

// One visible row: the icon at the left and the name beside it. Clicks beside the icon go to
// the list box, so they select the row.
class BrowserListBoxItem : public juce::Component
{
public:
    BrowserListBoxItem();

    void setItem (PresetObject* object);
    void favouriteClicked();
    // "USER" for a user preset's row, empty for every other row.
    juce::String libraryTag() const;
    void paint (juce::Graphics& g) override;
    void resized() override;

    BrowserListBoxItemDelegate* delegate = nullptr;
    PresetObject* item = nullptr;
    BrowserItemButton button;
};

// Model of one of the browser's lists: holds the listed directories or presets (owned by the
// preset manager), paints the row backgrounds and reports selections and star clicks.
class BrowserListBoxModel : public juce::ListBoxModel, public BrowserListBoxItemDelegate
{
public:
    void setRows (std::vector<PresetObject*> objects);
    int indexOfRow (const PresetObject* object) const;
    PresetObject* objectAt (int row) const;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;
    void selectedRowsChanged (int lastRowSelected) override;

    void favouriteToggled (PresetObject* object) override;

    BrowserListBoxModelDelegate* delegate = nullptr;
    std::vector<PresetObject*> rows;
};
