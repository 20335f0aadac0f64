#include "ui/framework/PageSelector.h"

#include "ui/framework/Section.h"

#include <algorithm>

PageSelector::PageSelector() = default;

PageSelector::~PageSelector()
{
    buttons.clear();
}

void PageSelector::setPages (std::vector<std::string> names, int currentIndex)
{
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        auto button = std::make_unique<juce::ToggleButton>();
        button->setLookAndFeel (&lookAndFeel);
        button->setButtonText (juce::String::fromUTF8 (names[i].c_str()));
        button->setRadioGroupId (1);
        addAndMakeVisible (*button);
        if ((int) i == currentIndex)
            button->setToggleState (true, juce::dontSendNotification);
        const int index = (int) i;
        // JUCE also sends a click to the tab a radio group turns off: only a tab that is on
        // (newly chosen, or clicked again while chosen) reports.
        auto* tab = button.get();
        button->onClick = [this, index, tab]
        {
            if (delegate != nullptr && tab->getToggleState())
                delegate->pageSelected (index);
        };
        buttons.push_back (std::move (button));
    }
    resized();
}

void PageSelector::resized()
{
    if (buttons.empty())
        return;

    const int innerWidth = std::max (0, getWidth() - 2);
    const int innerHeight = std::max (0, getHeight() - 2);
    const float step = (float) innerWidth / (float) buttons.size();
    float position = 0.0f;
    for (auto& button : buttons)
    {
        button->setBounds (truncateToPixels (position + 1.0f), 1, truncateToPixels (step), innerHeight);
        position += step;
    }
}
