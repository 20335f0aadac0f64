#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Runs an editor's refresh from its window's vertical blank once the editor is on screen, and
// from the editor's own timer while it is not (painted into an image, or between windows).
//
// A timer of its own next to the window's vertical-blank timer made JUCE's timer thread wake,
// post a message and wait for it twice a frame, and the message thread take two messages:
// the refresh, then the repaint it asked for a frame later. On the vertical blank the
// refresh's repaints are painted in the same message. The refresh keeps the design's rate
// (refreshes fall on the first blank at or after each due time), so a display faster than that
// rate does not refresh more often.
//
// A window taken away from the editor itself (removeFromDesktop) tells no component listener;
// the desktop's focus callback, which every window's end triggers, notices it instead.
class VBlankRefresh : private juce::ComponentListener,
                      private juce::FocusChangeListener
{
public:
    // owner: the editor; timer: the editor's own timer, which calls refresh itself.
    VBlankRefresh (juce::Component& owner, juce::Timer& timer, int intervalMilliseconds, std::function<void()> refresh);
    ~VBlankRefresh() override;

    VBlankRefresh (const VBlankRefresh&) = delete;
    VBlankRefresh& operator= (const VBlankRefresh&) = delete;

    // True while the window's vertical blank drives the refresh.
    bool followsTheDisplay() const noexcept { return onScreen; }
    // What a vertical blank at that time (Time::getMillisecondCounterHiRes) does: refreshes when
    // the next refresh is due.
    void blank (double nowMilliseconds);

private:
    void componentParentHierarchyChanged (juce::Component&) override;
    void globalFocusChanged (juce::Component*) override;
    void chooseDriver();

    juce::Component& owner;
    juce::Timer& timer;
    const double interval;
    const std::function<void()> refresh;
    juce::VBlankAttachment attachment;
    double nextDue = 0.0;
    bool onScreen = false;
};
