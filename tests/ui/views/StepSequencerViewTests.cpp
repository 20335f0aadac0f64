/*
 * Drives a step sequencer container against a model's parameters and checks its layout, mouse
 * editing, undo grouping, right-click requests, painting and construction through the builder. The
 * fixture builds the steps from consecutive parameters, so step i edits parameter Step0 + i.
 * Gestures go straight to a step's mouse handlers, and their results are read back as plain values
 * between 0 and 10, as requests recorded by the editor, or as rendered pixels.
 */
#include "ModViewTestSupport.h"

#include "ui/views/ViewContainerBuilder.h"
#include "ui/views/StepSequencerView.h"

namespace
{
class StepSequencerViewTest : public ViewUnderTest<ModViewTest, StepSequencerContainer, 320, 100>
{
protected:
    std::unique_ptr<StepSequencerContainer> makeContainer() override
    {
        std::vector<Parameter*> extras;
        // Step0 is passed separately as the container's own parameter, so the extras start at
        // offset 1. One plus sixteen makes seventeen steps, one more than the layout shows, which
        // the first test relies on.
        for (int i = 1; i <= 16; ++i)
            extras.push_back (mod->parameterAt (ModIndex::Step0 + i));
        return std::make_unique<StepSequencerContainer> (mod->parameterAt (ModIndex::Step0), extras, "steps");
    }

    StepSequencerStep& step (int i) { return *view->steps[(std::size_t) i]; }
    // Plays one left-button gesture down the middle of a step; with no dragYs it is a plain click
    // released at fromY. The doubled delivery matters for clicks: a step that switched on both
    // mouseUps would go from 5 to 0 and on to 10.
    void press (StepSequencerStep& s, float fromY, std::vector<float> dragYs)
    {
        const float x = (float) s.getWidth() / 2.0f;
        // Each event reaches the step twice: through its handler and as its own mouse listener.
        auto twice = [&] (auto handler, juce::Point<float> p) {
            const auto e = mouseEvent (s, p, left());
            (s.*handler) (e);
            (s.*handler) (e);
        };
        twice (&StepSequencerStep::mouseDown, { x, fromY });
        float last = fromY;
        for (float y : dragYs)
        {
            twice (&StepSequencerStep::mouseDrag, { x, y });
            last = y;
        }
        twice (&StepSequencerStep::mouseUp, { x, last });
    }
};
} // namespace

TEST_F (StepSequencerViewTest, SixteenStepsShareTheContentWidthAndTheSeventeenthStaysHidden)
{
    ASSERT_EQ (view->steps.size(), 17u);
    const auto content = view->getContentBounds();
    const float w = (float) content.getWidth() / 16.0f;
    for (int i = 0; i < 16; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_TRUE (step (i).isVisible());
        // The left edge is truncated from the float product, so the lost fractions don't add up.
        // For a content width of 310, w is 19.375 and step 15 starts 290 pixels in, where fifteen
        // whole widths of 19 would give 285.
        EXPECT_EQ (step (i).getX(), (int) ((float) content.getX() + (float) i * w));
        EXPECT_EQ (step (i).getWidth(), (int) w);
        EXPECT_EQ (step (i).getHeight(), content.getHeight());
        EXPECT_FALSE (step (i).showTitle);
        EXPECT_EQ (step (i).delegate, editor.get());
    }
    EXPECT_FALSE (step (16).isVisible());
    EXPECT_TRUE (view->needsRefresh);
}

TEST_F (StepSequencerViewTest, ClicksSwitchBetweenTheRangeEnds)
{
    struct Case
    {
        float before;
        float after;
    };
    // Any value above the minimum switches off; the minimum switches to the maximum.
    for (auto c : { Case { 5.0f, 0.0f }, Case { 0.0f, 10.0f }, Case { 10.0f, 0.0f }, Case { 0.1f, 0.0f } })
    {
        SCOPED_TRACE (c.before);
        mod->setPlain (ModIndex::Step0 + 3, c.before);
        press (step (3), 20.0f, {});
        EXPECT_NEAR (mod->plain (ModIndex::Step0 + 3), c.after, 1e-4f);
    }

    // A tremble of at most half a percent of the height is still a click.
    mod->setPlain (ModIndex::Step0 + 3, 5.0f);
    const float h = (float) step (3).getHeight();
    // The move is 0.4 percent of the height. Taken as a drag it would leave the value belonging to
    // the pointer's height instead of switching 5 to 0.
    press (step (3), 20.0f, { 20.0f + 0.004f * h });
    EXPECT_NEAR (mod->plain (ModIndex::Step0 + 3), 0.0f, 1e-4f);
}

TEST_F (StepSequencerViewTest, DragsSetTheValueFromThePointerHeight)
{
    auto& s = step (5);
    const float h = (float) s.getHeight();
    press (s, h / 2.0f, { -40.0f });
    EXPECT_NEAR (mod->plain (ModIndex::Step0 + 5), 10.0f, 1e-4f) << "above the step: the maximum";
    press (s, h / 2.0f, { h + 40.0f });
    EXPECT_NEAR (mod->plain (ModIndex::Step0 + 5), 0.0f, 1e-4f) << "below the step: the minimum, not a click back to the maximum";
    // The last drag position wins: a tenth of the way down stands for 9, then three quarters down
    // for (1 - 0.75) * 10 = 2.5.
    press (s, h / 2.0f, { h * 0.1f, h * 0.75f });
    EXPECT_NEAR (mod->plain (ModIndex::Step0 + 5), 2.5f, 0.1f);
}

TEST_F (StepSequencerViewTest, EachPressIsOneUndoStep)
{
    auto* undo = mod->parameters.undoManager;
    ASSERT_NE (undo, nullptr);
    flush();
    mod->setPlain (ModIndex::Step0 + 1, 5.0f);
    flush();
    const float h = (float) step (1).getHeight();
    // The three drags pass through 6 and 7 before ending at 8, so an undo that stopped at either
    // would show that the drag had been split.
    press (step (1), h / 2.0f, { h * 0.4f, h * 0.3f, h * 0.2f });
    flush();
    EXPECT_NEAR (mod->plain (ModIndex::Step0 + 1), 8.0f, 0.1f);
    press (step (1), 10.0f, {});
    flush();
    EXPECT_NEAR (mod->plain (ModIndex::Step0 + 1), 0.0f, 1e-4f);

    // The steps come back in reverse order: the click's 0 returns to 8, then the drag's 8 returns
    // to 5. The flush after each edit comes before the next edit starts.
    undo->undo();
    EXPECT_NEAR (mod->plain (ModIndex::Step0 + 1), 8.0f, 0.1f) << "the click is undone alone";
    undo->undo();
    EXPECT_NEAR (mod->plain (ModIndex::Step0 + 1), 5.0f, 1e-4f) << "the whole drag is undone at once";
}

TEST_F (StepSequencerViewTest, RightClickEditsThatStepAndChangesNothing)
{
    mod->setPlain (ModIndex::Step0 + 7, 4.0f);
    rightClick (step (7));
    // One request with one item: the doubled delivery or the neighbouring steps must not add
    // entries.
    ASSERT_EQ (editor->requests.size(), 1u);
    ASSERT_EQ (editor->requests[0].size(), 1u);
    EXPECT_EQ (editor->requests[0][0].parameter, mod->parameterAt (ModIndex::Step0 + 7));
    EXPECT_NEAR (mod->plain (ModIndex::Step0 + 7), 4.0f, 1e-4f);

    // A right-click on the container outside the steps offers nothing.
    view->mouseDown (mouseEvent (*view, { 1.0f, 1.0f }, right()));
    EXPECT_EQ (editor->requests.size(), 1u);
}

TEST_F (StepSequencerViewTest, BarHeightFollowsTheValueAndARefreshWithNothingChangedRepaintsNothing)
{
    mod->setPlain (ModIndex::Step0 + 2, 2.5f);
    auto& s = step (2);
    auto image = renderComponent (s, juce::Colours::black);
    const int x = s.getWidth() / 2;
    const int h = s.getHeight();
    // A value of 2.5 out of 10 fills the lowest quarter, from 0.75 of the height down, so the
    // probes at 0.9 and 0.5 lie clearly on either side of the bar's top edge.
    EXPECT_GT (image.getPixelAt (x, (int) (h * 0.9f)).getBlue(), 40) << "inside the bar";
    EXPECT_LT (image.getPixelAt (x, (int) (h * 0.5f)).getBlue(), 10) << "above the bar";

    for (auto& st : view->steps)
        renderComponent (*st);
    // Counting starts only after each step has been painted with its current value, so any repaint
    // counted here comes from the refresh itself.
    auto& counter = countRepaints();
    view->refresh();
    EXPECT_EQ (counter.count, 0);

    // A host change (on any thread) shows on the next refresh.
    std::thread ([this] { mod->setPlain (ModIndex::Step0 + 2, 9.0f); }).join();
    view->refresh();
    EXPECT_GT (counter.count, 0);
}

TEST_F (StepSequencerViewTest, FactoryBuildsKindNineteenFromSixteenParameters)
{
    ViewContainerBuilder builder;
    std::vector<ParameterBase*> extras;
    for (int i = 1; i <= 15; ++i)
        extras.push_back (mod->entryAt (ModIndex::Step0 + i));
    std::unique_ptr<UIContainer> built (builder.build (mod->entryAt (ModIndex::Step0), "seq", ContainerKind::StepSequencer, extras, {}, {}));
    auto* seq = dynamic_cast<StepSequencerContainer*> (built.get());
    ASSERT_NE (seq, nullptr);
    ASSERT_EQ (seq->steps.size(), 16u);
    EXPECT_EQ (seq->steps[15]->parameter, mod->parameterAt (ModIndex::Step0 + 15));
    EXPECT_EQ (seq->steps[15]->name, "STEP15") << "named with the identifier, upper-cased like every title";

    // Fourteen extras plus the first parameter make fifteen, one short of the sixteen needed, and
    // the builder must throw instead of building a shorter sequencer.
    extras.pop_back();
    EXPECT_THROW (builder.build (mod->entryAt (ModIndex::Step0), "seq", ContainerKind::StepSequencer, extras, {}, {}), std::out_of_range);
}
