/*
 * Tests drive the wavetable view through a tick, a paint and a click or drag, then read its state
 * back. The fixture owns the samples, the frame count and the change flag, and lends them to the
 * view by pointer. A refresh picks up changed data or slot values and empties the paths that no
 * longer hold; the next paint builds them again. Tests therefore call refresh before
 * renderComponent, and look for empty paths between the two.
 */
#include "EffectsViewTestSupport.h"

#include "ui/views/ViewContainerBuilder.h"
#include "ui/views/WavetableView.h"

#include <cmath>

namespace
{
constexpr int capacity = 12;
constexpr int points = 400;

class WavetableViewTest : public ViewUnderTest<EffectsViewTest, WavetableViewContainer, 260, 200>
{
protected:
    std::unique_ptr<WavetableViewContainer> makeContainer() override
    {
        // Allocated with the container but not passed to it, so a test can run the view with no
        // table until it calls handOver.
        table = std::make_unique<std::atomic<float>[]> ((size_t) (capacity * points));
        return std::make_unique<WavetableViewContainer> (fx->parameterAt (FxIndex::TablePosition), fx->parameterAt (FxIndex::TableSecond), "table");
    }

    // Frame f: a constant f / 10 (flat curves make blending easy to read back), or a sine whose
    // shape changes across the table.
    void loadTable (int frames, bool flat)
    {
        for (int f = 0; f < capacity; ++f)
            for (int k = 0; k < points; ++k)
            {
                const float phase = juce::MathConstants<float>::twoPi * (float) k / (float) points;
                // Later frames are driven harder and scaled down: frame 0 has drive 1 and gain 1,
                // frame 9 has drive 19 and gain 0.64.
                const float shaped = std::tanh ((1.0f + 2.0f * (float) f) * std::sin (phase)) * (1.0f - 0.04f * (float) f);
                table[(size_t) (f * points + k)] = flat ? (float) f / 10.0f : shaped;
            }
        // The count is stored as given, even when negative or above capacity, while the loop above
        // fills exactly capacity frames. The flag goes last, so whoever sees it set finds the
        // samples and count in place.
        frameCount.store (frames);
        changed.store (true);
    }
    void handOver() { view->setTableDisplay ({ table.get(), capacity, &frameCount, &changed }); }

    // The zero-line height fraction of a 3D curve at position p, and its value at x fraction.
    std::unique_ptr<std::atomic<float>[]> table;
    std::atomic<int> frameCount { 0 };
    // Set by loadTable and by a mode toggle, cleared when the view refreshes.
    std::atomic<bool> changed { false };
};
} // namespace

TEST_F (WavetableViewTest, WorksWithoutATableDisplayAndTogglesBetween3DAnd2D)
{
    EXPECT_TRUE (view->window->threeD);
    EXPECT_TRUE (view->viewModeButton->getToggleState());
    // No table handed over: a tick, a paint and a mode toggle neither crash nor draw curves.
    view->refresh();
    renderComponent (*view);
    view->viewModeButton->triggerClick();
    // triggerClick delivers the click as a message, so the mode changes only once messages have
    // been pumped.
    pump();
    EXPECT_FALSE (view->window->threeD);
    view->refresh();
    renderComponent (*view);

    // Both this flag and changed are false before the click, so finding them true afterwards shows
    // that the click wrote them.
    std::atomic<bool> stored { false };
    handOver();
    view->setViewModeFlag (&stored);
    view->viewModeButton->triggerClick();
    pump();
    EXPECT_TRUE (view->window->threeD);
    EXPECT_TRUE (stored.load()) << "the choice is written through the flag";
    EXPECT_TRUE (changed.load()) << "a toggle asks for a rebuild";
    view->refresh();
    EXPECT_FALSE (changed.load()) << "the view takes the flag";
}

TEST_F (WavetableViewTest, FrameCurvesStackAndBlendTheTable)
{
    handOver();
    struct Case
    {
        int frames;
        size_t curves;
    };
    // The curve count follows the frame count but stays within 1 to 6, so an empty or negative
    // table still gives one curve.
    const Case cases[] = { { 10, 6 }, { 2, 2 }, { 1, 1 }, { 0, 1 }, { -3, 1 } };
    for (const auto& c : cases)
    {
        loadTable (c.frames, true);
        view->refresh();
        EXPECT_EQ (view->window->curveCount, c.curves) << c.frames;
        renderComponent (*view);
        // Each curve starts its own sub-path, so this counts what was really built, independently
        // of curveCount.
        int subPaths = 0;
        for (juce::Path::Iterator it (view->window->framesPath); it.next();)
            subPaths += it.elementType == juce::Path::Iterator::startNewSubPath ? 1 : 0;
        EXPECT_EQ ((size_t) subPaths, c.curves) << c.frames;
    }

    // 10 frames: the curve at 0.2 lies at x = 1.8, blending frames 1 and 2 by 0.2 and 0.8, at
    // depth 0.8 of six curves.
    loadTable (10, true);
    view->refresh();
    auto& w = *view->window;
    juce::Path one;
    w.addFrameCurve (0.2f, one);
    juce::Path::Iterator it (one);
    ASSERT_TRUE (it.next());
    const float v = 0.2f * 0.1f + 0.8f * 0.2f;
    const float h = (float) w.getHeight();
    // Here v is 0.18, so the curve starts at 0.725 - 0.0114 = 0.7136 of the height.
    EXPECT_NEAR (it.y1, ((6.0f * 0.8f + 1.0f) / 8.0f - 0.38f * v / 6.0f) * h, 1e-3f);
    EXPECT_EQ (it.x1, 0.0f);

    // Positions outside 0...1 and NaN stay on the table.
    for (float p : { -1.0f, 7.0f, std::nanf ("") })
    {
        juce::Path extra;
        // NaN compares false with both limits, so a plain range clamp would let it through to the
        // table index.
        w.addFrameCurve (p, extra);
        EXPECT_FALSE (extra.isEmpty());
    }

    // A frame count beyond what the owner's memory holds reads only what it holds.
    loadTable (capacity + 20, true);
    view->refresh();
    // The count says 32 frames, yet 12 * 400 = 4800 samples are taken.
    EXPECT_EQ (w.curves.size(), (size_t) (capacity * points));
    renderComponent (*view);
}

TEST_F (WavetableViewTest, DisplayValuesRebuildOnlyWhatTheyChange)
{
    handOver();
    loadTable (4, false);
    view->refresh();
    renderComponent (*view);
    auto& w = *view->window;
    ASSERT_FALSE (w.framesPath.isEmpty());
    ASSERT_FALSE (w.positionPath.isEmpty());

    // Counting starts after the first paint, so the repaints of the initial load are left out.
    auto& repaints = countRepaints();
    view->refresh();
    EXPECT_EQ (repaints.count, 0) << "an idle tick repaints nothing";

    fx->slot (FxIndex::TablePosition)->store (0.5f);
    view->refresh();
    EXPECT_TRUE (w.positionPath.isEmpty());
    EXPECT_FALSE (w.framesPath.isEmpty()) << "the main value rebuilds only the current curve";
    EXPECT_GT (repaints.count, 0);
    // Painting fills positionPath again; without it the next check for an empty path would pass on
    // the old state.
    renderComponent (*view);

    fx->slot (FxIndex::TableSecond)->store (0.25f);
    view->refresh();
    EXPECT_TRUE (w.positionPath.isEmpty());
    EXPECT_TRUE (w.framesPath.isEmpty()) << "the second value rebuilds every curve";

    // A slot stuck at NaN redraws once, then stays quiet like any other value that holds still.
    for (auto index : { FxIndex::TablePosition, FxIndex::TableSecond })
    {
        // NaN is unequal to itself, so a plain "differs from last time" test would report a change
        // on every tick.
        fx->slot (index)->store (std::nanf (""));
        view->refresh();
        renderComponent (*view);
        // The one allowed redraw is over, so the count restarts for the tick that must stay quiet.
        repaints.count = 0;
        view->refresh();
        EXPECT_EQ (repaints.count, 0) << "a NaN slot repaints on every tick (" << (int) index << ")";
        EXPECT_FALSE (w.positionPath.isEmpty()) << "and rebuilds its curve on every tick";
    }
}

TEST_F (WavetableViewTest, MouseSetsPositionAndSecondInOneUndoStep)
{
    flush();
    // With an empty history, the drag below is the only step, which lets canUndo prove that one
    // undo took back everything.
    fx->undoManager.clearUndoHistory();
    auto& w = *view->window;
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    struct Case
    {
        juce::Point<float> at;
        float position, second;
    };
    const float width = (float) w.getWidth(), height = (float) w.getHeight();
    // Height sets position from 100 at the top to 0 at the bottom; width sets second from -100 to
    // 100. The last point lies 50 above the window and is held at 100.
    const Case cases[] = { { { 0, 0 }, 100, -100 }, { { width / 2, height / 2 }, 50, 0 }, { { width, height }, 0, 100 }, { { width / 2, -50 }, 100, 0 } };
    // One press covers all four drags, so they belong to a single gesture.
    w.mouseDown (mouseEvent (w, { 0, 0 }, left));
    for (const auto& c : cases)
    {
        w.mouseDrag (mouseEvent (w, c.at, left));
        EXPECT_NEAR (fx->plain (FxIndex::TablePosition), c.position, 0.6f);
        EXPECT_NEAR (fx->plain (FxIndex::TableSecond), c.second, 1.0f);
    }
    flush();
    fx->undoManager.undo();
    flush();
    EXPECT_EQ (fx->plain (FxIndex::TablePosition), 0.0f);
    EXPECT_FALSE (fx->undoManager.canUndo());

    // Right button: nothing changes; the container opens position and second.
    drag (w, { 0, 0 }, { 10, 10 }, true);
    // A left drag this close to the top would have set position near 100.
    EXPECT_EQ (fx->plain (FxIndex::TablePosition), 0.0f);
    rightClick (*view->viewModeButton);
    ASSERT_EQ (editor->requests.size(), 1u);
    ASSERT_EQ (editor->requests[0].size(), 2u);
    EXPECT_EQ (editor->requests[0][0].parameter, fx->parameterAt (FxIndex::TablePosition));
    EXPECT_EQ (editor->requests[0][1].title, "TABLE SECOND");

    view->setGreyedOut (true);
    EXPECT_TRUE (view->positionSlider->greyedOut && view->secondSlider->greyedOut && view->viewModeLookAndFeel.greyedOut);

    ViewContainerBuilder builder;
    std::unique_ptr<UIContainer> built (builder.build (fx->entryAt (FxIndex::TablePosition), "table", ContainerKind::WavetableView,
                                                      { fx->entryAt (FxIndex::TableSecond) }, {}, {}));
    ASSERT_NE (dynamic_cast<WavetableViewContainer*> (built.get()), nullptr);
    EXPECT_TRUE (built->needsRefresh);
    // The second parameter comes from the list, so an empty list throws instead of giving a
    // half-connected view.
    EXPECT_THROW (builder.build (fx->entryAt (FxIndex::TablePosition), "t", ContainerKind::WavetableView, {}, {}, {}), std::out_of_range);
}

TEST_F (WavetableViewTest, PicturesAtThreeSizesInBothModes)
{
    handOver();
    view->setColour (0xffff6759);
    for (float height : { 400.0f, 500.0f, 750.0f })
    {
        editor->setEditorHeight (height);
        // Set again for each height because the bounds are computed from editor->units.
        view->setBounds (editor->units (10), editor->units (10), editor->units (260), editor->units (200));
        for (bool threeD : { true, false })
        {
            // A click flips the mode and the view keeps it between heights: the first height ends
            // in 2D, so the next one must click back to 3D.
            if (view->window->threeD != threeD)
            {
                view->viewModeButton->triggerClick();
                pump();
            }
            loadTable (10, false);
            fx->slot (FxIndex::TablePosition)->store (threeD ? 0.35f : 0.7f);
            view->refresh();
            writeViewPicture (renderComponent (*view, juce::Colour (Palette::background)),
                              "wavetable-" + juce::String ((int) height) + (threeD ? "-3d" : "-2d"));
        }
    }
}
