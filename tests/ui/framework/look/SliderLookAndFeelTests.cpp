/*
 * Drives real sliders through SliderLookAndFeel and compares what they paint with positions,
 * angles and curves worked out independently in the tests. A test sets the value, modulation or
 * style, paints with SliderFixture::image(), then probes pixels of the image or reads valuePath,
 * modulationPath and shapePath from the look-and-feel. Those paths are filled while painting, so
 * reading them before the first image() shows nothing of the new state. The helpers turn paths
 * into points and points into angles, so that geometry can be checked without depending on
 * antialiasing. The last test lays out a gallery of controls and writes it to picture files for
 * viewing by eye; the one thing it asserts is that the files can be written.
 */
#include "LookTestSupport.h"

#include "engine/parameters/Parameter.h"
#include "ui/framework/look/DesignFont.h"
#include "ui/framework/look/SliderLookAndFeel.h"

#include <cmath>
#include <memory>

using namespace looktest;

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
// Clockwise from twelve o'clock, 1.25 pi is 225 degrees (lower left) and 2.75 pi is 495, the same
// direction as 135 (lower right). The sweep is 1.5 pi, so value 0.5 lands on 2 pi, straight up.
constexpr float startAngle = 1.25f * pi, endAngle = 2.75f * pi;

// One slider in an editor stand-in, drawn through its own look-and-feel (declared first, so it
// outlives the slider).
struct SliderFixture
{
    SliderFixture (float height, juce::Slider::SliderStyle style, int width, int sliderHeight, double minimum = 0.0, double maximum = 1.0)
        : editor (height)
    {
        // The editor gets exactly the slider's size and the slider sits at its origin, so a pixel
        // of the image has the same coordinates as in the slider.
        editor.setSize (width, sliderHeight);
        slider.setLookAndFeel (&laf);
        slider.setSliderStyle (style);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        // The look-and-feel receives these angles from the slider, and the tests compute expected
        // positions from the same constants, so both must stay in step.
        slider.setRotaryParameters (startAngle, endAngle, true);
        // No interval is given, so values are continuous: 2.9 stays 2.9 instead of snapping to a
        // step.
        slider.setRange (minimum, maximum);
        slider.setBounds (0, 0, width, sliderHeight);
        editor.addAndMakeVisible (slider);
    }

    // Many tests call this just for its side effect: painting is what brings the look-and-feel's
    // paths up to date.
    juce::Image image() { return render (editor); }

    EditorStandIn editor;
    SliderLookAndFeel laf;
    // Members are destroyed in reverse order, so the slider goes first and can leave the editor,
    // its parent, while that still exists.
    juce::Slider slider;
};

// The sub-paths of a path as lists of points.
std::vector<std::vector<juce::Point<float>>> subPaths (const juce::Path& path)
{
    // Each start element opens a new list, and the elements after it append their end points. The
    // start point itself is therefore the first entry of its list.
    std::vector<std::vector<juce::Point<float>>> result;
    juce::Path::Iterator it (path);
    while (it.next())
    {
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            result.emplace_back();
        // Closing a sub-path adds no point of its own. The empty check keeps back() from being
        // called before a sub-path has been started.
        if (it.elementType == juce::Path::Iterator::closePath || result.empty())
            continue;
        // The iterator stores control points before the end point, so the end is the third pair
        // for a cubic, the second for a quadratic and the first for a line or a start.
        const auto end = it.elementType == juce::Path::Iterator::cubicTo       ? juce::Point<float> (it.x3, it.y3)
                         : it.elementType == juce::Path::Iterator::quadraticTo ? juce::Point<float> (it.x2, it.y2)
                                                                               : juce::Point<float> (it.x1, it.y1);
        result.back().push_back (end);
    }
    return result;
}

// Mean of the points. The list must not be empty, because the sum is divided by its size.
juce::Point<float> centroid (const std::vector<juce::Point<float>>& points)
{
    juce::Point<float> sum;
    for (const auto& p : points)
        sum += p;
    return sum / static_cast<float> (points.size());
}

// JUCE angle (clockwise from twelve o'clock) of a point around a centre.
float angleOf (juce::Point<float> p, juce::Point<float> centre)
{
    // Passing x first and flipping y turns the usual atan2 angle into a clockwise one starting at
    // the top, as y grows downwards in an image. A point directly right of the centre gives atan2
    // (d, 0) = pi / 2. Results lie in -pi to pi.
    return std::atan2 (p.x - centre.x, centre.y - p.y);
}

// Brings an angle difference into -pi to pi, so that directions a full turn apart compare as
// equal. At value 0.3 the knob angle is 1.7 pi while angleOf returns -0.3 pi; the difference of -2
// pi becomes 0.
float wrapAngle (float a)
{
    while (a > pi)
        a -= 2.0f * pi;
    while (a < -pi)
        a += 2.0f * pi;
    return a;
}

// The closest a pixel of the 3 x 3 neighbourhood comes to a colour: probes on thin antialiased strokes.
int nearestDistance (const juce::Image& image, int x, int y, juce::Colour colour)
{
    // Larger than the greatest possible channel distance of 255, so the first pixel replaces it.
    int best = 1000;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            best = juce::jmin (best, colourDistance (image.getPixelAt (x + dx, y + dy), colour));
    return best;
}

// Bounds of the near-white pixels (text) inside an area.
juce::Rectangle<int> whiteBounds (const juce::Image& image, juce::Rectangle<int> area)
{
    // Finds the leftmost and rightmost matching columns. Just the red channel is tested, so fills
    // in the area must keep red at 150 or below to stay out of the result. The height returned is
    // that of the whole area, not of the text, and without a match the rectangle is empty.
    int minX = 1 << 20, maxX = -1;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getRed() > 150)
            {
                minX = juce::jmin (minX, x);
                maxX = juce::jmax (maxX, x);
            }
    return maxX < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (minX, area.getY(), maxX - minX + 1, area.getHeight());
}
} // namespace

// Walks through the sources of the text in rising priority: nothing set gives an empty string,
// then the parameter's text, then the items in styles, then fixedText. Each source is added while
// the earlier ones stay set, which is what proves the order.
TEST (SliderLookAndFeel, ValueText)
{
    const Parameter percent (0, "Drive", ParameterRange (0.0f, 100.0f, ParameterUnit::Percent), 50.0f, 0);
    SliderFixture f (500.0f, juce::Slider::RotaryHorizontalVerticalDrag, 80, 80, 0.0, 100.0);
    f.slider.setValue (42.0, juce::dontSendNotification);

    EXPECT_EQ (f.laf.getValueText (f.slider), "") << "neither items nor a parameter";
    f.laf.parameter = &percent;
    EXPECT_EQ (f.laf.getValueText (f.slider), percent.getText (42.0f));
    EXPECT_FALSE (f.laf.getValueText (f.slider).empty());

    f.laf.styles = { "Low", "Mid", "High" };
    // The range reaches beyond the three items, so 3.0 and 7.5 arrive as values without an item
    // instead of being clamped to the last one.
    f.slider.setRange (0.0, 10.0);
    struct Case
    {
        double value;
        const char* text;
    };
    // The index is the value cut down to a whole number: 2.9 selects item 2, where rounding would
    // give 3 and no text. Past the last item the text is empty, even though a parameter is still
    // set.
    for (const auto& c : { Case { 0.0, "Low" }, Case { 2.9, "High" }, Case { 1.0, "Mid" }, Case { 3.0, "" }, Case { 7.5, "" } })
    {
        f.slider.setValue (c.value, juce::dontSendNotification);
        EXPECT_EQ (f.laf.getValueText (f.slider), c.text) << c.value;
    }

    f.laf.fixedText = "AUTO";
    EXPECT_EQ (f.laf.getValueText (f.slider), "AUTO");
}

// Calls the layout function directly, without painting. The drawing area must be the full 200 x
// 30, since the look-and-feel draws its text inside the control.
TEST (SliderLookAndFeel, LayoutLeavesNoTextBox)
{
    SliderFixture f (500.0f, juce::Slider::LinearHorizontal, 200, 30);
    const auto layout = f.laf.getSliderLayout (f.slider);
    EXPECT_EQ (layout.sliderBounds, juce::Rectangle<int> (0, 0, 200, 30));
    EXPECT_TRUE (layout.textBoxBounds.isEmpty());
}

TEST (SliderLookAndFeel, KnobOpeningAndPointerFollowTheValue)
{
    for (float height : editorHeights)
    {
        // Both ends of the sweep and a value between them: 1.25 pi, 2.75 pi and 1.7 pi, the last
        // pointing to the upper left.
        for (const double value : { 0.0, 1.0, 0.3 })
        {
            SCOPED_TRACE (testing::Message() << height << " value " << value);
            // The knob stays 100 pixels wide at every editor height, so what changes between
            // rounds is the margin taken from the metrics.
            SliderFixture f (height, juce::Slider::RotaryHorizontalVerticalDrag, 100, 100);
            f.slider.setValue (value, juce::dontSendNotification);
            const auto image = f.image();

            const float angle = startAngle + static_cast<float> (value) * (endAngle - startAngle);
            const juce::Point<float> centre (50.0f, 50.0f);
            // Half the knob's width less the double margin at this editor height.
            const float ringRadius = 50.0f - getDoubleMargin (editorMetrics (height));

            // Ring first, then the pointer ring pointing at the value.
            const auto parts = subPaths (f.laf.valuePath);
            // Stops the test here if a sub-path is missing, because parts[1] is read next.
            ASSERT_EQ (parts.size(), 2u);
            // The pointer ring's four curve ends lie around its centre (the start point repeats the last).
            const auto pointer = centroid ({ parts[1].begin() + 1, parts[1].end() });
            EXPECT_NEAR (wrapAngle (angleOf (pointer, centre) - angle), 0.0f, 0.01f);
            // The pointer's centre lies inside the ring, at 1 - 1.5 * 0.18 = 0.73 of the ring's
            // radius.
            EXPECT_NEAR (pointer.getDistanceFrom (centre), ringRadius - 1.5f * 0.18f * ringRadius, 0.3f);

            // The ring is open where the pointer is and closed opposite to it.
            const auto onRing = [&] (float a) {
                // The reverse of angleOf: sine gives x and minus cosine gives y, so angle 0 lands
                // on the top of the ring.
                return juce::Point<int> (juce::roundToInt (centre.x + ringRadius * std::sin (a)), juce::roundToInt (centre.y - ringRadius * std::cos (a)));
            };
            const auto gap = onRing (angle), opposite = onRing (angle + pi);
            EXPECT_TRUE (pixelIs (image, gap.x, gap.y, juce::Colour (Palette::background)));
            // The ring is a thin stroke and the probe is rounded to whole pixels, so the best
            // match among the neighbours counts, with a wide limit of 40.
            EXPECT_LT (nearestDistance (image, opposite.x, opposite.y, accent), 40);
        }
    }
}

TEST (SliderLookAndFeel, ModulationArcRunsFromThePointerToTheModulatedValue)
{
    struct Case
    {
        float modulation;
        int side; // -1 counter-clockwise of the pointer, +1 clockwise, 0 none
    };
    // The knob stands at 0.5, so with a sweep of 1.5 pi these give arcs of -0.45 pi, +0.6 pi and
    // 0.
    for (const auto& c : { Case { 0.2f, -1 }, Case { 0.9f, +1 }, Case { 0.5f, 0 } })
    {
        SCOPED_TRACE (c.modulation);
        SliderFixture f (750.0f, juce::Slider::RotaryHorizontalVerticalDrag, 120, 120);
        f.slider.setValue (0.5, juce::dontSendNotification);
        f.laf.setModulation (true, c.modulation);
        const auto image = f.image();
        const juce::Point<float> centre (60.0f, 60.0f);
        const float pointerAngle = startAngle + 0.5f * (endAngle - startAngle);
        // Holds end points of the curve segments, which lie on the arc itself. Control points lie
        // off it and would fail the radius check below.
        const auto points = pathPoints (f.laf.modulationPath);
        if (c.side == 0)
        {
            // A zero-length arc: nothing to see.
            EXPECT_LT (f.laf.modulationPath.getBounds().getWidth() + f.laf.modulationPath.getBounds().getHeight(), 0.01f);
            continue;
        }
        ASSERT_FALSE (points.empty());
        const float span = (c.modulation - 0.5f) * (endAngle - startAngle);
        // Both starting values lie outside -pi to pi, so the first point replaces them.
        float lowest = 10.0f, highest = -10.0f;
        for (const auto& p : points)
        {
            // Measured from the pointer, so 0 is the arc's start. Wrapping cannot confuse the two
            // sides, as the longest arc here is 0.6 pi, less than half a turn.
            const float relative = wrapAngle (angleOf (p, centre) - pointerAngle);
            lowest = juce::jmin (lowest, relative);
            highest = juce::jmax (highest, relative);
            // The arc runs outside the value ring: it gives up 0.4 of the double margin from the
            // edge, where the ring gives up all of it.
            EXPECT_NEAR (p.getDistanceFrom (centre), 60.0f - 0.4f * getDoubleMargin (editorMetrics (750.0f)), 0.05f);
        }
        // The end furthest from the pointer must reach the modulated value. For 0.2 that is the
        // lowest angle, -0.45 pi; for 0.9 it is the highest, 0.6 pi. The other end must touch the
        // pointer.
        EXPECT_NEAR (c.side < 0 ? lowest : highest, span, 0.01f);
        EXPECT_NEAR (c.side < 0 ? highest : lowest, 0.0f, 0.01f);

        // Drawn at half the accent's brightness, at the middle of the arc.
        const float middle = pointerAngle + 0.5f * span;
        const float radius = 60.0f - 0.4f * getDoubleMargin (editorMetrics (750.0f));
        // Rounding down picks the pixel that contains the point, as pixel n covers n to n + 1. The
        // wide tolerance allows for the antialiased edges of the stroke.
        EXPECT_TRUE (pixelIs (image, (int) std::floor (centre.x + radius * std::sin (middle)), (int) std::floor (centre.y - radius * std::cos (middle)),
                              scaleRGB (accent, 0.5f), 40));
    }
}

TEST (SliderLookAndFeel, GreyedKnobShowsNoModulationAndFadedRing)
{
    SliderFixture f (750.0f, juce::Slider::RotaryHorizontalVerticalDrag, 120, 120);
    f.slider.setValue (0.5, juce::dontSendNotification);
    // Modulation is switched on deliberately, so an empty path can come only from greyedOut.
    f.laf.setModulation (true, 0.9f);
    f.laf.greyedOut = true;
    const auto image = f.image();
    EXPECT_TRUE (f.laf.modulationPath.isEmpty());
    // The ring opposite the pointer (at the top for a centred value... the pointer points up, so look down).
    const float ringRadius = 60.0f - getDoubleMargin (editorMetrics (750.0f));
    // Alpha 0x66 is 102 / 255 = 0.4, so the expected colour is 40 % accent mixed over the
    // background.
    EXPECT_TRUE (pixelIs (image, 60, juce::roundToInt (60.0f + ringRadius), overBackground (accent.withAlpha ((juce::uint8) 0x66)), 30));
}

TEST (SliderLookAndFeel, PathsAreRebuiltOnlyWhenValueBoundsOrModulationChange)
{
    SliderFixture f (500.0f, juce::Slider::RotaryHorizontalVerticalDrag, 100, 100);
    f.slider.setValue (0.25, juce::dontSendNotification);
    f.image();
    // Without a path from the first paint, the marker checks below would prove nothing.
    ASSERT_FALSE (f.laf.valuePath.isEmpty());

    // A marker that only a rebuild removes.
    const auto marked = [&f] {
        // The rectangle moves the path's right edge to 1001, far beyond the 100 pixel knob. While
        // it is there the path was reused; once the edge is back below 100 the path was built
        // anew.
        f.laf.valuePath.addRectangle (1000.0f, 1000.0f, 1.0f, 1.0f);
        return f.laf.valuePath.getBounds().getRight();
    };
    const auto markedRight = marked();
    f.image();
    EXPECT_EQ (f.laf.valuePath.getBounds().getRight(), markedRight) << "an idle repaint reuses the paths";

    f.laf.setModulation (false, 0.0f);
    f.image();
    EXPECT_EQ (f.laf.valuePath.getBounds().getRight(), markedRight) << "an unchanged modulation keeps them";

    f.laf.setModulation (true, 0.5f);
    f.image();
    EXPECT_LT (f.laf.valuePath.getBounds().getRight(), 100.0f) << "a modulation change rebuilds";

    // The rebuild just checked removed the marker, so it has to be added again before the next
    // trigger is tried.
    marked();
    f.slider.setBounds (0, 0, 90, 90);
    f.image();
    EXPECT_LT (f.laf.valuePath.getBounds().getRight(), 100.0f) << "new bounds rebuild";

    marked();
    f.slider.setValue (0.75, juce::dontSendNotification);
    f.image();
    EXPECT_LT (f.laf.valuePath.getBounds().getRight(), 100.0f) << "a new value rebuilds";
}

TEST (SliderLookAndFeel, LinearSliderFillModulationAndTextSide)
{
    for (float height : editorHeights)
    {
        SCOPED_TRACE (height);
        const float fontHeight = getDesignFont (editorMetrics (height)).getHeight();
        // On the 300 pixel slider these stand at x = 15 and x = 210, one on either side of the
        // point where the text changes sides.
        for (const double value : { 0.05, 0.7 })
        {
            SCOPED_TRACE (value);
            SliderFixture f (height, juce::Slider::LinearHorizontal, 300, 30);
            f.laf.fixedText = "TEXT";
            f.slider.setValue (value, juce::dontSendNotification);
            f.laf.setModulation (true, 0.9f);
            const auto image = f.image();
            const float pos = static_cast<float> (value) * 300.0f;

            // Left of the value: the accent fill at full strength in the upper half.
            if (pos > 6.0f)
            {
                // Column 3 lies inside the fill for both values, which end at 15 and 210.
                EXPECT_TRUE (pixelIs (image, 3, 6, accent, 10));
            }
            // The modulation bar right of the value at half brightness, in the middle tenth.
            EXPECT_TRUE (pixelIs (image, juce::roundToInt (pos + 0.5f * (270.0f - pos)), 15, scaleRGB (accent, 0.5f), 10));
            // Same column but row 8, above the thin bar: the background must show through.
            EXPECT_TRUE (pixelIs (image, juce::roundToInt (pos + 0.5f * (270.0f - pos)), 8, juce::Colour (Palette::background), 10));

            // Text right of the value position near the start, left of it otherwise.
            const auto text = whiteBounds (image, { 3, 3, 294, 24 });
            ASSERT_FALSE (text.isEmpty());
            // The text needs room to the left of the value; with less than two font heights there
            // it moves to the right. With a 14 pixel font the limit is 28, so x = 15 puts it right
            // and x = 210 left.
            const bool nearStart = 2.0f * fontHeight > pos;
            if (nearStart)
                EXPECT_GE (text.getX(), (int) pos - 1);
            else
                EXPECT_LE (text.getRight(), (int) pos + 1);
        }
    }
}

TEST (SliderLookAndFeel, VerticalSliderFillsFromTheBottom)
{
    SliderFixture f (500.0f, juce::Slider::LinearVertical, 40, 200);
    // A quarter of 200 pixels fills the lowest 50 rows. The probes at 140 and 170 lie 10 pixels
    // above and 20 below that edge. The fade runs over the whole lower half, not just the filled
    // part, so y = 170 is 0.7 of the way: 1 - 0.7 * 0.4 = 0.72.
    f.slider.setValue (0.25, juce::dontSendNotification);
    const auto image = f.image();
    // Value position at y = 150: empty above, filled below (fading towards the bottom).
    EXPECT_TRUE (pixelIs (image, 6, 140, juce::Colour (Palette::background), 10));
    // The fill fades from the accent at half height to alpha 0x99 at the bottom: 72 % strength at y = 170.
    EXPECT_TRUE (pixelIs (image, 6, 170, overBackground (accent, 1.0f - 0.7f * (1.0f - 0x99 / 255.0f)), 8));
}

TEST (KnobShapes, DoubleFilterBand)
{
    SliderFixture f (500.0f, juce::Slider::RotaryHorizontalVerticalDrag, 100, 100);
    f.laf.shapeStyle = true;
    f.laf.styleName = "doublefilter";

    f.slider.setValue (0.5, juce::dontSendNotification);
    f.image();
    auto points = pathPoints (f.laf.shapePath);
    // The band is drawn with four points; the checks below index the first and the last.
    ASSERT_EQ (points.size(), 4u);
    EXPECT_NEAR (points[0].x, 32.0f, 1e-3f); // 0.36 w - 0.04 w
    EXPECT_NEAR (points[0].y, 64.0f, 1e-3f);
    EXPECT_NEAR (points[3].x, 68.0f, 1e-3f);

    // Turning up from the middle moves the lower edge alone: it goes from 32 to 50.2 while the
    // upper edge stays at 68, so the base narrows from 36 to 17.8 pixels.
    f.slider.setValue (1.0, juce::dontSendNotification);
    f.image();
    points = pathPoints (f.laf.shapePath);
    EXPECT_NEAR (points[0].x, 32.0f + 18.2f, 1e-3f);
    EXPECT_NEAR (points[3].x, 68.0f, 1e-3f);
}

TEST (KnobShapes, ShapeAndWarmthAtTheirEnds)
{
    SliderFixture f (500.0f, juce::Slider::RotaryHorizontalVerticalDrag, 120, 120, 0.0, 100.0);
    f.laf.shapeStyle = true;

    f.laf.styleName = "shape";
    f.slider.setValue (0.0, juce::dontSendNotification);
    f.image();
    // The bump is w / 3 = 40 wide around x = 60 and runs from y = 42 down to y = 72.
    auto bounds = f.laf.shapePath.getBounds();
    EXPECT_NEAR (bounds.getX(), 60.0f - 20.0f, 1e-3f); // +- w / 6
    EXPECT_NEAR (bounds.getRight(), 60.0f + 20.0f, 1e-3f);
    EXPECT_NEAR (bounds.getHeight(), 30.0f, 1e-3f); // h / 4
    EXPECT_NEAR (bounds.getBottom(), 72.0f, 1e-3f);
    f.slider.setValue (100.0, juce::dontSendNotification);
    f.image();
    // The halves pushed apart by 0.833 of w / 3: steep flanks around a wide top, same overall width.
    auto bump = pathPoints (f.laf.shapePath);
    // The width stays 40 while the two neighbours of the top point move to about 33.7 pixels
    // apart, leaving little room for the flanks.
    EXPECT_NEAR (f.laf.shapePath.getBounds().getWidth(), 40.0f, 1e-3f);
    // The points either side of the top lie 2u + 2a(1/40) = 0.8333 + 1/120 of w / 3 apart.
    EXPECT_NEAR (bump[21].x - bump[19].x, 40.0f * (0.8333333f + 1.0f / 120.0f), 0.01f);

    f.laf.styleName = "warmth";
    f.slider.setValue (0.0, juce::dontSendNotification);
    f.image();
    const auto points = pathPoints (f.laf.shapePath);
    // 40 equal steps give 41 points, so index 20 is the centre and index 40 the right end.
    ASSERT_EQ (points.size(), 41u);
    for (const auto& p : points)
        EXPECT_NEAR (p.y - 60.0f, -(p.x - 60.0f), 0.01f) << "a straight diagonal";
    // 0.3 of the knob's width, from x = 42 to x = 78.
    EXPECT_NEAR (f.laf.shapePath.getBounds().getWidth(), 36.0f, 1e-3f);

    f.slider.setValue (100.0, juce::dontSendNotification);
    f.image();
    const auto curve = pathPoints (f.laf.shapePath);
    // The curve still passes through the centre and ends 18 pixels above it, as the diagonal did.
    // Point 30, halfway to the end, must already be above y = 43.8, where the straight diagonal
    // would be at 51.
    EXPECT_NEAR (curve[20].y, 60.0f, 1e-3f);
    EXPECT_NEAR (curve[40].y, 60.0f - 18.0f, 1e-3f);
    EXPECT_LT (curve[30].y, 60.0f - 0.9f * 18.0f) << "flattens towards the ends";

    f.laf.styleName = "Shape";
    // Value, bounds and modulation are unchanged here, so a repaint has none of the causes for a
    // rebuild tested above. Clearing drops the previous curve, and the empty path afterwards shows
    // that the unknown name draws nothing.
    f.laf.clearPaths();
    f.image();
    EXPECT_TRUE (f.laf.shapePath.isEmpty()) << "names are case-sensitive";
}

TEST (KnobShapes, WaveformMorph)
{
    // Values of the drawn curve in -1 ... 1 (up positive) at the 41 points of a 100 x 100 knob.
    const auto curveOf = [] (const std::string& name, double value) {
        // A new fixture for every call, so no path from an earlier name or value can be reused.
        SliderFixture f (500.0f, juce::Slider::RotaryHorizontalVerticalDrag, 100, 100);
        f.laf.shapeStyle = true;
        f.laf.styleName = name;
        f.slider.setValue (value, juce::dontSendNotification);
        f.image();
        std::vector<float> values;
        // The curve swings 16 pixels around y = 50, and image rows count downwards: y = 34 gives
        // +1 and y = 66 gives -1.
        for (const auto& p : pathPoints (f.laf.shapePath))
            values.push_back ((50.0f - p.y) / 16.0f);
        return values;
    };
    const auto sine = [] (int i) { return std::sin (2.0f * pi * i / 40.0f); };
    // Shifted by a quarter cycle to start at zero like the sine: point 0 gives 4 * 0.25 - 1 = 0,
    // point 10 gives 1 and point 30 gives -1.
    const auto tri = [] (int i) {
        float q = i / 40.0f + 0.25f;
        if (q > 1.0f)
            q -= 1.0f;
        return 4.0f * juce::jmin (q, 1.0f - q) - 1.0f;
    };
    // Starts at zero and climbs to +1 at point 20, where q is exactly 1 and is not wrapped because
    // the test is > and not >=. Point 21 wraps to 0.025 and gives -0.95.
    const auto saw = [] (int i) {
        float q = i / 40.0f + 0.5f;
        if (q > 1.0f)
            q -= 1.0f;
        return 2.0f * q - 1.0f;
    };
    // Both end points are zero. With duty 0.5 points 1 to 20 are high and 21 to 39 low; with duty
    // 0.15 points 1 to 6 are high, as 6 / 40 just meets the limit.
    const auto sqr = [] (int i, float duty) { return i == 0 || i == 40 ? 0.0f : (i / 40.0f <= duty ? 1.0f : -1.0f); };

    struct Case
    {
        std::string name;
        double value;
        std::function<float (int)> expected;
    };
    // The plain name passes sine, triangle, saw and square at 0, 1/3, 2/3 and 1, so 0.5 is an even
    // mix of triangle and saw. Names after a bar replace that list. With "duty" the square is
    // still even at 2/3 and has narrowed to 0.15 at 1. A single shape or an unknown one gives a
    // flat line at zero, still with all 41 points.
    const std::vector<Case> cases {
        { "waveform", 0.0, sine },
        { "waveform", 1.0 / 3.0, tri },
        { "waveform", 0.5, [&] (int i) { return 0.5f * tri (i) + 0.5f * saw (i); } },
        { "waveform", 1.0, [&] (int i) { return sqr (i, 0.5f); } },
        { "waveform|sin|sqr|duty", 2.0 / 3.0, [&] (int i) { return sqr (i, 0.5f); } },
        { "waveform|sin|sqr|duty", 1.0, [&] (int i) { return sqr (i, 0.15f); } },
        { "waveform|cos|tri", 0.0, [] (int i) { return std::cos (2.0f * pi * i / 40.0f); } },
        { "waveform|sin", 0.5, [] (int) { return 0.0f; } },
        { "waveform|bogus", 0.5, [] (int) { return 0.0f; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.name << " at " << c.value);
        const auto values = curveOf (c.name, c.value);
        ASSERT_EQ (values.size(), 41u);
        for (int i = 0; i <= 40; ++i)
            EXPECT_NEAR (values[(size_t) i], c.expected (i), 1e-4f) << "point " << i;
    }
}

TEST (Sliders, GalleryAtEditorHeights)
{
    // Declared outside the loop because the look-and-feels keep pointers to the parameters and
    // must not outlive them.
    const Parameter percent (0, "Drive", ParameterRange (0.0f, 100.0f, ParameterUnit::Percent), 50.0f, 0);
    const Parameter frequency (1, "Cutoff", ParameterRange (20.0f, 20000.0f, ParameterUnit::Frequency), 1000.0f, 0);

    for (float height : editorHeights)
    {
        EditorStandIn editor (height);
        // Sizes follow the editor height: the 70 unit knob becomes 56, 70 and 105 pixels.
        const int knob = units (70.0f, height), gap = units (12.0f, height);
        const int sliderWidth = units (200.0f, height), sliderHeight = units (22.0f, height);
        // Room for seven knobs across, two knob rows and three slider rows. At height 500 that is
        // 7 * 82 + 12 = 586 by 2 * 82 + 3 * 34 + 12 = 278.
        editor.setSize (7 * (knob + gap) + gap, 2 * (knob + gap) + 3 * (sliderHeight + gap) + gap);

        std::vector<std::unique_ptr<SliderLookAndFeel>> looks;
        // Declared after the looks and the editor, so the sliders are destroyed before both. The
        // objects are held by pointer because sliders and editor refer to their addresses, which
        // must not move when the vectors grow.
        std::vector<std::unique_ptr<juce::Slider>> sliders;
        const auto add = [&] (juce::Slider::SliderStyle style, juce::Rectangle<int> r, double min, double max, double value,
                              std::function<void (SliderLookAndFeel&)> configure) {
            looks.push_back (std::make_unique<SliderLookAndFeel>());
            // The look is configured before a slider uses it, so the first paint already sees the
            // final settings.
            configure (*looks.back());
            auto s = std::make_unique<juce::Slider> (style, juce::Slider::NoTextBox);
            s->setLookAndFeel (looks.back().get());
            s->setRotaryParameters (startAngle, endAngle, true);
            // The range comes before the value, since a slider limits a new value to the range it
            // has at that moment.
            s->setRange (min, max);
            s->setValue (value, juce::dontSendNotification);
            s->setBounds (r);
            editor.addAndMakeVisible (*s);
            sliders.push_back (std::move (s));
        };
        const auto knobCell = [&] (int column, int row) { return cell (column, row, knob, knob, gap); };
        // Returns a function that sets up a look, so it can be passed to add() as it is or called
        // inside a longer setup, as the modulated knobs do.
        const auto withParameter = [] (const Parameter& p, juce::Colour colour = juce::Colour (Palette::accentBlue)) {
            return [&p, colour] (SliderLookAndFeel& l) {
                l.parameter = &p;
                l.accentColour = colour;
            };
        };

        // Row 0: value knobs: plain, modulated down and up, greyed, other section colours, items.
        add (juce::Slider::RotaryHorizontalVerticalDrag, knobCell (0, 0), 0, 100, 35, withParameter (percent));
        add (juce::Slider::RotaryHorizontalVerticalDrag, knobCell (1, 0), 20, 20000, 640, [&] (auto& l) {
            withParameter (frequency) (l);
            l.setModulation (true, 0.15f);
        });
        add (juce::Slider::RotaryHorizontalVerticalDrag, knobCell (2, 0), 0, 100, 50, [&] (auto& l) {
            withParameter (percent, juce::Colour (Palette::accentOrange)) (l);
            l.setModulation (true, 0.85f);
        });
        add (juce::Slider::RotaryHorizontalVerticalDrag, knobCell (3, 0), 0, 100, 70, [&] (auto& l) {
            withParameter (percent) (l);
            l.greyedOut = true;
            l.setModulation (true, 0.9f);
        });
        add (juce::Slider::RotaryHorizontalVerticalDrag, knobCell (4, 0), 0, 100, 100, withParameter (percent, juce::Colour (Palette::accentGreen)));
        add (juce::Slider::RotaryHorizontalVerticalDrag, knobCell (5, 0), 0, 100, 0, withParameter (percent, juce::Colour (Palette::accentRed)));
        // Items instead of a parameter: value 1 shows "1/8".
        add (juce::Slider::RotaryHorizontalVerticalDrag, knobCell (6, 0), 0, 2, 1, [] (auto& l) { l.styles = { "1/4", "1/8", "1/16" }; });

        // Row 1: shaped knobs.
        const auto shaped = [] (const char* name) {
            return [name] (SliderLookAndFeel& l) {
                l.shapeStyle = true;
                l.styleName = name;
            };
        };
        add (juce::Slider::RotaryHorizontalVerticalDrag, knobCell (0, 1), 0, 1, 0.3, shaped ("doublefilter"));
        add (juce::Slider::RotaryHorizontalVerticalDrag, knobCell (1, 1), 0, 100, 40, shaped ("shape"));
        add (juce::Slider::RotaryHorizontalVerticalDrag, knobCell (2, 1), 0, 100, 70, shaped ("warmth"));
        add (juce::Slider::RotaryHorizontalVerticalDrag, knobCell (3, 1), 0, 1, 0.0, shaped ("waveform"));
        add (juce::Slider::RotaryHorizontalVerticalDrag, knobCell (4, 1), 0, 1, 0.5, shaped ("waveform"));
        add (juce::Slider::RotaryHorizontalVerticalDrag, knobCell (5, 1), 0, 1, 0.9, shaped ("waveform|sin|sqr|duty"));
        add (juce::Slider::RotaryHorizontalVerticalDrag, knobCell (6, 1), 0, 1, 0.6, [&] (auto& l) {
            shaped ("waveform") (l);
            l.greyedOut = true;
        });

        // Rows 2 to 4: linear sliders, horizontal and vertical.
        const int top = 2 * (knob + gap) + gap;
        // Like cell(), but for wide cells that start below the knob rows. At height 500 top is
        // 176, so column 1, row 2 begins at (224, 244).
        const auto sliderCell = [&] (int column, int row) {
            return juce::Rectangle<int> (gap + column * (sliderWidth + gap), top + row * (sliderHeight + gap), sliderWidth, sliderHeight);
        };
        add (juce::Slider::LinearHorizontal, sliderCell (0, 0), 0, 100, 62, withParameter (percent));
        add (juce::Slider::LinearHorizontal, sliderCell (0, 1), 0, 100, 8, [&] (auto& l) {
            withParameter (percent, juce::Colour (Palette::accentGreen)) (l);
            l.setModulation (true, 0.5f);
        });
        add (juce::Slider::LinearHorizontal, sliderCell (0, 2), 0, 100, 45, [&] (auto& l) {
            withParameter (percent) (l);
            l.greyedOut = true;
        });
        add (juce::Slider::LinearHorizontal, sliderCell (1, 0), 20, 20000, 3000, [&] (auto& l) {
            withParameter (frequency, juce::Colour (Palette::accentOrange)) (l);
            l.setModulation (true, 0.8f);
        });
        add (juce::Slider::LinearHorizontal, sliderCell (1, 1), -1, 1, -0.4, [] (auto& l) { l.bipolar = true; });
        const int verticalLeft = 2 * (sliderWidth + gap) + gap;
        // As tall as the three slider rows with the two gaps between them, 90 pixels at height
        // 500, so both blocks end on the same line.
        const int verticalHeight = 3 * sliderHeight + 2 * gap;
        add (juce::Slider::LinearVertical, { verticalLeft, top, units (30.0f, height), verticalHeight }, 0, 100, 70, withParameter (percent));
        add (juce::Slider::LinearVertical, { verticalLeft + units (45.0f, height), top, units (30.0f, height), verticalHeight }, 0, 100, 30, [&] (auto& l) {
            withParameter (percent, juce::Colour (Palette::accentRed)) (l);
            l.setModulation (true, 0.6f);
        });

        // A failed assertion inside writePicture leaves that function but not this loop, so the
        // sliders below are still detached and the remaining heights are still drawn.
        writePicture (render (editor), "look", "sliders_" + juce::String ((int) height));
        for (auto& s : sliders)
            s->setLookAndFeel (nullptr);
    }
}
