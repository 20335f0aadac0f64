#include "EveryModulatorOn.h"
#include "Quessel2EditorTestSupport.h"
#include "support/WindowPixels.h"

// The editor in a window of its own, as a host's wrapper shows it, refreshing from the window's
// vertical blank while audio moves what it shows: once the audio stops, the window shows what a
// whole picture of the editor shows. Only the areas that changed are repainted, the curve and the
// grid come from kept pixels, and the window does not clear what it repaints before painting it
// (the editor is opaque): an area left unpainted or painted from an older frame would show here.
// A gradient or a smoothed edge cut by a repaint's rectangles can come out a level or two apart
// from the same pixel in a whole picture; nothing else may differ.
TEST_F (Quessel2EditorTest, OnScreenTheWindowShowsWhatTheEditorPaints)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    turnEveryModulatorOn ([this] (int index, float value) { setPlain (index, value); },
                          [this] (int index) { return std::pair { parameterAt (index)->minimum, parameterAt (index)->maximum }; });
    for (const int width : { 800, 1500 })
    {
        open (width, width / 2);
        // At the screen's bottom-right corner, away from where the other tests open windows.
        editor->setTopLeftPosition (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea.getBottomRight()
                                    - juce::Point<int> (width, width / 2));
        editor->addToDesktop (0);
        editor->setVisible (true);
        for (int page = 0; page < 4; ++page)
        {
            SCOPED_TRACE (juce::String (width) + " page " + juce::String (page));
            editor->pageSelected (page);
            for (int round = 0; round < 3; ++round)
            {
                // Audio moves the meters, the curve and the sequencer between two refreshes.
                for (int i = 0; i < 6; ++i)
                {
                    runBlocks (4);
                    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
                }
                // The last refreshes still reach the window; then it holds what a whole picture
                // of the editor holds.
                const auto deadline = juce::Time::getMillisecondCounter() + 20000;
                int differing = -1;
                while (juce::Time::getMillisecondCounter() < deadline && differing != 0)
                {
                    juce::MessageManager::getInstance()->runDispatchLoopUntil (40);
                    const auto painted = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
                    differing = differingRgbPixels (windowPixels (*editor), painted, 3);
                }
                EXPECT_EQ (differing, 0) << "round " << round;
            }
        }
        editor->removeFromDesktop();
    }
}
