/*
 * Checks a MutableContainer from outside: how its rows share the height by weight, what a right
 * click on a row opens, and how value texts and greying follow the parameters. The fixture builds
 * the view over three parameters, gives it two rows and points it at a description table keyed by
 * mode name. A row's position in the view picks its entry in that table. Parameter changes take
 * three steps: set the value on fx, call deliver(), then refresh the view. Texts are unchanged
 * until that last step.
 */
#include "EffectsViewTestSupport.h"

#include "ui/views/ViewContainerBuilder.h"
#include "ui/views/MutableContainer.h"

#include <thread>

namespace
{
// Converts values in place from 0..1 to the range along a square curve, so a linear reading would
// be noticed: 0.5 in 0..100 becomes 0 + 100 * 0.25 = 25, not 50.
void squareOfRange (float minimum, float maximum, float* data, int count)
{
    for (int i = 0; i < count; ++i)
        data[i] = minimum + (maximum - minimum) * data[i] * data[i];
}

class MutableContainerTest : public EffectsViewTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first because the view is built from fx's parameters.
        EffectsViewTest::SetUp();
        view = std::make_unique<MutableContainer> (
            std::vector<Parameter*> { fx->parameterAt (FxIndex::MutableA), fx->parameterAt (FxIndex::MutableB), fx->parameterAt (FxIndex::MutableC) },
            "mutable");
        specs["Volume"] = { &levelEntry, &curveEntry, &scaleEntry };
        // The view gets a pointer to the fixture's map, so later edits of specs reach it without
        // another assignment.
        view->rowSpecs = &specs;
        // Weights 1 and 3 make four parts of the 200 pixel height set below: 50 pixels for the
        // slider and 150 for the knob.
        addRow (view->sliders[0].get(), 1);
        addRow (view->knobs[1].get(), 3);
        view->needsRefresh = true;
        placeFx (*view, 100, 100);
        view->setSize (200, 200);
    }
    void TearDown() override
    {
        // The view refers to fx's parameters and was placed through the base fixture, so it goes
        // before the base is torn down.
        view.reset();
        EffectsViewTest::TearDown();
    }
    // A row only points at its component; the view keeps owning it, so clearing the rows destroys
    // no control.
    void addRow (UIContainer* component, int weight)
    {
        component->setVisible (true);
        view->rows.push_back (std::make_unique<MutableRow> (MutableRow { component, weight }));
    }

    // The last field is the index of the row to grey while this row's value is zero. Here 2 is the
    // row that one test adds, -1 in the next description matches no row, and 7 in the third lies
    // past the end.
    MutableRowSpec levelSpec { 5.0f, 0.0f, 10.0f, " dB", nullptr, nullptr, 2 };
    MutableRowSpec curveSpec { 0.0f, 0.0f, 100.0f, " %", squareOfRange, nullptr, -1 };
    MutableRowSpec scaleSpec { 0.0f, 0.0f, 1.0f, "", nullptr, nullptr, 7 };
    MutableRowEntry levelEntry { "LEVEL", &levelSpec };
    MutableRowEntry curveEntry { "CURVE", &curveSpec };
    MutableRowEntry scaleEntry { "SCALE", &scaleSpec };
    MutableContainer::RowSpecs specs;
    std::unique_ptr<MutableContainer> view;
};
} // namespace

TEST_F (MutableContainerTest, RowsStackByWeightAndRightClicksOpenTheirDescriptions)
{
    renderComponent (*view);
    EXPECT_EQ (view->sliders[0]->getBounds(), juce::Rectangle<int> (0, 0, 200, 50));
    EXPECT_EQ (view->knobs[1]->getBounds(), juce::Rectangle<int> (0, 50, 200, 150));
    EXPECT_FALSE (view->knobs[0]->isVisible()) << "controls not in a row stay hidden";

    // The edge at 50 belongs to the lower row. A height past the bottom gives the row count, 2,
    // instead of being clamped to the last row.
    const std::pair<float, int> rowsAt[] = { { 0, 0 }, { 49, 0 }, { 50, 1 }, { 60, 1 }, { 199, 1 }, { 250, 2 } };
    for (const auto& [y, row] : rowsAt)
        EXPECT_EQ (view->rowAt (y), row) << y;

    rightClick (*view->knobs[1]);
    ASSERT_EQ (editor->requests.size(), 1u);
    const auto& item = editor->requests[0].at (0);
    EXPECT_EQ (item.title, "CURVE");
    EXPECT_EQ (item.parameter, fx->parameterAt (FxIndex::MutableB));
    EXPECT_TRUE (item.hasCustomRange);
    EXPECT_EQ (item.maximum, 100.0f);
    EXPECT_EQ (item.unit, " %");
    EXPECT_EQ (item.toPlain, &squareOfRange);

    // Past the last row the press stands for the index after it, which the mode describes here.
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    view->mouseDown (mouseEvent (*view, { 10, 260 }, right));
    ASSERT_EQ (editor->requests.size(), 2u);
    EXPECT_EQ (editor->requests[1].at (0).title, "SCALE");
    // A mode without descriptions, a shorter description list, or none: nothing opens.
    view->modeName = "Pitch";
    view->mouseDown (mouseEvent (*view, { 10, 10 }, right));
    view->modeName = "Volume";
    // Two entries leave indices 0 and 1, so a press at 260, which stands for index 2, finds no
    // description.
    specs["Volume"].resize (2);
    view->mouseDown (mouseEvent (*view, { 10, 260 }, right));
    view->rowSpecs = nullptr;
    view->mouseDown (mouseEvent (*view, { 10, 10 }, right));
    // The count still comes from the two presses that opened something; the three after them added
    // nothing.
    EXPECT_EQ (editor->requests.size(), 2u);
}

TEST_F (MutableContainerTest, QueuedChangesSetValueTextsAndGreyTargetsAtTheNextRefresh)
{
    // The button becomes row 2, the grey target named by the description of row 0.
    addRow (view->onOffButton.get(), 1);
    fx->setPlain (FxIndex::MutableA, 0.5f);
    fx->setPlain (FxIndex::MutableB, 0.5f);
    deliver();
    EXPECT_EQ (view->sliders[0]->lookAndFeel.fixedText, "") << "nothing before the refresh";
    view->refresh();
    // This row has no conversion function, so 0.5 maps linearly onto 0..10.
    EXPECT_EQ (view->sliders[0]->lookAndFeel.fixedText, "5.0 dB");
    EXPECT_EQ (view->knobs[1]->lookAndFeel.fixedText, "25.0 %") << "through the row's conversion";
    EXPECT_FALSE (view->onOffButton->greyedOut);

    // Row 0 greys row 2 while its parameter is exactly 0.
    fx->setPlain (FxIndex::MutableA, 0.0f);
    deliver();
    view->refresh();
    EXPECT_TRUE (view->onOffButton->greyedOut);
    EXPECT_EQ (view->sliders[0]->lookAndFeel.fixedText, "0.0 dB");
    // 0.01 is only 0.1 dB in this range, yet it lifts the greying: the rule asks for exact zero,
    // not for a small value.
    fx->setPlain (FxIndex::MutableA, 0.01f);
    deliver();
    view->refresh();
    EXPECT_FALSE (view->onOffButton->greyedOut);

    // Row 2's description names a grey target that does not exist, and parameter C has no row's
    // text to set: both are passed over.
    fx->setPlain (FxIndex::MutableB, 0.0f);
    fx->setPlain (FxIndex::MutableC, 0.3f);
    deliver();
    view->refresh();
    // Changes for parameters with no row are dropped.
    view->rows.resize (1);
    fx->setPlain (FxIndex::MutableB, 0.9f);
    deliver();
    view->refresh();
    // The knob keeps the text of the earlier refresh, when its parameter was 0. Had the dropped
    // change reached it, 0.9 would read 81.0 %.
    EXPECT_EQ (view->knobs[1]->lookAndFeel.fixedText, "0.0 %");

    // No rows at all: nothing is laid out and nothing divides by a zero weight.
    view->rows.clear();
    fx->setPlain (FxIndex::MutableA, 0.7f);
    deliver();
    view->refresh();
    renderComponent (*view);
    EXPECT_EQ (view->rowAt (10), -1);
    // A lone row of weight 0 brings the weight sum to zero although a row exists, and must answer
    // like an empty view.
    addRow (view->sliders[2].get(), 0);
    renderComponent (*view);
    EXPECT_EQ (view->rowAt (10), -1);
}

TEST_F (MutableContainerTest, ScaleSwitchSetsNormalisedValuesAndTheFactoryNeedsThreeParameters)
{
    auto& buttons = view->scaleButtons->buttons;
    ASSERT_EQ (buttons.size(), 3u);
    const float expected[] = { 0.0f, 0.5f, 1.0f };
    for (int k = 0; k < 3; ++k)
    {
        // triggerClick() only posts the click, so the message loop has to run before the parameter
        // is read.
        buttons[(size_t) k]->triggerClick();
        pump();
        EXPECT_NEAR (fx->plain (FxIndex::MutableB), expected[k], 1e-5f) << k;
    }
    // The distances from 0.4 to the three button values are 0.4, 0.1 and 0.6, so the middle button
    // lights although no value matches exactly.
    fx->setPlain (FxIndex::MutableB, 0.4f);
    view->scaleButtons->refresh();
    EXPECT_TRUE (buttons[1]->getToggleState()) << "0.4 lies nearest to Major";

    ViewContainerBuilder builder;
    std::unique_ptr<UIContainer> built (builder.build (fx->entryAt (FxIndex::MutableA), "mutable", ContainerKind::Mutable,
                                                      { fx->entryAt (FxIndex::MutableB), fx->entryAt (FxIndex::MutableC) }, {}, {}));
    auto* mutableContainer = dynamic_cast<MutableContainer*> (built.get());
    ASSERT_NE (mutableContainer, nullptr);
    EXPECT_EQ (mutableContainer->children.size(), 8u);
    EXPECT_EQ (mutableContainer->modeName, "Volume");
    // One extra parameter is too few and fails on the count. The next call passes enough entries,
    // but Tail is a display slot, so it fails with a different exception.
    EXPECT_THROW (builder.build (fx->entryAt (FxIndex::MutableA), "m", ContainerKind::Mutable, { fx->entryAt (FxIndex::MutableB) }, {}, {}),
                  std::out_of_range);
    EXPECT_THROW (builder.build (fx->entryAt (FxIndex::MutableA), "m", ContainerKind::Mutable,
                                { fx->entryAt (FxIndex::MutableB), fx->entryAt (FxIndex::Tail) }, {}, {}),
                  std::invalid_argument);
}

TEST_F (MutableContainerTest, PicturesAtThreeSizes)
{
    view->rows.clear();
    addRow (view->knobs[0].get(), 3);
    addRow (view->sliders[1].get(), 1);
    addRow (view->scaleButtons.get(), 2);
    view->setColour (0xff54bd61);
    for (float height : { 400.0f, 500.0f, 750.0f })
    {
        editor->setEditorHeight (height);
        view->setBounds (editor->units (10), editor->units (10), editor->units (120), editor->units (220));
        // Both values shift with the height so that the pictures differ: at 400 they are 0.5 and
        // 0.49, at 750 they are 0.675 and 0.525. The second stays nearest to the middle scale
        // button throughout.
        fx->setPlain (FxIndex::MutableA, 0.3f + height / 2000.0f);
        fx->setPlain (FxIndex::MutableB, 0.45f + height / 10000.0f);
        deliver();
        view->refresh();
        pump();
        writeViewPicture (renderComponent (*view, juce::Colour (Palette::background)), "mutable-" + juce::String ((int) height));
    }
}
