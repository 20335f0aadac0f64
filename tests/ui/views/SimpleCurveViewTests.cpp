#include "TableViewsTestSupport.h"
#include "support/ModulationDestinations.h"

#include "ui/views/ViewContainerBuilder.h"
#include "ui/views/SimpleCurveView.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

namespace
{
// Counts what reaches the host from one parameter.
struct ChangeCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool) override {}
    int changes = 0;
};
} // namespace

class SimpleCurveViewTest : public TableViewsTest
{
protected:
    // The first LFO's time shape, as the product shows it; extras as the factory takes them.
    std::unique_ptr<SimpleCurveContainer> makeView (std::vector<ParameterBase*> extras = {}, float w = 200.0f, float h = 160.0f)
    {
        ViewContainerBuilder builder;
        std::unique_ptr<UIContainer> built (builder.build (parameterAt (P::Lfo1TimeShape), "Time shape", ContainerKind::SimpleCurve, extras, {}, {}));
        std::unique_ptr<SimpleCurveContainer> view (dynamic_cast<SimpleCurveContainer*> (built.release()));
        EXPECT_NE (view, nullptr);
        place (*view, w, h);
        view->setColour (Palette::accentOrange);
        view->refresh();
        return view;
    }

    // Routes the second LFO to the first one's time shape (or stops it).
    void modulateTimeShape (bool on)
    {
        const int destination = destinationOf (*kernel().stageLists[1], "Lfo1TimeShape");
        ASSERT_GT (destination, 0);
        setPlain (P::Lfo2State, on ? 1.0f : 0.0f);
        setPlain (P::Lfo2FreeRate, 3.0f);
        setPlain (P::Lfo2Destination1, on ? (float) destination : 0.0f);
        setPlain (P::Lfo2Amount1, 80.0f);
    }

    juce::Image paintView (SimpleCurveContainer& view) { return renderComponent (*view.view, juce::Colour (Palette::background)); }

    // The brightness near a point given as fractions of the view's width and height.
    int brightnessAt (const juce::Image& image, float fx, float fy)
    {
        return brightnessNear (image, (int) std::lround (fx * (float) image.getWidth()), (int) std::lround (fy * (float) image.getHeight()));
    }
};

TEST (SimpleCurveMaths, CurveAndInverseMeetTheirFixedPoints)
{
    for (const float k : { -0.95f, -0.5f, 0.0f, 0.3f, 0.95f })
    {
        EXPECT_FLOAT_EQ (SimpleCurveView::curve (0.0f, k), 0.0f);
        EXPECT_NEAR (SimpleCurveView::curve (1.0f, k), 1.0f, 1e-5f);
        EXPECT_NEAR (SimpleCurveView::curve (-1.0f, k), -1.0f, 1e-5f);
        EXPECT_NEAR (SimpleCurveView::curve (0.5f, k), (1.0f - k) / 2.0f, 1e-6f);
        for (const float x : { -0.8f, -0.2f, 0.4f, 0.9f })
        {
            EXPECT_NEAR (SimpleCurveView::curve (-x, k), -SimpleCurveView::curve (x, k), 1e-6f);
            EXPECT_NEAR (SimpleCurveView::inverse (SimpleCurveView::curve (x, k), k), x, 1e-5f) << k << " " << x;
        }
    }
}

// Pixel probes: the curve passes where F puts it, unipolar and bipolar, and nowhere near the
// diagonal once bent.
TEST_F (SimpleCurveViewTest, CurvePassesThroughItsPointsUnipolarAndBipolar)
{
    struct Case
    {
        float k;
        bool bipolar;
        float u;       // fraction of the width
        float onY;     // fraction of the height where the curve passes at u
        float offY;    // a point well away from it
    };
    const std::vector<Case> cases = {
        { 0.0f, false, 0.5f, 0.5f, 0.2f },
        { 0.5f, false, 0.5f, 0.75f, 0.5f },   // F(0.5) = 0.25
        { -0.5f, false, 0.5f, 0.25f, 0.5f },  // F(0.5) = 0.75
        { 0.95f, false, 0.9f, 1.0f - 0.9f * 0.05f / (1.95f - 1.9f * 0.9f), 0.3f },
        { 0.5f, true, 0.25f, 0.625f, 0.4f },  // F(-0.5) = -0.25
        { 0.5f, true, 0.75f, 0.375f, 0.6f },  // point-symmetric about the centre
    };
    auto view = makeView();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "k " << c.k << (c.bipolar ? " bipolar" : " unipolar") << " at " << c.u);
        setPlain (P::Lfo1TimeShape, c.k);
        view->view->bipolar = c.bipolar;
        view->view->needsRedraw = true;
        view->refresh();
        const auto image = paintView (*view);
        EXPECT_GT (brightnessAt (image, c.u, c.onY), 180);
        EXPECT_LT (brightnessAt (image, c.u, c.offY), 120);
    }
}

// Before the engine has modulated k the display slot holds 0 (k's minimum): no faint second
// curve may show there. It shows once a modulator targets k and its value arrived, and goes
// when the modulator stops.
TEST_F (SimpleCurveViewTest, NoPhantomModulatedCurveBeforeModulationArrives)
{
    setPlain (P::Lfo1TimeShape, 0.6f);
    auto view = makeView();
    auto& v = *view->view;
    ASSERT_NE (v.modulationSlot, nullptr);

    // Where the curve of k = -0.95 (the slot's 0) would run: far above the curve of 0.6.
    const float phantomY = 1.0f - SimpleCurveView::curve (0.2f, -0.95f);
    view->refresh();
    EXPECT_FALSE (v.showsModulatedCurve());
    EXPECT_LT (brightnessAt (paintView (*view), 0.2f, phantomY), 100);

    // Audio without a modulator on k: still one curve.
    runBlocks (10);
    view->refresh();
    EXPECT_FALSE (v.showsModulatedCurve());

    modulateTimeShape (true);
    bool shown = false;
    for (int i = 0; i < 40 && ! shown; ++i)
    {
        runBlocks (4);
        view->refresh();
        shown = v.showsModulatedCurve();
    }
    EXPECT_TRUE (shown);
    EXPECT_NE (v.modulatedValue, 0.6f);
    EXPECT_GE (v.modulatedValue, -0.95f);
    EXPECT_LE (v.modulatedValue, 0.95f);
    const auto withModulation = paintView (*view);
    const float modulatedY = 1.0f - SimpleCurveView::curve (0.5f, v.modulatedValue);
    if (std::abs (v.modulatedValue - 0.6f) > 0.2f)
    {
        EXPECT_GT (brightnessAt (withModulation, 0.5f, modulatedY), 100);
    }

    modulateTimeShape (false);
    runBlocks (4);
    view->refresh();
    EXPECT_FALSE (v.showsModulatedCurve());
}

// A drag along the diagonal: half the diagonal towards the bottom-right adds 1 to k; beyond the
// range k stays at its limit; one press and drag is one undo step; a double-click restores the
// default and sends nothing when k is already there; a right-click opens the value editor.
TEST_F (SimpleCurveViewTest, DragDoubleClickAndRightClick)
{
    setPlain (P::Lfo1TimeShape, -0.5f);
    flush();
    processor->undoManager.beginNewTransaction();
    auto view = makeView();
    auto& v = *view->view;
    const float diagonal = std::sqrt ((float) (v.getWidth() * v.getWidth() + v.getHeight() * v.getHeight()));
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

    const juce::Point<float> start (5.0f, 5.0f);
    v.mouseDown (mouseEvent (v, start, left));
    // Half the diagonal along it, in whole pixels: d = 0.7071 (dx + dy).
    const float step = std::round (0.5f * diagonal * 0.7071f);
    v.mouseDrag (mouseEvent (v, start + juce::Point<float> (step, step), left));
    const float expected = -0.5f + 0.7071f * 2.0f * step / (0.5f * diagonal);
    EXPECT_NEAR (plain (P::Lfo1TimeShape), expected, 0.01f);
    EXPECT_NEAR (expected, 0.5f, 0.02f);
    v.mouseDrag (mouseEvent (v, start + juce::Point<float> (3.0f * step, 3.0f * step), left));
    EXPECT_NEAR (plain (P::Lfo1TimeShape), 0.95f, 1e-4f);
    v.mouseDrag (mouseEvent (v, start - juce::Point<float> (6.0f * step, 6.0f * step), left));
    EXPECT_NEAR (plain (P::Lfo1TimeShape), -0.95f, 1e-4f);
    v.mouseUp (mouseEvent (v, start, left));
    flush();
    ASSERT_TRUE (processor->undoManager.undo());
    flush();
    EXPECT_NEAR (plain (P::Lfo1TimeShape), -0.5f, 1e-4f);

    v.mouseDoubleClick (mouseEvent (v, start, left, 2));
    EXPECT_NEAR (plain (P::Lfo1TimeShape), 0.0f, 1e-4f);
    ChangeCounter counter;
    host (P::Lfo1TimeShape).addListener (&counter);
    v.mouseDoubleClick (mouseEvent (v, start, left, 2));
    host (P::Lfo1TimeShape).removeListener (&counter);
    EXPECT_EQ (counter.changes, 0);

    editor->requests.clear();
    rightClick (v);
    ASSERT_EQ (editor->requests.size(), 1u);
    ASSERT_EQ (editor->requests[0].size(), 1u);
    EXPECT_EQ (editor->requests[0][0].title, "TIME SHAPE");
    EXPECT_EQ (editor->requests[0][0].parameter, parameterAt (P::Lfo1TimeShape));
    EXPECT_NEAR (plain (P::Lfo1TimeShape), 0.0f, 1e-4f);
}

// Refresh: nothing changed repaints nothing and builds no path; a change of k from another
// thread, hovering, a new dot value each redraw at the next refresh.
TEST_F (SimpleCurveViewTest, RefreshRepaintsOnlyWhatChanged)
{
    auto* meter = kernel().parameterList->byIndex[(size_t) P::Lfo1Meter];
    auto view = makeView ({ meter });
    auto& v = *view->view;
    ASSERT_NE (v.dotSlot, nullptr);
    paintView (*view);
    auto& repaints = countRepaints();
    const auto builds = v.pathBuilds;
    for (int i = 0; i < 5; ++i)
        view->refresh();
    paintView (*view);
    EXPECT_EQ (repaints.count, 0);
    EXPECT_EQ (v.pathBuilds, builds);

    std::thread automation ([this] { setPlain (P::Lfo1TimeShape, 0.4f); });
    automation.join();
    deliver();
    view->refresh();
    EXPECT_GT (repaints.count, 0);
    paintView (*view);
    EXPECT_EQ (v.pathBuilds, builds + 1);

    repaints.count = 0;
    v.mouseEnter (mouseEvent (v, { 3.0f, 3.0f }, {}));
    EXPECT_EQ (repaints.count, 0);
    view->refresh();
    EXPECT_GT (repaints.count, 0);

    repaints.count = 0;
    kernel().displayValues[(size_t) P::Lfo1Meter]->store (0.25f);
    view->refresh();
    EXPECT_GT (repaints.count, 0);
    EXPECT_FLOAT_EQ (v.dotValue, 0.25f);
}

// The dot marks the point of the curve whose output is the modulator's value, unipolar and
// bipolar (the selector's parameter switches); outside -1...1 it is not drawn.
TEST_F (SimpleCurveViewTest, DotLiesOnTheCurveAtTheModulatorsOutput)
{
    auto* meter = kernel().parameterList->byIndex[(size_t) P::Lfo1Meter];
    setPlain (P::Lfo1TimeShape, 0.5f);
    auto view = makeView ({ meter, parameterAt (P::FoldMode) }, 300.0f, 200.0f);
    ASSERT_NE (view->bipolarSelector, nullptr);
    auto& v = *view->view;
    auto* slot = kernel().displayValues[(size_t) P::Lfo1Meter];

    // G(0.5) at k = 0.5 is 0.75.
    slot->store (0.5f);
    view->refresh();
    auto image = paintView (*view);
    EXPECT_GT (brightnessAt (image, 0.75f, 0.5f), 350);

    setPlain (P::FoldMode, 1.0f);
    deliver();
    EXPECT_TRUE (v.bipolar);
    view->refresh();
    image = paintView (*view);
    EXPECT_GT (brightnessAt (image, 0.875f, 0.25f), 350);
    EXPECT_LT (brightnessAt (image, 0.75f, 0.5f), 200);

    slot->store (1.5f);
    view->refresh();
    image = paintView (*view);
    EXPECT_LT (brightnessAt (image, 0.875f, 0.25f), 300);
}

// A host may set k to NaN: the curve then draws straight, and the dot must stand on it rather
// than at a NaN position.
TEST_F (SimpleCurveViewTest, DotStaysOnTheStraightCurveWhenKIsNotFinite)
{
    auto* meter = kernel().parameterList->byIndex[(size_t) P::Lfo1Meter];
    auto view = makeView ({ meter }, 300.0f, 200.0f);
    auto* slot = kernel().displayValues[(size_t) P::Lfo1Meter];
    host (P::Lfo1TimeShape).setValue (std::numeric_limits<float>::quiet_NaN());
    ASSERT_TRUE (std::isnan (view->view->currentValue()));
    slot->store (0.25f);
    view->refresh();
    const auto image = paintView (*view);
    EXPECT_GT (brightnessAt (image, 0.25f, 0.75f), 350);
}

// Pictures: the time shape bent both ways, modulated by the second LFO, and the bipolar form with
// a dot, at the three editor heights.
TEST_F (SimpleCurveViewTest, PicturesAtThreeEditorHeights)
{
    auto* meter = kernel().parameterList->byIndex[(size_t) P::Lfo1Meter];
    modulateTimeShape (true);
    // The first LFO runs, so that its output places the dot.
    setPlain (P::Lfo1State, 1.0f);
    setPlain (P::Lfo1FreeRate, 0.7f);
    for (const float height : { 400.0f, 500.0f, 750.0f })
    {
        editor->setEditorHeight (height);
        struct State
        {
            float k;
            bool bipolar;
            bool greyed;
        };
        const std::vector<State> states = { { 0.55f, false, false }, { -0.7f, false, false }, { 0.35f, true, false }, { 0.2f, false, true } };
        auto first = makeView ({ meter, parameterAt (P::FoldMode) }, 200.0f, 170.0f);
        const int w = first->getWidth(), h = first->getHeight();
        juce::Image sheet (juce::Image::ARGB, (int) states.size() * w, h, true);
        {
            juce::Graphics g (sheet);
            g.fillAll (juce::Colour (Palette::background));
        }
        for (size_t s = 0; s < states.size(); ++s)
        {
            setPlain (P::Lfo1TimeShape, states[s].k);
            setPlain (P::FoldMode, states[s].bipolar ? 1.0f : 0.0f);
            first->setGreyedOut (states[s].greyed);
            runBlocks (12);
            first->refresh();
            pump (5);
            juce::Graphics g (sheet);
            g.drawImageAt (renderComponent (*first, juce::Colour (Palette::background)), (int) s * w, 0);
        }
        writeViewPicture (sheet, "simple-curve-" + juce::String ((int) height));
        EXPECT_GT (brightnessNear (sheet, w / 2, h / 2, 4), 0);
    }
}
