#include "EditorTestSupport.h"

#include "ui/framework/LEDContainer.h"
#include "ui/framework/OnOffContainer.h"
#include "ui/framework/Page.h"
#include "ui/framework/PageSelector.h"
#include "ui/framework/Section.h"
#include "ui/framework/look/DesignFont.h"

#include <limits>

namespace
{
// A container that only has bounds and a colour: what a section lays out.
class Box : public UIContainer
{
public:
    explicit Box (std::string boxName = "box") : UIContainer (std::move (boxName)) {}
    void attach (ParameterBindings&) override {}
};

class SectionTest : public ContainerTest
{
protected:
    // Puts a section 372 x 200 into the 500-pixel editor host: margins 5 and 2, title line
    // 1.1 x 1.5 x the design font height.
    void show (Section& section, int width = 372, int height = 200)
    {
        editor->addAndMakeVisible (section);
        section.setBounds (0, 0, width, height);
    }
};
} // namespace

TEST (SectionText, TitleIsUpperCasedByteByByteWithoutTouchingNonAsciiBytes)
{
    struct Case
    {
        std::string in, out;
    };
    // "\xc3\xa9" is UTF-8 e-acute: both bytes are negative chars, which toupper must never see.
    for (const auto& c : std::vector<Case> { { "Saturation", "SATURATION" },
                                             { "lfo 2 / env", "LFO 2 / ENV" },
                                             { "d\xc3\xa9" "cay", "D\xc3\xa9" "CAY" },
                                             { "", "" } })
    {
        EXPECT_EQ (toUpperCaseBytes (c.in), c.out);
        Section section ({}, c.in, Palette::accentGreen, -1);
        EXPECT_EQ (section.title, c.out);
        EXPECT_EQ (section.titleLabel->getText().toStdString(), c.out);
    }
}

TEST (SectionText, PixelTruncationClampsInsteadOfOverflowing)
{
    EXPECT_EQ (truncateToPixels (12.9), 12);
    EXPECT_EQ (truncateToPixels (-3.7), -3);
    EXPECT_EQ (truncateToPixels (std::numeric_limits<double>::infinity()), 0);
    EXPECT_EQ (truncateToPixels (-std::numeric_limits<double>::infinity()), 0);
    EXPECT_EQ (truncateToPixels (std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ (truncateToPixels (1.0e12), std::numeric_limits<int>::max());
}

TEST_F (SectionTest, CellsGetTheirWeightedRectanglesBelowTheTitle)
{
    // Columns 0.72 and 3: the first holds one cell of height 3, the second cells of 2 and 1.
    // Stacked alternative 9 shares cell 5's bounds.
    Section section ({ layoutColumn ({ layoutCell (4, 3.0f) }, 0.72f),
                       layoutColumn ({ layoutCell (5, 2.0f, 0.0f, 1.0f, { 9 }), layoutCell (3, 1.0f) }, 3.0f) },
                     "Filter", Palette::accentOrange, -1);
    Box a, b, c, alt;
    section.addContainer (4, &a);
    section.addContainer (5, &b);
    section.addContainer (3, &c);
    section.addContainer (9, &alt);
    show (section);

    const float fontHeight = getDesignFont (editor->metrics).getHeight();
    EXPECT_NEAR (section.titleHeight, fontHeight * 1.5f * 1.1f, 1.0e-3f);
    EXPECT_NEAR (section.titleHeight, 38.19f, 0.01f);
    EXPECT_EQ (section.contentBounds, juce::Rectangle<int> (5, 2, 362, 196));
    EXPECT_EQ (section.titleLabel->getBounds(), juce::Rectangle<int> (5, 2, 362, 38));

    // wUnit = 362 / 3.72 = 97.312, vUnit = (196 - 38.194) / 3 = 52.602.
    struct Expected
    {
        Box* box;
        juce::Rectangle<int> bounds;
    };
    for (const auto& e : std::vector<Expected> { { &a, { 5, 40, 71, 158 } },
                                                 { &b, { 75, 40, 292, 106 } },
                                                 { &alt, { 75, 40, 292, 106 } },
                                                 { &c, { 75, 145, 292, 53 } } })
        EXPECT_EQ (e.box->getBounds(), e.bounds) << e.box->getBounds().toString();
}

TEST_F (SectionTest, GapAboveLeavesOneUnitFreeAtTheTop)
{
    Section section ({ layoutColumn ({ layoutCell (1, 10.0f, 1.0f) }, 1.0f) }, "Env", Palette::accentRed, -1);
    Box box;
    section.addContainer (1, &box);
    show (section, 200, 300);
    const float content = (float) section.contentBounds.getHeight() - section.titleHeight;
    const float unit = content / 11.0f;
    EXPECT_EQ (box.getY(), (int) (unit + 2.0f + section.titleHeight));
    EXPECT_EQ (box.getBottom(), box.getY() + (int) (10.0f * unit + 1.0f));
    EXPECT_NEAR ((float) box.getBottom(), 2.0f + section.titleHeight + content, 2.0f);
}

TEST_F (SectionTest, WeightsSummingToZeroGiveEmptyBoundsAndMissingContainersAreSkipped)
{
    // Zero column weights and zero heights: no division by zero reaches an int conversion.
    Section zero ({ layoutColumn ({ layoutCell (1, 0.0f), layoutCell (2, 0.0f) }, 0.0f) }, "Zero", Palette::accentBlue, -1);
    Box a, b;
    zero.addContainer (1, &a);
    zero.addContainer (2, &b);
    a.setBounds (3, 3, 30, 30);
    show (zero);
    EXPECT_TRUE (a.getBounds().isEmpty());
    EXPECT_TRUE (b.getBounds().isEmpty());

    // Cell 7 and alternative 8 got no container (their kind built nothing): colouring and
    // layout leave them out and still place the rest.
    Section gaps ({ layoutColumn ({ layoutCell (7, 1.0f, 0.0f, 1.0f, { 8 }), layoutCell (2, 1.0f, 0.0f, 1.0f, { 6 }) }, 1.0f) }, "Gaps",
                  Palette::accentGreen, -1);
    Box placed, alternative;
    gaps.addContainer (2, &placed);
    gaps.addContainer (6, &alternative);
    gaps.addContainer (5, nullptr);
    gaps.applyColour();
    show (gaps);
    EXPECT_FALSE (placed.getBounds().isEmpty());
    EXPECT_EQ (alternative.getBounds(), placed.getBounds());
    EXPECT_EQ (placed.accentColour, juce::Colour (Palette::accentGreen));
    EXPECT_EQ (alternative.accentColour, juce::Colour (Palette::accentGreen));
    EXPECT_FALSE (alternative.isVisible()); // stacked alternatives start hidden
    EXPECT_TRUE (placed.isVisible());
}

TEST_F (SectionTest, StateParameterOutsideTheCellsBecomesThePowerSwitchInTheTitle)
{
    using namespace TestIndex;
    Section section ({ layoutColumn ({ layoutCell (Drive, 1.0f, 0.0f, 1.0f, { Mix }), layoutCell (Mode, 1.0f) }, 1.0f) }, "Drive",
                     Palette::accentRed, Power);
    section.meterParameterIndex = Activity;
    EXPECT_TRUE (section.stateInTitle);
    EXPECT_EQ (section.getParameterIndices(), (std::vector<int> { Power, Activity, Drive, Mix, Mode }));
    ASSERT_NE (section.enableRule, nullptr);
    EXPECT_EQ (section.enableRule->targetIndices, (std::vector<int> { Drive, Mix, Mode }));
    ASSERT_EQ (section.enableRule->conditions.size(), 1u);
    EXPECT_EQ (section.enableRule->conditions[0].parameterIndex, Power);
    EXPECT_TRUE (section.enableRule->conditions[0].values.empty());

    OnOffContainer power (processor->parameterAt (Power), "Power", {});
    LEDContainer lamp (processor->entryAt (Activity), "Activity");
    Box drive, mix, mode;
    section.addContainer (Power, &power);
    section.addContainer (Activity, &lamp);
    section.addContainer (Drive, &drive);
    section.addContainer (Mix, &mix);
    section.addContainer (Mode, &mode);
    section.applyColour();
    show (section);

    EXPECT_EQ (section.powerSwitch, &power);
    EXPECT_EQ (section.led, &lamp);
    EXPECT_EQ (section.containers.count (Power), 0u);
    EXPECT_EQ (section.containers.count (Activity), 0u);
    EXPECT_FALSE (power.showTitle);
    EXPECT_TRUE (power.lookAndFeel.powerSymbol);
    EXPECT_TRUE (power.lookAndFeel.iconMode);
    EXPECT_TRUE (power.lookAndFeel.onText.isEmpty() && power.lookAndFeel.offText.isEmpty());
    EXPECT_TRUE (lamp.view->decaying);
    EXPECT_EQ (power.accentColour, juce::Colour (Palette::accentRed));

    const int side = (int) section.titleHeight;
    EXPECT_EQ (power.getBounds(), juce::Rectangle<int> (0, 2, side, side));
    EXPECT_EQ (lamp.getBounds(), juce::Rectangle<int> ((int) (372.0f - section.titleHeight), 2, side, side));

    // A state parameter that is one of the section's cells stays in the grid.
    Section own ({ layoutColumn ({ layoutCell (Power, 1.0f), layoutCell (Drive, 1.0f) }, 1.0f) }, "Own", Palette::accentRed, Power);
    EXPECT_FALSE (own.stateInTitle);
    EXPECT_EQ (own.getParameterIndices(), (std::vector<int> { Power, Drive }));
    EXPECT_EQ (own.enableRule->targetIndices, (std::vector<int> { Power, Drive }));
}

TEST_F (SectionTest, BackgroundIsAFadingGradientOfTheSectionColourUnlessSwitchedOff)
{
    Section section ({}, "Shade", Palette::accentGreen, -1);
    section.setBounds (0, 0, 100, 100);
    juce::Image image (juce::Image::ARGB, 100, 100, true);
    {
        juce::Graphics g (image);
        section.paint (g);
    }
    // Opaque, so the editor need not paint under it: the one-pixel frame shows the editor's
    // background, and the wash inside is laid over it, fading from the top down.
    EXPECT_TRUE (section.isOpaque());
    const juce::Colour backdrop (Palette::background), green (Palette::accentGreen);
    EXPECT_EQ (image.getPixelAt (0, 50), backdrop);
    const auto expectNear = [] (juce::Colour actual, juce::Colour expected, const char* where)
    {
        EXPECT_EQ (actual.getAlpha(), 255) << where;
        EXPECT_NEAR (actual.getRed(), expected.getRed(), 2) << where;
        EXPECT_NEAR (actual.getGreen(), expected.getGreen(), 2) << where;
        EXPECT_NEAR (actual.getBlue(), expected.getBlue(), 2) << where;
    };
    expectNear (image.getPixelAt (50, 1), backdrop.overlaidWith (green.withAlpha ((juce::uint8) 54)), "top");
    expectNear (image.getPixelAt (50, 97), backdrop.overlaidWith (green.withAlpha ((juce::uint8) 3)), "bottom");
    EXPECT_GT (image.getPixelAt (50, 30).getGreen(), image.getPixelAt (50, 70).getGreen());
    // Every pixel of a row is the same colour.
    EXPECT_EQ (image.getPixelAt (1, 40), image.getPixelAt (98, 40));

    // A repaint of a part of it paints that part alike.
    juce::Image part (juce::Image::ARGB, 100, 100, true);
    {
        juce::Graphics g (part);
        g.reduceClipRegion (20, 35, 30, 10);
        section.paint (g);
    }
    EXPECT_EQ (part.getPixelAt (30, 40), image.getPixelAt (30, 40));
    EXPECT_EQ (part.getPixelAt (30, 50).getAlpha(), 0);

    section.setDrawsBackground (false);
    EXPECT_FALSE (section.isOpaque());
    juce::Image blank (juce::Image::ARGB, 100, 100, true);
    {
        juce::Graphics g (blank);
        section.paint (g);
    }
    EXPECT_EQ (blank.getPixelAt (50, 1).getAlpha(), 0);
}

TEST (PageLayout, SectionsShareTheWidthByWeightAndAnchoredRowsStartUnderTheirAnchor)
{
    Section a ({}, "a", Palette::accentRed, -1), b ({}, "b", Palette::accentRed, -1), c ({}, "c", Palette::accentRed, -1);
    Page page ({ { &a, 2.0f, 0, 1.0f, 0 }, { &b, 12.0f, 0, 1.0f, 0 }, { &c, 3.0f, 0, 1.0f, 0 } }, "SATURATION");
    EXPECT_EQ (a.getParentComponent(), &page);
    page.setSize (1000, 416);
    EXPECT_EQ (a.getBounds(), juce::Rectangle<int> (0, 0, 117, 416));
    EXPECT_EQ (b.getBounds(), juce::Rectangle<int> (117, 0, 705, 416));
    EXPECT_EQ (c.getBounds(), juce::Rectangle<int> (823, 0, 176, 416));

    // Two rows: the second (row 1) starts under entry 1, at its left edge.
    Section d ({}, "d", Palette::accentRed, -1), e ({}, "e", Palette::accentRed, -1), f ({}, "f", Palette::accentRed, -1);
    Page rows ({ { &d, 1.0f, 0, 1.0f, 0 }, { &e, 1.0f, 0, 1.0f, 0 }, { &f, 1.0f, 1, 1.0f, 1 } }, "TWO ROWS");
    EXPECT_FLOAT_EQ (rows.totalWidthWeight, 2.0f);
    EXPECT_FLOAT_EQ (rows.totalHeightWeight, 2.0f);
    rows.setSize (400, 300);
    EXPECT_EQ (d.getBounds(), juce::Rectangle<int> (0, 0, 200, 150));
    EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (200, 0, 200, 150));
    EXPECT_EQ (f.getBounds(), juce::Rectangle<int> (200, 150, 200, 150));
}

TEST (PageLayout, EmptyAndZeroWeightPagesStayEmpty)
{
    Page empty ({}, "EMPTY");
    empty.setSize (500, 300); // nothing to lay out
    EXPECT_EQ (empty.getNumChildComponents(), 0);

    Section a ({}, "a", Palette::accentRed, -1), b ({}, "b", Palette::accentRed, -1);
    Page zero ({ { &a, 0.0f, 0, 1.0f, 0 }, { &b, 0.0f, 0, 1.0f, 0 } }, "ZERO");
    a.setBounds (1, 1, 10, 10);
    zero.setSize (500, 300);
    EXPECT_TRUE (a.getBounds().isEmpty());
    EXPECT_TRUE (b.getBounds().isEmpty());

    Section c ({}, "c", Palette::accentRed, -1), d ({}, "d", Palette::accentRed, -1);
    Page oneZero ({ { &c, 0.0f, 0, 1.0f, 0 }, { &d, 1.0f, 0, 1.0f, 0 } }, "ONE ZERO");
    oneZero.setSize (500, 300);
    EXPECT_EQ (c.getWidth(), 0);
    EXPECT_EQ (d.getBounds(), juce::Rectangle<int> (0, 0, 500, 300));
}

namespace
{
struct RecordingPageDelegate : PageSelectorDelegate
{
    void pageSelected (int index) override { selected.push_back (index); }
    std::vector<int> selected;
};
} // namespace

TEST (PageSelectorTest, ButtonsShareTheStripAndReportClicks)
{
    PageSelector selector;
    selector.setSize (1000, 25);
    selector.setPages ({ "SATURATION", "FILTER", "MODULATION", "SEQUENCER" }, 2);
    ASSERT_EQ (selector.buttons.size(), 4u);
    const int xs[] = { 1, 250, 500, 749 };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (selector.buttons[(size_t) i]->getBounds(), juce::Rectangle<int> (xs[i], 1, 249, 23)) << i;
        EXPECT_EQ (selector.buttons[(size_t) i]->getToggleState(), i == 2);
        EXPECT_EQ (selector.buttons[(size_t) i]->getRadioGroupId(), 1);
    }
    EXPECT_EQ (selector.buttons[1]->getButtonText(), "FILTER");

    // Before the delegate is set a click reports nothing.
    selector.buttons[0]->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    RecordingPageDelegate delegate;
    selector.delegate = &delegate;
    // Each click reports its own page once, not also the page the radio group turns off.
    for (int i : { 1, 3, 3 })
    {
        selector.buttons[(size_t) i]->triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    }
    EXPECT_EQ (delegate.selected, (std::vector<int> { 1, 3, 3 }));
    EXPECT_TRUE (selector.buttons[3]->getToggleState());
    EXPECT_FALSE (selector.buttons[1]->getToggleState());

    selector.setSize (1, 25);
    for (auto& button : selector.buttons)
        EXPECT_EQ (button->getWidth(), 0);

    PageSelector outside;
    outside.setPages ({ "A", "B" }, 5);
    for (auto& button : outside.buttons)
        EXPECT_FALSE (button->getToggleState());
}

// Every two neighbouring tabs are parted by the same thin line of the background, whether their
// truncated bounds touch, overlap or leave a pixel between them: at 1000 pixels the bounds leave
// a gap only between the second and third tab.
TEST (PageSelectorTest, EveryTwoNeighbouringTabsArePartedAlike)
{
    const juce::Colour background (Palette::background);
    for (int width : { 800, 1000, 1500, 1001 })
    {
        PageSelector selector;
        // The tabs as the editor dresses them: the chosen one filled light, the others with a
        // faint gradient of the accent.
        auto& tabs = selector.lookAndFeel;
        tabs.useCustomColours = true;
        tabs.onTextColour = juce::Colour (0xff1d1d1d);
        tabs.offTextColour = juce::Colour (0xffffffff);
        tabs.onFillColour = juce::Colour (0xffeee2df);
        tabs.offFillColour = juce::Colour (0xff00b8f8);
        tabs.gradientWhenOff = true;
        tabs.heightScaledText = true;
        selector.setSize (width, 25);
        selector.setPages ({ "SATURATION", "FILTER", "MODULATION", "SEQUENCER" }, 0);
        const auto image = renderComponent (selector, background);
        // Along a row above the captions, the columns of the tabs' span that show the background.
        std::vector<int> parted;
        for (int x = selector.buttons.front()->getX(); x < selector.buttons.back()->getRight(); ++x)
            if (image.getPixelAt (x, 2) == background)
                parted.push_back (x);
        std::vector<int> boundaries;
        for (std::size_t i = 1; i < selector.buttons.size(); ++i)
            boundaries.push_back (std::min (selector.buttons[i - 1]->getRight(), selector.buttons[i]->getX()));
        EXPECT_EQ (parted, boundaries) << width;
    }
}
