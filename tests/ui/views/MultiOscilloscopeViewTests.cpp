/*
 * Tests the animated oscilloscope curves and the container around them. Where time matters, a test
 * moves it on by hand with advance and compares the shift, or the path that makeCurvePath builds,
 * before and after. The pause and timer tests also pump the message loop, since timer ticks and
 * repaints are delivered there.
 */
#include "ModViewTestSupport.h"

#include "ui/views/ViewContainerBuilder.h"
#include "ui/views/MultiOscilloscopeView.h"

namespace
{
class MultiOscilloscopeViewTest : public ViewUnderTest<ModViewTest, MultiOscilloscopeContainer, 200, 100>
{
protected:
    std::unique_ptr<MultiOscilloscopeContainer> makeContainer() override
    {
        return std::make_unique<MultiOscilloscopeContainer> (mod->entryAt (ModIndex::Scope), "scope");
    }
};
} // namespace

TEST_F (MultiOscilloscopeViewTest, ColoursAndLayout)
{
    auto& curves = *view->view;
    EXPECT_EQ (curves.backgroundColour().getARGB(), 0x0dbddfebu);
    const juce::uint32 second[] = { 0xff0083b1, 0xff3c8745, 0xffb67600, 0xffb6493f };
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ (curves.colours[(std::size_t) j][1].getARGB(), second[j]) << j;
    EXPECT_FALSE (curves.isOpaque());
    EXPECT_EQ (curves.getX(), (int) view->getLeftMargin());
    EXPECT_EQ (curves.getY(), (int) view->getTopMargin()) << "the title takes no space";
    EXPECT_FLOAT_EQ (curves.halfHeight, (float) (curves.getHeight() / 2));
}

TEST_F (MultiOscilloscopeViewTest, ClicksPauseAndResumeFromTheSamePhase)
{
    auto& curves = *view->view;
    curves.advance (16);
    // At speed 5, 16 ms give 0.4 * 2.236 * 16 / 30, a shift of about 0.477.
    EXPECT_NEAR (curves.shift(), 0.4f * std::sqrt (5.0f) * 16.0f / 30.0f, 1e-4f);
    const auto before = curves.makeCurvePath (0, 0);

    // One press that reaches the view twice (its container listens to its children) toggles once.
    const auto press = mouseEvent (curves, { 5, 5 }, left());
    curves.mouseDown (press);
    // The same event again must not toggle back, or the curves would run on.
    curves.mouseDown (press);
    EXPECT_TRUE (curves.paused);
    EXPECT_FALSE (curves.isAnimating()) << "paused curves are not redrawn on a timer";
    curves.advance (500);
    EXPECT_EQ (curves.makeCurvePath (0, 0).toString(), before.toString()) << "paused curves stand still";
    {
        auto& repaints = countRepaints();
        // A view still animating would ask for repaints while the message loop turns.
        pump (100);
        EXPECT_EQ (repaints.count, 0) << "a paused view repaints nothing";
    }

    curves.mouseDown (mouseEvent (curves, { 5, 5 }, right()));
    EXPECT_FALSE (curves.paused) << "any button resumes";
    EXPECT_TRUE (curves.isAnimating());
    curves.advance (16);
    // Only the two 16 ms steps count, 32 ms in all and a shift of about 0.954; the 500 ms advanced
    // during the pause leave no trace.
    EXPECT_NEAR (curves.shift(), 0.4f * std::sqrt (5.0f) * 32.0f / 30.0f, 1e-4f);
}

TEST_F (MultiOscilloscopeViewTest, CurvesKeepMovingAfterDaysOpen)
{
    auto& curves = *view->view;
    // A week of animation: a float that only grows no longer changes by one frame's 16 ms.
    curves.advance (7 * 24 * 3600 * 1000);
    const auto before = curves.makeCurvePath (1, 0).toString();
    // A float near 604,800,000 moves in steps of 64, so adding 16 to an unwrapped total would
    // round back to the same value and freeze the curves.
    curves.advance (16);
    EXPECT_NE (curves.makeCurvePath (1, 0).toString(), before) << "the curves still scroll";

    // Time wraps only where the picture repeats: half the points on, the curve is the same.
    curves.elapsedMs = 0.0f;
    const auto start = curves.makeCurvePath (1, 0);
    // The shift grows by sqrt (speed) / 30 * 0.4 points per ms, so this is the time it takes to
    // cover half the points: at speed 5 and with 100 points, 50 / 0.0298, about 1677 ms.
    const float periodMs = 0.5f * curves.pointsPerCurve / (std::sqrt (curves.speed) / 30.0f * 0.4f);
    // Rounded up so that the step reaches the period and time has to wrap; the fraction of a ms
    // left over is one reason for the tolerance below.
    curves.advance ((int) std::ceil (periodMs));
    EXPECT_LT (curves.elapsedMs, periodMs);
    const auto after = curves.makeCurvePath (1, 0);
    juce::Path::Iterator a (start), b (after);
    while (a.next() && b.next())
        EXPECT_NEAR (a.y1, b.y1, 0.05f * curves.halfHeight) << a.x1;
}

TEST_F (MultiOscilloscopeViewTest, CurvesSpanTheirAmplitudeAndAOnePixelHeightFlattensThem)
{
    auto& curves = *view->view;
    const float half = curves.halfHeight;
    const auto group1 = curves.makeCurvePath (1, 0).getBounds();
    // The bounds run from peak to trough, so full amplitude is twice the half height. Group 0
    // reaches 0.4 of it each way, hence 0.8 below.
    EXPECT_NEAR (group1.getHeight(), 2.0f * half, half * 0.05f) << "group 1 at full amplitude";
    const auto group0 = curves.makeCurvePath (0, 2).getBounds();
    EXPECT_NEAR (group0.getHeight(), 0.8f * half, half * 0.05f);
    EXPECT_FLOAT_EQ (group0.getRight(), (float) curves.getWidth());

    // Half of 1 in whole pixels is 0, so the curve collapses onto y = 0.
    curves.setSize (100, 1);
    EXPECT_EQ (curves.halfHeight, 0.0f);
    const auto flat = curves.makeCurvePath (1, 3).getBounds();
    EXPECT_EQ (flat.getY(), 0.0f);
    EXPECT_EQ (flat.getHeight(), 0.0f);
}

TEST_F (MultiOscilloscopeViewTest, RunsOnItsOwnTimer)
{
    const float before = view->view->elapsedMs;
    // The view's own timer must fire; on a busy machine the first tick can come late, so wait
    // for it (the bound only stops a view whose timer never runs).
    for (int waited = 0; waited < 10000 && view->view->elapsedMs <= before; waited += 20)
        pump (20);
    EXPECT_GT (view->view->elapsedMs, before);
    auto image = renderComponent (*view, juce::Colours::black);
    // The frame and some curve pixels are drawn.
    EXPECT_GT (image.getPixelAt (view->view->getX(), view->view->getBottom() - 1).getRed(), 200);
}

TEST_F (MultiOscilloscopeViewTest, FactoryBuildsKindSeventeen)
{
    ViewContainerBuilder builder;
    std::unique_ptr<UIContainer> built (builder.build (mod->entryAt (ModIndex::Scope), "scope", ContainerKind::MultiOscilloscope, {}, {}, {}));
    auto* scope = dynamic_cast<MultiOscilloscopeContainer*> (built.get());
    // The cast gives null for a container of another type, and the assertion then ends the test
    // before scope is used.
    ASSERT_NE (scope, nullptr);
    EXPECT_TRUE (scope->needsRefresh);
    EXPECT_TRUE (scope->view->isVisible());
}
