#pragma once

#include "ui/framework/look/CommonLookAndFeel.h"

// Serves the drop-down list container: the combo box itself draws nothing (no box, no arrow, its
// label keeps whatever bounds its owner gives it) and the pop-up menu is tinted with menuColour
// or with each item's own colour. See CommonLookAndFeel for the lifetime rule.
class ComboBoxLookAndFeel : public CommonLookAndFeel
{
public:
    ComboBoxLookAndFeel() = default;
    ~ComboBoxLookAndFeel() override = default;

    // Oswald Light at JUCE's default height, made once per process; copy it and set a height.
    static const juce::Font& baseFont();

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                            bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW, int buttonH,
                       juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    // JUCE's options, with at least one column per 20 items so long lists stay on screen.
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;
    // The columns a pop-up of that many selectable items is shown in.
    static int popupColumnsFor (int itemCount) noexcept { return itemCount / 20 + 1; }

    // Tint of the pop-up menu; the drop-down container keeps it at its own colour.
    juce::Colour menuColour { Palette::accentBlue };
    // Pop-up items in 46-pixel instead of 22-pixel type.
    bool largePopupFont = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComboBoxLookAndFeel)
};
