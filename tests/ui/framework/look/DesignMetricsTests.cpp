/*
 * Pins the numbers that the editor's drawing sizes rest on: metrics computed from an initial
 * height, their scaling after a resize, and the fonts, line widths and margins derived from them.
 * Many tests start from one 500-pixel design and change only its current height. Metrics reach the
 * size functions as an argument, through the component tree, or through a ScopedDesignMetrics.
 * Checks that expect a height of 1 need no metrics to be installed at that point, so each install
 * stays local to its block.
 */
#include "ui/framework/look/DesignFont.h"
#include "ui/framework/look/DesignMetrics.h"
#include "ui/framework/look/Palette.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <limits>

namespace
{
// The editor of a four-page design without keyboard space, built 500 pixels high.
DesignMetrics fourPagesAt500() { return DesignMetrics::compute (500.0f, true, false); }

// Works on a copy and changes only the current height. The initial height and the units keep their
// built values, and the ratio of the two heights is what scales the drawing.
DesignMetrics resizedTo (DesignMetrics m, float height)
{
    m.currentHeight = height;
    return m;
}
} // namespace

TEST (DesignMetrics, ComputedFromTheInitialHeight)
{
    const auto m = fourPagesAt500();
    EXPECT_FLOAT_EQ (m.initialHeight, 500.0f);
    EXPECT_FLOAT_EQ (m.currentHeight, 500.0f);
    // The lengths are multiples of 500 / 360 = 1.3889: 1.5 for the line, 20 for the font, 2.2 for
    // the margin, 35 for the header and 25 for the page selector.
    EXPECT_FLOAT_EQ (m.lineUnit, 2.0833333f);
    EXPECT_FLOAT_EQ (m.fontUnit, 27.777777f);
    EXPECT_FLOAT_EQ (m.marginUnit, 3.0555556f);
    EXPECT_FLOAT_EQ (m.headerHeight, 48.61111f);
    EXPECT_FLOAT_EQ (m.pageSelectorHeight, 34.72222f);
    EXPECT_FLOAT_EQ (m.keyboardHeight, 0.0f);
    // What header and page selector leave over: (500 - 48.61 - 34.72) / 500 = 0.8333.
    EXPECT_FLOAT_EQ (m.contentFraction, 0.8333333f);

    // Without the page selector its 34.72 pixels go to the content: (500 - 48.61) / 500 = 0.9028.
    const auto onePage = DesignMetrics::compute (500.0f, false, false);
    EXPECT_FLOAT_EQ (onePage.pageSelectorHeight, 0.0f);
    EXPECT_FLOAT_EQ (onePage.contentFraction, 0.9027778f);

    const auto withKeyboard = DesignMetrics::compute (500.0f, true, true);
    EXPECT_FLOAT_EQ (withKeyboard.keyboardHeight, 69.44444f);
    EXPECT_FLOAT_EQ (withKeyboard.contentFraction, (500.0f - 48.61111f - 34.72222f - 69.44444f) / 500.0f);
}

TEST (DesignMetrics, DefaultsAreOneSoScalingIsIdentity)
{
    const DesignMetrics m;
    for (float v : { m.initialHeight, m.currentHeight, m.lineUnit, m.fontUnit, m.marginUnit, m.headerHeight,
                     m.pageSelectorHeight, m.keyboardHeight, m.contentFraction })
        EXPECT_EQ (v, 1.0f);
    EXPECT_EQ (m.frameScale(), 1.0f);
    EXPECT_EQ (m.scaled (7.5f), 7.5f);
}

TEST (DesignMetrics, ResizingScalesFrameAndContent)
{
    const auto m = resizedTo (fourPagesAt500(), 750.0f);
    EXPECT_FLOAT_EQ (m.frameScale(), 1.5f);
    // The content fraction counts as well as the resize: 10 x 1.5 x 0.8333 = 12.5.
    EXPECT_FLOAT_EQ (m.scaled (10.0f), 12.5f);
}

TEST (DesignMetrics, ScopedMetricsNestAndRestore)
{
    const auto outer = fourPagesAt500();
    const auto inner = resizedTo (outer, 750.0f);
    EXPECT_EQ (DesignMetrics::current().currentHeight, 1.0f);
    {
        // Each scope puts back what it replaced, so the current height runs 1, 500, 750, 500 and 1
        // again.
        const ScopedDesignMetrics a (outer);
        EXPECT_EQ (DesignMetrics::current().currentHeight, 500.0f);
        {
            const ScopedDesignMetrics b (inner);
            EXPECT_EQ (DesignMetrics::current().currentHeight, 750.0f);
        }
        EXPECT_EQ (DesignMetrics::current().currentHeight, 500.0f);
    }
    EXPECT_EQ (DesignMetrics::current().currentHeight, 1.0f);
}

namespace
{
// Stands in for an editor: a component that also provides metrics. The grandchild sits below a
// plain child, so a lookup from there has to climb past a parent that provides none.
struct FakeEditor : juce::Component, DesignMetricsProvider
{
    explicit FakeEditor (DesignMetrics m) : metrics (m) { addAndMakeVisible (child); child.addAndMakeVisible (grandChild); }
    const DesignMetrics& getDesignMetrics() const noexcept override { return metrics; }

    DesignMetrics metrics;
    juce::Component child, grandChild;
};
} // namespace

TEST (DesignMetrics, EachEditorsComponentsFindTheirOwnMetrics)
{
    FakeEditor small (DesignMetrics::compute (400.0f, true, false));
    FakeEditor large (resizedTo (fourPagesAt500(), 750.0f));

    // Addresses are compared, so the lookup must return the editor's own object; equal values in a
    // copy would not do.
    EXPECT_EQ (&DesignMetrics::of (small.grandChild), &small.metrics);
    EXPECT_EQ (&DesignMetrics::of (large.child), &large.metrics);
    EXPECT_EQ (&DesignMetrics::of (large), &large.metrics);
    // Built at 400, the line unit is 400 / 240 = 1.667, and times 0.8333 that gives 1.389. The
    // other editor gets 2.0833 x 1.5 x 0.8333 = 2.604.
    EXPECT_NEAR (getLineThickness (DesignMetrics::of (small.grandChild)), 1.389f, 0.001f);
    EXPECT_NEAR (getLineThickness (DesignMetrics::of (large.grandChild)), 2.604f, 0.001f);

    // A component outside any editor falls back to the installed metrics.
    juce::Component loose;
    // The installed height of 400 differs from the default of 1, so the check below tells a real
    // fallback from untouched defaults.
    const ScopedDesignMetrics installed (small.metrics);
    EXPECT_EQ (DesignMetrics::of (loose).initialHeight, 400.0f);
}

TEST (DesignSizes, WorkedExamplesAtThreeEditorHeights)
{
    struct Case
    {
        // Each size is unit x currentHeight / 500 x 0.8333. At 750 the font is 27.78 x 1.5 x
        // 0.8333 = 34.72 and the double margin 2 x 3.056 x 1.5 x 0.8333 = 7.64.
        float currentHeight, font, line, halfLine, doubleMargin;
    };
    // Built at 500 pixels, then resized (the worked examples use the four-page design).
    for (const auto& c : { Case { 500.0f, 23.15f, 1.736f, 0.868f, 5.09f },
                           Case { 750.0f, 34.72f, 2.604f, 1.302f, 7.64f },
                           Case { 400.0f, 18.52f, 1.389f, 0.694f, 4.07f } })
    {
        SCOPED_TRACE (c.currentHeight);
        const auto m = resizedTo (fourPagesAt500(), c.currentHeight);
        EXPECT_NEAR (getDesignFont (m).getHeight(), c.font, 0.005f);
        EXPECT_NEAR (getLineThickness (m), c.line, 0.0005f);
        EXPECT_NEAR (getHalfLineThickness (m), c.halfLine, 0.0005f);
        EXPECT_NEAR (getDoubleMargin (m), c.doubleMargin, 0.005f);

        // The argument-free forms read the installed metrics.
        const ScopedDesignMetrics installed (m);
        // Exact equality is fair here, because both forms work from the same metrics.
        EXPECT_EQ (getDesignFont().getHeight(), getDesignFont (m).getHeight());
        EXPECT_EQ (getLineThickness(), getLineThickness (m));
        EXPECT_EQ (getHalfLineThickness(), getHalfLineThickness (m));
        EXPECT_EQ (getDoubleMargin(), getDoubleMargin (m));
    }
}

TEST (DesignSizes, BeforeAnyEditorAndAtTinySizes)
{
    EXPECT_EQ (getDesignFont().getHeight(), 1.0f);
    EXPECT_EQ (getLineThickness(), 1.0f);
    EXPECT_EQ (getHalfLineThickness(), 0.5f);
    EXPECT_EQ (getDoubleMargin(), 2.0f);

    // A tiny editor keeps 1-pixel lines and a margin of 2 while its font keeps shrinking.
    const auto tiny = resizedTo (fourPagesAt500(), 100.0f);
    // Unclamped, the line would be 2.083 x 0.2 x 0.8333 = 0.35 and the double margin 1.02, so both
    // results come from the lower limits. The font has no such limit at this size.
    EXPECT_EQ (getLineThickness (tiny), 1.0f);
    EXPECT_EQ (getDoubleMargin (tiny), 2.0f);
    EXPECT_NEAR (getDesignFont (tiny).getHeight(), 4.63f, 0.005f);

    // Metrics that are not numbers still give usable strokes.
    auto broken = fourPagesAt500();
    // A comparison with NaN is false, so whether a maximum returns the limit or the NaN depends on
    // the order of its operands. Swapping them in the size functions could break this.
    broken.currentHeight = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ (getLineThickness (broken), 1.0f);
    EXPECT_EQ (getDoubleMargin (broken), 2.0f);
}

TEST (DesignSizes, FontHeightIsLinearInTheCurrentHeight)
{
    const auto base = fourPagesAt500();
    EXPECT_FLOAT_EQ (getDesignFont (resizedTo (base, 1000.0f)).getHeight(), 2.0f * getDesignFont (base).getHeight());
}

TEST (DesignFont, CopiesAreIndependentAndShareOneTypeface)
{
    auto small = getDesignFont (resizedTo (fourPagesAt500(), 400.0f));
    const auto large = getDesignFont (resizedTo (fourPagesAt500(), 750.0f));
    EXPECT_EQ (small.getTypefacePtr().get(), large.getTypefacePtr().get());

    // If the copies shared their size, `large` would now report 99.
    small.setHeight (99.0f);
    EXPECT_NEAR (large.getHeight(), 34.72f, 0.005f);
    EXPECT_EQ (getDesignFont().getHeight(), 1.0f);
    // Made once per process: later calls still hand out the same typeface.
    EXPECT_EQ (getDesignFont().getTypefacePtr().get(), large.getTypefacePtr().get());
}

TEST (DesignFont, EmbeddedFacesAreOswaldLightAndBold)
{
    struct Case
    {
        EmbeddedFontFile file;
        const char* style;
    };
    for (const auto& c : { Case { oswaldLightData(), "Light" }, Case { oswaldBoldData(), "Bold" } })
    {
        SCOPED_TRACE (c.style);
        const auto font = makeEmbeddedFont (c.file);
        auto typeface = font.getTypefacePtr();
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), "Oswald");
        EXPECT_EQ (typeface->getStyle(), c.style);
        // 1000 units per em, ascender 1193, descender -289: JUCE normalises by their span.
        EXPECT_NEAR (typeface->getAscent(), 1193.0f / 1482.0f, 1e-4f);
        EXPECT_NEAR (typeface->getDescent(), 289.0f / 1482.0f, 1e-4f);
    }
    EXPECT_EQ (getDesignFont().getTypefacePtr()->getStyle(), "Light");

    // Bold draws wider strokes than Light: the same text covers more area.
    const auto inkOf = [] (EmbeddedFontFile file) {
        auto font = makeEmbeddedFont (file);
        font.setHeight (40.0f);
        juce::Image image (juce::Image::ARGB, 200, 60, true);
        {
            juce::Graphics g (image);
            g.setColour (juce::Colours::white);
            g.setFont (font);
            g.drawText ("TARVEL", image.getBounds(), juce::Justification::centred);
        }
        // Adds up coverage and not a pixel count, so a half-covered edge pixel counts as 0.5. The
        // image starts transparent, which leaves the text as the only source of alpha.
        double ink = 0.0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ink += image.getPixelAt (x, y).getFloatAlpha();
        return ink;
    };
    const auto light = inkOf (oswaldLightData());
    // Needed before the ratio: if Light drew nothing, the comparison with 1.4 x 0 would pass for
    // Bold with hardly any ink.
    EXPECT_GT (light, 100.0);
    EXPECT_GT (inkOf (oswaldBoldData()), 1.4 * light);
}

TEST (Palette, SharedColours)
{
    // The three-byte constructor yields an opaque colour, so this also pins the alpha at 0xff.
    EXPECT_EQ (juce::Colour (Palette::accentBlue), juce::Colour (0x00, 0xb8, 0xf8));
    EXPECT_EQ (Palette::accentGreen, 0xff54bd61u);
    EXPECT_EQ (Palette::accentRed, 0xffff6759u);
    EXPECT_EQ (Palette::accentOrange, 0xffffa600u);
    EXPECT_EQ (Palette::lightGrey, 0xffd3d3d3u);
    EXPECT_EQ (Palette::background, 0xff1d1d1du);
    EXPECT_EQ (Palette::text, 0xffeee2dfu);
    EXPECT_EQ (Palette::white, 0xffffffffu);
}
