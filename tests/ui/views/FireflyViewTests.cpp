/*
 * Checks the firefly view from its text formatting up to the factory that builds it. The tests
 * write four floats to the kernel's display slot, call refresh to make the view take them in, then
 * read labels, wing bounds and colours, or count repaints. The first two floats open and close the
 * upper and lower pair of wings, the last two are frequencies shown as note, offset and hertz. Odd
 * input such as NaN, infinity, negative values and a view without a slot is covered too.
 */
#include "ModViewTestSupport.h"

#include "ui/views/ViewContainerBuilder.h"
#include "ui/views/FireflyView.h"

#include <limits>

namespace
{
class FireflyViewTest : public ViewUnderTest<ModViewTest, FireflyViewContainer, 240, 160>
{
protected:
    std::unique_ptr<FireflyViewContainer> makeContainer() override
    {
        return std::make_unique<FireflyViewContainer> (mod->entryAt (ModIndex::Firefly), "firefly");
    }
    // The view notices nothing until refresh is called, so a test can publish the same or new
    // values and see what that one refresh does.
    void publish (float upper, float lower, float first, float second)
    {
        auto* slot = mod->slot (ModIndex::Firefly);
        slot[0] = upper;
        slot[1] = lower;
        slot[2] = first;
        slot[3] = second;
    }
};
} // namespace

TEST_F (FireflyViewTest, FrequencyReadouts)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float hertz;
        const char* text;
    };
    // The note number is 69 + 12 * log2 (hertz / 440), split into the nearest note and a signed
    // remainder. For 6 Hz that is about -5.36, so note -5, which is G-2, and -0.36. Zero and
    // negative frequencies have no logarithm and show the fixed note C-126, with the hertz line
    // still giving the input.
    const Case cases[] = {
        { 450.0f, "A4\n+0.39\n450.0Hz" },  { 430.0f, "A4\n-0.40\n430.0Hz" },   { 6.0f, "G-2\n-0.36\n6.0Hz" },
        { 0.0f, "C-126\n0.00\n0.0Hz" },    { -5.0f, "C-126\n0.00\n-5.0Hz" },   { 880.0f, "A5\n-0.00\n880.0Hz" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (FireflyViewContainer::frequencyText (c.hertz), juce::String (c.text)) << c.hertz;

    // A tiny negative remainder keeps its sign.
    EXPECT_TRUE (FireflyViewContainer::frequencyText (439.99f).startsWith ("A4\n-0.00\n"));
    // Frequencies no note can name must not overflow the note number.
    EXPECT_TRUE (FireflyViewContainer::frequencyText (inf).contains ("\n0.00\n"));
    // The largest float is near 2 to the power of 128, which makes a note number of about 1500.
    // The name is left open; there just has to be a text.
    EXPECT_TRUE (FireflyViewContainer::frequencyText (std::numeric_limits<float>::max()).isNotEmpty());
    EXPECT_TRUE (FireflyViewContainer::frequencyText (std::numeric_limits<float>::quiet_NaN()).startsWith ("C-126\n"));

    EXPECT_EQ (FireflyViewContainer::noteName (69), "A4");
    EXPECT_EQ (FireflyViewContainer::noteName (60), "C4");
    // The octave must round down for negative notes: -5 / 12 gives -1, less 1 is -2, where cutting
    // towards zero would give G-1. -12 divides evenly and must not be moved down once more.
    EXPECT_EQ (FireflyViewContainer::noteName (-5), "G-2");
    EXPECT_EQ (FireflyViewContainer::noteName (-12), "C-2");
}

TEST_F (FireflyViewTest, RefreshUpdatesLabelsAndRepaintsOnlyOnAChange)
{
    publish (0.2f, 0.4f, 450.0f, 6.0f);
    view->refresh();
    EXPECT_EQ (view->labels[0]->getText(), "A4\n+0.39\n450.0Hz");
    EXPECT_EQ (view->labels[1]->getText(), "G-2\n-0.36\n6.0Hz");
    EXPECT_FLOAT_EQ (view->wingValues[1], 0.4f);

    // A refresh that rewrote the labels would wipe out this text. It is set before the counting
    // starts, so its own repaint is not counted.
    view->labels[0]->setText ("marker", juce::dontSendNotification);
    auto& counter = countRepaints();
    view->refresh();
    EXPECT_EQ (counter.count, 0) << "an unchanged slot repaints nothing";
    EXPECT_EQ (view->labels[0]->getText(), "marker") << "and updates no label";

    publish (0.5f, 0.4f, 450.0f, 6.0f);
    view->refresh();
    EXPECT_GT (counter.count, 0);

    // Toggling the active flag alone repaints and turns the upper wings green.
    counter.count = 0;
    view->active = true;
    view->refresh();
    EXPECT_GT (counter.count, 0);
    renderComponent (*view);
    EXPECT_TRUE (view->wings[0]->lit);
    EXPECT_EQ (view->wings[1]->fillColour().getGreen() > view->wings[1]->fillColour().getBlue(), true);
    // Equal red and blue mean a colour without the tint that the active flag gives the upper pair.
    EXPECT_FALSE (view->wings[2]->fillColour().getRed() != view->wings[2]->fillColour().getBlue()) << "lower wings stay white-grey";

    // A slot stuck at NaN does not repaint every tick.
    publish (std::numeric_limits<float>::quiet_NaN(), 0.4f, std::numeric_limits<float>::quiet_NaN(), 6.0f);
    // NaN never equals itself, so a plain comparison with the last values would report a change
    // each time. This first refresh may repaint as it takes the values in; the second must not.
    view->refresh();
    counter.count = 0;
    view->refresh();
    EXPECT_EQ (counter.count, 0);
}

TEST_F (FireflyViewTest, WingsOpenAndDarkenWithTheirValues)
{
    const int w = view->getWidth();
    const int h = view->getHeight();
    publish (0.0f, 1.0f, 100.0f, 200.0f);
    view->refresh();
    renderComponent (*view);
    // An open upper wing spans a quarter of the width beside the centre line, and the left one
    // stops a pixel short of it. At a width of 240 that gives 60 to 119 and 120 to 180.
    EXPECT_EQ (view->wings[0]->getBounds(), juce::Rectangle<int>::leftTopRightBottom (w / 4, 0, (int) (w / 2.0f - 1.0f), h));
    EXPECT_EQ (view->wings[1]->getBounds(), juce::Rectangle<int>::leftTopRightBottom (w / 2, 0, (int) (w / 2.0f + w / 4.0f), h));
    EXPECT_LE (view->wings[2]->getWidth(), 1) << "a value of 1 closes the wing";
    EXPECT_EQ (view->wings[0]->fillColour(), juce::Colour (Palette::accentBlue)) << "open: full colour";
    const auto closed = view->wings[3]->fillColour();
    EXPECT_LT (closed.getRed(), 255);

    // A negative or NaN value is an open wing: no NaN colour, no wing flipped across the centre.
    for (float bad : { -3.0f, std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (bad);
        publish (bad, bad, 100.0f, 200.0f);
        view->refresh();
        renderComponent (*view);
        EXPECT_EQ (view->wings[0]->fillColour(), juce::Colour (Palette::accentBlue));
        EXPECT_LE (view->wings[0]->getRight(), w / 2);
        EXPECT_GE (view->wings[1]->getX(), w / 2);
    }
}

TEST_F (FireflyViewTest, LaysItselfOutWithoutAParentOrADisplaySlot)
{
    FireflyViewContainer loose (nullptr, "loose");
    loose.setSize (200, 100);
    // The height is 0.18 * 100 = 18, which puts the top at 100 - 18 = 82. The width is a quarter
    // of 200, so the second label starts at 200 - 50 = 150.
    EXPECT_EQ (loose.labels[0]->getBounds(), juce::Rectangle<int> (0, 82, 50, 18)) << "the readouts scale with its own height";
    EXPECT_EQ (loose.labels[1]->getX(), 150);
    loose.refresh();
    EXPECT_TRUE (loose.labels[0]->getText().isEmpty());
    auto image = renderComponent (loose, juce::Colours::black);
    // At a width of 200 the open left wing covers x from 50 to 99, and 75 lies well inside it.
    EXPECT_NE (image.getPixelAt (75, 30), juce::Colours::black) << "the open upper wing";

    // In a section the readouts follow the section's height.
    EXPECT_EQ (view->labels[0]->getHeight(), (int) (0.18f * (float) editor->getHeight()));
}

TEST_F (FireflyViewTest, FactoryBuildsKindTwentyFive)
{
    ViewContainerBuilder builder;
    std::unique_ptr<UIContainer> built (builder.build (mod->entryAt (ModIndex::Firefly), "firefly", ContainerKind::FireflyView, {}, {}, {}));
    auto* firefly = dynamic_cast<FireflyViewContainer*> (built.get());
    ASSERT_NE (firefly, nullptr);
    EXPECT_TRUE (firefly->needsRefresh);
    const auto modBindings = makeBindings (*mod);
    firefly->attach (*modBindings);
    EXPECT_EQ (firefly->displaySlot.first, mod->slot (ModIndex::Firefly));
    // The view's data is four floats, as publish writes them, so a shorter slot would not hold a
    // full set.
    EXPECT_GE (firefly->displaySlot.count, 4);
}
