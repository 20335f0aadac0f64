#include "LookTestSupport.h"

#include "ui/framework/look/ButtonLookAndFeel.h"
#include "ui/framework/look/DesignFont.h"

using namespace looktest;

namespace
{
const juce::Colour black (0xff000000);

// One toggle in an editor stand-in, drawn through its own look-and-feel. The look-and-feel is
// declared before the button so it outlives it.
struct ToggleFixture
{
    ToggleFixture (float height, int width, int buttonHeight, bool on, const juce::String& text = {}) : editor (height)
    {
        editor.setSize (width, buttonHeight);
        button.setLookAndFeel (&laf);
        button.setButtonText (text);
        button.setToggleState (on, juce::dontSendNotification);
        button.setBounds (0, 0, width, buttonHeight);
        editor.addAndMakeVisible (button);
    }

    juce::Image image() { return render (editor); }

    EditorStandIn editor;
    ButtonLookAndFeel laf;
    juce::ToggleButton button;
};

// The darkest pixel of an area, as a brightness 0 ... 255.
int darkest (const juce::Image& image, juce::Rectangle<int> area)
{
    int result = 255;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            result = juce::jmin (result, juce::jmax<int> (c.getRed(), c.getGreen(), c.getBlue()));
        }
    return result;
}
} // namespace

TEST (ButtonLookAndFeel, TextButtonPillColoursByState)
{
    ButtonLookAndFeel laf;
    juce::TextButton button ("");
    button.setSize (120, 30);

    struct Case
    {
        bool highlighted, down, greyed;
        juce::Colour expected;
    };
    for (const auto& c : { Case { false, false, false, accent },
                           Case { true, false, false, accent.brighter (0.4f) },
                           Case { true, true, false, juce::Colours::white },
                           Case { false, true, true, juce::Colours::white.withAlpha ((juce::uint8) 0x66) },
                           Case { false, false, true, accent.withAlpha ((juce::uint8) 0x66) } })
    {
        SCOPED_TRACE (testing::Message() << c.highlighted << c.down << c.greyed);
        laf.greyedOut = c.greyed;
        juce::Image image (juce::Image::ARGB, 120, 30, true);
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colour (Palette::background));
            laf.drawButtonBackground (g, button, juce::Colours::red, c.highlighted, c.down);
        }
        // Inside the pill, and outside it in the rounded corner.
        EXPECT_TRUE (pixelIs (image, 60, 15, overBackground (c.expected)));
        EXPECT_TRUE (pixelIs (image, 15, 15, overBackground (c.expected)));
        EXPECT_TRUE (pixelIs (image, 1, 1, juce::Colour (Palette::background)));
    }
    // The brightening is JUCE's brighter (0.4): each channel 255 - (255 - c) / 1.4.
    EXPECT_EQ (accent.brighter (0.4f).getRed(), (int) (255.0f - 255.0f / 1.4f));
}

TEST (ButtonLookAndFeel, TextButtonFontFollowsTheEditorOrTheButtonHeight)
{
    EditorStandIn editor (750.0f);
    ButtonLookAndFeel laf;
    juce::TextButton button ("Save");
    editor.addAndMakeVisible (button);
    EXPECT_NEAR (laf.getTextButtonFont (button, 40).getHeight(), 34.72f, 0.01f);
    laf.heightScaledText = true;
    EXPECT_FLOAT_EQ (laf.getTextButtonFont (button, 40).getHeight(), 36.0f);
    button.setLookAndFeel (nullptr);
}

TEST (ButtonLookAndFeel, DefaultToggleOffIsAFrameOnIsASolidBlock)
{
    for (float height : editorHeights)
    {
        SCOPED_TRACE (height);
        const float half = getHalfLineThickness (editorMetrics (height));

        ToggleFixture off (height, 100, 40, false);
        const auto offImage = off.image();
        // Left edge of the frame: the accent at the coverage of a half line; inside stays empty.
        EXPECT_TRUE (pixelIs (offImage, 0, 20, overBackground (accent, juce::jmin (1.0f, half)), 10));
        EXPECT_TRUE (pixelIs (offImage, 3, 3, juce::Colour (Palette::background)));
        // The caption "OFF" is drawn in the accent colour.
        EXPECT_LT (colourDistance (offImage.getPixelAt (50, 20), accent), 255);
        const auto captionInk = inkBounds (offImage.getClippedImage ({ 2, 2, 96, 36 }));
        EXPECT_FALSE (captionInk.isEmpty());

        ToggleFixture on (height, 100, 40, true);
        const auto onImage = on.image();
        EXPECT_TRUE (pixelIs (onImage, 2, 2, accent));
        EXPECT_TRUE (pixelIs (onImage, 97, 37, accent));
        EXPECT_LT (darkest (onImage, { 30, 5, 40, 30 }), 0x30) << "black caption";
    }
}

TEST (ButtonLookAndFeel, CaptionsFromStateTextAndLengthLimit)
{
    // A toggle without text shows ON/OFF: the same picture as one captioned that way.
    {
        ToggleFixture withoutText (500.0f, 100, 40, true);
        ToggleFixture captioned (500.0f, 100, 40, true, "ON");
        EXPECT_TRUE (sameImage (withoutText.image(), captioned.image()));
        ToggleFixture offWithoutText (500.0f, 100, 40, false);
        ToggleFixture offCaptioned (500.0f, 100, 40, false, "OFF");
        EXPECT_TRUE (sameImage (offWithoutText.image(), offCaptioned.image()));
        EXPECT_FALSE (sameImage (offWithoutText.image(), captioned.image()));
    }
    // The limit counts characters, not bytes: a two-byte first letter counts as one.
    {
        ToggleFixture cut (500.0f, 120, 40, false, juce::String::fromUTF8 ("\xc3\x84" "BCDEFGH"));
        cut.laf.maxTextLength = 3;
        ToggleFixture shortText (500.0f, 120, 40, false, juce::String::fromUTF8 ("\xc3\x84" "BC"));
        EXPECT_TRUE (sameImage (cut.image(), shortText.image()));
        ToggleFixture uncut (500.0f, 120, 40, false, juce::String::fromUTF8 ("\xc3\x84" "BCDEFGH"));
        EXPECT_FALSE (sameImage (uncut.image(), shortText.image()));
    }
}

TEST (ButtonLookAndFeel, GreyedToggleUsesReducedAlphaButKeepsTheBlackCaption)
{
    ToggleFixture off (750.0f, 100, 40, false);
    off.laf.greyedOut = true;
    const auto offImage = off.image();
    EXPECT_TRUE (pixelIs (offImage, 0, 20, overBackground (accent.withAlpha ((juce::uint8) 0x66))));

    ToggleFixture on (750.0f, 100, 40, true);
    on.laf.greyedOut = true;
    const auto onImage = on.image();
    EXPECT_TRUE (pixelIs (onImage, 2, 2, overBackground (accent.withAlpha ((juce::uint8) 0x66))));
    EXPECT_LT (darkest (onImage, { 30, 5, 40, 30 }), 0x10);
}

TEST (ButtonLookAndFeel, PageTabsWithCustomColours)
{
    const auto configure = [] (ButtonLookAndFeel& laf) {
        laf.useCustomColours = true;
        laf.onTextColour = juce::Colour (0xff1d1d1d);
        laf.offTextColour = juce::Colour (0xffffffff);
        laf.onFillColour = juce::Colour (0xffeee2df);
        laf.offFillColour = juce::Colour (0xff00b8f8);
        laf.drawFrame = false;
        laf.gradientWhenOff = true;
        laf.heightScaledText = true;
    };
    ToggleFixture current (500.0f, 160, 40, true, "FILTERS");
    configure (current.laf);
    const auto currentImage = current.image();
    EXPECT_TRUE (pixelIs (currentImage, 2, 20, juce::Colour (0xffeee2df)));
    EXPECT_LT (darkest (currentImage, { 40, 5, 80, 30 }), 0x30);

    ToggleFixture other (500.0f, 160, 40, false, "FILTERS");
    configure (other.laf);
    const auto otherImage = other.image();
    // A faint gradient: at the top the accent at 0.4 brightness, at the bottom the accent, both at alpha 0x33.
    EXPECT_TRUE (pixelIs (otherImage, 2, 0, overBackground (scaleRGB (accent, 0.4f).withAlpha ((juce::uint8) 0x33)), 8));
    EXPECT_TRUE (pixelIs (otherImage, 2, 39, overBackground (accent.withAlpha ((juce::uint8) 0x33)), 8));
    // No frame, white caption.
    EXPECT_TRUE (pixelIs (otherImage, 0, 20, otherImage.getPixelAt (3, 20), 2));
    EXPECT_GT (whitePixels (otherImage, { 40, 5, 80, 30 }), 10) << "white caption";
}

TEST (ButtonLookAndFeel, PowerSymbolInACentredSquare)
{
    for (const bool on : { true, false })
    {
        SCOPED_TRACE (on);
        ToggleFixture power (400.0f, 30, 20, on);
        power.laf.powerSymbol = true;
        power.laf.iconMode = true;
        power.laf.onText = {};
        power.laf.offText = {};
        power.laf.greyedOut = true; // greying does not apply to the symbol
        // Metrics of 1.0 strokes: the symbol is a 12 x 12 square centred at (15, 10).
        power.editor.metrics = DesignMetrics();
        const auto image = power.image();
        const auto ink = inkBounds (image);
        EXPECT_NEAR (ink.getCentreX(), 15, 1);
        EXPECT_NEAR (ink.getCentreY(), 10, 1);
        EXPECT_LE (ink.getWidth(), 12 + 3);
        EXPECT_GE (ink.getWidth(), 12);
        // Large enough for the stroke to cover whole pixels: the stem runs from the centre (150, 100)
        // up to the square's top (40); full accent when on, accent at alpha 0x66 when off.
        ToggleFixture large (750.0f, 300, 200, on);
        large.laf.powerSymbol = large.laf.iconMode = true;
        large.laf.greyedOut = true;
        const auto largeImage = large.image();
        EXPECT_TRUE (pixelIs (largeImage, 150, 60, on ? accent : overBackground (accent.withAlpha ((juce::uint8) 0x66))));
        EXPECT_TRUE (pixelIs (largeImage, 150, 150, juce::Colour (Palette::background))) << "no fill inside the symbol";
        // Where the ring would pass at 20 degrees right of twelve o'clock lies the gap.
        EXPECT_TRUE (pixelIs (largeImage, 170, 44, juce::Colour (Palette::background))) << "the 72 degree gap at the top";
        EXPECT_FALSE (pixelIs (largeImage, 150 + 42, 100 - 42, juce::Colour (Palette::background), 20)) << "the ring at 45 degrees";
        // The ring passes through the square's bottom centre (150, 160).
        EXPECT_TRUE (pixelIs (largeImage, 150, 160, on ? accent : overBackground (accent.withAlpha ((juce::uint8) 0x66))));
        EXPECT_TRUE (pixelIs (image, 1, 1, juce::Colour (Palette::background)));
    }
}

TEST (ButtonLookAndFeel, RecordSymbolRingAndMark)
{
    for (const bool on : { true, false })
    {
        ToggleFixture record (500.0f, 80, 80, on);
        record.laf.recordSymbol = true;
        record.laf.iconMode = true;
        record.laf.greyedOut = true; // the ring and the red mark stay opaque
        const auto image = record.image();
        EXPECT_TRUE (pixelIs (image, 40, 40, juce::Colour (0xffff0000)));
        // Box 40 x 40 at (20, 20); the ring runs 4 lines outside it, 3 lines thick.
        const float line = getLineThickness (editorMetrics (500.0f));
        EXPECT_TRUE (pixelIs (image, 40, juce::roundToInt (20.0f - 4.0f * line), juce::Colour (Palette::text), 12));
        // The dot fills the box (radius 20 around (40, 40)); the square mark spans only 28 ... 52.
        EXPECT_EQ (colourDistance (image.getPixelAt (40, 23), juce::Colour (0xffff0000)) < 10, ! on);
    }
}

TEST (ButtonLookAndFeel, IconModeDrawsNamedIconsOnlyInTheirSquare)
{
    // An unknown name (here the upper-case form of a known one) leaves only the background.
    ToggleFixture unknown (500.0f, 100, 40, false, "SIN");
    unknown.laf.iconMode = true;
    ToggleFixture noText (500.0f, 100, 40, false, "");
    noText.laf.iconMode = true;
    EXPECT_TRUE (sameImage (unknown.image(), noText.image()));

    // A square box keeps its offset: the icon is drawn in the centred 40 x 40 square.
    ToggleFixture known (500.0f, 100, 40, true, "sqr");
    known.laf.iconMode = true;
    known.laf.squareBox = true;
    const auto image = known.image();
    EXPECT_TRUE (pixelIs (image, 31, 2, accent));
    EXPECT_TRUE (pixelIs (image, 20, 20, juce::Colour (Palette::background)));
    // The square wave's rising edge sits at the square's left frame line (30 + 0.15 * 40 = 36).
    EXPECT_TRUE (pixelIs (image, 36, 15, juce::Colours::white, 40));
}

TEST (ButtonLookAndFeel, GalleryAtEditorHeights)
{
    for (float height : editorHeights)
    {
        EditorStandIn editor (height);
        const int w = units (80.0f, height), h = units (26.0f, height), gap = units (10.0f, height);
        editor.setSize (6 * (w + gap) + gap, 5 * (h + gap) + gap);

        std::vector<std::unique_ptr<ButtonLookAndFeel>> looks;
        std::vector<std::unique_ptr<juce::Button>> buttons;
        const auto add = [&] (std::unique_ptr<juce::Button> b, juce::Rectangle<int> r, std::function<void (ButtonLookAndFeel&)> configure) {
            looks.push_back (std::make_unique<ButtonLookAndFeel>());
            configure (*looks.back());
            b->setLookAndFeel (looks.back().get());
            b->setBounds (r);
            editor.addAndMakeVisible (*b);
            buttons.push_back (std::move (b));
        };
        const auto toggle = [] (const juce::String& text, bool on) {
            auto b = std::make_unique<juce::ToggleButton> (text);
            b->setToggleState (on, juce::dontSendNotification);
            return b;
        };
        // Button states are set once the buttons are on the editor: becoming visible resets them.
        std::vector<std::pair<juce::Button*, juce::Button::ButtonState>> states;
        const auto textButton = [&states] (const juce::String& text, juce::Button::ButtonState state) {
            auto b = std::make_unique<juce::TextButton> (text);
            states.emplace_back (b.get(), state);
            return b;
        };

        // Row 0: switches on / off / greyed, a section colour, custom names.
        add (toggle ({}, true), cell (0, 0, w, h, gap), [] (auto&) {});
        add (toggle ({}, false), cell (1, 0, w, h, gap), [] (auto&) {});
        add (toggle ({}, true), cell (2, 0, w, h, gap), [] (auto& l) { l.greyedOut = true; });
        add (toggle ({}, false), cell (3, 0, w, h, gap), [] (auto& l) { l.greyedOut = true; });
        add (toggle ("PRE", true), cell (4, 0, w, h, gap), [] (auto& l) { l.accentColour = juce::Colour (Palette::accentOrange); });
        add (toggle ("POST", false), cell (5, 0, w, h, gap), [] (auto& l) { l.accentColour = juce::Colour (Palette::accentOrange); });
        // Row 1: text buttons normal, hover, pressed, greyed.
        add (textButton ("SAVE", juce::Button::buttonNormal), cell (0, 1, w, h, gap), [] (auto&) {});
        add (textButton ("SAVE", juce::Button::buttonOver), cell (1, 1, w, h, gap), [] (auto&) {});
        add (textButton ("SAVE", juce::Button::buttonDown), cell (2, 1, w, h, gap), [] (auto&) {});
        add (textButton ("SAVE", juce::Button::buttonNormal), cell (3, 1, w, h, gap), [] (auto& l) { l.greyedOut = true; });
        add (textButton ("RESET", juce::Button::buttonNormal), cell (4, 1, w, h, gap), [] (auto& l) { l.accentColour = juce::Colour (Palette::accentRed); });
        add (textButton ("RANDOM", juce::Button::buttonOver), cell (5, 1, w, h, gap), [] (auto& l) { l.accentColour = juce::Colour (Palette::accentGreen); });
        // Row 2: page tabs.
        const auto tab = [] (ButtonLookAndFeel& l) {
            l.useCustomColours = true;
            l.onTextColour = juce::Colour (Palette::background);
            l.offTextColour = juce::Colour (Palette::white);
            l.onFillColour = juce::Colour (Palette::text);
            l.offFillColour = juce::Colour (Palette::accentBlue);
            l.drawFrame = false;
            l.gradientWhenOff = true;
            l.heightScaledText = true;
        };
        const char* pages[] = { "MAIN", "FILTERS", "LFO 1", "LFO 2", "ENVELOPE", "SEQUENCER" };
        for (int i = 0; i < 6; ++i)
            add (toggle (pages[i], i == 1), cell (i, 2, w, h, gap), tab);
        // Row 3: power switches and record symbols, radio buttons.
        const auto power = [] (ButtonLookAndFeel& l) {
            l.powerSymbol = l.iconMode = true;
            l.onText = l.offText = {};
        };
        add (toggle ({}, true), cell (0, 3, w, h, gap), power);
        add (toggle ({}, false), cell (1, 3, w, h, gap), power);
        add (toggle ({}, true), cell (2, 3, w, h, gap), [] (auto& l) { l.recordSymbol = l.iconMode = true; });
        add (toggle ({}, false), cell (3, 3, w, h, gap), [] (auto& l) { l.recordSymbol = l.iconMode = true; });
        add (toggle ("LP", true), cell (4, 3, w, h, gap).withWidth (w / 2), [] (auto&) {});
        add (toggle ("HP", false), cell (4, 3, w, h, gap).withTrimmedLeft (w / 2), [] (auto&) {});
        add (toggle ("A LONG CAPTION", false), cell (5, 3, w, h, gap), [] (auto& l) { l.maxTextLength = 6; });
        // Row 4: icon radios.
        const char* icons[] = { "sin", "tri", "saw", "sqr", "rand", "lowpass" };
        for (int i = 0; i < 6; ++i)
            add (toggle (icons[i], i == 0), cell (i, 4, w, h, gap), [] (auto& l) { l.iconMode = true; });

        for (auto [button, state] : states)
            button->setState (state);
        writePicture (render (editor), "look", "buttons_" + juce::String ((int) height));
        for (auto& b : buttons)
            b->setLookAndFeel (nullptr);
    }
}
