#include "ui/views/TableWaveshaperView.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// The window's kept pixels: the strokes that stay while the window keeps its size (the grid, the
// outline) and the current curve's stroke, each drawn once and laid down from there.

namespace
{
// Strokes path into image as Graphics::strokePath strokes it, placed where the window lies in the
// editor's picture before that origin is taken off again (exactly, in whole pixels): every edge
// falls on the same fraction of a pixel as when the stroke is drawn in the editor, so the pixels
// are the same. Returns the stroke's outline in window coordinates.
juce::Path strokeInto (juce::Image& image, const juce::Path& path, const juce::PathStrokeType& stroke, juce::Colour colour,
                       juce::Point<int> deviceOrigin)
{
    juce::Path stroked;
    stroke.createStrokedPath (stroked, path, {}, 1.0f);
    juce::Path placed (stroked);
    placed.applyTransform (juce::AffineTransform::translation ((float) deviceOrigin.x, (float) deviceOrigin.y));
    juce::Graphics layer (image);
    layer.setOrigin (-deviceOrigin);
    layer.setColour (colour);
    layer.fillPath (placed);
    return stroked;
}

// Lays the pixels of image down over area (window coordinates), the image's top-left corner at
// imageOrigin, through the repaint region. Filling the area with the image (a tiled-image fill
// that never repeats here, since the area lies within the image) blends the same pixels as
// Graphics::drawImageAt, but clips a rectangle list instead of an edge table of the image's
// area: drawImageAt cut that edge table against every rectangle of the region, for every piece.
void layDown (juce::Graphics& g, const juce::Image& image, juce::Point<int> imageOrigin, juce::Rectangle<int> area)
{
    g.setFillType (juce::FillType (image, juce::AffineTransform::translation ((float) imageOrigin.x, (float) imageOrigin.y)));
    g.fillRect (area);
}
} // namespace

void TableWaveshaperWindow::StrokeLayer::build (const juce::Path& path, float strokeThickness, juce::Colour colour, juce::Rectangle<int> area,
                                                juce::Point<int> deviceOrigin)
{
    pieces.clear();
    keptFor (area, strokeThickness, deviceOrigin);
    if (area.isEmpty())
        return;

    const int w = area.getWidth();
    const int h = area.getHeight();
    juce::Image full (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    strokeInto (full, path, strokeOf (strokeThickness), colour, deviceOrigin);

    // Bands of rows, and in each the runs of columns that hold drawn pixels (short gaps joined).
    constexpr int bandHeight = 16;
    constexpr int joinGap = 8;
    const juce::Image::BitmapData data (full, juce::Image::BitmapData::readOnly);
    std::vector<char> used ((std::size_t) w);
    for (int top = 0; top < h; top += bandHeight)
    {
        const int rows = std::min (bandHeight, h - top);
        std::fill (used.begin(), used.end(), 0);
        for (int y = top; y < top + rows; ++y)
            for (int x = 0; x < w; ++x)
                if (reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y))->getAlpha() != 0)
                    used[(std::size_t) x] = 1;
        int x = 0;
        while (x < w)
        {
            if (used[(std::size_t) x] == 0)
            {
                ++x;
                continue;
            }
            const int first = x;
            int last = x;
            for (int next = x + 1; next < w && next <= last + joinGap; ++next)
                if (used[(std::size_t) next] != 0)
                    last = next;
            const int width = last - first + 1;
            // Only the rows of the run that hold drawn pixels.
            const auto rowUsed = [&] (int y)
            {
                for (int c = first; c <= last; ++c)
                    if (reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (c, y))->getAlpha() != 0)
                        return true;
                return false;
            };
            int y0 = top, y1 = top + rows - 1;
            while (! rowUsed (y0))
                ++y0;
            while (! rowUsed (y1))
                --y1;
            const int height = y1 - y0 + 1;
            juce::Image piece (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
            {
                const juce::Image::BitmapData out (piece, juce::Image::BitmapData::writeOnly);
                for (int r = 0; r < height; ++r)
                    std::memcpy (out.getLinePointer (r), data.getPixelPointer (first, y0 + r), (std::size_t) width * (std::size_t) data.pixelStride);
            }
            pieces.push_back ({ std::move (piece), { first, y0 } });
            x = last + 1;
        }
    }
}

void TableWaveshaperWindow::StrokeLayer::draw (juce::Graphics& g) const
{
    const juce::Graphics::ScopedSaveState restoresTheFill (g);
    for (const auto& piece : pieces)
        if (const juce::Rectangle<int> area (piece.at.x, piece.at.y, piece.image.getWidth(), piece.image.getHeight()); g.clipRegionIntersects (area))
            layDown (g, piece.image, piece.at, area);
}

void TableWaveshaperWindow::CurveLayer::build (const juce::Path& path, float strokeThickness, juce::Colour colour, juce::Rectangle<int> area,
                                               juce::Point<int> deviceOrigin)
{
    if (image.getWidth() != area.getWidth() || image.getHeight() != area.getHeight())
        image = area.isEmpty() ? juce::Image() : juce::Image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());
    else
    {
        // Only where the last curve was drawn; cleared through the pixels (Image::clear makes a
        // graphics context for every call).
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
        for (const auto& piece : pieces)
            for (int y = piece.getY(); y < piece.getBottom(); ++y)
                std::memset (data.getPixelPointer (piece.getX(), y), 0, (std::size_t) piece.getWidth() * (std::size_t) data.pixelStride);
    }
    pieces.clear();
    keptFor (area, strokeThickness, deviceOrigin);
    if (image.isNull())
        return;

    const auto stroked = strokeInto (image, path, strokeOf (strokeThickness), colour, deviceOrigin);

    // Each band of columns from the highest to the lowest point of the stroke's outline in it,
    // a pixel wider all round for the edges' smoothing: nothing drawn lies outside the bands.
    constexpr int bandWidth = 24;
    const int bands = (area.getWidth() + bandWidth - 1) / bandWidth;
    std::vector<float> top ((std::size_t) bands, std::numeric_limits<float>::max());
    std::vector<float> bottom ((std::size_t) bands, std::numeric_limits<float>::lowest());
    const auto bandOf = [bands] (float x) { return std::clamp ((int) std::floor (x / (float) bandWidth), 0, bands - 1); };
    for (juce::PathFlatteningIterator it (stroked, {}, 1.0f); it.next();)
    {
        const int first = bandOf (std::min (it.x1, it.x2) - 1.0f);
        const int last = bandOf (std::max (it.x1, it.x2) + 1.0f);
        for (int band = first; band <= last; ++band)
        {
            top[(std::size_t) band] = std::min ({ top[(std::size_t) band], it.y1, it.y2 });
            bottom[(std::size_t) band] = std::max ({ bottom[(std::size_t) band], it.y1, it.y2 });
        }
    }
    const auto local = area.withZeroOrigin();
    for (int band = 0; band < bands; ++band)
    {
        if (! (top[(std::size_t) band] <= bottom[(std::size_t) band]))
            continue;
        const auto y0 = (int) std::floor (top[(std::size_t) band]) - 1;
        const auto y1 = (int) std::ceil (bottom[(std::size_t) band]) + 1;
        const auto piece = juce::Rectangle<int> (band * bandWidth, y0, bandWidth, y1 - y0 + 1).getIntersection (local);
        if (! piece.isEmpty())
            pieces.push_back (piece);
    }
}

void TableWaveshaperWindow::CurveLayer::draw (juce::Graphics& g) const
{
    const juce::Graphics::ScopedSaveState restoresTheFill (g);
    for (const auto& piece : pieces)
        if (g.clipRegionIntersects (piece))
            layDown (g, image, {}, piece);
}
