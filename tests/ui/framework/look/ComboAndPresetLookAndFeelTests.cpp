/*
 * Checks two look-and-feels by drawing through them into in-memory images and reading pixels back,
 * or by asking them directly for fonts and pop-up options. The tests of one drawing call start
 * from an image filled with the palette background, so a translucent fill has a result that can be
 * computed. The last test checks no pixels: it lays out a menu and a bar of buttons for each
 * editor height and writes the picture out. A component borrows its look-and-feel, so the tests
 * that install one also remove it before it goes out of scope.
 */
#include "LookTestSupport.h"

#include "ui/framework/look/ComboBoxLookAndFeel.h"
#include "ui/framework/look/DesignFont.h"
#include "ui/framework/look/PresetButtonLookAndFeel.h"

#include <memory>

using namespace looktest;

namespace
{
// Serves twice: as the fill of blank() and as the colour expected where nothing may have been
// drawn.
const juce::Colour background (Palette::background);

// The Graphics here ends with the function, so a caller opens its own context on the returned
// image.
juce::Image blank (int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.fillAll (background);
    return image;
}

// The pop-up menu as the drop-down shows it: background, a section header and items in every
// state, drawn through the look-and-feel into one picture.
juce::Image drawMenu (ComboBoxLookAndFeel& laf, int width, int itemHeight)
{
    // The item call takes its text colour as a pointer, so both colours sit in an array that
    // outlives the calls.
    const juce::Colour sectionColours[] = { juce::Colour (Palette::accentGreen), juce::Colour (Palette::accentOrange) };
    // One header, four items, one header and two items make 1 + 4 + 1 + 2 = 8. The row offsets
    // below rely on this layout, so a new item needs a new count.
    const int rows = 8;
    auto image = blank (width, rows * itemHeight);
    juce::Graphics g (image);
    laf.drawPopupMenuBackground (g, width, rows * itemHeight);
    // Moved in by 8 and narrowed by 8, so the right edge still falls on `width`.
    laf.drawPopupMenuSectionHeader (g, { 8, 0, width - 8, itemHeight }, "BASIC");
    const char* names[] = { "Sine", "Triangle", "Saw", "Square" };
    // Items fill rows 1 to 4. After the area the flags are separator, active, highlighted, ticked
    // and sub-menu, so Triangle is the ticked item and Saw the highlighted one.
    for (int i = 0; i < 4; ++i)
        laf.drawPopupMenuItem (g, { 0, (1 + i) * itemHeight, width, itemHeight }, false, true, i == 2, i == 1, false, names[i], {}, nullptr, nullptr);
    laf.drawPopupMenuSectionHeader (g, { 8, 5 * itemHeight, width - 8, itemHeight }, "COLOURED");
    // Rows 6 and 7, below the second header in row 5. Each item brings its own colour, one ticked
    // and one plain.
    for (int i = 0; i < 2; ++i)
        laf.drawPopupMenuItem (g, { 0, (6 + i) * itemHeight, width, itemHeight }, false, true, false, i == 0, false, i == 0 ? "Folded" : "Crushed", {},
                               nullptr, &sectionColours[i]);
    return image;
}
} // namespace

TEST (ComboBoxLookAndFeel, PopupColumnsGrowWithLongLists)
{
    ComboBoxLookAndFeel laf;
    juce::ComboBox box;
    box.setLookAndFeel (&laf);
    box.setSize (150, 24);
    juce::Label label;
    label.setSize (150, 24);
    struct Case
    {
        int items, minimumColumns;
    };
    // The expected minimum fits 1 + items / 20 in whole numbers: 19 items give 1, 20 give 2 and 45
    // give 1 + 2 = 3. The pair 19 and 20 pins the step itself, and 0 shows that an empty box still
    // gets one column.
    for (const auto& c : { Case { 0, 1 }, Case { 19, 1 }, Case { 20, 2 }, Case { 45, 3 } })
    {
        box.clear (juce::dontSendNotification);
        // Ids start at 1 because JUCE keeps 0 for "nothing selected".
        for (int i = 0; i < c.items; ++i)
            box.addItem ("Item " + juce::String (i), i + 1);
        const auto options = laf.getOptionsForComboBoxPopupMenu (box, label);
        EXPECT_EQ (options.getMinimumNumColumns(), c.minimumColumns) << c.items;
        // Stays at 1 in each case; only the minimum follows the item count.
        EXPECT_EQ (options.getMaximumNumColumns(), 1);
        EXPECT_EQ (options.getStandardItemHeight(), 24);
        EXPECT_EQ (options.getMinimumWidth(), 150);
        EXPECT_EQ (options.getTargetComponent(), &box);
    }
    box.setLookAndFeel (nullptr);
}

TEST (ComboBoxLookAndFeel, FontsAreTheEmbeddedFaceAtFixedHeights)
{
    ComboBoxLookAndFeel laf;
    juce::ComboBox box;
    EXPECT_EQ (laf.getComboBoxFont (box).getHeight(), 20.0f);
    EXPECT_EQ (laf.getPopupMenuFont().getHeight(), 22.0f);
    // The flag takes effect on the next call: the same object gave 22 just before and gives 46
    // from here on.
    laf.largePopupFont = true;
    EXPECT_EQ (laf.getPopupMenuFont().getHeight(), 46.0f);
    EXPECT_EQ (laf.getPopupMenuFont().getTypefacePtr()->getName(), "Oswald");
    EXPECT_EQ (laf.getPopupMenuFont().getTypefacePtr()->getStyle(), "Light");
    // The static base keeps its own height; made once.
    EXPECT_EQ (&ComboBoxLookAndFeel::baseFont(), &ComboBoxLookAndFeel::baseFont());
    // Read after the 46-pixel request, so a getPopupMenuFont() that resized the shared font and
    // not a copy of it would fail here.
    EXPECT_NE (ComboBoxLookAndFeel::baseFont().getHeight(), 46.0f);
}

TEST (ComboBoxLookAndFeel, ItemFillsByState)
{
    ComboBoxLookAndFeel laf;
    // The menu colour and the item's own colour differ clearly, so a fill taken from the wrong
    // source cannot pass.
    laf.menuColour = juce::Colour (Palette::accentOrange);
    const juce::Colour own (Palette::accentGreen);
    struct Case
    {
        bool highlighted, ticked;
        const juce::Colour* textColour;
        juce::Colour expected;
    };
    const juce::Colour orange (Palette::accentOrange);
    // The same three states run first with the menu colour and then with the item's own colour,
    // which takes precedence when given. Ticked uses the colour as it is, highlighted brightens it
    // by 0.2, and an item in neither state gets it scaled by 0.5.
    for (const auto& c : { Case { false, true, nullptr, orange }, Case { true, false, nullptr, orange.brighter (0.2f) },
                           Case { false, false, nullptr, scaleRGB (orange, 0.5f) }, Case { false, true, &own, own },
                           Case { true, false, &own, own.brighter (0.2f) }, Case { false, false, &own, scaleRGB (own, 0.5f) } })
    {
        auto image = blank (200, 30);
        {
            juce::Graphics g (image);
            laf.drawPopupMenuItem (g, { 0, 0, 200, 30 }, false, true, c.highlighted, c.ticked, false, "Item", {}, nullptr, c.textColour);
        }
        // An alpha of 0xb2 is 178 of 255, about 70 percent, so the expected colour must be mixed
        // with the background first. The point (3, 3) lies in the corner, away from the caption.
        EXPECT_TRUE (pixelIs (image, 3, 3, overBackground (c.expected.withAlpha ((juce::uint8) 0xb2)), 3));
        // The caption in white, centred.
        EXPECT_GT (whitePixels (image, { 70, 0, 60, 30 }), 10);
        // The outer 60 columns on both sides must hold no white. The strips at 60 to 69 and 130 to
        // 139 are left unchecked, so small differences in caption width do not matter.
        EXPECT_EQ (whitePixels (image, { 0, 0, 60, 30 }) + whitePixels (image, { 140, 0, 60, 30 }), 0);
    }
}

TEST (ComboBoxLookAndFeel, ItemWithIconShowsOnlyTheIcon)
{
    ComboBoxLookAndFeel laf;
    juce::DrawableRectangle icon;
    // Ten pixels against an item height of 40: the icon has to be enlarged by 4, not merely
    // placed.
    icon.setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0, 0, 10, 10)));
    icon.setFill (juce::Colours::red);

    // The two drawings differ only in the text passed, so equal images prove that the caption is
    // dropped when an icon is given.
    auto withText = blank (200, 40);
    auto withoutText = blank (200, 40);
    {
        juce::Graphics g (withText);
        laf.drawPopupMenuItem (g, { 0, 0, 200, 40 }, false, true, false, false, false, "Hidden", {}, &icon, nullptr);
    }
    {
        juce::Graphics g (withoutText);
        laf.drawPopupMenuItem (g, { 0, 0, 200, 40 }, false, true, false, false, false, {}, {}, &icon, nullptr);
    }
    EXPECT_TRUE (sameImage (withText, withoutText));
    // Scaled to the item's height and centred: a 40 x 40 square at x 80 ... 120.
    EXPECT_TRUE (pixelIs (withText, 100, 20, juce::Colours::red));
    // One pixel inside the left and top edges. An icon centred but left at 10 x 10 would pass the
    // check at the centre and fail here.
    EXPECT_TRUE (pixelIs (withText, 81, 1, juce::Colours::red));
    EXPECT_FALSE (pixelIs (withText, 78, 20, juce::Colours::red, 60));
}

TEST (ComboBoxLookAndFeel, BoxDrawsNothingAndKeepsItsLabelBounds)
{
    ComboBoxLookAndFeel laf;
    juce::Component parent;
    parent.setSize (200, 30);
    juce::ComboBox box;
    box.setLookAndFeel (&laf);
    box.addItem ("Sine", 1);
    // With an item selected the box has content, so an empty picture cannot be put down to an
    // empty box.
    box.setSelectedId (1, juce::dontSendNotification);
    box.setBounds (0, 0, 200, 30);
    parent.addAndMakeVisible (box);

    const auto image = render (parent);
    EXPECT_TRUE (inkBounds (image).isEmpty());

    juce::Label label;
    label.setBounds (5, 6, 70, 8);
    laf.positionComboBoxText (box, label);
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (5, 6, 70, 8));
    box.setLookAndFeel (nullptr);
}

TEST (ComboBoxLookAndFeel, MenuBackgroundGradient)
{
    ComboBoxLookAndFeel laf;
    auto image = blank (100, 200);
    {
        juce::Graphics g (image);
        laf.drawPopupMenuBackground (g, 100, 200);
    }
    // The first and last rows are where a vertical gradient reaches its ends: alpha 0x40 is 64 of
    // 255, about 25 percent, and 0x0d is 13, about 5 percent.
    EXPECT_TRUE (pixelIs (image, 50, 0, overBackground (accent.withAlpha ((juce::uint8) 0x40)), 3));
    EXPECT_TRUE (pixelIs (image, 50, 199, overBackground (accent.withAlpha ((juce::uint8) 0x0d)), 3));
}

TEST (PresetButtonLookAndFeel, BackgroundFollowsColourIdsAndEnablement)
{
    PresetButtonLookAndFeel laf;
    juce::TextButton button ("Save");
    button.setSize (100, 40);
    const juce::Colour fill (0xff303030), on (0xff505050), outline (0xffeee2df);
    button.setColour (juce::TextButton::buttonColourId, fill);
    button.setColour (juce::TextButton::buttonOnColourId, on);
    // The outline is expected in this colour even though the button is not toggled on.
    button.setColour (juce::TextButton::textColourOnId, outline);

    struct Case
    {
        bool highlighted, down, enabled;
        juce::Colour fill, outline;
    };
    // The third case sets both flags and expects the plain "on" colour, so pressed wins over
    // highlighted and is not brightened. Disabling leaves the fill alone and dims only the
    // outline, by 5/7.
    for (const auto& c : { Case { false, false, true, fill, outline }, Case { true, false, true, fill.brighter (0.08f), outline },
                           Case { true, true, true, on, outline }, Case { false, false, false, fill, scaleRGB (outline, 5.0f / 7.0f) } })
    {
        button.setEnabled (c.enabled);
        auto image = blank (100, 40);
        {
            juce::Graphics g (image);
            // Red matches none of the expected colours, so the fill has to come from the button's
            // colour ids and not from this argument.
            laf.drawButtonBackground (g, button, juce::Colours::red, c.highlighted, c.down);
        }
        EXPECT_TRUE (pixelIs (image, 50, 20, c.fill, 2));
        // The 2-pixel outline is centred on the edge: the pixel just inside is fully covered.
        EXPECT_TRUE (pixelIs (image, 50, 0, c.outline, 6));
    }
    // 28 is 0.7 of the height 40 passed in.
    EXPECT_EQ (laf.getTextButtonFont (button, 40).getHeight(), 28.0f);
}

TEST (PresetButtonLookAndFeel, TogglePillOutlineAndLabelFont)
{
    PresetButtonLookAndFeel laf;
    const juce::Colour off (0xff2a2a2a), on (Palette::accentBlue), frame (0xffeee2df);

    const auto drawToggle = [&] (int w, int h, bool state, juce::Colour outline) {
        juce::ToggleButton toggle ("ALL");
        toggle.setSize (w, h);
        toggle.setToggleState (state, juce::dontSendNotification);
        toggle.setColour (juce::TextButton::buttonColourId, off);
        toggle.setColour (juce::TextButton::buttonOnColourId, on);
        // The toggle's frame is looked up under the "off" text id, whereas the push button's
        // outline above uses the "on" id.
        toggle.setColour (juce::TextButton::textColourOffId, outline);
        auto image = blank (w, h);
        juce::Graphics g (image);
        laf.drawToggleButton (g, toggle, false, false);
        return image;
    };

    const auto onImage = drawToggle (120, 40, true, frame);
    EXPECT_TRUE (pixelIs (onImage, 30, 20, on, 2));
    EXPECT_TRUE (pixelIs (onImage, 0, 20, background)) << "the pill is inset by 2";
    // A line this thin covers row 1 only in part, hence the wide allowance of 90.
    EXPECT_TRUE (pixelIs (onImage, 60, 1, frame, 90)) << "framed at 0.04 of its height";
    const auto offImage = drawToggle (120, 40, false, juce::Colour (0x00000000));
    EXPECT_TRUE (pixelIs (offImage, 30, 20, off, 2));
    // `off` and the background differ by only 0x2a - 0x1d = 13 per channel, so 40 accepts either
    // of them and still rejects the light frame colour.
    EXPECT_TRUE (pixelIs (offImage, 60, 1, off, 40)) << "no frame in transparent black";

    // Four pixels or narrower: nothing to fill.
    EXPECT_TRUE (inkBounds (drawToggle (4, 40, true, juce::Colour (0x00000000))).isEmpty());

    juce::Label label;
    label.setSize (200, 30);
    // The label's height of 30 times 0.8.
    EXPECT_FLOAT_EQ (laf.getLabelFont (label).getHeight(), 24.0f);
    EXPECT_EQ (laf.getLabelFont (label).getTypefacePtr()->getName(), "Oswald");
}

TEST (ComboAndPresetLooks, GalleryAtEditorHeights)
{
    for (float height : editorHeights)
    {
        ComboBoxLookAndFeel combo;
        combo.menuColour = accent;
        const auto menu = drawMenu (combo, units (220.0f, height), units (26.0f, height));

        // A header-like bar of shell buttons beside the menu.
        EditorStandIn editor (height);
        const int barHeight = units (34.0f, height), gap = units (10.0f, height);
        // Tall enough for the menu or for the three rows beside it (buttons, categories, label),
        // whichever needs more.
        editor.setSize (menu.getWidth() + units (420.0f, height), juce::jmax (menu.getHeight(), 3 * (barHeight + gap)) + gap);
        // Declared before the buttons and the label, so it is destroyed after them.
        PresetButtonLookAndFeel laf;
        // The editor does not own components added by reference; this vector keeps them alive
        // until the picture is done.
        std::vector<std::unique_ptr<juce::Button>> buttons;
        const auto styled = [&] (juce::Button& b) {
            b.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff2b2b2b));
            b.setColour (juce::TextButton::buttonOnColourId, accent);
            b.setColour (juce::TextButton::textColourOnId, juce::Colour (Palette::text));
            b.setColour (juce::TextButton::textColourOffId, juce::Colour (Palette::text));
            b.setLookAndFeel (&laf);
            editor.addAndMakeVisible (b);
        };
        const int left = menu.getWidth() + gap;
        const char* captions[] = { "SAVE", "DELETE", "RANDOM" };
        for (int i = 0; i < 3; ++i)
        {
            auto b = std::make_unique<juce::TextButton> (captions[i]);
            styled (*b);
            b->setBounds (left + i * units (130.0f, height), gap, units (120.0f, height), barHeight);
            if (i == 1)
                b->setEnabled (false);
            buttons.push_back (std::move (b));
        }
        const char* categories[] = { "ALL", "BASS", "DRUMS" };
        for (int i = 0; i < 3; ++i)
        {
            auto t = std::make_unique<juce::ToggleButton> (categories[i]);
            styled (*t);
            t->setToggleState (i == 0, juce::dontSendNotification);
            // The last category shows the pill without a frame.
            if (i == 2)
                t->setColour (juce::TextButton::textColourOffId, juce::Colour (0x00000000));
            t->setBounds (left + i * units (130.0f, height), gap + barHeight + gap, units (120.0f, height), barHeight);
            buttons.push_back (std::move (t));
        }
        juce::Label label ({}, "Preset: Warm Fold");
        label.setLookAndFeel (&laf);
        label.setColour (juce::Label::textColourId, juce::Colour (Palette::text));
        label.setBounds (left, gap + 2 * (barHeight + gap), units (380.0f, height), barHeight);
        editor.addAndMakeVisible (label);

        // The menu is a finished image and not a component, so it is painted on after rendering.
        // The components start at `left`, beyond its width, and are not covered.
        auto image = render (editor);
        {
            juce::Graphics g (image);
            g.drawImageAt (menu, 0, 0);
        }
        writePicture (image, "look", "combo_and_preset_" + juce::String ((int) height));
        for (auto& b : buttons)
            b->setLookAndFeel (nullptr);
        label.setLookAndFeel (nullptr);
    }
}
