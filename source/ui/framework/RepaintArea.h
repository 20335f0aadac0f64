#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

// Every rectangle a window repaints costs more than its pixels: the window clears it, every fill
// beneath it walks it, and it is copied to the screen and the copy acknowledged on its own. A few
// close rectangles are cheaper painted as the one rectangle round them.
namespace RepaintArea
{
// True when painting the joined rectangle costs no more than painting the parts it joins
// (partsPixels in all) one by one: at most a quarter more pixels, plus about what one
// rectangle's handling costs in pixels.
bool cheaperAsOne (juce::Rectangle<int> joined, std::int64_t partsPixels);

// The rectangle round the area when it is cheaper as one, the area itself otherwise.
juce::RectangleList<int> joinedWhereCheap (const juce::RectangleList<int>& area);
} // namespace RepaintArea
