#include "EditorTestSupport.h"
#include "support/ShellParts.h"

#include "ui/framework/DropdownListContainer.h"
#include "ui/framework/LEDContainer.h"
#include "ui/framework/OnOffContainer.h"
#include "ui/framework/look/DesignFont.h"
#include "ui/shell/ControlEditorOverlay.h"
#include "ui/shell/PluginHeader.h"
#include "ui/shell/ShellChrome.h"
#include "ui/views/ViewContainerBuilder.h"

#include <limits>

using namespace TestIndex;

TEST (EditorSizing, OpensAtTheDesignWidthOrFourFifthsOfTheScreen)
{
    juce::Displays::Display wide;
    wide.userArea = { 0, 0, 1920, 1050 };
    juce::Displays::Display narrow;
    narrow.userArea = { 0, 0, 1100, 700 };
    struct Case
    {
        const juce::Displays::Display* display;
        juce::Point<float> size;
    };
    for (const auto& c : std::vector<Case> { { &wide, { 1000.0f, 500.0f } }, { &narrow, { 880.0f, 440.0f } }, { nullptr, { 1000.0f, 500.0f } } })
        EXPECT_EQ (Editor::initialSize (1000, 500, c.display), c.size);

    juce::Displays::Display none; // a display without area
    EXPECT_EQ (Editor::initialSize (1000, 500, &none), juce::Point<float> (1000.0f, 500.0f));
}

TEST_F (EditorTest, FrameAndCellsAreLaidOutByTheDesign)
{
    // 1000 x 500 both on a 1920-pixel screen and without any display.
    auto& e = open();
    EXPECT_EQ (e.getWidth(), 1000);
    EXPECT_EQ (e.getHeight(), 500);
    EXPECT_NEAR (e.metrics.headerHeight, 48.61111f, 1.0e-4f);
    EXPECT_NEAR (e.metrics.pageSelectorHeight, 34.72222f, 1.0e-4f);
    EXPECT_NEAR (e.metrics.contentFraction, 0.8333333f, 1.0e-6f);

    EXPECT_EQ (shellHeader (e).getBounds(), juce::Rectangle<int> (0, 0, 1000, 48));
    EXPECT_EQ (e.pageSelector->getBounds(), juce::Rectangle<int> (0, 48, 1000, 34));
    EXPECT_TRUE (e.pageSelector->isVisible());
    EXPECT_EQ (design().tone->getBounds(), juce::Rectangle<int> (0, 83, 1000, 416));
    EXPECT_EQ (shellValueEditor (e).getBounds(), juce::Rectangle<int> (0, 49, 1000, 451));
    EXPECT_EQ (shellHeader (e).presetBrowser->getBounds(), juce::Rectangle<int> (0, 49, 1000, 451));
    EXPECT_FALSE (shellValueEditor (e).isVisible());
    EXPECT_FALSE (shellHeader (e).presetBrowser->isVisible());

    EXPECT_EQ (design().drive->getBounds(), juce::Rectangle<int> (0, 0, 500, 416));
    EXPECT_EQ (design().filter->getBounds(), juce::Rectangle<int> (500, 0, 500, 416));

    // In a 500 x 416 section: margins 5 and 2, title line 38.19, vertical unit 124.60.
    struct Expected
    {
        int index;
        juce::Rectangle<int> bounds;
    };
    for (const auto& c : std::vector<Expected> { { Drive, { 5, 40, 246, 250 } },
                                                 { Mode, { 5, 289, 246, 125 } },
                                                 { Shape, { 250, 40, 246, 125 } },
                                                 { Sync, { 5, 40, 327, 125 } },
                                                 { LowFreq, { 5, 164, 327, 250 } },
                                                 { HighFreq, { 5, 164, 327, 250 } },
                                                 { InputMeter, { 331, 40, 164, 374 } } })
        EXPECT_EQ (container (c.index).getBounds(), c.bounds) << c.index << ": " << container (c.index).getBounds().toString();

    EXPECT_EQ (container (Power).getBounds(), juce::Rectangle<int> (0, 2, 38, 38));
    EXPECT_EQ (container (Activity).getBounds(), juce::Rectangle<int> (461, 2, 38, 38));
    EXPECT_EQ (design().drive->powerSwitch, &container (Power));
    EXPECT_EQ (design().drive->led, &container (Activity));

    // Colours and connector marks come from the design; the skipped kind left no container.
    EXPECT_EQ (container (Drive).accentColour, juce::Colour (Palette::accentRed));
    EXPECT_EQ (container (HighFreq).accentColour, juce::Colour (Palette::accentGreen));
    EXPECT_EQ (container (LowFreq).connectorSides, (std::vector<bool> { false, true }));
    EXPECT_EQ (e.design->controlDescriptions[HighFreq].sectionColour, Palette::accentGreen);
    EXPECT_EQ (e.containers.count (Routes), 0u);
    EXPECT_EQ (e.containers.count (Flags), 0u);
    EXPECT_EQ (container (Drive).delegate, &e);
}

TEST_F (EditorTest, HostChangesShowOnTheNextTick)
{
    auto& e = open();
    auto& sync = static_cast<OnOffContainer&> (container (Sync));
    EXPECT_FALSE (sync.button->getToggleState());
    EXPECT_TRUE (container (LowFreq).isVisible());
    EXPECT_FALSE (container (HighFreq).isVisible());

    processor->setPlain (Sync, 1.0f);
    // The listener only notes the change.
    EXPECT_FALSE (sync.button->getToggleState());
    EXPECT_TRUE (container (LowFreq).isVisible());

    e.timerCallback();
    EXPECT_TRUE (sync.button->getToggleState());
    // The visibility switch swaps the stacked rate controls.
    EXPECT_FALSE (container (LowFreq).isVisible());
    EXPECT_TRUE (container (HighFreq).isVisible());

    processor->setPlain (Sync, 0.0f);
    e.timerCallback();
    EXPECT_TRUE (container (LowFreq).isVisible());
    EXPECT_FALSE (container (HighFreq).isVisible());
}

TEST_F (EditorTest, EnableRulesGreyAndUngreyTheirTargets)
{
    open();
    // Mode starts at 0: the design's rule greys Shape; the power switch is on.
    EXPECT_TRUE (container (Shape).greyedOut);
    EXPECT_FALSE (container (Drive).greyedOut);

    processor->setPlain (Mode, 2.0f);
    EXPECT_TRUE (container (Shape).greyedOut);
    tick();
    EXPECT_FALSE (container (Shape).greyedOut);

    // The power switch greys every cell of its section.
    processor->setPlain (Power, 0.0f);
    tick();
    for (int index : { Drive, Mode, Shape })
        EXPECT_TRUE (container (index).greyedOut) << index;
    EXPECT_FALSE (container (Sync).greyedOut);
    EXPECT_FALSE (container (Power).greyedOut);

    // Power back on while the design's rule fails: Shape stays greyed, the rest comes back.
    processor->setPlain (Mode, 0.0f);
    tick();
    processor->setPlain (Power, 1.0f);
    tick();
    EXPECT_FALSE (container (Drive).greyedOut);
    EXPECT_FALSE (container (Mode).greyedOut);
    EXPECT_TRUE (container (Shape).greyedOut);

    processor->setPlain (Mode, 1.0f);
    tick();
    EXPECT_FALSE (container (Shape).greyedOut);
}

TEST_F (EditorTest, RulesArePrimedFromTheCurrentValuesWhenTheEditorOpens)
{
    processor->setPlain (Power, 0.0f);
    processor->setPlain (Mode, 1.0f);
    processor->setPlain (Sync, 1.0f);
    open();
    EXPECT_TRUE (container (Drive).greyedOut);
    EXPECT_TRUE (container (Shape).greyedOut); // greyed by the power switch although Mode holds
    EXPECT_FALSE (container (LowFreq).isVisible());
    EXPECT_TRUE (container (HighFreq).isVisible());
}

// What the listener hands the rules and switches is the value as an integer, truncated toward
// zero (1.7 counts as 1, -0.7 as 0); a value that is not a number (a host may set anything) reads
// as 0, "off", never as whatever a cast to int makes of it.
TEST_F (EditorTest, ListenerValuesReachRulesAndSwitchesTruncatedAndNonFiniteAsZero)
{
    auto& e = open();
    struct Case
    {
        float value;
        bool powered;      // the section's power switch passes (its value is not 0)
        bool modeHolds;    // the design's rule on Mode passes (its value is 1 or 2)
        bool lowFreqShown; // the switch on Sync shows its first group (value 0)
        bool highFreqShown; // ... its second group (value 1); any other value shows neither
    };
    for (const auto& c : std::vector<Case> { { std::numeric_limits<float>::quiet_NaN(), false, false, true, false },
                                             { std::numeric_limits<float>::infinity(), false, false, true, false },
                                             { -std::numeric_limits<float>::infinity(), false, false, true, false },
                                             { 0.4f, false, false, true, false },
                                             { 0.6f, false, false, true, false },
                                             { -0.7f, false, false, true, false },
                                             { 1.0f, true, true, false, true },
                                             { 1.7f, true, true, false, true },
                                             { 2.9f, true, true, false, false },
                                             { -1.2f, true, false, false, false } })
    {
        // From a known state, as the tree reports it: everything on, the second group shown.
        for (const int index : { Power, Mode, Sync })
            e.bindings->markChanged (index, 1.0f);
        tick();
        ASSERT_FALSE (container (Shape).greyedOut);
        ASSERT_TRUE (container (HighFreq).isVisible());

        for (const int index : { Power, Mode, Sync })
            e.bindings->markChanged (index, c.value);
        tick();
        EXPECT_EQ (container (Drive).greyedOut, ! c.powered) << c.value;
        EXPECT_EQ (container (Shape).greyedOut, ! (c.powered && c.modeHolds)) << c.value;
        EXPECT_EQ (container (LowFreq).isVisible(), c.lowFreqShown) << c.value;
        EXPECT_EQ (container (HighFreq).isVisible(), c.highFreqShown) << c.value;
    }
}

TEST_F (EditorTest, PageSelectorSwitchesPagesAndTheNextEditorOpensOnTheLastPage)
{
    auto& e = open();
    ASSERT_EQ (e.pageSelector->buttons.size(), 2u);
    EXPECT_EQ (e.pageSelector->buttons[0]->getButtonText(), "TONE");
    EXPECT_TRUE (design().tone->isVisible());
    EXPECT_FALSE (design().outputPage->isVisible());

    e.pageSelector->buttons[1]->triggerClick();
    pump (50);
    EXPECT_FALSE (design().tone->isVisible());
    EXPECT_TRUE (design().outputPage->isVisible());
    EXPECT_TRUE (e.pageSelector->buttons[1]->getToggleState());
    EXPECT_FALSE (e.pageSelector->buttons[0]->getToggleState());
    EXPECT_EQ (processor->currentPageIndex, 1);
    EXPECT_EQ (design().output->getBounds(), juce::Rectangle<int> (0, 0, e.getWidth(), design().outputPage->getHeight()));

    close();
    auto& again = open();
    EXPECT_TRUE (design().outputPage->isVisible());
    EXPECT_FALSE (design().tone->isVisible());
    EXPECT_TRUE (again.pageSelector->buttons[1]->getToggleState());

    again.pageSelected (0); // chosen in code: the tabs follow
    EXPECT_TRUE (again.pageSelector->buttons[0]->getToggleState());
    EXPECT_FALSE (again.pageSelector->buttons[1]->getToggleState());

    again.pageSelected (7); // outside the pages: nothing shown
    EXPECT_FALSE (design().tone->isVisible());
    EXPECT_FALSE (design().outputPage->isVisible());
}

TEST_F (EditorTest, ResizesWithinTheLimitsAtTwoToOneAndReopensAtTheLastSize)
{
    auto& e = open();
    auto* constrainer = e.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 800);
    EXPECT_EQ (constrainer->getMinimumHeight(), 400);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1500);
    EXPECT_EQ (constrainer->getMaximumHeight(), 750);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 2.0);

    // The constrainer keeps a drag in the limits and at 2:1.
    juce::Rectangle<int> dragged (0, 0, 2000, 900);
    constrainer->checkBounds (dragged, e.getBounds(), { 0, 0, 4000, 4000 }, false, false, true, true);
    EXPECT_EQ (dragged.getWidth(), 1500);
    EXPECT_EQ (dragged.getHeight(), 750);

    e.setSize (1500, 750);
    EXPECT_EQ (shellHeader (e).getBounds(), juce::Rectangle<int> (0, 0, 1500, 72));
    EXPECT_EQ (e.pageSelector->getBounds(), juce::Rectangle<int> (0, 72, 1500, 52));
    EXPECT_EQ (design().tone->getBounds(), juce::Rectangle<int> (0, 125, 1500, 625));
    EXPECT_EQ (shellValueEditor (e).getBounds(), juce::Rectangle<int> (0, 73, 1500, 677));
    EXPECT_NEAR (design().drive->titleHeight, 38.194f * 1.5f, 0.01f);
    EXPECT_FLOAT_EQ (processor->editorWidth, 1500.0f);
    EXPECT_FLOAT_EQ (processor->editorHeight, 750.0f);

    e.setSize (1200, 600);
    close();
    auto& again = open();
    EXPECT_EQ (again.getWidth(), 1200);
    EXPECT_EQ (again.getHeight(), 600);
    // The metrics keep the opening height of the design, so the content scales by 1.2.
    EXPECT_FLOAT_EQ (again.metrics.initialHeight, 500.0f);
    EXPECT_FLOAT_EQ (again.metrics.currentHeight, 600.0f);
    EXPECT_NEAR (design().drive->titleHeight, 38.194f * 1.2f, 0.01f);
}

TEST_F (EditorTest, TwoEditorsAtDifferentSizesEachDrawAtTheirOwnSize)
{
    auto& small = open();
    ContainerTestProcessor otherProcessor;
    Editor large (&otherProcessor, new EditorTestDesign(), new ViewContainerBuilder(), ShellChrome());
    large.setSize (1500, 750);

    // Laying out and painting the small editor after the large one was resized uses its own
    // metrics: nothing of the large editor's size leaks into it.
    small.resized();
    auto& smallDesign = design();
    auto& largeDesign = static_cast<EditorTestDesign&> (*large.design);
    EXPECT_NEAR (smallDesign.drive->titleHeight, 38.194f, 0.01f);
    EXPECT_NEAR (largeDesign.drive->titleHeight, 57.29f, 0.01f);
    EXPECT_EQ (container (Drive).getBounds(), juce::Rectangle<int> (5, 40, 246, 250));
    EXPECT_FLOAT_EQ (DesignMetrics::of (container (Drive)).currentHeight, 500.0f);
    EXPECT_FLOAT_EQ (DesignMetrics::of (*large.containers.at (Drive)).currentHeight, 750.0f);

    // The section titles render at each editor's own font size: the large title is taller.
    auto inkHeight = [] (const juce::Image& image)
    {
        int top = image.getHeight(), bottom = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 128)
                {
                    top = std::min (top, y);
                    bottom = std::max (bottom, y);
                }
        return bottom - top;
    };
    const int smallInk = inkHeight (smallDesign.drive->titleLabel->createComponentSnapshot (smallDesign.drive->titleLabel->getLocalBounds()));
    const int largeInk = inkHeight (largeDesign.drive->titleLabel->createComponentSnapshot (largeDesign.drive->titleLabel->getLocalBounds()));
    EXPECT_GT (smallInk, 5);
    EXPECT_NEAR ((float) largeInk / (float) smallInk, 1.5f, 0.2f);
}

TEST_F (EditorTest, RightClickOpensTheValueEditorWithTheContainersRows)
{
    auto& e = open();
    rightClick (container (Drive));
    ASSERT_TRUE (shellValueEditor (e).isVisible());
    ASSERT_EQ (shellValueEditor (e).rowData.size(), 1u);
    EXPECT_EQ (shellValueEditor (e).rowData[0].target, &processor->host (Drive));
    EXPECT_TRUE (shellValueEditor (e).rows[0]->isVisible());
    EXPECT_FALSE (shellValueEditor (e).rows[1]->isVisible());
    shellValueEditor (e).setVisible (false);

    // Three rows asked for: two shown, the third never reached.
    e.showControlEditor ({ ControlEditorItem ("A", processor->parameterAt (Drive)), ControlEditorItem ("B", processor->parameterAt (Mix)),
                           ControlEditorItem ("C", processor->parameterAt (Mode)) });
    ASSERT_TRUE (shellValueEditor (e).isVisible());
    ASSERT_EQ (shellValueEditor (e).rowData.size(), 2u);
    EXPECT_EQ (shellValueEditor (e).rowData[1].target, &processor->host (Mix));
    EXPECT_TRUE (shellValueEditor (e).rows[1]->isVisible());
    shellValueEditor (e).setVisible (false);

    // Nothing with a host parameter: no overlay.
    e.showControlEditor ({ ControlEditorItem ("none", nullptr) });
    e.showControlEditor ({});
    EXPECT_FALSE (shellValueEditor (e).isVisible());
}

TEST_F (EditorTest, UndoAndRedoButtonsFollowTheUndoManager)
{
    auto& e = open();
    processor->flush();
    processor->undoManager.clearUndoHistory();
    tick();
    EXPECT_FALSE (shellHeader (e).undoButton.isEnabled());
    EXPECT_FALSE (shellHeader (e).redoButton.isEnabled());
    e.undo(); // nothing to undo: nothing happens
    tick();
    EXPECT_FALSE (shellHeader (e).undoButton.isEnabled());

    processor->undoManager.beginNewTransaction();
    processor->setPlain (Mix, 80.0f);
    processor->flush();
    tick();
    EXPECT_TRUE (shellHeader (e).undoButton.isEnabled());
    EXPECT_FALSE (shellHeader (e).redoButton.isEnabled());

    e.undo();
    processor->flush();
    tick();
    EXPECT_NEAR (processor->plain (Mix), 50.0f, 0.01f);
    EXPECT_FALSE (shellHeader (e).undoButton.isEnabled());
    EXPECT_TRUE (shellHeader (e).redoButton.isEnabled());

    e.redo();
    processor->flush();
    tick();
    EXPECT_NEAR (processor->plain (Mix), 80.0f, 0.01f);
    EXPECT_TRUE (shellHeader (e).undoButton.isEnabled());
}

TEST_F (EditorTest, ClosingStopsPublishingAndRemovesTheListeners)
{
    open();
    EXPECT_TRUE (processor->kernel->publishDisplay.load());
    EXPECT_TRUE (editorUnderTest->isTimerRunning());
    EXPECT_EQ (editorUnderTest->getTimerInterval(), 16);
    close();
    EXPECT_FALSE (processor->kernel->publishDisplay.load());
    // A change after the close reaches no freed listener (ASan reports a use after free).
    processor->setPlain (Mode, 2.0f);
    processor->setPlain (Sync, 1.0f);
    processor->setPlain (Power, 0.0f);
}

// In a window the editor refreshes on the window's vertical blank, so its own timer stops; out of
// it the timer runs again.
TEST_F (EditorTest, OnScreenTheWindowsVerticalBlankRefreshesInsteadOfTheTimer)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";
    auto& e = open();
    e.addToDesktop (0);
    EXPECT_FALSE (e.isTimerRunning());
    e.removeFromDesktop();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (e.isTimerRunning());
    EXPECT_EQ (e.getTimerInterval(), 16);
}

TEST_F (ContainerTest, DestinationColoursShorterThanTheItemsFallBackToTheTextColour)
{
    DropdownListContainer dropdown (processor->parameterAt (Shape), "Shape", {}, { 0xff112233 });
    place (dropdown, 100, 40);
    dropdown.setItemColours ({ Palette::accentGreen, Palette::background });
    std::vector<juce::Colour> colours;
    for (juce::PopupMenu::MenuItemIterator it (*dropdown.comboBox->getRootMenu()); it.next();)
        colours.push_back (it.getItem().colour);
    ASSERT_EQ (colours.size(), 4u);
    EXPECT_EQ (colours[0], juce::Colour (Palette::accentGreen));
    EXPECT_EQ (colours[1], juce::Colour (Palette::background));
    EXPECT_EQ (colours[2], juce::Colour (Palette::text));
    EXPECT_EQ (colours[3], juce::Colour (Palette::text));
    EXPECT_TRUE (dropdown.useItemColours);

    // The same fallback when the description's own colours are short.
    colours.clear();
    DropdownListContainer described (processor->parameterAt (Shape), "Shape", {}, { 0xff112233 });
    for (juce::PopupMenu::MenuItemIterator it (*described.comboBox->getRootMenu()); it.next();)
        colours.push_back (it.getItem().colour);
    ASSERT_EQ (colours.size(), 4u);
    EXPECT_EQ (colours[0], juce::Colour (0xff112233));
    EXPECT_EQ (colours[3], juce::Colour (Palette::text));
}

TEST_F (EditorTest, PicturesOfBothPagesAtThreeSizes)
{
    auto& e = open();
    processor->setPlain (Mode, 1.0f);
    processor->setPlain (Sync, 1.0f);
    processor->slot (InputMeter)[0].store (0.6f);
    processor->slot (InputMeter)[1].store (0.4f);
    for (int size : { 400, 500, 750 })
    {
        e.setSize (size * 2, size);
        for (int page = 0; page < 2; ++page)
        {
            e.pageSelected (page);
            tick();
            const auto image = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
            ASSERT_EQ (image.getWidth(), size * 2);
            const juce::String name = "page" + juce::String (page) + "-" + juce::String (size * 2) + "x" + juce::String (size);
            writeEditorPicture (image, name);
            expectSectionsDrawn (image, e, *e.design->pages[(std::size_t) page], name);
        }
    }
}

TEST_F (EditorTest, ATickWithNothingChangedRepaintsNothing)
{
    auto& e = open();
    e.setVisible (true);
    for (int i = 0; i < 3; ++i)
        tick();
    auto& counter = installRepaintCounter (e);
    for (int i = 0; i < 5; ++i)
        tick();
    EXPECT_EQ (counter.count, 0);

    // A rule whose result does not change touches nothing either; one that does repaints.
    e.bindings->markChanged (Mode, 0.0f); // as the tree reports it: the rule is re-evaluated
    e.bindings->markChanged (Power, 1.0f);
    tick();
    EXPECT_EQ (counter.count, 0);
    processor->setPlain (Mode, 1.0f);
    tick();
    EXPECT_GT (counter.count, 0);
    e.setCachedComponentImage (nullptr);
}

TEST_F (EditorTest, OnePageHasNoSelectorAndARateBelowOneStopsTheTimer)
{
    auto* design = new EditorTestDesign();
    design->singlePage = true;
    design->refreshRate = 0;
    editorUnderTest = std::make_unique<Editor> (processor.get(), design, new ViewContainerBuilder(), ShellChrome());
    auto& e = *editorUnderTest;
    EXPECT_FLOAT_EQ (e.metrics.pageSelectorHeight, 0.0f);
    EXPECT_NEAR (e.metrics.contentFraction, 0.9027778f, 1.0e-6f);
    EXPECT_EQ (e.pageSelector->getParentComponent(), nullptr);
    EXPECT_TRUE (e.pageSelector->buttons.empty());
    EXPECT_EQ (design->tone->getBounds(), juce::Rectangle<int> (0, 48, 1000, 451));
    EXPECT_FALSE (e.isTimerRunning());
    // The output page's parameters are listed by no page: no section holds them.
    EXPECT_EQ (e.containers.at (TestIndex::Mix)->getParentComponent(), nullptr);
}

namespace
{
// The test design with one description the factory cannot build: a double slider that names
// none of the extra parameter it needs.
class DesignWithTooFewExtras : public EditorTestDesign
{
public:
    std::map<int, ControlDescription> createControlDescriptions() override
    {
        auto descriptions = EditorTestDesign::createControlDescriptions();
        descriptions[Routes] = ControlDescription ("Routes", ContainerKind::DoubleSlider, {}, {}, { false, false }, {});
        return descriptions;
    }
};
} // namespace

TEST_F (EditorTest, ADescriptionWithTooFewExtrasIsLeftOutAndTheEditorStillOpens)
{
    editorUnderTest = std::make_unique<Editor> (processor.get(), new DesignWithTooFewExtras(), new ViewContainerBuilder(), ShellChrome());
    EXPECT_EQ (editorUnderTest->containers.count (Routes), 0u);
    EXPECT_EQ (editorUnderTest->containers.count (Drive), 1u);
    tick();
}

// Closing the last editor releases the decoded pictures JUCE's image cache keeps only for
// editors (the next editor decodes them again); a picture something still holds stays.
TEST_F (EditorTest, ClosingTheLastEditorReleasesCachedPicturesNoOneHolds)
{
    open();
    const auto pngOf = [] (juce::Colour colour)
    {
        juce::Image image (juce::Image::ARGB, 8, 8, true);
        image.clear (image.getBounds(), colour);
        juce::MemoryOutputStream stream;
        juce::PNGImageFormat().writeImageToStream (image, stream);
        return stream.getMemoryBlock();
    };
    const auto unheldFile = pngOf (juce::Colours::red), heldFile = pngOf (juce::Colours::green);
    // The cache knows a picture from memory by the address of its bytes.
    const auto hashOf = [] (const juce::MemoryBlock& file) { return (juce::int64) (juce::pointer_sized_int) file.getData(); };
    ASSERT_TRUE (juce::ImageCache::getFromMemory (unheldFile.getData(), (int) unheldFile.getSize()).isValid());
    const auto held = juce::ImageCache::getFromMemory (heldFile.getData(), (int) heldFile.getSize());
    ASSERT_TRUE (juce::ImageCache::getFromHashCode (hashOf (unheldFile)).isValid());

    editorUnderTest.reset();
    EXPECT_FALSE (juce::ImageCache::getFromHashCode (hashOf (unheldFile)).isValid());
    EXPECT_TRUE (juce::ImageCache::getFromHashCode (hashOf (heldFile)).isValid());
    EXPECT_TRUE (held.isValid());
}
