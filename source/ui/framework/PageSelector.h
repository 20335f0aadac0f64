#pragma once

#include "ui/framework/look/ButtonLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

// Whoever shows the page a page selector's button chose (the editor).
class PageSelectorDelegate
{
public:
    virtual ~PageSelectorDelegate() {}
    // The button of page number index (0-based, in page order) was clicked.
    virtual void pageSelected (int index) = 0;
};

// The strip of radio buttons under the header, one per page, side by side in equal widths.
class PageSelector : public juce::Component
{
public:
    PageSelector();
    ~PageSelector() override;

    // Appends one button per name; the one at currentIndex starts toggled on.
    void setPages (std::vector<std::string> names, int currentIndex);

    void resized() override;
    // A thin line of the background between every two neighbouring tabs.
    void paintOverChildren (juce::Graphics& g) override;

    PageSelectorDelegate* delegate = nullptr;
    // Declared before the buttons so that it outlives them.
    ButtonLookAndFeel lookAndFeel;
    std::vector<std::unique_ptr<juce::ToggleButton>> buttons;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PageSelector)
};
