/*
 * Checks the exact geometry, colours and texts of the shell's components, built directly without a
 * preset library or an editor. A test gives a component fixed bounds, which makes it lay out its
 * children, and compares them with pixel values worked out for that size. Some tests also render
 * the component and probe single pixels, or send presses and clicks and look at the resulting
 * state. The expected numbers hold just for the bounds set beside them, so the two have to change
 * together.
 */
#include "ShellTestSupport.h"

#include "ui/shell/AboutOverlay.h"
#include "ui/shell/BrowserDialogs.h"
#include "ui/shell/CategoriesSelector.h"
#include "ui/shell/PresetBrowser.h"
#include "ui/shell/PresetPackInfoView.h"

using namespace shelltest;

namespace
{
using R = juce::Rectangle<int>;

// Keeps the reports in order, so a test can check both how many were sent and what each one held.
struct RecordingSelectorDelegate : CategoriesSelectorDelegate
{
    void categoriesChanged (std::vector<juce::String> categories) override { reports.push_back (categories); }
    std::vector<std::vector<juce::String>> reports;
};
} // namespace

TEST (OverlayBase, PanelAlphaFollowsOpacityAndPressesOnTheFarEdgesClose)
{
    Overlay overlay;
    // Opacity is scaled to 255 and rounded, so 0.85 gives 216.75 and then 217. Values outside 0 to
    // 1 are clamped: 1.5 gives 255 and -1 gives 0.
    const std::pair<float, int> alphas[] = { { 0.85f, 217 }, { 1.0f, 255 }, { 1.5f, 255 }, { 0.0f, 0 }, { -1.0f, 0 } };
    for (const auto& [opacity, alpha] : alphas)
    {
        overlay.opacity = opacity;
        EXPECT_EQ (overlay.panelColour(), juce::Colour (0x1d1d1d).withAlpha ((juce::uint8) alpha)) << opacity;
    }

    overlay.setBounds (0, 0, 400, 300);
    overlay.panelBounds = { 100, 50, 200, 100 };
    struct Press
    {
        float x, y;
        bool closes;
    };
    // The panel covers x 100 to 299 and y 50 to 149. The press at 299, 149 hits its last pixel and
    // keeps it open, while x = 300 or y = 150 is already outside.
    const Press presses[] = { { 100, 50, false }, { 299, 149, false }, { 300, 100, true }, { 150, 150, true }, { 99, 60, true }, { 10, 10, true } };
    for (const auto& p : presses)
    {
        // A closing press hides the overlay, so it is shown again before the next one.
        overlay.setVisible (true);
        overlay.mouseDown (mouseEvent (overlay, { p.x, p.y }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
        EXPECT_EQ (! overlay.isVisible(), p.closes) << p.x << ", " << p.y;
    }
}

TEST (CategoriesSelectorLayout, WrappingRowsAreCentredAndOneLineSharesTheWidthByTextLength)
{
    CategoriesSelector wrapping;
    wrapping.setCategories (productCategories);
    wrapping.setBounds (0, 0, 570, 100);
    // Weights 5, 5, 9 | 13, 8, 6: 20 pixels per weight unit at this width.
    const R expectedWrapping[] = { { 95, 0, 100, 50 }, { 195, 0, 100, 50 }, { 295, 0, 180, 50 },
                                   { 15, 50, 260, 50 }, { 275, 50, 160, 50 }, { 435, 50, 120, 50 } };
    // A weight is the text length plus one, and 570 pixels hold 28.5 units. The first three names
    // take 19, and adding 13 would make 32, so the fourth starts a new row. Row one is 19 * 20 =
    // 380 wide and starts at (570 - 380) / 2 = 95; row two is 540 wide and starts at 15.
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ (wrapping.buttons[i]->getBounds(), expectedWrapping[i]) << i;
    EXPECT_EQ (wrapping.buttons[4]->getButtonText(), "RYTHMIC");

    CategoriesSelector single;
    single.singleLine = true;
    single.setCategories (productCategories);
    single.setBounds (0, 0, 460, 30);
    // On a single line the six weights add up to 46, so 460 pixels give 10 per unit: 5 becomes 50
    // and 13 becomes 130.
    const int widths[] = { 50, 50, 90, 130, 80, 60 };
    int x = 0;
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ (single.buttons[i]->getBounds(), R (x, 0, widths[i], 30)) << i;
        x += widths[i];
    }

    // A text of 28 characters or more fills a row alone, after an empty first row.
    CategoriesSelector wide;
    wide.setCategories ({ "An Extremely Long Category Nm" });
    wide.setBounds (0, 0, 285, 90);
    // The 29-character name does not fit beside anything, so it wraps even from the first row. Two
    // rows share the height of 90, which puts the button at 45.
    EXPECT_EQ (wide.buttons[0]->getY(), 45);
}

TEST (CategoriesSelectorLayout, ClicksKeepOneLowerCaseEntryAndSettingReportsNothing)
{
    CategoriesSelector selector;
    RecordingSelectorDelegate delegate;
    selector.delegate = &delegate;
    selector.setCategories (productCategories);
    auto& soft = *selector.buttons[0];
    // Three clicks switch the button on, off and on again. With the click on the last button that
    // makes four reports: soft, nothing, soft, then soft and utils.
    click (soft);
    click (soft);
    click (soft);
    click (*selector.buttons[5]);
    EXPECT_EQ (selector.selectedCategories, (std::vector<juce::String> { "soft", "utils" }));
    ASSERT_EQ (delegate.reports.size(), 4u);
    EXPECT_TRUE (delegate.reports[1].empty());

    // Setting the selection replaces the old one, so Soft goes off. Names are matched against the
    // lower-case form: "textured" is found and "Hard" is not. The report count stays at 4, because
    // only clicks are passed on to the delegate.
    selector.setSelectedCategories ({ "Hard", "textured" });
    EXPECT_FALSE (selector.buttons[1]->getToggleState()) << "case must match";
    EXPECT_TRUE (selector.buttons[2]->getToggleState());
    EXPECT_FALSE (selector.buttons[0]->getToggleState());
    EXPECT_EQ (delegate.reports.size(), 4u);
}

TEST (PresetBrowserLayout, ColumnsListsFieldAndButtons)
{
    struct Case
    {
        std::vector<juce::String> categories;
        bool packInfo;
        R directories, presets, search, selector, firstButton;
    };
    // Without categories the selector's space goes to the directory list, which grows by 114 from
    // 196 to 310, and the search field moves down by the same 114 to end at 355, where the
    // selector ended. With the pack view, both columns start further right and are narrower.
    const Case cases[] = {
        { productCategories, false, { 6, 6, 338, 196 }, { 356, 6, 638, 350 }, { 6, 208, 338, 33 }, { 6, 248, 338, 107 }, { 6, 362, 246, 32 } },
        { {}, false, { 6, 6, 338, 310 }, { 356, 6, 638, 350 }, { 6, 322, 338, 33 }, { 0, 0, 0, 0 }, { 6, 362, 246, 32 } },
        { productCategories, true, { 306, 6, 233, 196 }, { 551, 6, 442, 350 }, { 306, 208, 233, 33 }, { 306, 248, 233, 107 }, { 306, 362, 171, 32 } },
    };
    for (const auto& c : cases)
    {
        PresetBrowser browser (c.categories, c.packInfo);
        browser.setBounds (0, 0, 1000, 400);
        EXPECT_EQ (browser.directoryList.getBounds(), c.directories);
        EXPECT_EQ (browser.presetList.getBounds(), c.presets);
        EXPECT_EQ (browser.searchField.getBounds(), c.search);
        // Without categories the selector is not a child of the browser, so its bounds are not
        // checked.
        if (! c.categories.empty())
        {
            EXPECT_EQ (browser.categoriesSelector.getBounds(), c.selector);
        }
        EXPECT_EQ (browser.categoriesSelector.getParentComponent() == &browser, ! c.categories.empty());
        EXPECT_EQ (browser.packInfoView.getParentComponent() == &browser, c.packInfo);
        EXPECT_EQ (browser.saveButton.getBounds(), c.firstButton);
        EXPECT_EQ (browser.presetList.getRowHeight(), 35);
        EXPECT_NEAR (browser.searchField.getFont().getHeight(), 29.37f, 0.01f);
        EXPECT_EQ (browser.panelBounds, R (0, 0, 1000, 400));
    }
    PresetBrowser browser (productCategories, false);
    browser.setBounds (0, 0, 1000, 400);
    // The four buttons divide the width of 1000 into steps of 250, and each is 246 wide, which
    // leaves a gap of 4.
    const int xs[] = { 6, 256, 506, 756 };
    juce::TextButton* buttons[] = { &browser.saveButton, &browser.saveAsButton, &browser.deleteButton, &browser.doneButton };
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ (buttons[j]->getBounds(), R (xs[j], 362, 246, 32)) << j;
    // With no preset selected there is nothing to overwrite or delete.
    EXPECT_FALSE (browser.saveButton.isEnabled());
    EXPECT_FALSE (browser.deleteButton.isEnabled());
}

TEST (BrowserDialogsLayout, BoxesAndChildrenOfBothDialogs)
{
    ConfirmDialog confirm (nullptr);
    confirm.setBounds (0, 0, 1000, 500);
    // The 400 by 100 box is centred in 1000 by 500, hence 300 and 200. The two buttons below are
    // 197 wide with 5 pixels between them: 300 + 197 = 497, and the second starts at 502.
    EXPECT_EQ (confirm.panelBounds, juce::Rectangle<float> (300, 200, 400, 100));
    EXPECT_EQ (confirm.messageLabel.getBounds(), R (300, 200, 400, 47));
    EXPECT_EQ (confirm.confirmButton.getBounds(), R (300, 255, 197, 45));
    EXPECT_EQ (confirm.cancelButton.getBounds(), R (502, 255, 197, 45));

    SaveAsDialog saveAs (nullptr);
    saveAs.setBounds (0, 0, 1000, 500);
    EXPECT_EQ (saveAs.titleLabel.getBounds(), R (250, 152, 500, 45));
    EXPECT_EQ (saveAs.nameField.getBounds(), R (250, 202, 500, 45));
    EXPECT_EQ (saveAs.categoriesSelector.getBounds(), R (250, 257, 500, 35));
    EXPECT_EQ (saveAs.saveButton.getBounds(), R (250, 302, 247, 45));
    EXPECT_EQ (saveAs.cancelButton.getBounds(), R (502, 302, 247, 45));
    EXPECT_FLOAT_EQ (saveAs.nameField.getFont().getHeight(), 37.5f);

    // The drawn box is the panel grown by a tenth on every side.
    const auto image = looktest::render (confirm);
    // The panel is 400 wide, so the box reaches 40 pixels further left, to x = 260. The probe at
    // 262 falls just inside it and the one at 255 just outside.
    EXPECT_TRUE (looktest::pixelIs (image, 262, 250, juce::Colour (0xff003d52)));
    EXPECT_TRUE (looktest::pixelIs (image, 255, 250, juce::Colour (0xff1d1d1d).overlaidWith (juce::Colour (0x801d1d1d))));

    // Modes set the texts and outline colours.
    const std::tuple<int, const char*, juce::uint32, const char*> modes[] = {
        { 0, "DELETE", 0xffff6759, "Are you sure you want to delete this preset?" },
        { 1, "SAVE", 0xff00b8f8, "Are your sure you want to overwrite this preset?" },
        { 7, "", 0x00000000, "" },
    };
    // Mode 7 matches neither known mode and ends with empty texts and a fully transparent colour.
    // It comes last, so it also shows that the texts of the mode before are cleared.
    for (const auto& [mode, text, outline, message] : modes)
    {
        confirm.setMode (mode);
        EXPECT_EQ (confirm.confirmButton.getButtonText(), text);
        EXPECT_EQ (confirm.confirmButton.findColour (juce::TextButton::textColourOnId).getARGB(), outline);
        EXPECT_EQ (confirm.messageLabel.getText(), message);
    }
}

TEST (PackInfoViewLayout, ChildrenAndDirectoryTexts)
{
    PresetPackInfoView view;
    view.setBounds (0, 0, 300, 500);
    EXPECT_EQ (view.image.getBounds(), R (18, 18, 84, 84));
    EXPECT_EQ (view.webButton.getBounds(), R (86, 86, 15, 15));
    EXPECT_EQ (view.titleLabel.getBounds(), R (106, 15, 178, 91));
    EXPECT_EQ (view.countLabel.getBounds(), R (106, 56, 178, 50));
    EXPECT_EQ (view.descriptionLabel.getBounds(), R (15, 106, 270, 314));

    PresetDirectory pack ("/tmp/Some Pack");
    pack.info.name = "Some Pack";
    pack.info.webLink = juce::URL ("https://pack.test/page");
    // The directory lists its presets by plain pointer, so this vector keeps them alive. It is
    // declared after the pack, so the presets are destroyed first.
    std::vector<std::unique_ptr<Preset>> owned;
    for (int i = 0; i < 37; ++i)
        owned.push_back (std::make_unique<Preset> ("P" + juce::String (i), &pack, std::vector<juce::String> {}, std::vector<juce::String> {}));
    ASSERT_EQ (pack.presets.size(), 37u) << "a preset joins its directory";
    // A null entry makes 38. setDirectory() removes it from the directory itself, not just from
    // the count, so both the label and the vector come back to 37.
    pack.presets.insert (pack.presets.begin() + 3, nullptr);
    view.setDirectory (&pack);
    EXPECT_EQ (view.countLabel.getText(), "37 presets");
    EXPECT_EQ (pack.presets.size(), 37u);
    EXPECT_FALSE (view.image.isVisible());
    EXPECT_TRUE (view.webButton.isVisible());

    PresetDirectory empty (DirectoryKind::Favourites, "FAVOURITES");
    // A directory that is not a pack gets an empty count instead of "0 presets". The web button is
    // hidden, but the stored link stays.
    view.setDirectory (&empty);
    EXPECT_EQ (view.countLabel.getText(), "");
    EXPECT_FALSE (view.webButton.isVisible());
    EXPECT_EQ (view.webLink.toString (false), "https://pack.test/page") << "the previous link is kept";
}

TEST (AboutOverlayLayout, IconNameVersionAndLink)
{
    const auto icon = svg (UIResources::APP_svg, UIResources::APP_svgSize);
    ASSERT_NE (icon, nullptr);
    AboutOverlay about (icon.get(), {});
    about.setBounds (0, 0, 1000, 451);
    // The square is centred across the width: (1000 - 81) / 2 is 459.5, cut to 459.
    EXPECT_EQ (about.iconButton.getBounds(), R (459, 0, 81, 81));
    EXPECT_EQ (about.iconButton.getParentComponent(), &about.infoArea);
    EXPECT_EQ (about.iconImage.getParentComponent(), nullptr);
    EXPECT_EQ (about.nameLabel.getBounds(), R (0, 81, 1000, 56));
    EXPECT_NEAR (about.nameLabel.getFont().getHeight(), 44.6f, 0.05f);
    // The version label starts 8 pixels above the end of the name label, 129 against 81 + 56 =
    // 137, so the two overlap on purpose of the expected layout.
    EXPECT_EQ (about.versionLabel.getBounds(), R (0, 129, 1000, 28));
    EXPECT_NEAR (about.versionLabel.getFont().getHeight(), 32.5f, 0.05f);
    EXPECT_EQ (about.websiteLink.getBounds(), R (0, 401, 1000, 50)) << "wholly inside the panel";
    EXPECT_EQ (about.nameLabel.getText(), "QANDEL Tarvel");
    EXPECT_EQ (about.versionLabel.getText(), "version 1.2.0");
    EXPECT_EQ (about.panelBounds, R (0, 0, 1000, 451));

    // Presses on the panel never close it.
    about.setVisible (true);
    // The panel fills the whole overlay, so even a press near the bottom edge lands on it.
    about.mouseDown (mouseEvent (about, { 10.0f, 440.0f }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    EXPECT_TRUE (about.isVisible());

    // Without an icon document the about image stands centred in the icon's square.
    juce::Image picture (juce::Image::ARGB, 20, 20, true);
    AboutOverlay plain (nullptr, picture);
    plain.setBounds (0, 0, 1000, 451);
    EXPECT_EQ (plain.iconImage.getParentComponent(), &plain.infoArea);
    EXPECT_EQ (plain.iconImage.getBounds(), R (459, 0, 81, 81));
}

TEST (BrowserRows, RowColoursFrameAndItemLayout)
{
    BrowserListBoxModel model;
    PresetDirectory user (DirectoryKind::User, "USER");
    Preset a ("A", &user, {}, {}), b ("B", &user, {}, {}), c ("C", &user, {}, {});
    // The first preset is listed twice, and the lookup gives its first row. An object that is not
    // among the rows gives -1.
    model.setRows ({ &a, &b, &c, &a });
    EXPECT_EQ (model.indexOfRow (&a), 0);
    EXPECT_EQ (model.indexOfRow (&c), 2);
    EXPECT_EQ (model.indexOfRow (&user), -1);

    // Even and odd rows alternate between two greys. Row 1 appears twice to show that the
    // selection colour replaces its stripe.
    const std::tuple<int, bool, juce::uint32> rows[] = { { 0, false, 0xff252525 }, { 1, false, 0xff2d2d2d }, { 2, false, 0xff252525 }, { 1, true, 0xff00b8f8 } };
    for (const auto& [row, selected, colour] : rows)
    {
        // The picture starts out transparent, so a pixel the row leaves unpainted keeps alpha 0.
        // That is how the frame is detected below.
        juce::Image image (juce::Image::ARGB, 300, 40, true);
        juce::Graphics g (image);
        model.paintListBoxItem (row, g, 300, 40, selected);
        EXPECT_EQ (image.getPixelAt (150, 20).getARGB(), colour) << row;
        EXPECT_EQ (image.getPixelAt (0, 20).getAlpha(), 0) << "one-pixel frame";
        EXPECT_EQ (image.getPixelAt (150, 39).getAlpha(), 0);
    }

    // With no existing component to reuse, the model makes a new one and the caller owns it, as a
    // ListBox would.
    std::unique_ptr<juce::Component> item (model.refreshComponentForRow (1, false, nullptr));
    item->setBounds (0, 0, 300, 40);
    auto* row = dynamic_cast<BrowserListBoxItem*> (item.get());
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (row->item, &b);
    // The button is a square of the row height less the frame on both sides: 40 - 2 = 38.
    EXPECT_EQ (row->button.getBounds(), R (1, 1, 38, 38));
    // Past the end: no object.
    model.refreshComponentForRow (9, false, item.get());
    // The component handed in is reused and only loses its item, so the pointer taken above is
    // still valid here.
    EXPECT_EQ (row->item, nullptr);
}
