#include "ui/framework/RepaintArea.h"

#include <gtest/gtest.h>

#include <vector>

// Close rectangles are repainted as the one round them when that adds little to paint; far ones,
// or ones whose joining would paint much more, stay apart.
TEST (RepaintArea, JoinsCloseRectanglesOnly)
{
    using R = juce::Rectangle<int>;
    const struct
    {
        const char* what;
        std::vector<R> parts;
        bool joined;
    } cases[] {
        { "nothing", {}, false },
        { "one rectangle", { R (3, 4, 10, 10) }, false },
        { "two meter bars' spans side by side", { R (0, 100, 10, 4), R (14, 102, 10, 3) }, true },
        { "two spans far apart on a tall control", { R (0, 10, 200, 4), R (0, 700, 200, 4) }, false },
        { "two large strips with a large gap", { R (0, 0, 100, 100), R (200, 0, 100, 100) }, false },
        { "two large strips that touch", { R (0, 0, 100, 100), R (100, 0, 100, 100) }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::RectangleList<int> area;
        for (const auto& r : c.parts)
            area.addWithoutMerging (r);
        const auto result = RepaintArea::joinedWhereCheap (area);
        EXPECT_EQ (result.getBounds(), area.getBounds());
        EXPECT_EQ (result.getNumRectangles(), c.joined ? 1 : area.getNumRectangles());
    }
}
