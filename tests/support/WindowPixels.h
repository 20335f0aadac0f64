#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What a component's window shows on the display, read back from the X server: the pixels the
// user sees, as opposed to what the component paints into an image. A null image when the
// component has no window or there is no display, and when a window of another program (another
// test running beside this one on the same display) lies over it: the window is then raised, and
// the caller asks again once the message loop has painted what came to light.
juce::Image windowPixels (juce::Component& onDesktop);

// Whether a display is there to put windows on.
bool hasDisplay();

// How many pixels of two images of one size differ by more than tolerance in red, green or blue
// (alpha is not shown on an opaque window); -1 when their sizes differ.
int differingRgbPixels (const juce::Image& a, const juce::Image& b, int tolerance = 0);
