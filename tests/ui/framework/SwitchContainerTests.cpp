/*
 * Covers the controls that are clicked rather than dragged: on/off switches, push buttons, radio
 * buttons, and groups of switches, some of which share the bits of one parameter. A value reaches
 * a control in two steps, deliver() and then refresh(), and shows as toggle states. A left click
 * goes the other way and writes the parameter, which the tests read back as a plain value, while a
 * right click asks the editor for a value entry. Many checks build on the state left by the one
 * before, so the order within a test matters.
 */
#include "ContainerTestSupport.h"

#include "ui/framework/OnOffContainer.h"
#include "ui/framework/OnOffGroupContainer.h"
#include "ui/framework/RadioContainer.h"
#include "ui/framework/SimpleButtonContainer.h"
#include "ui/framework/look/DesignFont.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// Adds nothing to the common fixture; it only gives these tests a suite name of their own.
class SwitchTest : public ContainerTest
{
};

// Counts the tree-state notifications of one parameter.
struct ChangeCounter : juce::AudioProcessorValueTreeState::Listener
{
    // The tree calls this on the thread that changes the parameter, which is not the test's own
    // thread when automation is imitated, so the count has to be atomic.
    void parameterChanged (const juce::String&, float) override { ++count; }
    std::atomic<int> count { 0 };
};
} // namespace

TEST_F (SwitchTest, OnOffTextsComeFromTheItems)
{
    struct Case
    {
        std::vector<std::string> items;
        const char* on;
        const char* off;
    };
    // One item serves as the text for both states, and two give on first and off second. With no
    // item or with three, the switch falls back to ON and OFF.
    const Case cases[] = { { {}, "ON", "OFF" }, { { "A", "B", "C" }, "ON", "OFF" }, { { "A" }, "A", "A" }, { { "Pre", "Post" }, "Pre", "Post" } };
    for (const auto& c : cases)
    {
        OnOffContainer container (processor->parameterAt (TestIndex::Power), "power", c.items);
        EXPECT_EQ (container.lookAndFeel.onText, c.on);
        EXPECT_EQ (container.lookAndFeel.offText, c.off);
    }
}

TEST_F (SwitchTest, OnOffShowsTheNearestIntegerAtTheNextRefresh)
{
    OnOffContainer container (processor->parameterAt (TestIndex::Power), "power", {});
    place (container, 80, 60);
    // Until a value was delivered and refreshed, the button need not match the parameter, so the
    // starting state is brought in first.
    deliver();
    container.refresh();
    EXPECT_TRUE (container.button->getToggleState()) << "Power starts on";

    // The value is rounded and anything but 0 counts as on: 0.4 and -0.4 round to 0 and are off,
    // 0.5 rounds up to 1, 1.7 gives 2, and -0.6 gives -1, which is on as well.
    const std::pair<float, bool> cases[] = { { 0.4f, false }, { 0.5f, true }, { 1.7f, true }, { -0.4f, false }, { -0.6f, true }, { 0.0f, false } };
    for (const auto& [value, on] : cases)
    {
        // The value is handed to the bindings directly and not set through the processor, so the
        // control can be shown values such as 1.7 that a switch would not normally take.
        bindings->markChanged (TestIndex::Power, value);
        deliver();
        container.refresh();
        EXPECT_EQ (container.button->getToggleState(), on) << value;
    }
}

TEST_F (SwitchTest, OnOffClickWritesTheOppositeInOneUndoStepAndIgnoresTheRightButton)
{
    OnOffContainer container (processor->parameterAt (TestIndex::Power), "power", {});
    place (container, 80, 60);
    deliver();
    container.refresh();
    ASSERT_EQ (processor->plain (TestIndex::Power), 1.0f);

    // The right click comes first, while the parameter is still 1, so that a wrong write would
    // show up as 0.
    rightClick (*container.button);
    EXPECT_EQ (processor->plain (TestIndex::Power), 1.0f);
    EXPECT_TRUE (container.button->getToggleState());
    ASSERT_EQ (editor->requests.size(), 1u);
    EXPECT_EQ (editor->requests[0][0].title, "POWER");

    // The click writes the opposite of what is shown, 1 to 0, and the write must be undoable as
    // one step.
    EXPECT_EQ (undoStepsOf ([&] { leftClick (*container.button); }), 1);
    EXPECT_EQ (processor->plain (TestIndex::Power), 0.0f);
    deliver();
    container.refresh();
    EXPECT_FALSE (container.button->getToggleState());
}

TEST_F (SwitchTest, OnOffTakesHostChangesFromAnotherThreadWithoutWritingBack)
{
    OnOffContainer container (processor->parameterAt (TestIndex::Power), "power", {});
    place (container, 80, 60);
    deliver();
    container.refresh();
    ChangeCounter counter;
    // The listener is registered after the first refresh, so it counts only what happens from the
    // automation write onwards.
    processor->parameters.addParameterListener ("Power", &counter);

    std::thread automation ([this] { processor->setPlain (TestIndex::Power, 0.0f); });
    automation.join();
    // The parameter is already 0 here, but the button must wait for deliver() and refresh().
    EXPECT_TRUE (container.button->getToggleState()) << "the button changes only on the message thread";
    deliver();
    container.refresh();
    EXPECT_FALSE (container.button->getToggleState());
    // The one notification is that of the automation write itself. A control that treated showing
    // the new value as a click would toggle the parameter and raise the count.
    EXPECT_EQ (counter.count.load(), 1) << "showing the value wrote nothing back";
    // The tree keeps a plain pointer to the counter, which is a local variable, so it has to be
    // removed before the test returns.
    processor->parameters.removeParameterListener ("Power", &counter);
}

TEST_F (SwitchTest, OnOffGreyingAndColour)
{
    OnOffContainer container (processor->parameterAt (TestIndex::Power), "power", {});
    place (container, 80, 60);
    container.setColour (Palette::accentRed);
    EXPECT_EQ (container.lookAndFeel.accentColour, juce::Colour (Palette::accentRed));
    container.setGreyedOut (true);
    EXPECT_TRUE (container.lookAndFeel.greyedOut);
    // The greyed title is white at an alpha of 0x66, that is 102 of 255 or 40 %.
    EXPECT_EQ (container.titleLabel->findColour (juce::Label::textColourId).getARGB(), 0x66ffffffu);
    container.setGreyedOut (false);
    EXPECT_FALSE (container.lookAndFeel.greyedOut);
}

TEST_F (SwitchTest, OnOffWithAnUnknownParameterStaysUnbound)
{
    // A display-only entry has no host parameter: nothing is attached and a click writes nothing.
    OnOffContainer container (nullptr, "none", {});
    place (container, 80, 60);
    // The click and the refresh both have to cope with the null parameter.
    leftClick (*container.button);
    deliver();
    container.refresh();
    EXPECT_EQ (container.hostParameter, nullptr);
}

TEST_F (SwitchTest, SimpleButtonReportsLeftClicksToItsDelegateOnly)
{
    struct Delegate : SimpleButtonContainerDelegate
    {
        void buttonClicked (SimpleButtonContainer* c) override { clicked.push_back (c); }
        std::vector<SimpleButtonContainer*> clicked;
    } delegate;

    // Created after the delegate and therefore destroyed before it, so the container does not
    // outlive the object it points to.
    SimpleButtonContainer container (nullptr, "Reset Steps");
    place (container, 100, 40);
    EXPECT_EQ (container.button->getButtonText(), "Reset Steps");
    EXPECT_FALSE (container.showTitle);
    EXPECT_FALSE (container.needsRefresh);
    // Without a title above it, the button starts right at the top margin.
    EXPECT_EQ (container.button->getY(), (int) container.getTopMargin());

    // There is no delegate yet. The click must do no harm, and it must not be kept and reported
    // once a delegate is set, which the check for an empty list below also covers.
    leftClick (*container.button);
    container.delegate = &delegate;
    rightClick (*container.button);
    EXPECT_TRUE (delegate.clicked.empty());
    leftClick (*container.button);
    ASSERT_EQ (delegate.clicked.size(), 1u);
    EXPECT_EQ (delegate.clicked[0], &container);
}

TEST_F (SwitchTest, RadioBuildsButtonsFromItemsOrValueTexts)
{
    // The items decide the number of buttons, even though Shape has four value texts of its own.
    RadioContainer fromItems (processor->parameterAt (TestIndex::Shape), "shape", { "Off", "Pre", "Post" });
    ASSERT_EQ (fromItems.buttons.size(), 3u);
    EXPECT_EQ (fromItems.buttons[2]->getButtonText(), "Post");

    RadioContainer fromTexts (processor->parameterAt (TestIndex::Shape), "shape", {});
    ASSERT_EQ (fromTexts.buttons.size(), 4u);
    EXPECT_EQ (fromTexts.buttons[0]->getButtonText(), "Hard");
    EXPECT_EQ (fromTexts.buttons[3]->getButtonText(), "Wrap");

    // Drive offers neither items nor value texts. The control then has no buttons, and its layout
    // and refresh must work with the empty list.
    RadioContainer none (processor->parameterAt (TestIndex::Drive), "drive", {});
    EXPECT_TRUE (none.buttons.empty());
    place (none, 80, 100);
    deliver();
    none.refresh();
}

TEST_F (SwitchTest, RadioSwitchesTheTruncatedChoiceOnAtTheNextRefresh)
{
    RadioContainer radio (processor->parameterAt (TestIndex::Shape), "shape", { "Off", "Pre", "Post" });
    place (radio, 80, 120);
    deliver();
    radio.refresh();
    EXPECT_TRUE (radio.buttons[1]->getToggleState()) << "Shape starts at 1";

    // The fraction is cut off, not rounded as in the on/off switch, so 2.9 selects button 2. A
    // choice without a button, 3.0 or -1.0, leaves the buttons as they were; both expect 2 only
    // because 2.9 came before them.
    const std::pair<float, int> cases[] = { { 2.0f, 2 }, { 0.0f, 0 }, { 2.9f, 2 }, { 3.0f, 2 }, { -1.0f, 2 }, { 1.0f, 1 } };
    for (const auto& [value, on] : cases)
    {
        bindings->markChanged (TestIndex::Shape, value);
        deliver();
        radio.refresh();
        // Checks all three buttons and not just the selected one, so that a button left on from
        // the previous value is noticed.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (radio.buttons[(std::size_t) i]->getToggleState(), i == on) << value << " button " << i;
    }
}

TEST_F (SwitchTest, RadioClickWritesItsValueInOneUndoStep)
{
    RadioContainer radio (processor->parameterAt (TestIndex::Shape), "shape", { "Hard", "Soft", "Fold", "Wrap" });
    place (radio, 80, 160);
    deliver();
    radio.refresh();

    // The button's index is the value it writes: the fourth button gives 3.
    EXPECT_EQ (undoStepsOf ([&] { leftClick (*radio.buttons[3]); }), 1);
    EXPECT_EQ (processor->plain (TestIndex::Shape), 3.0f);
    deliver();
    radio.refresh();
    EXPECT_TRUE (radio.buttons[3]->getToggleState());
    EXPECT_FALSE (radio.buttons[1]->getToggleState());

    // The right button neither switches nor writes; it opens the value editor.
    rightClick (*radio.buttons[0]);
    EXPECT_EQ (processor->plain (TestIndex::Shape), 3.0f);
    EXPECT_FALSE (radio.buttons[0]->getToggleState());
    ASSERT_EQ (editor->requests.size(), 1u);
    EXPECT_EQ (editor->requests[0][0].parameter, processor->parameterAt (TestIndex::Shape));
}

TEST_F (SwitchTest, NormalisedRadioMapsButtonsOntoZeroToOne)
{
    // With n buttons, button i stands for i / (n - 1). Four buttons stand for 0, 1/3, 2/3 and 1,
    // so the last one writes 3 / 3 = 1.
    RadioContainer radio (processor->parameterAt (TestIndex::Drive), "drive", { "A", "B", "C", "D" });
    radio.normalised = true;
    place (radio, 80, 160);
    bindings->markChanged (TestIndex::Drive, 0.5f);
    deliver();
    radio.refresh();
    EXPECT_TRUE (radio.buttons[2]->getToggleState()) << "round (0.5 x 3) = 2";
    leftClick (*radio.buttons[3]);
    EXPECT_EQ (processor->plain (TestIndex::Drive), 1.0f);

    // A single button has no steps: any value selects it and it writes 0.
    RadioContainer single (processor->parameterAt (TestIndex::Drive), "drive", { "Only" });
    single.normalised = true;
    place (single, 80, 60, 100);
    bindings->markChanged (TestIndex::Drive, 0.7f);
    deliver();
    single.refresh();
    EXPECT_TRUE (single.buttons[0]->getToggleState());
    // The parameter is moved away from 0 and the button switched off silently, so that the click
    // has something to select and its write of 0 can be told from no write at all.
    processor->setPlain (TestIndex::Drive, 0.6f);
    single.buttons[0]->setToggleState (false, juce::dontSendNotification);
    leftClick (*single.buttons[0]);
    EXPECT_EQ (processor->plain (TestIndex::Drive), 0.0f);
}

TEST_F (SwitchTest, RadioStacksItsButtonsBelowTheTitle)
{
    RadioContainer radio (processor->parameterAt (TestIndex::Shape), "shape", { "Hard", "Soft", "Fold", "Wrap" });
    // With all margins off, only the title and the gaps take height away from the buttons.
    radio.marginFlags = { false, false, false, false };
    place (radio, 80, 160);
    const float gap = 0.5f * getLineThickness (editor->metrics);
    // Four buttons have three gaps between them. With a height of 160, a title of 16 and a gap of
    // 1, a button is 141 / 4 = 35.25 high and the tops are 16, 52.25, 88.5 and 124.75. Each is cut
    // to whole pixels only at the end, so the rounding does not build up down the stack.
    const float bh = ((float) radio.getHeight() - radio.titleHeight - 3 * gap) / 4;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (radio.buttons[(std::size_t) i]->getBounds(),
                   juce::Rectangle<int> (0, (int) (radio.titleHeight + i * bh + i * gap), radio.getWidth(), (int) bh))
            << i;
}

TEST (BitFlagsGroup, BitCountFromTheRange)
{
    // The count is the largest number of bits that can all be set without exceeding the maximum.
    // Three bits need 7, so a maximum of 6 has room for two, whose sum is 3.
    const std::pair<float, int> cases[] = { { 7.0f, 3 }, { 6.0f, 2 }, { 0.0f, 0 }, { 1.0f, 1 }, { 255.0f, 8 } };
    for (const auto& [maximum, bits] : cases)
    {
        Parameter p (0, "Bits", 0.0f, maximum, 0.0f, { ParameterFlags::Stepped }, 1.0f);
        EXPECT_EQ (BitFlagsGroupContainer::bitCountOf (&p), bits) << maximum;
    }
    EXPECT_EQ (BitFlagsGroupContainer::bitCountOf (nullptr), 0);
}

TEST_F (SwitchTest, BitFlagSwitchesSetAndClearTheirOwnBits)
{
    BitFlagsGroupContainer group (processor->parameterAt (TestIndex::Flags), "flags", { "One", "Two", "Four" });
    place (group, 160, 100);
    ASSERT_EQ (group.children.size(), 3u);
    deliver();
    group.refresh();
    // The group stores its children by a base type; all of them are bit switches here, which makes
    // the static cast valid.
    auto switchAt = [&] (int i) { return static_cast<BitFlagsContainer*> (group.children[(std::size_t) i].get()); };
    // The switch at index i owns the bit 1 << i, so index 1 has the mask 2.
    EXPECT_EQ (switchAt (1)->mask, 2);
    // Flags starts at 5.
    EXPECT_TRUE (switchAt (0)->button->getToggleState());
    // 5 is 4 + 1, so the first and third switches are on and the middle one is off.
    EXPECT_FALSE (switchAt (1)->button->getToggleState());
    EXPECT_TRUE (switchAt (2)->button->getToggleState());

    EXPECT_EQ (undoStepsOf ([&] { leftClick (*switchAt (1)->button); }), 1);
    // A click changes one bit and keeps the others: 5 with bit 2 set is 7, and 7 with bit 1
    // cleared is 6.
    EXPECT_EQ (processor->plain (TestIndex::Flags), 7.0f);
    deliver();
    group.refresh();
    leftClick (*switchAt (0)->button);
    EXPECT_EQ (processor->plain (TestIndex::Flags), 6.0f);
    deliver();
    group.refresh();
    EXPECT_FALSE (switchAt (0)->button->getToggleState());
    EXPECT_TRUE (switchAt (1)->button->getToggleState());

    // The nearest integer decides what a switch shows.
    bindings->markChanged (TestIndex::Flags, 2.6f);
    deliver();
    switchAt (0)->refresh();
    // 2.6 rounds to 3, which contains bit 1, so the first switch is on. Cutting off the fraction
    // would give 2 and leave it off.
    EXPECT_TRUE (switchAt (0)->button->getToggleState());
}

TEST_F (SwitchTest, AllOnWritesEveryBitNotTheRangesEnd)
{
    // Range 0...6 holds two flags: all on is 3.
    BitFlagsGroupContainer group (processor->parameterAt (TestIndex::Routes), "routes", { "A", "B" });
    place (group, 160, 60);
    ASSERT_EQ (group.children.size(), 2u);
    // The handler is called directly and without a button, so it must not use its argument. The
    // first call finds flags missing and sets both, 1 + 2 = 3; the second finds them all set and
    // clears them.
    group.buttonClicked (nullptr);
    EXPECT_EQ (processor->plain (TestIndex::Routes), 3.0f);
    group.buttonClicked (nullptr);
    EXPECT_EQ (processor->plain (TestIndex::Routes), 0.0f);

    // This group is never placed in the editor, so its click must not write. The parameter is 0 at
    // this point, and a write would show up as 3.
    BitFlagsGroupContainer unattached (processor->parameterAt (TestIndex::Routes), "routes", {});
    unattached.buttonClicked (nullptr);
    EXPECT_EQ (processor->plain (TestIndex::Routes), 0.0f);
}

TEST_F (SwitchTest, GroupsLayOutTwoColumnsAndForwardToEverySwitch)
{
    // Power is listed twice on purpose: each entry gets a switch of its own, even for the same
    // parameter.
    OnOffGroupContainer three ({ processor->parameterAt (TestIndex::Power), processor->parameterAt (TestIndex::Sync), processor->parameterAt (TestIndex::Power) },
                               "switches", { "Power" });
    place (three, 160, 100);
    ASSERT_EQ (three.children.size(), 3u);
    const auto a = three.children[0]->getBounds(), b = three.children[1]->getBounds(), c = three.children[2]->getBounds();
    EXPECT_EQ (a.getY(), b.getY());
    EXPECT_LT (a.getRight(), b.getX());
    // An odd last switch gets a row to itself and spans both columns. Its right edge may differ by
    // one pixel, because the column widths are cut to whole pixels.
    EXPECT_GT (c.getY(), a.getBottom());
    EXPECT_EQ (c.getX(), a.getX());
    EXPECT_NEAR (c.getRight(), b.getRight(), 1);

    // The item goes to the first switch only; the others say ON / OFF.
    auto* first = static_cast<OnOffContainer*> (three.children[0].get());
    auto* second = static_cast<OnOffContainer*> (three.children[1].get());
    EXPECT_EQ (first->lookAndFeel.onText, "Power");
    EXPECT_EQ (second->lookAndFeel.onText, "ON");
    // The group has a title of its own, so its switches show none.
    EXPECT_FALSE (first->showTitle);

    three.setColour (Palette::accentOrange);
    three.setGreyedOut (true);
    for (auto& child : three.children)
    {
        auto* s = static_cast<OnOffContainer*> (child.get());
        EXPECT_EQ (s->lookAndFeel.accentColour, juce::Colour (Palette::accentOrange));
        EXPECT_TRUE (s->lookAndFeel.greyedOut);
    }

    OnOffGroupContainer four ({ processor->parameterAt (TestIndex::Power), processor->parameterAt (TestIndex::Sync), processor->parameterAt (TestIndex::Power),
                                processor->parameterAt (TestIndex::Sync) },
                              "switches", {});
    place (four, 160, 100, 200);
    // With an even number the last row is shared like the first, so the fourth switch is not
    // stretched.
    EXPECT_EQ (four.children[3]->getWidth(), four.children[2]->getWidth());
    EXPECT_EQ (four.children[3]->getY(), four.children[2]->getY());
}
