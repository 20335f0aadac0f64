#include "support/Watchdog.h"
#include "support/WindowPixels.h"
#include "ui/framework/VBlankRefresh.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>

namespace
{
// Stands in for the editor's own timer; the test counts what VBlankRefresh calls.
struct IdleTimer final : juce::Timer
{
    void timerCallback() override {}
};

constexpr int designInterval = 16;

// A component on a window of its own, whose refresh VBlankRefresh runs; counts the refreshes.
struct OnScreenRefresh
{
    OnScreenRefresh()
    {
        owner.setSize (100, 100);
        timer.startTimer (designInterval);
    }
    ~OnScreenRefresh() { owner.removeFromDesktop(); }

    juce::Component owner;
    IdleTimer timer;
    int refreshes = 0;
    VBlankRefresh refresh { owner, timer, designInterval, [this] { ++refreshes; } };
};
} // namespace

// On screen the window's vertical blank runs the refresh and the editor's own timer stops (two
// timers woke JUCE's timer thread and the message thread twice a frame); once the window is
// gone the timer runs again at the design's interval.
TEST (VBlankRefresh, OnScreenTheWindowsBlankRunsTheRefreshInsteadOfTheTimer)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    OnScreenRefresh screen;
    EXPECT_FALSE (screen.refresh.followsTheDisplay());
    screen.refresh.blank (juce::Time::getMillisecondCounterHiRes());
    EXPECT_EQ (screen.refreshes, 0) << "off screen the timer refreshes";

    screen.owner.addToDesktop (0);
    screen.owner.setVisible (true);
    EXPECT_TRUE (screen.refresh.followsTheDisplay());
    EXPECT_FALSE (screen.timer.isTimerRunning());
    {
        using namespace std::chrono_literals;
        const Watchdog watchdog (20s, "a refresh from the window's vertical blank");
        while (screen.refreshes == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    // The window's end is noticed on the desktop's next focus callback.
    screen.owner.removeFromDesktop();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (screen.refresh.followsTheDisplay());
    EXPECT_TRUE (screen.timer.isTimerRunning());
    EXPECT_EQ (screen.timer.getTimerInterval(), designInterval);
}

// Displays faster than the design's rate refresh at the design's rate, not at theirs nor at an
// integer fraction of it; slower ones on every blank; after a stall the refreshes resume at the
// design's rate instead of catching up in a burst. Blanks are given their times (far from the
// real clock, so that no real blank interferes; the loop is not pumped meanwhile).
TEST (VBlankRefresh, RefreshesAtTheDesignRateWhateverTheDisplaysRate)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    for (const double displayHz : { 30.0, 59.94, 60.0, 100.0, 144.0, 240.0 })
    {
        SCOPED_TRACE (displayHz);
        OnScreenRefresh screen;
        screen.owner.addToDesktop (0);
        const double start = juce::Time::getMillisecondCounterHiRes() + 1.0e7;
        const double period = 1000.0 / displayHz;
        int blanks = 0;
        for (double t = start; t < start + 1000.0; t += period, ++blanks)
            screen.refresh.blank (t);
        // 1000 / 16 ms: 62 refreshes a second at most; a display slower than that, one a blank.
        const int expected = std::min (blanks, 62);
        EXPECT_LE (screen.refreshes, expected + 1);
        EXPECT_GE (screen.refreshes, expected - 2);

        const int before = screen.refreshes;
        const double afterStall = start + 1000.0 + 500.0;
        for (double t = afterStall; t < afterStall + 3.0 * designInterval - 1.0; t += 1000.0 / 240.0)
            screen.refresh.blank (t);
        EXPECT_LE (screen.refreshes - before, 3) << "a burst after a stall";
    }
}
