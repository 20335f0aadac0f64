#include "support/ThreadStatus.h"
#include "support/Watchdog.h"
#include "support/WindowPixels.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>

namespace
{
// Fills itself, or only its left half, with one colour.
struct Filler final : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        g.setColour (colour);
        g.fillRect (wholeArea ? getLocalBounds() : getLocalBounds().removeFromLeft (getWidth() / 2));
    }

    juce::Colour colour;
    bool wholeArea = true;
};

// Lets the message loop run until the window shows the expected picture, for at most twenty
// seconds (a window of another test may lie over it a while); returns how many pixels still
// differ.
int differingOnceShown (juce::Component& onDesktop, const juce::Image& expected)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    int differing = -1;
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        differing = differingRgbPixels (windowPixels (onDesktop), expected);
        if (differing == 0)
            break;
    }
    return differing;
}

juce::Image filled (int width, int height, juce::Colour left, juce::Colour right)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.setColour (left);
    g.fillRect (0, 0, width / 2, height);
    g.setColour (right);
    g.fillRect (width / 2, 0, width - width / 2, height);
    return image;
}
} // namespace

// A window clears what it repaints before painting it unless its component is opaque (and so
// paints every pixel itself, as the editor does): a transparent component's unpainted pixels show
// black, never an older frame, and an opaque component's window shows each new paint whole.
TEST (WindowPaint, OnlyATransparentComponentsWindowIsClearedBeforeItIsPainted)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    for (const bool opaque : { false, true })
    {
        SCOPED_TRACE (opaque ? "opaque" : "transparent");
        Filler filler;
        filler.setOpaque (opaque);
        // At the screen's top-right corner, where the other tests' windows do not go.
        filler.setBounds (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea.getTopRight().x - 120, 0, 120, 80);
        filler.colour = juce::Colours::blue;
        filler.addToDesktop (0);
        filler.setVisible (true);
        EXPECT_EQ (differingOnceShown (filler, filled (120, 80, juce::Colours::blue, juce::Colours::blue)), 0);

        filler.colour = juce::Colours::red;
        filler.wholeArea = opaque;
        filler.repaint();
        const auto right = opaque ? juce::Colours::red : juce::Colours::black;
        EXPECT_EQ (differingOnceShown (filler, filled (120, 80, juce::Colours::red, right)), 0);
        filler.removeFromDesktop();
    }
}

// On a display that reports no refresh rate (a virtual or remote one, as here) a window's
// vertical blank comes at the rate nearly every display runs at, 60 Hz, not 100 Hz: each blank
// wakes two threads. A loaded machine can only make blanks late, never more frequent (a late
// timer fires once, not once for each period it missed), so the rate is bounded from above.
TEST (WindowBlank, ADisplayWithoutARateBlanksAtSixtyHertz)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->verticalFrequencyHz.has_value())
        GTEST_SKIP() << "the display reports its refresh rate";
    juce::Component window;
    window.setSize (50, 50);
    window.addToDesktop (0);
    window.setVisible (true);
    int blanks = 0;
    double first = 0.0, last = 0.0;
    const juce::VBlankAttachment attachment (&window, [&]
                                             {
                                                 last = juce::Time::getMillisecondCounterHiRes();
                                                 if (blanks++ == 0)
                                                     first = last;
                                             });
    const auto end = juce::Time::getMillisecondCounter() + 1500;
    while (juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    window.removeFromDesktop();
    ASSERT_GE (blanks, 10) << "the window's vertical blank never ran";
    const double perSecond = 1000.0 * (blanks - 1) / (last - first);
    // 60 Hz timers fire every 16 ms (62.5 a second) and whole milliseconds make some intervals a
    // millisecond short; 100 Hz would be far above.
    EXPECT_LE (perSecond, 75.0);
}

// A window's vertical blank reaches the message thread without waking any other: as a JUCE timer
// each blank woke the timer thread, which posted a message and waited for it to be taken, two
// threads and a message for every blank. A timer due only in a minute keeps the timer thread
// alive and asleep, so its wake-ups over the blanks count what the blanks cost it.
TEST (WindowBlank, BlanksWakeNoThreadButTheMessageThread)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    struct Idle final : juce::Timer
    {
        void timerCallback() override {}
    } idle;
    idle.startTimer (60000);

    juce::Component window;
    window.setSize (50, 50);
    window.addToDesktop (0);
    window.setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    pid_t timerThread = 0;
    for (const auto thread : threadsOfThisProcess())
        if (nameOf (thread) == "JUCE Timer")
            timerThread = thread;
    ASSERT_NE (timerThread, 0) << "JUCE's timer thread is not running";

    int blanks = 0;
    const juce::VBlankAttachment attachment (&window, [&] { ++blanks; });
    const auto before = voluntarySwitches (timerThread);
    const auto end = juce::Time::getMillisecondCounter() + 1500;
    while (juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    const auto after = voluntarySwitches (timerThread);
    window.removeFromDesktop();

    ASSERT_GE (blanks, 10) << "the window's vertical blank hardly ran";
    ASSERT_TRUE (before.has_value() && after.has_value());
    EXPECT_LE (*after - *before, 5) << blanks << " blanks";
}
