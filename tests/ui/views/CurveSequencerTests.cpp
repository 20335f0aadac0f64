#include "ProductViewFixture.h"

#include "ui/views/CurveSequencer.h"
#include "ui/views/ViewContainerBuilder.h"

#include <array>
#include <limits>

namespace P = Quessel2ParameterIndex;

namespace
{
int valueIndex (int step) { return P::SequencerStep01Value + 2 * step; }
int curveIndex (int step) { return P::SequencerStep01Curve + 2 * step; }

// The product's lines: i/24, labelled at the quarters.
std::vector<GridLine> productLines()
{
    std::vector<GridLine> lines;
    for (int i = 0; i <= 24; ++i)
        lines.emplace_back ((float) i / 24.0f, i % 6 == 0 ? juce::String (i * 100 / 24) + "%" : juce::String(), 0.4f);
    return lines;
}
} // namespace

class CurveSequencerTest : public ProductViewTest
{
protected:
    void SetUp() override
    {
        ProductViewTest::SetUp();
        container = buildSequencer();
        ASSERT_NE (container, nullptr);
        sequencer = dynamic_cast<CurveSequencerContainer*> (container.get());
        ASSERT_NE (sequencer, nullptr);
        place (*sequencer, 640.0f, 200.0f);
        sequencer->setColour (0xff00b8f8);
        sequencer->setGridLines (productLines());
        sequencer->setResetValueAndBaseline (0.5f, 0.5f);
        sequencer->setLength (16);
        deliver();
        sequencer->refresh();
    }

    void TearDown() override
    {
        container.reset();
        ProductViewTest::TearDown();
    }

    CurveSequencerGrid& grid() const { return *sequencer->grid; }
    CurveSequencerStep& step (int i) const { return *sequencer->steps[(size_t) i]; }
    float curveAreaHeight() const { return (float) grid().getHeight() * grid().stepAreaFraction; }
    // The middle of step i's column at level v (grid coordinates).
    juce::Point<float> at (int i, float v) const
    {
        const float w = (float) grid().getWidth() / (float) grid().length;
        return { w * ((float) i + 0.5f), (1.0f - v) * curveAreaHeight() };
    }
    juce::Point<float> footerOf (int i) const { return { at (i, 0).x, (float) grid().getHeight() - 2.0f }; }

    std::unique_ptr<UIContainer> container;
    CurveSequencerContainer* sequencer = nullptr;
};

TEST_F (CurveSequencerTest, FactoryBindsSixteenValuesAndCurvesWithFooter)
{
    EXPECT_FLOAT_EQ (sequencer->stepAreaFraction, 0.88f);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ (step (i).valueDescription, entry (valueIndex (i)));
        EXPECT_EQ (step (i).curveDescription, entry (curveIndex (i)));
        ASSERT_NE (step (i).curveParameter, nullptr);
    }
    // The engine made the curve an integer parameter: the view works with whatever it is.
    EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (step (0).curveParameter), nullptr);

    // Without exactly 32 parameters there are no curve types and no footer strip.
    std::vector<ParameterBase*> extras;
    for (int k = 1; k < 16; ++k)
        extras.push_back (entry (valueIndex (k)));
    ViewContainerBuilder builder;
    std::unique_ptr<UIContainer> plainSteps (builder.build (entry (valueIndex (0)), "", ContainerKind::CurveSequencer, extras, {}, {}));
    auto* noCurves = dynamic_cast<CurveSequencerContainer*> (plainSteps.get());
    ASSERT_NE (noCurves, nullptr);
    EXPECT_FLOAT_EQ (noCurves->stepAreaFraction, 1.0f);
    EXPECT_EQ (noCurves->steps[3]->curveDescription, nullptr);
    extras.resize (10);
    EXPECT_THROW (builder.build (entry (valueIndex (0)), "", ContainerKind::CurveSequencer, extras, {}, {}), std::out_of_range);
}

// A drag across the upper area sets every step it passes, snapped to the nearest line while
// snapping is on, as one undo step.
TEST_F (CurveSequencerTest, DrawingAcrossStepsSetsValuesSnappedWhenSnapIsOn)
{
    struct Case
    {
        bool snap;
        float drawn, expected;
    };
    const Case cases[] = {
        { false, 0.3f, 0.3f }, { true, 0.51f, 0.5f }, { true, 0.98f, 1.0f }, { true, 0.02f, 0.0f },
        { false, -0.5f, 0.0f }, // below the curve area (into the footer) after a press above it
        { false, 1.7f, 1.0f },  // above the top
    };
    for (const auto& c : cases)
    {
        sequencer->setSnapToGrid (c.snap);
        processor->parameters.copyState();
        grid().mouseDown (mouseEvent (grid(), at (2, 0.7f), left()));
        for (int i = 2; i <= 6; ++i)
            grid().mouseDrag (mouseEvent (grid(), at (i, c.drawn), left()));
        grid().mouseUp (mouseEvent (grid(), at (6, c.drawn), left()));
        processor->parameters.copyState();
        for (int i = 3; i <= 6; ++i)
            EXPECT_NEAR (plain (valueIndex (i)), c.expected, 1.0e-4f) << "step " << i << " drawn at " << c.drawn;
        EXPECT_NEAR (plain (valueIndex (7)), 0.5f, 1.0e-6f) << "a step the drag never reached";
    }
    // The last drag is one undo step: undoing it restores what the drag before it left.
    processor->undoManager.undo();
    processor->parameters.copyState();
    EXPECT_NEAR (plain (valueIndex (4)), 0.0f, 1.0e-4f);
}

TEST_F (CurveSequencerTest, FooterClicksCycleTypesAndFooterDragsCopyThem)
{
    for (int expected : { 1, 2, 3, 4, 0 })
    {
        grid().mouseDown (mouseEvent (grid(), footerOf (5), left()));
        grid().mouseUp (mouseEvent (grid(), footerOf (5), left()));
        deliver();
        EXPECT_EQ (ContainerSupport::roundToInt (plain (curveIndex (5))), expected);
        EXPECT_EQ (step (5).footer->curveType, expected);
    }
    // Type 2 on step 5, then drag its type from its footer over steps 6 to 8: no cycling.
    setPlain (curveIndex (5), 2.0f);
    deliver();
    grid().mouseDown (mouseEvent (grid(), footerOf (5), left()));
    for (int i = 6; i <= 8; ++i)
        grid().mouseDrag (mouseEvent (grid(), footerOf (i), left()));
    grid().mouseUp (mouseEvent (grid(), footerOf (8), left()));
    for (int i = 5; i <= 8; ++i)
        EXPECT_EQ (ContainerSupport::roundToInt (plain (curveIndex (i))), 2) << "step " << i;
    EXPECT_EQ (ContainerSupport::roundToInt (plain (curveIndex (9))), 0);
    EXPECT_NEAR (plain (valueIndex (6)), 0.5f, 1.0e-6f) << "a footer drag leaves the values alone";

    // Beyond the last visible step acts on the last visible step.
    sequencer->setLength (4);
    grid().mouseDown (mouseEvent (grid(), { (float) grid().getWidth() + 30.0f, (float) grid().getHeight() - 2.0f }, left()));
    grid().mouseUp (mouseEvent (grid(), { (float) grid().getWidth() + 30.0f, (float) grid().getHeight() - 2.0f }, left()));
    EXPECT_EQ (ContainerSupport::roundToInt (plain (curveIndex (3))), 1);
}

TEST_F (CurveSequencerTest, RightClicksOpenTheValueOrCurveOfTheStep)
{
    const auto origin = grid().getPosition().toFloat();
    sequencer->mouseDown (mouseEvent (*sequencer, origin + at (4, 0.5f), right()));
    sequencer->mouseDown (mouseEvent (*sequencer, origin + footerOf (9), right()));
    sequencer->mouseDown (mouseEvent (*sequencer, origin + at (1, 0.5f), left()));
    ASSERT_EQ (editor->requests.size(), 2u);
    ASSERT_EQ (editor->requests[0].size(), 1u);
    EXPECT_EQ (editor->requests[0][0].title, "SequencerStep05Value");
    EXPECT_EQ (editor->requests[0][0].parameter, entry (valueIndex (4)));
    EXPECT_EQ (editor->requests[1][0].title, "SequencerStep10Curve");
    // The grid itself leaves a right press alone.
    const float before = plain (valueIndex (4));
    grid().mouseDown (mouseEvent (grid(), at (4, 0.9f), right()));
    EXPECT_EQ (plain (valueIndex (4)), before);
}

// Each visible step ends where the next visible step starts; a hidden step never moves the end
// of the last visible one.
TEST_F (CurveSequencerTest, EndLevelsChainOnlyAcrossVisibleSteps)
{
    sequencer->setLength (8);
    setPlain (valueIndex (0), 0.25f);
    deliver();
    sequencer->refresh();
    EXPECT_FLOAT_EQ (step (7).nextStartLevel, 0.25f) << "the last visible step leads into the first";
    EXPECT_FLOAT_EQ (step (15).nextStartLevel, 0.5f);

    setPlain (valueIndex (8), 0.9f);
    setPlain (valueIndex (15), 0.1f);
    deliver();
    sequencer->refresh();
    EXPECT_FLOAT_EQ (step (7).nextStartLevel, 0.25f) << "hidden step 8 must not overwrite it";

    setPlain (valueIndex (4), 0.75f);
    setPlain (curveIndex (5), 3.0f);
    deliver();
    sequencer->refresh();
    EXPECT_FLOAT_EQ (step (3).nextStartLevel, 0.75f);
    EXPECT_FLOAT_EQ (step (4).nextStartLevel, 1.0f) << "a fall from the top starts at the top";

    // Growing the length re-chains: step 7 now leads into step 8.
    sequencer->setLength (16);
    EXPECT_FLOAT_EQ (step (7).nextStartLevel, 0.9f);
    EXPECT_FLOAT_EQ (step (15).nextStartLevel, 0.25f);
}

TEST_F (CurveSequencerTest, ResetIsOneUndoStepOverAllSixteenSteps)
{
    for (int i = 0; i < 16; ++i)
    {
        processor->undoManager.beginNewTransaction();
        setPlain (valueIndex (i), (float) (i % 5) / 4.0f);
        processor->parameters.copyState();
    }
    sequencer->resetSteps();
    processor->parameters.copyState();
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ (plain (valueIndex (i)), 0.5f);
    processor->undoManager.undo();
    processor->parameters.copyState();
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ (plain (valueIndex (i)), (float) (i % 5) / 4.0f) << "step " << i;
}

// Pixel probes: a step's level, and the play position drawn over the steps and the grid lines.
TEST_F (CurveSequencerTest, StepLevelAndPlayPositionAreDrawnWhereTheyBelong)
{
    setPlain (valueIndex (3), 0.7f); // between two grid lines
    std::array<std::atomic<float>, 2> feedback;
    feedback[0] = 6.5f;   // half-way through step 7
    feedback[1] = 0.25f;  // output level
    sequencer->setFeedbackSlot (feedback.data());
    deliver();
    sequencer->refresh();
    const auto image = renderComponent (*sequencer, juce::Colour (Palette::background));
    const auto origin = grid().getPosition();
    const float H = curveAreaHeight();

    // Step 3 holds 0.7: its stroke lies on y = 0.3 H, and nothing is drawn above it.
    const auto level = at (3, 0.7f) + origin.toFloat();
    EXPECT_TRUE (near (image.getPixelAt ((int) level.x + 3, (int) level.y), step (3).colour, 40))
        << image.getPixelAt ((int) level.x + 3, (int) level.y).toDisplayString (true);
    const auto above = image.getPixelAt ((int) level.x + 3, (int) (level.y - 0.08f * H));
    EXPECT_TRUE (near (above, juce::Colour (Palette::background), 4)) << "nothing drawn above the level";

    // The play position: a line across the step at its phase and a dot at the output level.
    const auto head = juce::Point<float> ((float) step (6).getX() + 0.5f * (float) step (6).getWidth(), at (6, 0.25f).y + (float) origin.y);
    EXPECT_TRUE (near (image.getPixelAt ((int) head.x, (int) head.y), juce::Colour (0xffeee2df), 6));
    const auto lineY = (int) ((1.0f - 20.0f / 24.0f) * H) + origin.y; // on a grid line, above the dot
    // The line is one design thickness wide: one of the pixels around its centre is covered.
    bool lineCovered = false;
    for (int dx = -1; dx <= 1; ++dx)
        lineCovered = lineCovered || near (image.getPixelAt ((int) head.x + dx, lineY), juce::Colour (0xffeee2df), 24);
    EXPECT_TRUE (lineCovered) << "the play position draws over the grid line at " << head.x << ", " << lineY;

    // Moving on to step 8 leaves step 7 clean.
    feedback[0] = 8.1f;
    deliver();
    sequencer->refresh();
    EXPECT_LT (step (6).playheadPhase, 0.0f);
    EXPECT_NEAR (step (8).playheadPhase, 0.1f, 1.0e-5f);
}

TEST_F (CurveSequencerTest, IdleRefreshRepaintsNothing)
{
    std::array<std::atomic<float>, 2> feedback;
    feedback[0] = 2.25f;
    feedback[1] = 0.5f;
    sequencer->setFeedbackSlot (feedback.data());
    deliver();
    sequencer->refresh();
    auto& counter = countRepaints();
    for (int i = 0; i < 10; ++i)
    {
        deliver();
        sequencer->refresh();
    }
    EXPECT_EQ (counter.count, 0);
    feedback[0] = 2.5f;
    deliver();
    sequencer->refresh();
    EXPECT_GT (counter.count, 0);

    // A NaN level is one change, not a change on every tick; nothing is drawn from it.
    feedback[1] = std::numeric_limits<float>::quiet_NaN();
    deliver();
    sequencer->refresh();
    counter.count = 0;
    deliver();
    sequencer->refresh();
    EXPECT_EQ (counter.count, 0);
    renderComponent (*sequencer);
    // A position beyond the steps leaves the play position where it was.
    feedback[0] = 40.0f;
    deliver();
    sequencer->refresh();
    EXPECT_EQ (sequencer->playheadStep, sequencer->steps[2].get());
}

TEST_F (CurveSequencerTest, NonFiniteStepValuesFromTheHostKeepTheLevel)
{
    auto& s = step (3);
    const float before = s.value;
    ASSERT_TRUE (std::isfinite (before));
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        // As the tree reports it, then delivered.
        bindings->markChanged (bindings->indexOf (s.valueBounds->parameterID), bad);
        deliver();
    }
    EXPECT_FLOAT_EQ (s.value, before);
    deliver();
    sequencer->refresh();
    // The iterator keeps a reference: the path must outlive it.
    const juce::Path path = s.curvePath();
    juce::Path::Iterator it (path);
    while (it.next())
        ASSERT_TRUE (std::isfinite (it.x1) && std::isfinite (it.y1));
}

TEST_F (CurveSequencerTest, StepColoursFollowTheBeat)
{
    struct Case
    {
        float stepsPerBeat;
        int group;
    };
    const Case cases[] = { { 0.0f, 16 }, { 0.0625f, 1 }, { 0.125f, 2 }, { 0.25f, 1 }, { 0.5f, 2 }, { 1.0f, 1 }, { 3.0f, 3 }, { 4.0f, 4 }, { 32.0f, 32 } };
    const juce::Colour a (0xff00b8f8), b (0xff008dbe);
    for (const auto& c : cases)
    {
        sequencer->setStepsPerBeat (c.stepsPerBeat);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ (step (i).colour, ((i / c.group) % 2 == 0) ? a : b) << c.stepsPerBeat << " step " << i;
    }
}

// Pictures with the engine running: 16 steps of all five curve types, randomness bars and the
// play position of a playing transport, at the three editor sizes.
TEST_F (CurveSequencerTest, PicturesAtEveryEditorSizeWithTheTransportRunning)
{
    const float values[16] = { 0.5f, 0.75f, 0.25f, 1.0f, 0.0f, 0.625f, 0.375f, 0.875f, 0.5f, 0.9f, 0.1f, 0.66f, 0.33f, 0.8f, 0.2f, 0.5f };
    for (int i = 0; i < 16; ++i)
    {
        setPlain (valueIndex (i), values[i]);
        setPlain (curveIndex (i), (float) (i % 5));
    }
    setPlain (P::SequencerState, 1.0f);
    setPlain (P::SequencerLength, 16.0f);
    setPlain (P::SequencerRandomness, 30.0f);
    setDestination (P::SequencerDestination1, "Filter1Freq");
    setPlain (P::SequencerAmount1, 50.0f);
    sequencer->setFeedbackSlot (ContainerSupport::displaySlotOf (&kernel(), entry (P::SequencerFeedback)));
    sequencer->setRandomness (plain (P::SequencerRandomness) / 100.0f);
    sequencer->setStepsPerBeat (4.0f);
    prepareAudio();
    for (const float height : { 400.0f, 500.0f, 750.0f })
    {
        editor->setEditorHeight (height);
        sequencer->hideTitle();
        sequencer->setBounds (editor->units (10), editor->units (10), editor->units (640), editor->units (200));
        runAudio (37);
        deliver();
        sequencer->refresh();
        ASSERT_NE (sequencer->playheadStep, nullptr) << "the running transport shows a play position";
        writeViewPicture (renderComponent (*sequencer, juce::Colour (Palette::background)),
                          "curve-sequencer_" + juce::String ((int) height));
        sequencer->setGreyedOut (true);
        writeViewPicture (renderComponent (*sequencer, juce::Colour (Palette::background)),
                          "curve-sequencer_greyed_" + juce::String ((int) height));
        sequencer->setGreyedOut (false);
    }
}

// A grid whose owner gives it no lines of its own shows the usual fractions of the range, top
// down, each labelled, all at alpha 0.4 (0.8 x 0.4 x 255 = 82 of white), and no other line.
TEST (CurveSequencerGridDefaults, SevenLabelledFractionsAtFourTenthsAlpha)
{
    CurveSequencerGrid grid;
    const std::vector<std::pair<float, const char*>> expected { { 1.0f, "1" },         { 0.75f, "3/4" }, { 2.0f / 3.0f, "2/3" }, { 0.5f, "1/2" },
                                                               { 1.0f / 3.0f, "1/3" }, { 0.25f, "1/4" }, { 0.0f, "0" } };
    ASSERT_EQ (grid.lines.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_FLOAT_EQ (grid.lines[i].value, expected[i].first) << i;
        EXPECT_EQ (grid.lines[i].label, expected[i].second) << i;
        EXPECT_FALSE (grid.lines[i].labelBelow) << i;
        EXPECT_FLOAT_EQ (grid.lines[i].alpha, 0.4f) << i;
    }

    // Drawn: one line of that faint white at each inner fraction, none between them; each label
    // shown just above its line, at the right.
    grid.setSize (320, 400);
    const auto image = renderComponent (grid, juce::Colours::black);
    writePictureTo ("pictures/views", image, "curve-grid-default-lines");
    const float H = 400.0f * grid.stepAreaFraction;
    // A line is 0.5 pixels thick: its light spread over the rows around it adds up to half its alpha.
    const auto lightAround = [&image] (float y)
    {
        float sum = 0.0f;
        for (int row = (int) y - 2; row <= (int) y + 2; ++row)
            sum += (float) image.getPixelAt (10, row).getRed();
        return sum;
    };
    for (const float value : { 0.75f, 2.0f / 3.0f, 0.5f, 1.0f / 3.0f, 0.25f })
        EXPECT_NEAR (lightAround ((1.0f - value) * H), 0.5f * 82.0f, 8.0f) << value;
    for (const float value : { 5.0f / 6.0f, 7.0f / 12.0f, 1.0f / 6.0f })
        EXPECT_LT (lightAround ((1.0f - value) * H), 4.0f) << "no line at " << value;
    for (std::size_t i = 0; i < grid.labels.size(); ++i)
    {
        const auto& label = *grid.labels[i];
        EXPECT_TRUE (label.isVisible()) << i;
        EXPECT_EQ (label.getText(), expected[i].second) << i;
        const float y = (1.0f - expected[i].first) * H;
        EXPECT_NEAR ((float) label.getY(), y - 1.5f * label.getFont().getHeight(), 1.0f) << i;
        EXPECT_EQ (label.getJustificationType(), juce::Justification::right) << i;
    }
}
