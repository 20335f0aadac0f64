#pragma once

#include "ui/framework/look/DesignMetrics.h"
#include "ui/framework/look/Palette.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace looktest
{
// The three editor heights every picture is rendered at; the design is 1000 x 500 units.
inline constexpr float editorHeights[] = { 400.0f, 500.0f, 750.0f };

// The accent the controls are drawn in.
inline const juce::Colour accent (Palette::accentBlue);

// Metrics of an editor built 500 pixels high (four pages, no keyboard space) and resized to
// `height`: the frame of the worked examples.
inline DesignMetrics editorMetrics (float height)
{
    auto m = DesignMetrics::compute (500.0f, true, false);
    m.currentHeight = height;
    return m;
}

// Design units to pixels at an editor height.
inline int units (float designUnits, float height) { return juce::roundToInt (designUnits * height / 500.0f); }

// Stands in for the editor: provides its metrics to everything inside and paints the editor
// background, so pictures show the controls as they appear in the product.
class EditorStandIn : public juce::Component, public DesignMetricsProvider
{
public:
    explicit EditorStandIn (float height) : metrics (editorMetrics (height)) {}
    const DesignMetrics& getDesignMetrics() const noexcept override { return metrics; }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (Palette::background)); }

    DesignMetrics metrics;
};

// Paints a component (and its children) into an opaque image of its size.
inline juce::Image render (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (Palette::background));
        c.paintEntireComponent (g, true);
    }
    return image;
}

// The folder the pictures go to: <build>/pictures/<subfolder>, beside the tests folder.
inline juce::File pictureFolder (const juce::String& subfolder)
{
    auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                      .getParentDirectory()
                      .getParentDirectory()
                      .getChildFile ("pictures")
                      .getChildFile (subfolder);
    folder.createDirectory();
    return folder;
}

inline void writePicture (const juce::Image& image, const juce::String& subfolder, const juce::String& name)
{
    auto file = pictureFolder (subfolder).getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    juce::PNGImageFormat png;
    ASSERT_TRUE (png.writeImageToStream (image, out));
}

// What a colour drawn at `coverage` over the editor background looks like.
inline juce::Colour overBackground (juce::Colour c, float coverage = 1.0f)
{
    return juce::Colour (Palette::background).overlaidWith (c.withMultipliedAlpha (coverage));
}

inline int colourDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()));
}

// Pixel probe with a small tolerance per channel.
inline ::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 6)
{
    const auto actual = image.getPixelAt (x, y);
    if (colourDistance (actual, expected) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << actual.toDisplayString (true)
                                         << ", expected " << expected.toDisplayString (true);
}

// Bounds of every pixel that differs from `reference` (the background by default).
inline juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Colour reference = juce::Colour (Palette::background), int threshold = 8)
{
    int minX = image.getWidth(), minY = image.getHeight(), maxX = -1, maxY = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (colourDistance (image.getPixelAt (x, y), reference) > threshold)
            {
                minX = juce::jmin (minX, x);
                minY = juce::jmin (minY, y);
                maxX = juce::jmax (maxX, x);
                maxY = juce::jmax (maxY, y);
            }
    return maxX < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (minX, minY, maxX - minX + 1, maxY - minY + 1);
}

// Pixels of an area whose red, green and blue all exceed 200: white text on the dark or accent
// backgrounds of the controls (the accent colours all have one channel far below that).
inline int whitePixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            count += (c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200) ? 1 : 0;
        }
    return count;
}

inline bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// The points a path visits, in order (the end point of every element).
inline std::vector<juce::Point<float>> pathPoints (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    juce::Path::Iterator it (path);
    while (it.next())
    {
        switch (it.elementType)
        {
            case juce::Path::Iterator::startNewSubPath:
            case juce::Path::Iterator::lineTo: points.push_back ({ it.x1, it.y1 }); break;
            case juce::Path::Iterator::quadraticTo: points.push_back ({ it.x2, it.y2 }); break;
            case juce::Path::Iterator::cubicTo: points.push_back ({ it.x3, it.y3 }); break;
            case juce::Path::Iterator::closePath: break;
        }
    }
    return points;
}

// Cell (column, row) of a grid of equal cells separated and surrounded by `gap`.
inline juce::Rectangle<int> cell (int column, int row, int cellWidth, int cellHeight, int gap)
{
    return { gap + column * (cellWidth + gap), gap + row * (cellHeight + gap), cellWidth, cellHeight };
}
} // namespace looktest
