/*
 * Exercises a dropdown that works in two ways: bound to a parameter, where a choice writes the
 * item's index as the plain value, or unbound, where it reports index and text to a delegate.
 * Choices come from the arrow buttons or from the combo box, and the label follows at the next
 * refresh() after deliver(). Item indices count from 0 and combo box IDs from 1, so ID 3 stands
 * for index 2. The tests also cover empty lists, headings, hidden arrows and greying.
 */
#include "ContainerTestSupport.h"

#include "ui/framework/DropdownListContainer.h"
#include "ui/framework/look/DesignFont.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
class DropdownTest : public ContainerTest
{
};

// Keeps the reports in the order they arrive, so a test can check both how many there were and
// what each one carried.
struct RecordingDelegate : DropdownListContainerDelegate
{
    void itemSelected (DropdownListContainer* container, int index, std::string text) override
    {
        // The text arrives by value, so it can be moved into the record.
        calls.push_back ({ container, index, std::move (text) });
    }
    struct Call
    {
        DropdownListContainer* container;
        int index;
        std::string text;
    };
    std::vector<Call> calls;
};
} // namespace

TEST (SplitAtCapitals, PutsABlankBeforeInnerCapitalsOnly)
{
    // The first letter gets no blank even when it is a capital, and a digit does not start a new
    // word: "Filter1Freq" splits just before the second F. Consecutive capitals are split one by
    // one, as "ABC" shows.
    const std::pair<const char*, const char*> cases[] = {
        { "LowPass", "Low Pass" }, { "HighShelf", "High Shelf" }, { "Filter1Freq", "Filter1 Freq" }, { "ABC", "A B C" }, { "", "" }, { "x", "x" },
    };
    for (const auto& [text, split] : cases)
        EXPECT_EQ (splitAtCapitals (text), split) << text;
}

TEST_F (DropdownTest, ItemsComeFromTheParametersTextsOrTheDescription)
{
    // A parameter with its own value texts wins over the list from the description, so "Ignored"
    // does not appear.
    DropdownListContainer texts (processor->parameterAt (TestIndex::Shape), "shape", { "Ignored" }, {});
    EXPECT_EQ (texts.items, juce::StringArray ({ "Hard", "Soft", "Fold", "Wrap" }));
    EXPECT_EQ (texts.comboBox->getNumItems(), 4);
    // The IDs are one above the index because a JUCE combo box reserves ID 0 for no selection.
    EXPECT_EQ (texts.comboBox->getItemId (3), 4);

    DropdownListContainer described (processor->entryAt (TestIndex::Activity), "filter", { "LowPass", "HighShelf" }, {});
    // An entry without a bound parameter takes its items from the description, with blanks put in
    // at the inner capitals.
    EXPECT_EQ (described.boundParameter, nullptr);
    EXPECT_EQ (described.items, juce::StringArray ({ "Low Pass", "High Shelf" }));
    EXPECT_FALSE (described.useItemColours);
}

TEST_F (DropdownTest, ArrowsStepAroundTheListInOneUndoStepEach)
{
    DropdownListContainer dropdown (processor->parameterAt (TestIndex::Shape), "shape", {}, {});
    place (dropdown, 150, 50);
    deliver();
    dropdown.refresh();
    EXPECT_EQ (dropdown.valueLabel->getText(), "Soft");

    // No deliver or refresh follows this write, yet the next arrow lands on 0. The step therefore
    // starts from the parameter's value 3 and not from the "Soft" last shown, which would have led
    // to 2.
    processor->setPlain (TestIndex::Shape, 3.0f);
    EXPECT_EQ (undoStepsOf ([&] { leftClick (*dropdown.nextButton); }), 1);
    EXPECT_EQ (processor->plain (TestIndex::Shape), 0.0f) << "next from the last item wraps to the first";
    EXPECT_EQ (undoStepsOf ([&] { leftClick (*dropdown.previousButton); }), 1);
    EXPECT_EQ (processor->plain (TestIndex::Shape), 3.0f) << "previous from the first wraps to the last";
    deliver();
    dropdown.refresh();
    EXPECT_EQ (dropdown.valueLabel->getText(), "Wrap");
    EXPECT_EQ (dropdown.comboBox->getSelectedId(), 4);

    // The right button steps nothing; it asks for the value editor.
    rightClick (*dropdown.nextButton);
    rightClick (*dropdown.comboBox);
    EXPECT_EQ (processor->plain (TestIndex::Shape), 3.0f);
    // One request for each right click; the second, from the combo box, names the same parameter.
    ASSERT_EQ (editor->requests.size(), 2u);
    EXPECT_EQ (editor->requests[1][0].parameter, processor->parameterAt (TestIndex::Shape));
}

TEST_F (DropdownTest, PopupChoiceWritesOnlyANewValue)
{
    DropdownListContainer dropdown (processor->parameterAt (TestIndex::Shape), "shape", {}, {});
    place (dropdown, 150, 50);
    deliver();
    dropdown.refresh();
    // The synchronous notification runs the choice handler before undoStepsOf returns. ID 3 is
    // index 2, so the parameter becomes 2.
    EXPECT_EQ (undoStepsOf ([&] { dropdown.comboBox->setSelectedId (3, juce::sendNotificationSync); }), 1);
    EXPECT_EQ (processor->plain (TestIndex::Shape), 2.0f);
    deliver();
    dropdown.refresh();
    // After the refresh the box already holds ID 3, so choosing it again leaves no undo step
    // behind.
    EXPECT_EQ (undoStepsOf ([&] { dropdown.comboBox->setSelectedId (3, juce::sendNotificationSync); }), 0);
}

TEST_F (DropdownTest, HostValuesShowTheNearestItemAtTheNextRefresh)
{
    DropdownListContainer dropdown (processor->parameterAt (TestIndex::Shape), "shape", {}, {});
    place (dropdown, 150, 50);
    std::thread automation ([this] { processor->setPlain (TestIndex::Shape, 2.0f); });
    automation.join();
    // The value has changed, but the label keeps its old text until deliver and refresh have run
    // on this thread.
    EXPECT_NE (dropdown.valueLabel->getText(), "Fold");
    deliver();
    dropdown.refresh();
    EXPECT_EQ (dropdown.valueLabel->getText(), "Fold");

    // 2.5 lies half way between "Fold" at 2 and "Wrap" at 3 and rounds up to "Wrap".
    bindings->markChanged (TestIndex::Shape, 2.5f);
    deliver();
    dropdown.refresh();
    EXPECT_EQ (dropdown.valueLabel->getText(), "Wrap");
    // 7 is beyond the last index, 3. It is not clamped to "Wrap": the label goes blank and the box
    // goes back to ID 0, no selection.
    bindings->markChanged (TestIndex::Shape, 7.0f);
    deliver();
    dropdown.refresh();
    EXPECT_EQ (dropdown.valueLabel->getText(), "");
    EXPECT_EQ (dropdown.comboBox->getSelectedId(), 0);

    auto& repaints = countRepaints();
    deliver();
    dropdown.refresh();
    // The blank state counts as shown too, so a further round with no new value repaints nothing.
    EXPECT_EQ (repaints.count, 0);
}

TEST_F (DropdownTest, DelegateDropdownReportsAndShowsTheChoice)
{
    // Declared before the dropdown, so it is destroyed after it; the dropdown holds a plain
    // pointer to it.
    RecordingDelegate delegate;
    DropdownListContainer dropdown (processor->entryAt (TestIndex::Activity), "table", {}, {});
    // Entries flagged true are headings. They take no index and no ID, so the five entries give
    // three choices and "Mine" is index 2 with ID 3.
    dropdown.setItems ({ { "Basics", true }, { "Hard", false }, { "Soft Clip 1", false }, { "User", true }, { "Mine", false } });
    EXPECT_EQ (dropdown.items.size(), 3);
    EXPECT_EQ (dropdown.comboBox->getNumItems(), 3);
    EXPECT_EQ (dropdown.comboBox->getItemText (2), "Mine");
    EXPECT_EQ (dropdown.comboBox->getItemId (2), 3);

    place (dropdown, 200, 50);
    dropdown.delegate = &delegate;
    deliver();
    dropdown.refresh();
    // Without a parameter the first choice is shown from the start. The single call counted below
    // shows that this is not reported to the delegate.
    EXPECT_EQ (dropdown.valueLabel->getText(), "Hard");

    leftClick (*dropdown.previousButton);
    ASSERT_EQ (delegate.calls.size(), 1u);
    EXPECT_EQ (delegate.calls[0].container, &dropdown);
    // Previous from index 0 wraps to the last choice, index 2, passing over the "User" heading.
    EXPECT_EQ (delegate.calls[0].index, 2);
    EXPECT_EQ (delegate.calls[0].text, "Mine");
    deliver();
    dropdown.refresh();
    EXPECT_EQ (dropdown.valueLabel->getText(), "Mine");

    dropdown.comboBox->setSelectedId (2, juce::sendNotificationSync);
    ASSERT_EQ (delegate.calls.size(), 2u);
    EXPECT_EQ (delegate.calls[1].index, 1);
    deliver();
    dropdown.refresh();
    EXPECT_EQ (dropdown.valueLabel->getText(), "Soft Clip 1");
}

TEST_F (DropdownTest, EmptyListNeverReportsOrWritesMinusOne)
{
    RecordingDelegate delegate;
    DropdownListContainer unbound (processor->entryAt (TestIndex::Activity), "empty", {}, {});
    place (unbound, 150, 50);
    unbound.delegate = &delegate;
    // With no items there is no index to wrap to. Both arrows must do nothing, or the delegate
    // would receive an index with no item behind it.
    leftClick (*unbound.previousButton);
    leftClick (*unbound.nextButton);
    deliver();
    unbound.refresh();
    EXPECT_TRUE (delegate.calls.empty());
    EXPECT_EQ (unbound.valueLabel->getText(), "");

    // A list emptied by setItems: no choice, and the bound parameter keeps its value.
    DropdownListContainer bound (processor->parameterAt (TestIndex::Shape), "shape", {}, {});
    place (bound, 150, 50, 200);
    bound.setItems ({});
    leftClick (*bound.previousButton);
    // Shape starts at 1 and stays there: emptying the list and pressing an arrow write nothing.
    EXPECT_EQ (processor->plain (TestIndex::Shape), 1.0f);
}

TEST_F (DropdownTest, HiddenArrowsGiveTheLabelTheWholeWidth)
{
    DropdownListContainer dropdown (processor->parameterAt (TestIndex::Shape), "shape", {}, {});
    place (dropdown, 150, 50);
    const float t = getLineThickness (editor->metrics);
    EXPECT_GT (dropdown.previousButton->getWidth(), 0);
    dropdown.hideArrows();
    EXPECT_FALSE (dropdown.previousButton->isVisible());
    EXPECT_FALSE (dropdown.nextButton->isVisible());
    // The label leaves two line thicknesses free on each side, and the casts cut off fractions.
    // With a thickness of 1.5 and a width of 150 it would be 144 wide and start at 3.
    EXPECT_EQ (dropdown.valueLabel->getWidth(), (int) ((float) dropdown.getWidth() - 4 * t));
    EXPECT_EQ (dropdown.valueLabel->getX(), (int) (2 * t));
    // The combo box covers everything below the title over the full width, whether or not the
    // arrows show.
    EXPECT_EQ (dropdown.comboBox->getBounds(), juce::Rectangle<int> (0, (int) dropdown.titleHeight, dropdown.getWidth(),
                                                                     (int) ((float) dropdown.getHeight() - dropdown.titleHeight)));
}

TEST_F (DropdownTest, GreyingDimsLabelArrowsAndMenu)
{
    DropdownListContainer dropdown (processor->parameterAt (TestIndex::Shape), "shape", {}, {});
    place (dropdown, 150, 50);
    dropdown.setColour (Palette::accentOrange);
    dropdown.setGreyedOut (true);
    // Greying keeps the hue and lowers the alpha to 0x66, which is 102 of 255 or 40 percent.
    const auto dimmed = juce::Colour (Palette::accentOrange).withAlpha ((juce::uint8) 0x66);
    EXPECT_EQ (dropdown.valueLabel->findColour (juce::Label::textColourId), dimmed);
    EXPECT_EQ (dropdown.previousButton->arrowColour, dimmed);
    EXPECT_EQ (dropdown.nextButton->arrowColour, dimmed);
    EXPECT_EQ (dropdown.lookAndFeel.menuColour, dimmed);
    dropdown.setGreyedOut (false);
    // Ending the greying brings back the colour given to setColour at full alpha, so the dimmed
    // colour must not replace the stored one.
    EXPECT_EQ (dropdown.valueLabel->findColour (juce::Label::textColourId), juce::Colour (Palette::accentOrange));
    EXPECT_EQ (dropdown.nextButton->arrowColour, juce::Colour (Palette::accentOrange));
    // Recolouring kept every item with its ID.
    EXPECT_EQ (dropdown.comboBox->getNumItems(), 4);
    EXPECT_EQ (dropdown.comboBox->getItemId (3), 4);
}
