/*
 * Drives an envelope view built over five parameters and checks its slider layout, its drawn
 * outline and its mouse handling. Values travel from a parameter through deliver() into the
 * proportions held by the shape, from which makeShapePath() computes the corner points; a slider
 * drag travels the other way, into the parameter and the shape. Right presses end up as entries in
 * the editor's request list, which the tests empty before a new press so that the counts stay
 * meaningful.
 */
#include "ModViewTestSupport.h"

#include "ui/views/ViewContainerBuilder.h"
#include "ui/views/ADSRView.h"

namespace
{
class ADSRViewTest : public ViewUnderTest<ModViewTest, ADSRContainer, 250, 120>
{
protected:
    // The argument order fixes the slider indices the tests rely on: attack is 0, then decay 1,
    // sustain 2, release 3 and velocity 4.
    std::unique_ptr<ADSRContainer> makeContainer() override
    {
        return std::make_unique<ADSRContainer> (mod->parameterAt (ModIndex::Attack),
                                                std::vector<Parameter*> { mod->parameterAt (ModIndex::Decay), mod->parameterAt (ModIndex::Sustain),
                                                                          mod->parameterAt (ModIndex::Release), mod->parameterAt (ModIndex::Velocity) },
                                                "envelope");
    }
};

// The corner points of a path, in order.
std::vector<juce::Point<float>> cornersOf (const juce::Path& path)
{
    // Only starts and straight lines carry their end point in x1 and y1. Closing elements are
    // skipped, so a closed outline does not repeat its first corner.
    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator it (path); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.push_back ({ it.x1, it.y1 });
    return points;
}
} // namespace

TEST_F (ADSRViewTest, SlidersShareTheWidthAndTheVelocitySliderIsTitledAndInset)
{
    // Must be fatal, because the indexing below would otherwise run past the end of the vector.
    ASSERT_EQ (view->sliders.size(), 5u);
    EXPECT_FALSE (view->showTitle);
    const float width = (float) view->getWidth();
    const float left = view->getLeftMargin();
    const float cw = width - left - view->getRightMargin();
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_FALSE (view->sliders[(std::size_t) i]->showTitle);
        // The margin is added before the cast truncates. With a margin of 10 and cw of 200, the
        // four sliders start at 10, 50, 90 and 130.
        EXPECT_EQ (view->sliders[(std::size_t) i]->getX(), (int) ((float) i * cw / 5.0f + left));
    }
    auto& velocity = *view->sliders[4];
    EXPECT_TRUE (velocity.showTitle);
    EXPECT_EQ (velocity.titleLabel->getText(), "VELOCITY");
    // The inset is 7.5 % of a fifth of the full width, not of cw: at a width of 250 it is 3.75,
    // added before truncation.
    EXPECT_EQ (velocity.getX(), (int) (4.0f * cw / 5.0f + left + 0.075f * width / 5.0f));
    EXPECT_EQ (view->shape->getWidth(), (int) (4.0f * cw / 5.0f)) << "the shape covers the first four sliders";
    // Both start as true, so the check passes only if the call clears both. The shape lies over
    // the sliders and must let their clicks through.
    bool self = true, children = true;
    view->shape->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);
    EXPECT_TRUE (view->needsRefresh) << "attack publishes a display slot";
}

TEST_F (ADSRViewTest, ShapeCornersFollowTheFourProportions)
{
    ADSRShape shape;
    // Each stage may take a quarter of the width, here 100. Since y grows downwards, full level is
    // y = 0 and silence is y = 100.
    shape.attack = shape.decay = shape.sustain = shape.release = 1.0f;
    auto full = cornersOf (shape.makeShapePath (400.0f, 100.0f));
    const std::vector<juce::Point<float>> expectedFull { { 0, 100 }, { 100, 0 }, { 200, 0 }, { 300, 0 }, { 400, 100 } };
    EXPECT_EQ (full, expectedFull) << "rises over the first quarter, holds two, falls over the last";

    // With zero lengths the attack and decay corners collapse onto x = 0, yet the sustain stage
    // keeps its fixed quarter, from 0 to 100. The corner count stays five, with the last two
    // coinciding.
    shape.attack = shape.decay = shape.sustain = shape.release = 0.0f;
    auto zero = cornersOf (shape.makeShapePath (400.0f, 100.0f));
    const std::vector<juce::Point<float>> expectedZero { { 0, 100 }, { 0, 0 }, { 0, 100 }, { 100, 100 }, { 100, 100 } };
    EXPECT_EQ (zero, expectedZero);
}

TEST_F (ADSRViewTest, ShapeFollowsTheFirstFourSlidersOnly)
{
    // The shape holds proportions, not plain values: 100 becomes 1.0 and 25 becomes 0.25.
    mod->setPlain (ModIndex::Attack, 100.0f);
    mod->setPlain (ModIndex::Sustain, 25.0f);
    deliver();
    EXPECT_FLOAT_EQ (view->shape->attack, 1.0f);
    EXPECT_FLOAT_EQ (view->shape->sustain, 0.25f);
    const float decay = view->shape->decay;
    mod->setPlain (ModIndex::Velocity, 1.0f);
    deliver();
    EXPECT_FLOAT_EQ (view->shape->decay, decay);

    // The outline's peak sits at the top of the shape, a quarter of its width across.
    auto image = renderComponent (*view->shape, juce::Colours::black);
    // Attack is still at its full proportion from above, which puts the peak at a quarter of the
    // width. A window of seven by four pixels leaves room for rounding and line smoothing.
    const int q = view->shape->getWidth() / 4;
    bool found = false;
    for (int y = 0; y < 4 && ! found; ++y)
        for (int x = q - 3; x <= q + 3; ++x)
            found = found || image.getPixelAt (x, y).getRed() > 100;
    EXPECT_TRUE (found);
}

TEST_F (ADSRViewTest, RightClickOpensTheEditorOfItsColumn)
{
    const float w = (float) view->getWidth();
    struct Case
    {
        float x;
        int index;
    };
    // The positions probe both edges and the middle; of five columns the middle one is the third,
    // sustain.
    for (auto c : { Case { 1.0f, ModIndex::Attack }, Case { w * 0.5f, ModIndex::Sustain }, Case { w - 1.0f, ModIndex::Velocity } })
    {
        SCOPED_TRACE (c.x);
        editor->requests.clear();
        view->mouseDown (mouseEvent (*view, { c.x, 20.0f }, right()));
        ASSERT_EQ (editor->requests.size(), 1u);
        ASSERT_EQ (editor->requests[0].size(), 1u);
        EXPECT_EQ (editor->requests[0][0].parameter, mod->parameterAt (c.index));
        EXPECT_EQ (editor->requests[0][0].title, juce::String (mod->parameterAt (c.index)->identifier));
    }

    // Through a slider: the container hears its child's press.
    editor->requests.clear();
    rightClick (*view->sliders[1]->slider);
    ASSERT_EQ (editor->requests.size(), 1u);
    EXPECT_EQ (editor->requests[0][0].parameter, mod->parameterAt (ModIndex::Decay));

    editor->requests.clear();
    // Neither press may open anything: the first is a right press beyond the last column, the
    // second a left press inside the first one.
    view->mouseDown (mouseEvent (*view, { w + 5.0f, 20.0f }, right()));
    view->mouseDown (mouseEvent (*view, { 5.0f, 20.0f }, left()));
    EXPECT_TRUE (editor->requests.empty());
}

TEST_F (ADSRViewTest, DraggingASliderSetsItsParameterAndTheShape)
{
    auto& slider = *view->sliders[3]->slider;
    const auto bounds = slider.getLocalBounds().toFloat();
    slider.mouseDown (mouseEvent (slider, bounds.getCentre(), left()));
    // Ending 50 pixels above the slider overshoots its travel, so the value must stop at the top
    // of the range. The shape is checked without a deliver() in between.
    slider.mouseDrag (mouseEvent (slider, { bounds.getCentreX(), bounds.getY() - 50.0f }, left()));
    slider.mouseUp (mouseEvent (slider, { bounds.getCentreX(), bounds.getY() - 50.0f }, left()));
    EXPECT_NEAR (mod->plain (ModIndex::Release), 100.0f, 0.5f);
    EXPECT_NEAR (view->shape->release, 1.0f, 0.01f);
}

TEST_F (ADSRViewTest, FactoryBuildsKindTwentyFour)
{
    ViewContainerBuilder builder;
    // Velocity is left out, so three extras plus the attack give four parameters. Removing one
    // more below makes the builder throw.
    std::vector<ParameterBase*> extras { mod->entryAt (ModIndex::Decay), mod->entryAt (ModIndex::Sustain), mod->entryAt (ModIndex::Release) };
    std::unique_ptr<UIContainer> built (builder.build (mod->entryAt (ModIndex::Attack), "env", ContainerKind::ADSR, extras, {}, {}));
    auto* adsr = dynamic_cast<ADSRContainer*> (built.get());
    ASSERT_NE (adsr, nullptr);
    ASSERT_EQ (adsr->parameters.size(), 4u);
    EXPECT_EQ (adsr->parameters[3], mod->parameterAt (ModIndex::Release));
    EXPECT_TRUE (adsr->shape->isVisible());
    extras.pop_back();
    EXPECT_THROW (builder.build (mod->entryAt (ModIndex::Attack), "env", ContainerKind::ADSR, extras, {}, {}), std::out_of_range);
}
