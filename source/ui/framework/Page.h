#pragma once

#include "ui/framework/PluginDesign.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

// One page of the editor: sections laid out by weights. Entries of one row value sit side by
// side; an entry with a new row value starts a row under an earlier entry (its anchor). The
// page does not own its sections (the design does).
class Page : public juce::Component
{
public:
    Page (std::vector<PageEntry> entries, std::string name);
    ~Page() override;

    void resized() override;

    std::vector<PageEntry> entries;
    // The caption of the page's button in the page selector.
    std::string name;
    float totalWidthWeight = 0.0f;
    float totalHeightWeight = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Page)
};
