#pragma once

#include "ui/framework/look/PresetButtonLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// Told which categories are on after every click of a category button.
class CategoriesSelectorDelegate
{
public:
    virtual ~CategoriesSelectorDelegate() = default;
    // The lower-case names of the categories now on, in the order they were switched on.
    virtual void categoriesChanged (std::vector<juce::String> categories) = 0;
};

// One pill-shaped toggle button per preset category. The browser's selector filters the list
// and wraps its buttons into centred rows; the save-as dialog's picks the new preset's
// categories in one row.
class CategoriesSelector : public juce::Component
{
public:
    CategoriesSelector();
    ~CategoriesSelector() override;

    // Adds one button per name (shown upper-case); earlier buttons stay.
    void setCategories (std::vector<juce::String> names);
    // Turns on exactly the buttons whose lower-cased text is in names, reporting nothing.
    void setSelectedCategories (std::vector<juce::String> names);
    // Click handler: the button has already flipped.
    void categoryToggled (const juce::String& name, juce::ToggleButton* button);

    void resized() override;

    CategoriesSelectorDelegate* delegate = nullptr;
    std::vector<juce::String> selectedCategories;
    bool singleLine = false;
    // Declared before the buttons, so it outlives them.
    PresetButtonLookAndFeel lookAndFeel;
    std::vector<std::unique_ptr<juce::ToggleButton>> buttons;
    juce::Rectangle<int> area;
};
