/*
 * Checks the compressor views from published display floats to pixels, and from mouse drags back
 * to parameters. Tests write floats into display slots, call refresh() to copy them into the
 * window's fields, then read those fields, the curve path or a rendered image. Nothing published
 * is visible before refresh(), while tests that set window fields directly skip that step. Further
 * cases cover undo grouping, non-finite values, short storage and the factory.
 */
#include "EffectsViewTestSupport.h"

#include "ui/views/ViewContainerBuilder.h"
#include "ui/views/CompressorViews.h"
#include "ui/views/MultibandCompressorView.h"

#include <cmath>
#include <limits>

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

class CompressorViewTest : public ViewUnderTest<EffectsViewTest, CompressorViewContainer, 200, 200>
{
protected:
    std::unique_ptr<CompressorViewContainer> makeContainer() override
    {
        return std::make_unique<CompressorViewContainer> (fx->entryAt (FxIndex::CompDisplay), fx->parameterAt (FxIndex::CompThreshold),
                                                          fx->parameterAt (FxIndex::CompSlope), "compressor");
    }

    // threshold, slope, knee, level, make-up into the three display entries the run crosses.
    void publish (float threshold, float slope, float knee, float level, float makeup)
    {
        // The view is given only the first entry and reads on from there, so the three entries
        // must lie next to each other in storage, holding two, two and one float in this order.
        fx->slot (FxIndex::CompDisplay)[0] = threshold;
        fx->slot (FxIndex::CompDisplay)[1] = slope;
        fx->slot (FxIndex::CompDisplay2)[0] = knee;
        fx->slot (FxIndex::CompDisplay2)[1] = level;
        fx->slot (FxIndex::CompDisplay3)[0] = makeup;
    }

    // On a black background, any colour found by a pixel probe was painted by the window itself.
    juce::Image renderWindow() { return renderComponent (*view->window, juce::Colours::black); }
};

bool isAccentish (juce::Colour c)
{
    // The red limit keeps the white frame from passing as the curve, and the blue limit rejects
    // the black background.
    return c.getBlue() > 0x80 && c.getRed() < 0x60;
}
} // namespace

TEST_F (CompressorViewTest, RefreshTakesTheFiveFloatsAcrossEntriesAndRepaintsOnlyOnChange)
{
    // Five different values, so that a swapped or shifted float shows up in the comparisons below.
    publish (-30, 0.25f, 6, 80, 3);
    auto& repaints = countRepaints();
    view->refresh();
    const auto* w = view->window.get();
    EXPECT_EQ (w->threshold, -30.0f);
    EXPECT_EQ (w->slope, 0.25f);
    EXPECT_EQ (w->knee, 6.0f);
    EXPECT_EQ (w->level, 80.0f);
    EXPECT_EQ (w->makeup, 3.0f);
    EXPECT_GT (repaints.count, 0);

    repaints.count = 0;
    view->refresh();
    EXPECT_EQ (repaints.count, 0) << "an idle tick repaints nothing";

    // A slot stuck at NaN repaints once, not on every tick.
    fx->slot (FxIndex::CompDisplay2)[1] = notANumber;
    view->refresh();
    EXPECT_GT (repaints.count, 0);
    repaints.count = 0;
    // NaN compares unequal even to itself, so a plain comparison would see a change here on each
    // refresh. Zero repaints requires the change test to treat NaN after NaN as unchanged.
    view->refresh();
    EXPECT_EQ (repaints.count, 0);
}

TEST_F (CompressorViewTest, ADisplaySlotAtTheEndOfTheStorageReadsOnlyWhatExists)
{
    // The view wants five floats, but only one is left from this entry on. The count must be cut
    // to that, and the fields without a source stay at zero.
    CompressorViewContainer tail (fx->entryAt (FxIndex::Tail), fx->parameterAt (FxIndex::CompThreshold), fx->parameterAt (FxIndex::CompSlope), "tail");
    placeFx (tail, 200, 200);
    EXPECT_EQ (tail.window->slots.count, 1) << "the last float of the storage";
    fx->slot (FxIndex::Tail)[0] = -12.0f;
    tail.refresh();
    EXPECT_EQ (tail.window->threshold, -12.0f);
    EXPECT_EQ (tail.window->slope, 0.0f);
    EXPECT_EQ (tail.window->makeup, 0.0f);
    renderComponent (tail);

    // A host parameter as the display parameter has no slot at all: nothing is read.
    CompressorViewContainer none (fx->entryAt (FxIndex::PhaserMix), nullptr, nullptr, "none");
    // The threshold and slope parameters are null here as well, so placing, refreshing and
    // painting must cope with neither slots nor parameters.
    placeFx (none, 200, 200);
    EXPECT_EQ (none.window->slots.first, nullptr);
    none.refresh();
    renderComponent (none);
}

TEST_F (CompressorViewTest, LevelBarCoversTheWidthOnlyAboveItsFloor)
{
    struct Case
    {
        float level;
        float fraction;
    };
    // The finite rows fit (3 * level - 140) / 160, limited to 0..1: level 80 gives 100 / 160 =
    // 0.625, 47.2 gives 1.6 / 160 = 0.01, and 140 would give 1.75 but stops at 1. Positive
    // infinity counts as no level, not as a full bar.
    const Case cases[] = { { 100, 1 }, { 140, 1 }, { 47.2f, 0.01f }, { 0, 0 }, { 80, 0.625f }, { notANumber, 0 }, { infinity, 0 }, { -infinity, 0 } };
    for (const auto& c : cases)
    {
        view->window->level = c.level;
        EXPECT_NEAR (view->window->levelBarFraction(), c.fraction, 1e-5f) << c.level;
    }

    // Pixel probes: with a flat 1:1 curve (threshold 0, knee 0) the area under the diagonal is
    // shaded by the bar where the bar reaches, and nowhere above the diagonal.
    publish (0, 1, 0, 80, 0);
    view->refresh();
    auto image = renderWindow();
    const int w = image.getWidth(), h = image.getHeight();
    // At half the width the diagonal is at half the height, so 0.9 of the height is below it and
    // inside the bar, which ends at 0.625. The second probe is also under the curve but right of
    // the bar; the third is above the diagonal, which passes x = w / 4 at three quarters of the
    // height.
    const auto under = image.getPixelAt (w / 2, (int) (h * 0.9f));
    const auto pastBar = image.getPixelAt ((int) (w * 0.9f), h - 3);
    const auto above = image.getPixelAt (w / 4, h / 4);
    EXPECT_GT (under.getBlue(), 0x10) << "shaded under the curve";
    EXPECT_EQ (pastBar.getBlue(), 0) << "beyond 62.5 % of the width no bar";
    EXPECT_EQ (above.getBlue(), 0) << "nothing above the curve";

    // Non-finite levels draw no bar; non-finite curve settings draw the frame only.
    publish (0, 1, 0, notANumber, 0);
    view->refresh();
    EXPECT_EQ (renderWindow().getPixelAt (w / 2, (int) (h * 0.9f)).getBlue(), 0);
    // A level of 100 alone would fill the whole width, so an unshaded probe shows that the broken
    // curve settings suppress the bar too.
    publish (notANumber, infinity, 0, 100, -infinity);
    view->refresh();
    image = renderWindow();
    EXPECT_EQ (image.getPixelAt (w / 2, (int) (h * 0.9f)).getBlue(), 0);
    EXPECT_GT (image.getPixelAt (0, h / 2).getRed(), 0x80) << "the white frame still shows";
}

TEST_F (CompressorViewTest, CurvePassesThroughKneeAndMakeUp)
{
    // Threshold -30 dB, slope 0 (a limiter), no knee, make-up 0: the curve runs on the 1:1 line to
    // the middle and flat from there.
    publish (-30, 0, 0, 0, 0);
    view->refresh();
    const auto image = renderWindow();
    const int w = image.getWidth(), h = image.getHeight();
    // The axes span 60 dB. A quarter across is -45 dB, which comes out unchanged at a quarter of
    // the height from the bottom. Three quarters across is -15 dB, which the limiter holds at -30
    // dB, half the height, where the 1:1 line would be at h / 4.
    EXPECT_TRUE (isAccentish (image.getPixelAt (w / 4, h - h / 4))) << "on the 1:1 line below the threshold";
    EXPECT_TRUE (isAccentish (image.getPixelAt (3 * w / 4, h / 2))) << "flat above the threshold";
    EXPECT_FALSE (isAccentish (image.getPixelAt (3 * w / 4, h / 4))) << "not on the 1:1 line above it";

    // A make-up gain of 15 dB lifts the whole curve by a quarter of the height.
    const auto path = view->window->makeCurvePath (240, 240);
    // The path is computed from the fields at the time of the call, so no refresh() is needed
    // between the two: 15 of 60 dB on a height of 240 is 60 pixels.
    view->window->makeup = 15;
    const auto lifted = view->window->makeCurvePath (240, 240);
    EXPECT_NEAR (path.getBounds().getBottom() - lifted.getBounds().getBottom(), 60.0f, 1e-3f);
}

TEST_F (CompressorViewTest, DiagonalDragMovesBothParametersInOneUndoStep)
{
    fx->setPlain (FxIndex::CompThreshold, -60);
    fx->setPlain (FxIndex::CompSlope, 0);
    flush();
    // Clears the steps left by the setup, so that the later canUndo() checks count only what the
    // drag recorded.
    fx->undoManager.clearUndoHistory();

    auto& window = *view->window;
    const int w = window.getWidth(), h = window.getHeight();
    const float d = std::sqrt ((float) (w * w + h * h));
    // Half a diagonal towards the bottom right: the second parameter's whole range.
    const float step = 0.5f * d * 0.7071f;
    window.mouseDown (mouseEvent (window, { 10, 10 }, juce::ModifierKeys::leftButtonModifier));
    window.mouseDrag (mouseEvent (window, { 10 + step * 0.5f, 10 + step * 0.5f }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_NEAR (fx->plain (FxIndex::CompSlope), 0.5f, 0.02f);
    window.mouseDrag (mouseEvent (window, { 10 + step, 10 + step }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_NEAR (fx->plain (FxIndex::CompSlope), 1.0f, 0.01f);
    EXPECT_NEAR (fx->plain (FxIndex::CompThreshold), -60.0f, 0.01f) << "moving across the diagonal leaves the first alone";
    // Far up and slightly left pushes both values past their limits at once: the threshold rises
    // with movement to the top right, the slope falls with movement to the top left.
    window.mouseDrag (mouseEvent (window, { -100, -10000 }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (fx->plain (FxIndex::CompThreshold), 0.0f) << "clamped to the range";
    EXPECT_EQ (fx->plain (FxIndex::CompSlope), 0.0f);

    flush();
    ASSERT_TRUE (fx->undoManager.canUndo());
    // A single undo has to take back the three drag events together, from the clamped end value to
    // the one before the press.
    fx->undoManager.undo();
    flush();
    EXPECT_EQ (fx->plain (FxIndex::CompThreshold), -60.0f);
    EXPECT_FALSE (fx->undoManager.canUndo()) << "one transaction per press and drag";

    // The right button neither drags nor begins a transaction; the container opens the value
    // editor with the two dragged parameters.
    drag (window, { 10, 10 }, { 100, 100 }, true);
    EXPECT_EQ (fx->plain (FxIndex::CompThreshold), -60.0f);
    rightClick (window);
    ASSERT_EQ (editor->requests.size(), 1u);
    // Both parameters arrive in one request, threshold first, rather than in a request for each.
    ASSERT_EQ (editor->requests[0].size(), 2u);
    EXPECT_EQ (editor->requests[0][0].parameter, fx->parameterAt (FxIndex::CompThreshold));
    EXPECT_EQ (editor->requests[0][1].parameter, fx->parameterAt (FxIndex::CompSlope));
}

TEST_F (CompressorViewTest, DoubleCompressorDrawsItsConstructionCurveAndLevel)
{
    DoubleCompressorViewContainer dbl (fx->entryAt (FxIndex::CompDisplay2), "double");
    placeFx (dbl, 200, 200);
    // Slope 2 from the middle of the bottom edge into the top-right corner.
    const auto path = dbl.window->makeCurvePath (120, 120);
    // This view has no threshold or slope parameters; its curve comes from values the window
    // already holds after construction.
    EXPECT_NEAR (path.getBounds().getX(), 0.0f, 1e-3f);
    juce::Path::Iterator it (path);
    ASSERT_TRUE (it.next());
    EXPECT_NEAR (it.y1, 240.0f, 1e-3f) << "starts below the window on the slope-2 line";
    ASSERT_TRUE (it.next());
    // (0, 240) to (112, 16): slope 2, crossing the bottom edge at its middle.
    EXPECT_NEAR ((it.y1 - 240.0f) / it.x1, -2.0f, 1e-4f);

    // Overlapping knees meet at their midpoint instead of crossing.
    dbl.window->highThreshold = -30;
    // The thresholds are only 2 apart while the knee is 6 wide, so the two rounded sections would
    // overlap if drawn in full.
    dbl.window->lowThreshold = -28;
    dbl.window->knee = 6;
    const auto overlapping = dbl.window->makeCurvePath (120, 120);
    float lastX = -1.0f;
    for (juce::Path::Iterator segments (overlapping); segments.next();)
    {
        // A quadratic segment keeps its control point in x1 and its end in x2; a line ends at x1.
        // Comparing control points would not show whether the curve itself turns back.
        const float endX = segments.elementType == juce::Path::Iterator::quadraticTo ? segments.x2 : segments.x1;
        EXPECT_GE (endX, lastX - 1e-3f) << "the knees never run backwards";
        lastX = endX;
    }
    EXPECT_NEAR (lastX, 120.0f, 1e-3f);

    auto& repaints = countRepaints();
    dbl.refresh();
    EXPECT_EQ (repaints.count, 0) << "level 0 as before";
    fx->slot (FxIndex::CompDisplay2)[0] = -15.0f;
    dbl.refresh();
    EXPECT_EQ (dbl.window->level, -15.0f);
    // This bar uses another scale than the single compressor's: -15 on a range from -60 to 0 is 45
    // / 60 = 0.75.
    EXPECT_NEAR (dbl.window->levelBarFraction(), 0.75f, 1e-5f);
    EXPECT_GT (repaints.count, 0);
    dbl.window->level = notANumber;
    EXPECT_EQ (dbl.window->levelBarFraction(), 0.0f);
}

TEST_F (CompressorViewTest, FactoryBuildsTheCompressorKinds)
{
    ViewContainerBuilder builder;
    auto* display = fx->entryAt (FxIndex::CompDisplay);
    std::unique_ptr<UIContainer> single (builder.build (display, "comp", ContainerKind::CompressorView,
                                                       { fx->entryAt (FxIndex::CompThreshold), fx->entryAt (FxIndex::CompSlope) }, {}, {}));
    auto* comp = dynamic_cast<CompressorViewContainer*> (single.get());
    ASSERT_NE (comp, nullptr);
    EXPECT_TRUE (comp->needsRefresh);
    EXPECT_TRUE (comp->window->isVisible());
    EXPECT_EQ (comp->secondParameter, fx->parameterAt (FxIndex::CompSlope));

    // The double compressor needs no extra parameters, unlike the single one, which requires both
    // threshold and slope.
    std::unique_ptr<UIContainer> dbl (builder.build (display, "dbl", ContainerKind::DoubleCompressorView, {}, {}, {}));
    ASSERT_NE (dynamic_cast<DoubleCompressorViewContainer*> (dbl.get()), nullptr);
    EXPECT_TRUE (dbl->needsRefresh);

    std::vector<ParameterBase*> six;
    // Relies on the six indices being consecutive and ordered as lower, upper for the low, mid and
    // high bands. Band 1 therefore takes its upper parameter from position 3 of the list.
    for (int i = FxIndex::LowLower; i <= FxIndex::HighUpper; ++i)
        six.push_back (fx->entryAt (i));
    std::unique_ptr<UIContainer> multi (builder.build (fx->entryAt (FxIndex::BandDisplay), "bands", ContainerKind::MultibandCompressor, six, {}, {}));
    auto* bands = dynamic_cast<MultibandCompressorContainer*> (multi.get());
    ASSERT_NE (bands, nullptr);
    ASSERT_EQ (bands->bands.size(), 3u);
    EXPECT_EQ (bands->bands[2]->name, "HIGH");
    EXPECT_EQ (bands->bands[1]->upperParameter, fx->parameterAt (FxIndex::MidUpper));

    // Too few extra parameters are a fault of the description.
    EXPECT_THROW (builder.build (display, "comp", ContainerKind::CompressorView, { fx->entryAt (FxIndex::CompThreshold) }, {}, {}), std::out_of_range);
    // Five extras leave the third band without its upper parameter, and the builder must refuse
    // instead of building two bands.
    six.pop_back();
    EXPECT_THROW (builder.build (fx->entryAt (FxIndex::BandDisplay), "bands", ContainerKind::MultibandCompressor, six, {}, {}), std::out_of_range);
}

TEST_F (CompressorViewTest, PicturesAtThreeSizesWithAGainReductionSweep)
{
    // Has its own display entry, because publish() writes the knee into the first float of
    // CompDisplay2, which would then appear here as a level.
    DoubleCompressorViewContainer dbl (fx->entryAt (FxIndex::BandDisplay3), "double compressor");
    placeFx (dbl, 200, 200, 220, 10);
    for (float height : { 400.0f, 500.0f, 750.0f })
    {
        // The height changes what units() returns, so both views have to be given their bounds
        // again after it.
        editor->setEditorHeight (height);
        view->setBounds (editor->units (10), editor->units (10), editor->units (200), editor->units (200));
        dbl.setBounds (editor->units (220), editor->units (10), editor->units (200), editor->units (200));
        view->setColour (0xff00b8f8);
        dbl.setColour (0xffffa600);
        // Each row lists threshold, slope, knee, level and make-up, in the order publish() takes
        // them.
        const float sweep[][5] = { { -24, 0.25f, 6, 92, 4 }, { -36, 0.1f, 10, 70, 8 }, { -12, 0.5f, 2, 99, 0 } };
        int k = 0;
        for (const auto& s : sweep)
        {
            publish (s[0], s[1], s[2], s[3], s[4]);
            // Derives a varying level for the double view from the knee column: 6, 10 and 2 become
            // -22, -10 and -34.
            fx->slot (FxIndex::BandDisplay3)[0] = s[2] * 3.0f - 40.0f;
            view->refresh();
            dbl.refresh();
            // The counter restarts for each height, so the height must be part of the name to keep
            // later pictures from overwriting earlier ones: 400-0 to 400-2, then 500-0 and so on.
            const auto name = juce::String ((int) height) + "-" + juce::String (k++);
            writeViewPicture (renderComponent (*view, juce::Colour (Palette::background)), "compressor-" + name);
            writeViewPicture (renderComponent (dbl, juce::Colour (Palette::background)), "double-compressor-" + name);
        }
    }
}
