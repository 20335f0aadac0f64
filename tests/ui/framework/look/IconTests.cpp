/*
 * Checks the icons as geometry. The symbol classes return a path for a given box, while
 * addToggleButtonIcon adds lines to a path and paints its filled parts straight into the graphics
 * context. The tests therefore read path points for the lines and image pixels for the filled
 * parts. The last test draws all the icons at each editor height and writes the pictures out.
 */
#include "LookTestSupport.h"

#include "ui/framework/look/ButtonLookAndFeel.h"
#include "ui/framework/look/DesignFont.h"
#include "ui/framework/look/IconPath.h"
#include "ui/framework/look/ToggleButtonIcons.h"

#include <cmath>
#include <memory>

using namespace looktest;

namespace
{
void expectPoint (juce::Point<float> actual, float x, float y, float tolerance = 0.01f)
{
    EXPECT_NEAR (actual.x, x, tolerance);
    EXPECT_NEAR (actual.y, y, tolerance);
}

// Builds a fresh set on each call, held through the base class, so that checks valid for each
// symbol can loop over them.
std::vector<std::unique_ptr<IconPath>> allIcons()
{
    std::vector<std::unique_ptr<IconPath>> icons;
    icons.push_back (std::make_unique<UndoPath>());
    icons.push_back (std::make_unique<DicePath>());
    icons.push_back (std::make_unique<WebUrlPath>());
    icons.push_back (std::make_unique<PresetPackPath>());
    icons.push_back (std::make_unique<StarPath>());
    return icons;
}

// Builds a toggle icon into a path, with its filled parts painted white onto `image`.
juce::Path toggleIcon (const juce::String& name, juce::Rectangle<float> box, juce::Image& image, bool& known)
{
    juce::Path path;
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    known = addToggleButtonIcon (g, path, name, box, 2.0f);
    return path;
}
} // namespace

TEST (IconPath, UndoArrowGeometry)
{
    // In this 40 x 40 box the centre is (20, 20), the tip lies at 0.3 x 40 = 12 on both axes and
    // the arc radius is 0.2 x 40 = 8.
    const auto points = pathPoints (UndoPath().getPath (0, 0, 40, 40));
    // Stops the test here if the path is too short, since the indexed reads below would run past
    // the end.
    ASSERT_GE (points.size(), 6u);
    expectPoint (points[0], 12.0f, 12.0f); // arrow tip
    expectPoint (points[1], 16.8f, 9.6f);
    expectPoint (points[2], 16.8f, 14.4f);
    expectPoint (points[3], 12.0f, 12.0f); // the body starts at the tip again
    expectPoint (points[4], 20.0f, 12.0f); // top of the arc
    expectPoint (points[points.size() - 2], 20.0f, 28.0f, 0.05f); // arc ends at the bottom
    expectPoint (points.back(), 14.4f, 28.0f);
    // Every arc point lies on the radius-8 circle around the centre, on its right half.
    for (size_t i = 5; i + 1 < points.size(); ++i)
    {
        // The last point is left out of the loop because it ends the straight tail at x 14.4, off
        // the circle. The tolerance allows for an arc made of approximating pieces.
        EXPECT_NEAR (points[i].getDistanceFrom ({ 20.0f, 20.0f }), 8.0f, 0.05f);
        EXPECT_GE (points[i].x, 19.99f);
    }
}

TEST (IconPath, DiceScalesWithHeightOnly)
{
    // The box is much wider than high: 25.6 is 0.64 x 40, and a size taken from the width would
    // give 64.
    const auto path = DicePath().getPath (0, 0, 100, 40);
    const auto bounds = path.getBounds();
    EXPECT_NEAR (bounds.getWidth(), 25.6f, 0.01f);
    EXPECT_NEAR (bounds.getHeight(), 25.6f, 0.01f);
    expectPoint (bounds.getCentre(), 50.0f, 20.0f);

    // The five pips, each a full circle of radius 0.8: centre first, then the corners.
    juce::Path::Iterator it (path);
    // A pip's sub-path begins at its centre and not on its rim, so the start points can be
    // compared with the pip centres directly.
    std::vector<juce::Point<float>> starts;
    while (it.next())
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            starts.push_back ({ it.x1, it.y1 });
    ASSERT_EQ (starts.size(), 6u); // the rounded square and the five pips
    // The corner pips lie 0.16 x 40 = 6.4 pixels from the centre (50, 20) on each axis. Their
    // order must match the order in which the path adds them.
    const juce::Point<float> pips[] = { { 50, 20 }, { 43.6f, 13.6f }, { 43.6f, 26.4f }, { 56.4f, 13.6f }, { 56.4f, 26.4f } };
    for (size_t i = 0; i < 5; ++i)
        expectPoint (starts[i + 1], pips[i].x, pips[i].y);
    // Half a pixel from the centre is still within the radius of 0.8, so this shows that the pips
    // enclose an area.
    for (size_t i = 0; i < 5; ++i)
        EXPECT_TRUE (path.contains (pips[i].translated (0.5f, 0.0f)));
}

TEST (IconPath, StarStaysInTheSquareAtTheLeft)
{
    const auto bounds = StarPath().getPath (0, 0, 200, 40).getBounds();
    // Half the height, not half the width of 200, so the star uses only the leftmost 40 x 40
    // square.
    EXPECT_NEAR (bounds.getCentreX(), 20.0f, 0.5f);
    EXPECT_NEAR (bounds.getY(), 20.0f - 14.0f, 0.01f); // first point straight up at radius 0.35 H
    EXPECT_LT (bounds.getRight(), 40.0f);
}

TEST (IconPath, FolderAndLinkCorners)
{
    // A width of 100 lets x be read as a percentage. With a height of 50, y 12.5 is 25 percent and
    // 16.5 is 33 percent.
    const auto folder = pathPoints (PresetPackPath().getPath (0, 0, 100, 50));
    ASSERT_EQ (folder.size(), 6u);
    expectPoint (folder[0], 18.0f, 12.5f);
    expectPoint (folder[3], 82.0f, 16.5f);
    expectPoint (folder[5], 50.0f, 12.5f);

    const auto link = pathPoints (WebUrlPath().getPath (0, 0, 100, 100));
    ASSERT_EQ (link.size(), 10u);
    expectPoint (link[0], 50.0f, 15.0f);
    expectPoint (link[5], 50.0f, 50.0f);
    expectPoint (link[6], 85.0f, 15.0f);
    expectPoint (link[9], 85.0f, 37.5f);
}

TEST (IconPath, BoxOffsetMovesTheSymbolAndCallsAreStateless)
{
    for (const auto& icon : allIcons())
    {
        const auto atOrigin = icon->getPath (0, 0, 60, 30);
        EXPECT_FALSE (atOrigin.isEmpty());
        // The text form holds each path element, so a second call on the same object must repeat
        // the whole drawing and not just its bounds.
        EXPECT_EQ (atOrigin.toString(), icon->getPath (0, 0, 60, 30).toString());

        auto moved = atOrigin;
        moved.applyTransform (juce::AffineTransform::translation (15.0f, 7.0f));
        const auto placed = icon->getPath (15, 7, 60, 30).getBounds();
        // Coordinates computed at an offset can round differently from coordinates moved there
        // later, hence a tolerance and not equality.
        EXPECT_NEAR (placed.getX(), moved.getBounds().getX(), 1e-3f);
        EXPECT_NEAR (placed.getY(), moved.getBounds().getY(), 1e-3f);
        EXPECT_NEAR (placed.getWidth(), moved.getBounds().getWidth(), 1e-3f);
    }
}

TEST (ToggleButtonIcons, RandomStepsSnapToWholePixels)
{
    juce::Image image (juce::Image::ARGB, 100, 40, true);
    bool known = false;
    const auto points = pathPoints (toggleIcon ("rand", { 0, 0, 100, 40 }, image, known));
    ASSERT_TRUE (known);
    // One start point and two points for each of the six steps.
    ASSERT_EQ (points.size(), 13u);
    expectPoint (points[0], 15.0f, 20.0f);
    // The columns are 70 / 6 = 11.67 apart and the fraction is dropped: 15 + 11.67 = 26.67 becomes
    // 26, and 61.67 becomes 61 where rounding would give 62.
    const float xs[] = { 15, 26, 38, 50, 61, 73, 85 };
    const float ys[] = { 22, 15, 28, 24, 12, 20 };
    for (int k = 0; k < 6; ++k)
    {
        // Step k enters at its left column and runs level to the next one, so neighbouring steps
        // share an x and form the vertical edge.
        expectPoint (points[(size_t) (1 + 2 * k)], xs[k], ys[k]);
        expectPoint (points[(size_t) (2 + 2 * k)], xs[k + 1], ys[k]);
    }
}

TEST (ToggleButtonIcons, SineCoversAlmostOnePeriodFromTheLeftEdge)
{
    juce::Image image (juce::Image::ARGB, 100, 40, true);
    bool known = false;
    const auto points = pathPoints (toggleIcon ("sin", { 0, 0, 100, 40 }, image, known));
    ASSERT_EQ (points.size(), 201u);
    expectPoint (points.front(), 15.0f, 20.0f);
    // u = 0.995, phase 6.33: just past a full period, ending slightly above the middle.
    expectPoint (points.back(), 15.0f + 0.995f * 70.0f, 20.0f - 10.0f * std::sin (0.995f / 0.1570796f), 0.01f);
    // Its peak reaches the top line a quarter period in.
    float top = 40.0f;
    for (const auto& p : points)
        top = juce::jmin (top, p.y);
    // The middle line at 20 less the amplitude of 10; y grows downwards, so the peak is the
    // smallest y.
    EXPECT_NEAR (top, 10.0f, 0.01f);
}

TEST (ToggleButtonIcons, KeepTheBoxOffset)
{
    // Each icon drawn into a box elsewhere is the same drawing moved by the box's position.
    for (const auto& name : getToggleButtonIconNames())
    {
        SCOPED_TRACE (name);
        // Each drawing needs its own image, because the filled parts are painted while the path is
        // being built.
        juce::Image a (juce::Image::ARGB, 200, 200, true), b (juce::Image::ARGB, 200, 200, true);
        bool knownA = false, knownB = false;
        auto atOrigin = toggleIcon (name, { 0, 0, 40, 40 }, a, knownA);
        const auto placed = toggleIcon (name, { 60, 30, 40, 40 }, b, knownB);
        ASSERT_TRUE (knownA && knownB);
        EXPECT_FALSE (atOrigin.isEmpty());
        atOrigin.applyTransform (juce::AffineTransform::translation (60.0f, 30.0f));
        // The other icons have fractional coordinates, so only the corner of their bounds is
        // compared, with a tolerance. With whole pixels the text forms must match exactly.
        if (name != "rand") // rand snaps to whole pixels, which a translation by whole pixels keeps too
            EXPECT_TRUE (atOrigin.getBounds().getTopLeft().getDistanceFrom (placed.getBounds().getTopLeft()) < 1e-3f);
        else
            EXPECT_EQ (atOrigin.toString(), placed.toString());
        // Filled parts (dots, arrowheads) move with it.
        EXPECT_TRUE (sameImage (a.getClippedImage ({ 0, 0, 100, 100 }), b.getClippedImage ({ 60, 30, 100, 100 })));
    }
}

TEST (ToggleButtonIcons, UnknownNamesAddNothing)
{
    // A name has to match exactly: other capitals, a space at either end, an extra character and
    // an empty name are all refused.
    for (const char* name : { "SIN", " sin", "sin ", "Lowpass", "", "forward/" })
    {
        SCOPED_TRACE (name);
        juce::Image image (juce::Image::ARGB, 40, 40, true);
        // Starts as true, so the check below passes only if the call really reports false.
        bool known = true;
        EXPECT_TRUE (toggleIcon (name, { 0, 0, 40, 40 }, image, known).isEmpty());
        EXPECT_FALSE (known);
        EXPECT_TRUE (inkBounds (image, juce::Colours::transparentBlack, 0).isEmpty());
    }
}

TEST (ToggleButtonIcons, ArrowheadsAndDotsAreFilled)
{
    struct Case
    {
        const char* name;
        // v counts upwards from the bottom of the frame, against the image's y; the conversion
        // below turns it round.
        float u, v; // a point inside the filled part, in frame units of a 100 x 60 box
    };
    // Frame: left 15, span 70, bottom 45, top 15.
    for (const auto& c : { Case { "forward", (85.0f - 8.4f - 15.0f) / 70.0f, (45.0f - (30.0f - 5.4f)) / 30.0f },
                           Case { "serial", 0.75f, 0.5f + 0.6f * (7.0f / 30.0f) },
                           Case { "parallel4", 0.25f, 0.125f },
                           Case { "parallel2", 0.5f, 0.25f + 0.6f * (7.0f / 30.0f) } })
    {
        SCOPED_TRACE (c.name);
        juce::Image image (juce::Image::ARGB, 100, 60, true);
        bool known = false;
        toggleIcon (c.name, { 0, 0, 100, 60 }, image, known); // the image receives only the filled parts
        // For "serial" this gives x = 15 + 0.75 x 70 = 67.5 and y = 45 - 0.64 x 30 = 25.8, so
        // pixel (67, 25) is read.
        const float x = 15.0f + c.u * 70.0f, y = 45.0f - c.v * 30.0f;
        EXPECT_EQ (image.getPixelAt ((int) x, (int) y).getAlpha(), 255);
    }
}

TEST (Icons, GalleryAtEditorHeights)
{
    for (float height : editorHeights)
    {
        const auto metrics = editorMetrics (height);
        // Stays installed for the whole pass, because the argument-free getLineThickness() below
        // reads it.
        const ScopedDesignMetrics installed (metrics);
        const int cellSize = units (44.0f, height), gap = units (8.0f, height);
        const auto& names = getToggleButtonIconNames();
        const int columns = 7;
        // Division rounded up: 7 names need (7 + 6) / 7 = 1 row, and 8 names need 14 / 7 = 2.
        const int rows = (names.size() + columns - 1) / columns;

        // Toggle icons as radio buttons show them (every other one on), then the vector icons.
        EditorStandIn editor (height);
        // The row added to `rows` is for the vector icons, which are not components.
        editor.setSize (columns * (2 * cellSize + gap) + gap, (rows + 1) * (cellSize + gap) + gap);
        // Declared before the buttons, so both outlive them; the buttons do not own their
        // look-and-feel.
        ButtonLookAndFeel offLook, onLook;
        offLook.iconMode = onLook.iconMode = true;
        std::vector<std::unique_ptr<juce::ToggleButton>> buttons;
        for (int i = 0; i < names.size(); ++i)
        {
            auto b = std::make_unique<juce::ToggleButton> (names[i]);
            // Indices 0, 3, 6 and so on are switched on.
            const bool on = i % 3 == 0;
            b->setToggleState (on, juce::dontSendNotification);
            b->setLookAndFeel (on ? &onLook : &offLook);
            // Fills row by row: i = 9 lands in column 2 of row 1. Each button is twice as wide as
            // it is high.
            b->setBounds (gap + (i % columns) * (2 * cellSize + gap), gap + (i / columns) * (cellSize + gap), 2 * cellSize, cellSize);
            editor.addAndMakeVisible (*b);
            buttons.push_back (std::move (b));
        }
        // The vector icons are stroked onto the finished picture, in the row left empty below the
        // buttons.
        auto image = render (editor);
        {
            juce::Graphics g (image);
            int i = 0;
            for (const auto& icon : allIcons())
            {
                // Uses the same column pitch as the buttons but a square box, so a symbol takes
                // the left half of its slot.
                const juce::Rectangle<float> box ((float) (gap + i * (2 * cellSize + gap)), (float) (gap + rows * (cellSize + gap)), (float) cellSize, (float) cellSize);
                g.setColour (juce::Colour (Palette::white));
                g.strokePath (icon->getPath (box.getX(), box.getY(), box.getWidth(), box.getHeight()),
                              juce::PathStrokeType (getLineThickness(), juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
                ++i;
            }
        }
        writePicture (image, "look", "icons_" + juce::String ((int) height));
        for (auto& b : buttons)
            b->setLookAndFeel (nullptr);
    }
}
