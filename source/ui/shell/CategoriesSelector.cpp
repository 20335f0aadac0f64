/*
 * Shows one toggle button for each category and keeps the list of the chosen ones. Labels are
 * upper case while selectedCategories holds lower-case names, so text is converted on the way in
 * and out. Clicks update the list and then inform the delegate; setting the selection from code
 * changes buttons and list silently. The layout divides the width by label length, in one row or
 * in several centred ones.
 */
#include "ui/shell/CategoriesSelector.h"

#include "ui/shell/ShellColours.h"

#include <algorithm>

CategoriesSelector::CategoriesSelector() = default;

// The buttons let go of the shared look before any member is destroyed.
CategoriesSelector::~CategoriesSelector()
{
    for (auto& button : buttons)
        button->setLookAndFeel (nullptr);
}

void CategoriesSelector::setCategories (std::vector<juce::String> names)
{
    for (const auto& name : names)
    {
        auto button = std::make_unique<juce::ToggleButton> (name.toUpperCase());
        button->setColour (juce::TextButton::buttonColourId, ShellColours::raised());
        button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (Palette::accentBlue));
        button->setColour (juce::TextButton::textColourOffId, juce::Colours::transparentBlack);
        button->setLookAndFeel (&lookAndFeel);
        // The plain pointer stays valid for the callback: when the vector grows it moves the
        // owning pointers, not the buttons.
        auto* raw = button.get();
        button->onClick = [this, name, raw] { categoryToggled (name, raw); };
        addAndMakeVisible (*button);
        buttons.push_back (std::move (button));
    }
    // Adding children does not trigger a layout, so the new buttons would have no size without
    // this call.
    resized();
}

// Names must be given in lower case, since they are compared as they are with the lowered labels.
// A name without a button still stays in the list.
void CategoriesSelector::setSelectedCategories (std::vector<juce::String> names)
{
    for (auto& button : buttons)
    {
        const auto text = button->getButtonText().toLowerCase();
        const bool on = std::find (names.begin(), names.end(), text) != names.end();
        button->setToggleState (on, juce::dontSendNotification);
    }
    selectedCategories = std::move (names);
}

void CategoriesSelector::categoryToggled (const juce::String& name, juce::ToggleButton* button)
{
    const auto lower = name.toLowerCase();
    // The button has already toggled, so its state tells whether to add or remove the name.
    if (button->getToggleState())
        selectedCategories.push_back (lower);
    else
        selectedCategories.erase (std::remove (selectedCategories.begin(), selectedCategories.end(), lower),
                                  selectedCategories.end());

    if (delegate != nullptr)
        delegate->categoriesChanged (selectedCategories);
}

void CategoriesSelector::resized()
{
    area = getLocalBounds();
    const float width = (float) area.getWidth();

    struct Placement
    {
        juce::ToggleButton* button;
        float x;
        int row;
        float width;
    };
    std::vector<Placement> placements;
    auto weightOf = [] (const juce::ToggleButton& b) { return (float) (b.getButtonText().length() + 1); };

    int rows = 1;
    if (singleLine)
    {
        float total = 0.0f;
        for (const auto& b : buttons)
            total += weightOf (*b);
        float x = 0.0f;
        for (const auto& b : buttons)
        {
            const float w = total > 0.0f ? weightOf (*b) / total * width : 0.0f;
            placements.push_back ({ b.get(), x, 0, w });
            x += w;
        }
    }
    else
    {
        // 28.5 weight units (three rows of 9.5) fill the width; a row is centred once full.
        auto centreRow = [&placements, width] (int row, float rowWidth)
        {
            float x = (width - rowWidth) / 2.0f;
            for (auto& p : placements)
                if (p.row == row)
                {
                    p.x = x;
                    x += p.width;
                }
        };

        float x = 0.0f;
        int row = 0;
        for (size_t i = 0; i < buttons.size(); ++i)
        {
            const float d = weightOf (*buttons[i]) / 9.5f * width / 3.0f;
            // Tested before the button is placed, so x is still the finished row's width and
            // centreRow moves only that row's buttons.
            if (x + d >= width)
            {
                centreRow (row, x);
                ++row;
                x = 0.0f;
            }
            placements.push_back ({ buttons[i].get(), x, row, d });
            // No wrap follows the last button, so its row is centred here; d is added because x
            // has not moved on yet.
            if (i + 1 == buttons.size())
                centreRow (row, x + d);
            x += d;
        }
        rows = row + 1;
    }

    const int height = area.getHeight();
    // Rows split the height evenly, rounded down: with two rows in 61 pixels the second starts at
    // 30 and both are 30 high.
    for (const auto& p : placements)
        p.button->setBounds (area.getX() + (int) p.x, (int) ((float) p.row / (float) rows * (float) height) + area.getY(),
                             (int) p.width, height / rows);
}
