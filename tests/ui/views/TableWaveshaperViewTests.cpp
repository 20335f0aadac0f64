#include "TableViewsTestSupport.h"

#include "ui/views/ViewContainerBuilder.h"
#include "ui/views/SimpleCurveView.h"
#include "ui/views/TableWaveshaperView.h"

#include "support/WindowPixels.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// Frame f of an n-frame table holds this constant: every display curve is then flat at it,
// whatever the fold, and each frame's level is known.
float frameLevel (int f, int frames)
{
    return frames <= 1 ? 0.3f : 0.8f * (float) f / (float) (frames - 1) - 0.4f;
}

// Where the Part puts a curve's zero line plus its value, worked from the table's frame levels.
float expectedY (int frames, bool threeD, float p, float h)
{
    const int last = frames - 1;
    const float x = (float) last * p;
    const int lo = std::min ((int) std::floor (x), last);
    const int hi = std::min ((int) std::ceil (x), last);
    const float f = x - (float) lo;
    const float v = (1.0f - f) * frameLevel (lo, frames) + f * frameLevel (hi, frames);
    if (! threeD)
        return (0.5f - 0.45f * v) * h;
    const float n = (float) std::min (frames, 5);
    const float d = last == 0 ? 0.5f : 1.0f - x / (float) last;
    return ((n * d + 1.0f) / (n + 2.0f) - 0.38f * v / n) * h;
}
} // namespace

class TableWaveshaperViewTest : public TableViewsTest
{
protected:
    std::unique_ptr<TableWaveshaperViewContainer> makeView (float w = 300.0f, float h = 220.0f)
    {
        auto view = std::make_unique<TableWaveshaperViewContainer> (parameterAt (P::WaveshaperPosition), parameterAt (P::WaveshaperFold),
                                                                      parameterAt (P::FoldMode), "Position");
        place (*view, w, h);
        view->setTableDisplay (&kernel());
        view->setViewModeFlag (&kernel().tableViewMode);
        view->setColour (Palette::accentRed);
        view->refresh();
        return view;
    }

    // Publishes a position as the audio thread would after a block.
    void publishPosition (float normalised) { kernel().displayValues[(size_t) P::WaveshaperPosition]->store (normalised); }

    // Paints the view so that its paths are built, and returns the picture.
    juce::Image paintView (TableWaveshaperViewContainer& view) { return renderComponent (view, juce::Colour (Palette::background)); }

    void expectWithinWindow (const TableWaveshaperWindow& window, const juce::Path& path, const char* what)
    {
        ASSERT_FALSE (path.isEmpty()) << what;
        const auto bounds = path.getBounds();
        EXPECT_TRUE (std::isfinite (bounds.getX()) && std::isfinite (bounds.getBottom())) << what;
        EXPECT_GE (bounds.getX(), 0.0f) << what;
        EXPECT_GE (bounds.getY(), 0.0f) << what;
        EXPECT_LE (bounds.getRight(), (float) window.getWidth()) << what;
        EXPECT_LE (bounds.getBottom(), (float) window.getHeight()) << what;
    }
};

TEST_F (TableWaveshaperViewTest, FactoryBuildsBothKindsFromTheirParameters)
{
    ViewContainerBuilder builder;
    std::unique_ptr<UIContainer> table (builder.build (parameterAt (P::WaveshaperPosition), "Position", ContainerKind::TableWaveshaperView,
                                                       { parameterAt (P::WaveshaperFold), parameterAt (P::FoldMode) }, {}, {}));
    auto* view = dynamic_cast<TableWaveshaperViewContainer*> (table.get());
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (view->positionParameter, parameterAt (P::WaveshaperPosition));
    EXPECT_EQ (view->foldParameter, parameterAt (P::WaveshaperFold));
    EXPECT_EQ (view->foldModeButton->parameter, parameterAt (P::FoldMode));
    EXPECT_TRUE (view->needsRefresh);
    EXPECT_FALSE (view->showTitle);
    EXPECT_EQ (view->foldSlider->slider->getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (view->positionSlider->slider->getSliderStyle(), juce::Slider::LinearVertical);
    EXPECT_THROW (builder.build (parameterAt (P::WaveshaperPosition), "Position", ContainerKind::TableWaveshaperView,
                                 { parameterAt (P::WaveshaperFold) }, {}, {}),
                  std::out_of_range);

    std::unique_ptr<UIContainer> plain (builder.build (parameterAt (P::Lfo1TimeShape), "Time shape", ContainerKind::SimpleCurve, {}, {}, {}));
    auto* curve = dynamic_cast<SimpleCurveContainer*> (plain.get());
    ASSERT_NE (curve, nullptr);
    EXPECT_EQ (curve->parameter, parameterAt (P::Lfo1TimeShape));
    EXPECT_EQ (curve->bipolarSelector, nullptr);
    EXPECT_EQ (curve->dotsParameter, nullptr);
    EXPECT_TRUE (curve->needsRefresh);

    // One extra is the dots entry (a display-only entry), a second the unipolar/bipolar choice.
    std::unique_ptr<UIContainer> full (builder.build (parameterAt (P::Lfo1TimeShape), "Time shape", ContainerKind::SimpleCurve,
                                                      { kernel().parameterList->byIndex[(size_t) P::Lfo1Meter], parameterAt (P::FoldMode) }, {}, {}));
    auto* withExtras = dynamic_cast<SimpleCurveContainer*> (full.get());
    ASSERT_NE (withExtras, nullptr);
    EXPECT_EQ (withExtras->dotsParameter, kernel().parameterList->byIndex[(size_t) P::Lfo1Meter]);
    ASSERT_NE (withExtras->bipolarSelector, nullptr);
    EXPECT_EQ (withExtras->bipolarSelector->parameter, parameterAt (P::FoldMode));
}

// Curves of a table at a position, in 2D and in the 3D stack, including a single frame (one
// curve at half height) and more frames than the stack shows (five curves at positions k / 4).
TEST_F (TableWaveshaperViewTest, CurvesLieWhereTheTableAndPositionPutThem)
{
    struct Case
    {
        int frames;
        bool threeD;
        float position;
        std::vector<float> stackPositions; // positions of the frame curves in 3D
    };
    const std::vector<Case> cases = {
        { 1, false, 0.7f, {} },
        { 1, true, 0.7f, { 0.0f } },
        { 3, true, 0.25f, { 0.0f, 0.5f, 1.0f } },
        { 4, false, 0.5f, {} },
        { 8, true, 0.25f, { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f } },
        { 256, true, 1.0f, { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f } },
    };

    auto view = makeView();
    auto& window = *view->window;
    const float h = (float) window.getHeight();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.frames << " frames, " << (c.threeD ? "3D" : "2D") << ", position " << c.position);
        loadTable (c.frames, [&c] (int f, int) { return frameLevel (f, c.frames); });
        view->viewModeButton->setToggleState (c.threeD, juce::sendNotificationSync);
        publishPosition (c.position);
        view->refresh();
        paintView (*view);

        EXPECT_EQ (window.frames, (size_t) c.frames);
        EXPECT_EQ (window.curveCount, (size_t) std::min (c.frames, 5));
        const auto current = subPathStarts (window.positionPath);
        ASSERT_EQ (current.size(), 1u);
        EXPECT_NEAR (current[0].y, expectedY (c.frames, c.threeD, c.position, h), 0.01f);
        EXPECT_EQ (current[0].x, 0.0f);

        if (c.threeD)
        {
            const auto stack = subPathStarts (window.framesPath);
            ASSERT_EQ (stack.size(), c.stackPositions.size());
            for (size_t i = 0; i < stack.size(); ++i)
                EXPECT_NEAR (stack[i].y, expectedY (c.frames, true, c.stackPositions[i], h), 0.01f) << "curve " << i;
        }
    }

    // The Part's own example: with eight frames the second curve (position 0.25, x = 1.75) is a
    // quarter of frame 1 and three quarters of frame 2.
    loadTable (8, [] (int f, int) { return frameLevel (f, 8); });
    view->viewModeButton->setToggleState (true, juce::sendNotificationSync);
    view->refresh();
    paintView (*view);
    const float v = 0.25f * frameLevel (1, 8) + 0.75f * frameLevel (2, 8);
    EXPECT_NEAR (subPathStarts (window.framesPath)[1].y, ((5.0f * 0.75f + 1.0f) / 7.0f - 0.38f * v / 5.0f) * h, 0.01f);
}

// A table that rises linearly from -1 to 1 shows, at fold 0, its input level: four fifths across
// the window the curve is at value 0.6, 0.23 of the height below the top edge.
TEST_F (TableWaveshaperViewTest, ACurvePointAtAKnownInputIsDrawnWhite)
{
    auto view = makeView();
    loadTable (1, [] (int, int i) { return -1.0f + 2.0f * (float) i / (float) TableStore::frameSize; });
    view->refresh();
    const auto image = paintView (*view);

    const auto& window = *view->window;
    const int x = window.getX() + (int) std::lround (0.8 * window.getWidth());
    const int onCurve = window.getY() + (int) std::lround ((0.5 - 0.45 * 0.6) * window.getHeight());
    EXPECT_GT (brightnessNear (image, x, onCurve), 600) << "white curve at value 0.6";
    // Well away from the curve (and from the grid) only the dark section shows.
    const int below = window.getY() + (int) std::lround (0.62 * window.getHeight());
    EXPECT_LT (brightnessNear (image, x, below), 200);
    // The grid's centre line is grey.
    const int middle = window.getY() + window.getHeight() / 2;
    const int grey = brightnessNear (image, window.getX() + window.getWidth() / 8, middle);
    EXPECT_GT (grey, 250);
    EXPECT_LT (grey, 500);
}

// Nothing the kernel publishes may make the view read outside the curves or draw outside the
// window: NaN positions and folds, a missing display slot, table values far beyond -1...1 and
// NaN samples, in 2D and in 3D with one and with 256 frames.
TEST_F (TableWaveshaperViewTest, HostileDisplayValuesNeverIndexOrDrawOutside)
{
    auto view = makeView();
    auto& window = *view->window;
    const float nan = std::numeric_limits<float>::quiet_NaN();

    struct Case
    {
        const char* name;
        int frames;
        float sample; // every sample of even frames; odd frames hold its negation
        float position;
    };
    const std::vector<Case> cases = {
        { "NaN position", 3, 0.9f, nan },
        { "position beyond 1", 3, 0.9f, 7.5f },
        { "negative position", 256, 1.0f, -3.0f },
        { "huge samples", 256, 40.0f, 0.6f },
        { "NaN samples", 1, nan, 0.5f },
        { "one frame, infinite position", 1, -1.0f, std::numeric_limits<float>::infinity() },
    };
    for (const auto& c : cases)
        for (const bool threeD : { false, true })
        {
            SCOPED_TRACE (testing::Message() << c.name << (threeD ? " 3D" : " 2D"));
            loadTable (c.frames, [&c] (int f, int) { return f % 2 == 0 ? c.sample : -c.sample; });
            view->viewModeButton->setToggleState (threeD, juce::sendNotificationSync);
            publishPosition (c.position);
            kernel().displayValues[(size_t) P::WaveshaperFold]->store (nan);
            view->refresh();
            paintView (*view);
            expectWithinWindow (window, window.positionPath, "current curve");
            if (threeD)
                expectWithinWindow (window, window.framesPath, "frame curves");
        }

    // A steady NaN is one change, not a repaint of the curves on every tick.
    EXPECT_FALSE (window.takeDisplayChanges());

    // Without display slots the view shows position 0 and still follows the curves.
    window.positionSlot = nullptr;
    window.foldSlot = nullptr;
    loadTable (4, [] (int f, int) { return frameLevel (f, 4); });
    view->refresh();
    paintView (*view);
    EXPECT_NEAR (subPathStarts (window.positionPath)[0].y, expectedY (4, window.threeD, 0.0f, (float) window.getHeight()), 0.01f);
}

// One press and drag: the press's point sets both parameters, the drag follows, the parameters
// clamp at the window's edges, and one undo restores both.
TEST_F (TableWaveshaperViewTest, DragSetsPositionAndFoldInOneUndoStep)
{
    auto view = makeView();
    auto& window = *view->window;
    setPlain (P::WaveshaperPosition, 30.0f);
    setPlain (P::WaveshaperFold, 20.0f);
    flush();
    processor->undoManager.beginNewTransaction();

    const float w = (float) window.getWidth(), h = (float) window.getHeight();
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    struct Step
    {
        juce::Point<float> at;
        float position, fold;
    };
    // Events carry whole pixels.
    const float cx = std::floor (w / 2.0f), cy = std::floor (h / 2.0f), qx = std::floor (w / 4.0f);
    const std::vector<Step> steps = {
        { { 0.0f, 0.0f }, 100.0f, -100.0f },
        { { cx, cy }, (1.0f - cy / h) * 100.0f, cx * 200.0f / w - 100.0f },
        { { w, h }, 0.0f, 100.0f },
        { { qx, -40.0f }, 100.0f, qx * 200.0f / w - 100.0f },
        { { w + 50.0f, 3.0f * h }, 0.0f, 100.0f },
    };
    for (size_t i = 0; i < steps.size(); ++i)
    {
        const auto event = mouseEvent (window, steps[i].at, left);
        if (i == 0)
            window.mouseDown (event);
        else
            window.mouseDrag (event);
        EXPECT_NEAR (plain (P::WaveshaperPosition), steps[i].position, 0.02f) << "step " << i;
        EXPECT_NEAR (plain (P::WaveshaperFold), steps[i].fold, 0.02f) << "step " << i;
    }
    window.mouseUp (mouseEvent (window, steps.back().at, left));
    flush();

    ASSERT_TRUE (processor->undoManager.undo());
    flush();
    EXPECT_NEAR (plain (P::WaveshaperPosition), 30.0f, 0.02f);
    EXPECT_NEAR (plain (P::WaveshaperFold), 20.0f, 0.02f);

    // A right press or drag on the window changes nothing.
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    window.mouseDown (mouseEvent (window, { 0.0f, 0.0f }, right));
    window.mouseDrag (mouseEvent (window, { w, h }, right));
    EXPECT_NEAR (plain (P::WaveshaperPosition), 30.0f, 0.02f);
    EXPECT_NEAR (plain (P::WaveshaperFold), 20.0f, 0.02f);
}

TEST_F (TableWaveshaperViewTest, RightClickAnywhereOpensTheTwoRowValueEditor)
{
    auto view = makeView();
    setPlain (P::WaveshaperPosition, 40.0f);
    setPlain (P::FoldMode, 1.0f);
    view->refresh();
    const bool threeD = view->viewModeButton->getToggleState();

    std::vector<juce::Component*> targets = { view->window.get(), view->positionSlider->slider.get(), view->foldSlider->slider.get(),
                                              view->viewModeButton.get(), view->foldModeButton->button.get(), view.get() };
    for (auto* target : targets)
    {
        editor->requests.clear();
        rightClick (*target);
        ASSERT_EQ (editor->requests.size(), 1u) << target->getName();
        const auto& items = editor->requests[0];
        ASSERT_EQ (items.size(), 2u);
        EXPECT_EQ (items[0].title, "WAVESHAPER POSITION");
        EXPECT_EQ (items[0].parameter, parameterAt (P::WaveshaperPosition));
        EXPECT_EQ (items[1].title, "WAVESHAPER FOLD");
        EXPECT_EQ (items[1].parameter, parameterAt (P::WaveshaperFold));
        EXPECT_FALSE (items[0].hasCustomRange || items[1].hasCustomRange);
    }
    pump();
    EXPECT_NEAR (plain (P::WaveshaperPosition), 40.0f, 0.02f);
    EXPECT_EQ (plain (P::FoldMode), 1.0f);
    EXPECT_EQ (view->viewModeButton->getToggleState(), threeD);
}

// What a refresh does: nothing when nothing changed; the current curve after a position change;
// both curves after a fold, a fold mode or a 2D/3D change; and the 2D/3D choice kept in the
// kernel so that the next editor opens with it.
TEST_F (TableWaveshaperViewTest, RefreshRepaintsAndRebuildsOnlyOnChanges)
{
    auto view = makeView();
    auto& window = *view->window;
    runBlocks (4);
    view->refresh();
    paintView (*view);

    auto& repaints = countRepaints();
    const auto builds = window.pathBuilds;
    const auto drawings = kernel().displayCurveDrawings.load();
    for (int i = 0; i < 5; ++i)
    {
        runBlocks (1);
        view->refresh();
    }
    paintView (*view);
    EXPECT_EQ (repaints.count, 0);
    EXPECT_EQ (window.pathBuilds, builds);
    EXPECT_EQ (kernel().displayCurveDrawings.load(), drawings);

    // A position change rebuilds only the current curve, once: at the refresh when its points
    // moved (its stroke tells where to repaint) and the paint draws that same path, else at the
    // paint.
    setPlain (P::WaveshaperPosition, 60.0f);
    runBlocks (20);
    deliver();
    view->refresh();
    EXPECT_GT (repaints.count, 0);
    EXPECT_FLOAT_EQ (window.lastPosition, 0.6f);
    EXPECT_LE (window.pathBuilds, builds + 1);
    EXPECT_FALSE (window.gridPath.isEmpty());
    paintView (*view);
    EXPECT_EQ (window.pathBuilds, builds + 1);

    // A fold change: the kernel draws the curves again on the view's refresh, both paths go.
    paintView (*view);
    loadTable (2, [] (int, int i) { return std::sin (6.2831853f * (float) i / 2048.0f); });
    view->refresh();
    paintView (*view);
    const std::vector<float> unfolded (window.curves.begin(), window.curves.begin() + 400);
    setPlain (P::WaveshaperFold, 70.0f);
    runBlocks (20);
    repaints.count = 0;
    const auto beforeFold = window.pathBuilds;
    deliver();
    view->refresh();
    EXPECT_GT (repaints.count, 0);
    EXPECT_LE (window.pathBuilds, beforeFold + 1);
    EXPECT_TRUE (window.framesPath.isEmpty());
    paintView (*view);
    EXPECT_EQ (window.pathBuilds, beforeFold + 1);
    EXPECT_NE (std::vector<float> (window.curves.begin(), window.curves.begin() + 400), unfolded);

    // The fold mode: the kernel raises its flag and the next refresh takes it.
    paintView (*view);
    setPlain (P::FoldMode, 1.0f);
    runBlocks (1);
    EXPECT_TRUE (kernel().foldDisplayChanged.load());
    repaints.count = 0;
    view->refresh();
    EXPECT_FALSE (kernel().foldDisplayChanged.load());
    EXPECT_GT (repaints.count, 0);

    // 2D/3D: a click raises the table flag and stores the choice in the kernel.
    paintView (*view);
    ASSERT_FALSE (window.threeD);
    view->viewModeButton->triggerClick();
    pump();
    EXPECT_TRUE (window.threeD);
    EXPECT_TRUE (kernel().tableViewMode.load());
    EXPECT_TRUE (kernel().tableDisplayChanged.load());
    repaints.count = 0;
    view->refresh();
    EXPECT_GT (repaints.count, 0);
    paintView (*view);
    EXPECT_FALSE (window.framesPath.isEmpty());

    // A second view (the editor reopened) starts in 3D at once.
    auto reopened = makeView (200.0f, 150.0f);
    EXPECT_TRUE (reopened->viewModeButton->getToggleState());
    EXPECT_TRUE (reopened->window->threeD);
}

// A curve that moves repaints the bands of columns it crosses, before and after, and not the
// rest of the window: every pixel that changes lies in what was repainted, in 2D and 3D, for a
// position and for a fold; a small move repaints well under half of the window.
TEST_F (TableWaveshaperViewTest, AMovingCurveRepaintsOnlyTheBandsItCrosses)
{
    auto view = makeView (420.0f, 260.0f);
    auto& window = *view->window;
    loadTable (8, [] (int f, int i) { return (0.3f + 0.08f * (float) f) * std::sin (6.2831853f * (float) i / 2048.0f); });
    const struct
    {
        const char* what;
        bool threeD;
        float fromPosition, fromFold, toPosition, toFold;
        bool small;
    } cases[] = {
        { "2D, a small position move", false, 30.0f, 0.0f, 33.0f, 0.0f, true },
        { "2D, a small fold move", false, 30.0f, 10.0f, 30.0f, 14.0f, false },
        { "2D, across the table", false, 0.0f, 0.0f, 100.0f, 0.0f, false },
        { "3D, a small position move", true, 30.0f, 0.0f, 33.0f, 0.0f, true },
        { "3D, a fold move", true, 50.0f, -20.0f, 50.0f, 30.0f, false },
    };
    const juce::Colour background (Palette::background);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        view->viewModeButton->setToggleState (c.threeD, juce::sendNotificationSync);
        setPlain (P::WaveshaperPosition, c.fromPosition);
        setPlain (P::WaveshaperFold, c.fromFold);
        runBlocks (20);
        view->refresh();
        const auto before = renderComponent (window, background);

        setPlain (P::WaveshaperPosition, c.toPosition);
        setPlain (P::WaveshaperFold, c.toFold);
        runBlocks (20);
        const auto areas = repaintsOf (window, [&] { view->refresh(); });
        const auto after = renderComponent (window, background);
        ASSERT_GT (pixelsChangedOutside (before, after, {}), 0) << "the curve moved";
        EXPECT_EQ (pixelsChangedOutside (before, after, areas), 0);
        if (c.small)
        {
            std::int64_t covered = 0;
            for (const auto& r : areas)
                covered += (std::int64_t) r.getWidth() * r.getHeight();
            EXPECT_LT (covered * 2, (std::int64_t) window.getWidth() * window.getHeight()) << areas.getBounds().toString();
        }
    }

    // A change of size or mode repaints the whole window: the grid or the stack changes too.
    view->viewModeButton->setToggleState (false, juce::sendNotificationSync);
    const auto areas = repaintsOf (window, [&] { view->refresh(); });
    EXPECT_TRUE (areas.containsRectangle (window.getLocalBounds()));
}

namespace
{
// An opaque ancestor that paints a different colour on every row and column, so that what lies
// beneath the window shows whether it was painted from the right place.
struct GradientBackdrop final : juce::Component
{
    GradientBackdrop() { setOpaque (true); }
    void paint (juce::Graphics& g) override
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff203040), 0.0f, 0.0f, juce::Colour (0xff705030), (float) getWidth(),
                                                 (float) getHeight(), false));
        g.fillAll();
    }
};

// How many pixels of two pictures of one size differ inside an area.
int pixelsChangedWithin (const juce::Image& a, const juce::Image& b, const juce::RectangleList<int>& area)
{
    juce::RectangleList<int> outside (a.getBounds());
    outside.subtract (area);
    return pixelsChangedOutside (a, b, outside);
}
} // namespace

// Inside an opaque ancestor the window is opaque and paints what lies beneath it itself, then its
// lines: the grid (2D) or the frame curves (3D), the current curve and the outline. What it shows,
// from its kept picture or stroked, is exactly what stroking those lines over the ancestors' own
// picture gives. Without an opaque ancestor it is transparent.
TEST_F (TableWaveshaperViewTest, InAnOpaqueAncestorTheWindowShowsItsLinesOverWhatLiesBeneath)
{
    auto view = makeView (420.0f, 260.0f);
    auto& window = *view->window;
    EXPECT_FALSE (window.isOpaque());

    GradientBackdrop wash;
    wash.setBounds (editor->getLocalBounds());
    editor->addAndMakeVisible (wash);
    wash.addAndMakeVisible (*view);
    ASSERT_TRUE (window.isOpaque());

    loadTable (8, [] (int f, int i) { return (0.3f + 0.08f * (float) f) * std::sin (6.2831853f * (float) i / 2048.0f); });
    const auto windowArea = window.getBounds() + view->getPosition();
    juce::RectangleList<int> compared (windowArea);
    // The fold-mode switch lies over the window's corner.
    compared.subtract (view->foldModeButton->getBounds() + view->getPosition());
    const float t = getLineThickness (DesignMetrics::of (window));

    for (const bool threeD : { false, true })
        for (const float position : { 0.0f, 30.0f, 77.0f })
        {
            SCOPED_TRACE (juce::String (threeD ? "3D " : "2D ") + juce::String (position));
            view->viewModeButton->setToggleState (threeD, juce::sendNotificationSync);
            setPlain (P::WaveshaperPosition, position);
            runBlocks (20);
            view->refresh();
            window.keepPixels = true;
            const auto kept = renderComponent (wash);
            window.keepPixels = false;
            const auto stroked = renderComponent (wash);
            window.keepPixels = true;

            window.setVisible (false);
            auto expected = renderComponent (wash);
            window.setVisible (true);
            {
                juce::Graphics g (expected);
                g.reduceClipRegion (windowArea);
                g.setOrigin (windowArea.getPosition());
                if (threeD)
                {
                    g.setColour (window.accentColour);
                    g.strokePath (window.framesPath, TableWaveshaperWindow::strokeOf (t));
                }
                else
                {
                    g.setColour (TableWaveshaperWindow::gridColour());
                    g.strokePath (window.gridPath, TableWaveshaperWindow::strokeOf (0.5f * t));
                }
                g.setColour (TableWaveshaperWindow::lineColour());
                g.strokePath (window.positionPath, TableWaveshaperWindow::strokeOf (1.5f * t));
                juce::Path outline;
                outline.addRectangle (window.getLocalBounds().toFloat());
                g.strokePath (outline, TableWaveshaperWindow::strokeOf (0.5f * t));
            }
            EXPECT_EQ (pixelsChangedWithin (kept, expected, compared), 0) << "kept";
            EXPECT_EQ (pixelsChangedWithin (stroked, expected, compared), 0) << "stroked";
        }
    editor->removeChildComponent (&wash);
}

// A curve that moves is laid into the kept picture once, where it was and where it is: repainting
// only the bands the window asks for over the earlier picture gives the whole new picture, and
// neither that, a paint with nothing changed nor a move of the editor draws what lies beneath
// again; a new size does.
TEST_F (TableWaveshaperViewTest, AMovingCurveIsLaidInWhereItMovedOverTheKeptBackdrop)
{
    auto view = makeView (420.0f, 260.0f);
    auto& window = *view->window;
    GradientBackdrop wash;
    wash.setBounds (editor->getLocalBounds());
    editor->addAndMakeVisible (wash);
    wash.addAndMakeVisible (*view);
    loadTable (8, [] (int f, int i) { return (0.1f + 0.12f * (float) f) * std::sin (6.2831853f * (float) (1 + f % 3) * (float) i / 2048.0f); });
    setPlain (P::WaveshaperPosition, 30.0f);
    runBlocks (20);
    view->refresh();
    renderComponent (wash);
    const auto backdrops = window.backdropBuilds;
    const auto curves = window.curveLayerBuilds;

    for (const float position : { 34.0f, 90.0f, 5.0f })
    {
        SCOPED_TRACE (position);
        auto earlier = renderComponent (wash);
        setPlain (P::WaveshaperPosition, position);
        runBlocks (20);
        auto areas = repaintsOf (window, [&] { view->refresh(); });
        ASSERT_FALSE (areas.isEmpty());
        areas.offsetAll (window.getPosition() + view->getPosition());
        // Once something else over the window repaints with it (as the fold-mode switch does):
        // the window then copies more than it asked for.
        if (position == 90.0f)
            areas.add (juce::Rectangle<int> (8, 8, 40, 30) + window.getPosition() + view->getPosition());
        {
            juce::Graphics g (earlier);
            g.reduceClipRegion (areas);
            wash.paintEntireComponent (g, false);
        }
        const auto after = renderComponent (wash);
        const juce::RectangleList<int> windowArea (window.getBounds() + view->getPosition());
        EXPECT_EQ (pixelsChangedWithin (earlier, after, windowArea), 0);
        // And nothing of an earlier curve is left in the kept picture.
        window.keepPixels = false;
        const auto stroked = renderComponent (wash);
        window.keepPixels = true;
        EXPECT_EQ (pixelsChangedWithin (after, stroked, windowArea), 0);
    }
    EXPECT_EQ (window.backdropBuilds, backdrops);
    EXPECT_EQ (window.curveLayerBuilds, curves + 3);
    renderComponent (wash);
    EXPECT_EQ (window.curveLayerBuilds, curves + 3);
    // Nor does moving the editor's window: the picture depends on the window's place in the
    // editor, not on the screen.
    editor->setTopLeftPosition (editor->getX() + 7, editor->getY() + 5);
    renderComponent (wash);
    EXPECT_EQ (window.backdropBuilds, backdrops);

    view->setSize (view->getWidth() - 40, view->getHeight() - 20);
    renderComponent (wash);
    EXPECT_GT (window.backdropBuilds, backdrops);
    editor->removeChildComponent (&wash);
}

// On screen the window asks for one repaint at a time: until it is painted, further refreshes
// leave the curves as asked (a host's window paints less often than the editor ticks, and each
// curve taken in between would widen the repaint by one never shown), but only for a few ticks,
// so a window that is not painted (hidden under an overlay) still follows. Off screen nothing
// waits.
TEST_F (TableWaveshaperViewTest, OnScreenTheWindowTakesNewCurvesOncePaintedOrAfterAFewTicks)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    auto view = makeView();
    auto& window = *view->window;
    loadTable (8, [] (int f, int i) { return (0.1f + 0.1f * (float) f) * std::sin (6.2831853f * (float) i / 2048.0f); });
    view->refresh();
    paintView (*view);

    const auto moveTo = [&] (float position)
    {
        publishPosition (position);
        view->refresh();
        return window.lastPosition;
    };
    EXPECT_FLOAT_EQ (moveTo (0.2f), 0.2f) << "off screen every refresh takes the curve";
    EXPECT_FLOAT_EQ (moveTo (0.3f), 0.3f);

    editor->addToDesktop (0);
    editor->setVisible (true);
    ASSERT_NE (window.getPeer(), nullptr);
    paintView (*view);
    EXPECT_FLOAT_EQ (moveTo (0.4f), 0.4f);
    EXPECT_FLOAT_EQ (moveTo (0.5f), 0.4f) << "the repaint asked for is not painted yet";
    paintView (*view);
    EXPECT_FLOAT_EQ (moveTo (0.6f), 0.6f) << "painted: the next curve is taken";

    // Never painted: after the allowed ticks the curve follows all the same.
    int ticks = 0;
    while (moveTo (0.7f) != 0.7f && ticks < 100)
        ++ticks;
    EXPECT_EQ (ticks, TableWaveshaperWindow::maxTicksWaitingForPaint);
    editor->removeFromDesktop();
}

// The pictures of the view: factory tables at a few folds in both fold modes, 2D and 3D, at the
// three editor heights.
TEST_F (TableWaveshaperViewTest, PicturesAtThreeEditorHeights)
{
    const int tables = (int) kernel().tableEntries.size();
    ASSERT_GT (tables, 3);
    struct State
    {
        int table;
        float position, fold;
        bool symmetric, threeD;
    };
    const std::vector<State> states = {
        { 0, 0.0f, 0.0f, false, false },
        { 1, 35.0f, 40.0f, true, true },
        { 2, 70.0f, -60.0f, false, true },
        { 3, 50.0f, 85.0f, true, false },
    };
    for (const float height : { 400.0f, 500.0f, 750.0f })
    {
        editor->setEditorHeight (height);
        auto view = makeView (420.0f, 260.0f);
        const int w = view->getWidth(), h = view->getHeight();
        juce::Image sheet (juce::Image::ARGB, 2 * w, 2 * h, true);
        {
            juce::Graphics g (sheet);
            g.fillAll (juce::Colour (Palette::background));
        }
        for (size_t s = 0; s < states.size(); ++s)
        {
            const auto& state = states[s];
            ASSERT_TRUE (processor->loadTable (state.table % tables));
            setPlain (P::WaveshaperPosition, state.position);
            setPlain (P::WaveshaperFold, state.fold);
            setPlain (P::FoldMode, state.symmetric ? 0.0f : 1.0f);
            view->viewModeButton->setToggleState (state.threeD, juce::sendNotificationSync);
            runBlocks (20);
            view->refresh();
            pump (5);
            const auto image = renderComponent (*view, juce::Colour (Palette::background));
            juce::Graphics g (sheet);
            g.drawImageAt (image, (int) (s % 2) * w, (int) (s / 2) * h);
        }
        writeViewPicture (sheet, "table-waveshaper-" + juce::String ((int) height));
        EXPECT_GT (brightnessNear (sheet, w / 2, h / 2, 3), 0);
    }
}
