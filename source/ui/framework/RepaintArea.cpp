/*
 * Weighs the bounding rectangle of an area against the summed pixels of its parts to choose which
 * to repaint.
 */
#include "ui/framework/RepaintArea.h"

namespace RepaintArea
{
namespace
{
std::int64_t pixelsOf (juce::Rectangle<int> r)
{
    return (std::int64_t) r.getWidth() * r.getHeight();
}
} // namespace

bool cheaperAsOne (juce::Rectangle<int> joined, std::int64_t partsPixels)
{
    constexpr std::int64_t pixelsOneRectangleCosts = 1024;
    // Integer form of the limit: parts of 10000 pixels allow a joined rectangle of up to 13524.
    return pixelsOf (joined) * 4 <= partsPixels * 5 + 4 * pixelsOneRectangleCosts;
}

juce::RectangleList<int> joinedWhereCheap (const juce::RectangleList<int>& area)
{
    if (area.getNumRectangles() < 2)
        return area;
    std::int64_t parts = 0;
    for (const auto& r : area)
        parts += pixelsOf (r);
    const auto bounds = area.getBounds();
    return cheaperAsOne (bounds, parts) ? juce::RectangleList<int> (bounds) : area;
}
} // namespace RepaintArea
