#include "ui/framework/VBlankRefresh.h"

VBlankRefresh::VBlankRefresh (juce::Component& ownerToFollow, juce::Timer& ownTimer, int intervalMilliseconds,
                              std::function<void()> refreshToRun)
    : owner (ownerToFollow),
      timer (ownTimer),
      interval ((double) intervalMilliseconds),
      refresh (std::move (refreshToRun)),
      attachment (&ownerToFollow, [this] { blank (juce::Time::getMillisecondCounterHiRes()); })
{
    owner.addComponentListener (this);
    juce::Desktop::getInstance().addFocusChangeListener (this);
    chooseDriver();
}

VBlankRefresh::~VBlankRefresh()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    owner.removeComponentListener (this);
}

void VBlankRefresh::componentParentHierarchyChanged (juce::Component&)
{
    chooseDriver();
}

void VBlankRefresh::globalFocusChanged (juce::Component*)
{
    chooseDriver();
}

void VBlankRefresh::chooseDriver()
{
    const bool nowOnScreen = owner.getPeer() != nullptr;
    if (nowOnScreen == onScreen)
        return;
    onScreen = nowOnScreen;
    if (onScreen)
    {
        timer.stopTimer();
        nextDue = juce::Time::getMillisecondCounterHiRes();
    }
    else
    {
        timer.startTimer ((int) interval);
    }
}

void VBlankRefresh::blank (double now)
{
    // A blank that comes a little early still counts: blanks are not exactly as far apart as
    // the interval, and waiting for the next one would halve the rate on a display that runs at
    // the design's rate.
    constexpr double earlyByAtMost = 2.0;
    if (! onScreen)
        return;
    if (now + earlyByAtMost < nextDue)
        return;
    // Due times advance by the interval, so that the average rate is the design's whatever the
    // display's; after a stall the next refresh is one interval away, not a burst.
    nextDue += interval;
    if (nextDue < now)
        nextDue = now + interval;
    refresh();
}
