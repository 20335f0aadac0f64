#pragma once

#include "ProductViewFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace P = Quessel2ParameterIndex;

// The product view fixture with the processor prepared: what the table and curve views are
// tested against.
class TableViewsTest : public ProductViewTest
{
protected:
    void SetUp() override
    {
        ProductViewTest::SetUp();
        prepare();
    }

    // Hands the kernel a table of `frames` frames whose frame f holds value(f, i) at sample i, and
    // lets the audio thread take it.
    void loadTable (int frames, const std::function<float (int, int)>& value)
    {
        std::vector<float> samples ((size_t) frames * TableStore::frameSize);
        for (int f = 0; f < frames; ++f)
            for (int i = 0; i < (int) TableStore::frameSize; ++i)
                samples[(size_t) f * TableStore::frameSize + (size_t) i] = value (f, i);
        ASSERT_TRUE (kernel().setTable (samples.data(), samples.size()));
        runBlocks (1);
    }

    // Writes a picture under the build folder's pictures/views-table. A member, not a free
    // function: the effect views' free one of the same name writes elsewhere.
    static void writeViewPicture (const juce::Image& image, const juce::String& name) { writePictureTo ("pictures/views-table", image, name); }
};

// The brightest of a few pixels around (x, y), as a sum of red, green and blue, to allow for
// anti-aliasing: a curve through (x, y) lights at least one of them.
inline int brightnessNear (const juce::Image& image, int x, int y, int radius = 1)
{
    int best = 0;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
        {
            const int px = x + dx, py = y + dy;
            if (px < 0 || py < 0 || px >= image.getWidth() || py >= image.getHeight())
                continue;
            const auto c = image.getPixelAt (px, py);
            best = std::max (best, (int) c.getRed() + (int) c.getGreen() + (int) c.getBlue());
        }
    return best;
}

// The start points of a path's sub-paths, in order.
inline std::vector<juce::Point<float>> subPathStarts (const juce::Path& path)
{
    std::vector<juce::Point<float>> starts;
    juce::Path::Iterator it (path);
    while (it.next())
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            starts.push_back ({ it.x1, it.y1 });
    return starts;
}
