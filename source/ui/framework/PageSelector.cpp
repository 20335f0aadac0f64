#include "ui/framework/PageSelector.h"

#include "ui/framework/Section.h"
#include "ui/framework/look/DesignFont.h"
#include "ui/framework/look/Palette.h"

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

void PageSelector::paintOverChildren (juce::Graphics& g)
{
    // The tabs' truncated bounds leave a pixel of the background between some neighbours and
    // none between others; every boundary gets the same line so the strip reads evenly.
    const int width = std::max (1, (int) getHalfLineThickness (DesignMetrics::of (*this)));
    const int height = std::max (0, getHeight() - 2);
    g.setColour (juce::Colour (Palette::background));
    for (std::size_t i = 1; i < buttons.size(); ++i)
    {
        const int x = std::min (buttons[i - 1]->getRight(), buttons[i]->getX());
        g.fillRect (x, 1, width, height);
    }
}
