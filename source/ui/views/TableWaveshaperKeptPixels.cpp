#include "ui/views/TableWaveshaperView.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// The window's kept picture: what lies beneath it and the grid, drawn once per size and place,
// and the current curve with the outline over it, laid in where the curve moved.

namespace
{
// Fills a stroke's outline (in window coordinates) in colour as Graphics::strokePath fills it
// where the window lies in the editor's picture (at deviceOrigin): the outline is placed at that
// origin before the origin is taken off again, exactly, in whole pixels, so every edge falls on
// the same fraction of a pixel as when the stroke is drawn in the editor, and the pixels are the
// same.
void fillStrokeAt (juce::Graphics& g, const juce::Path& stroked, juce::Colour colour, juce::Point<int> deviceOrigin)
{
    juce::Path placed (stroked);
    placed.applyTransform (juce::AffineTransform::translation ((float) deviceOrigin.x, (float) deviceOrigin.y));
    const juce::Graphics::ScopedSaveState restoresTheOrigin (g);
    g.setOrigin (-deviceOrigin);
    g.setColour (colour);
    g.fillPath (placed);
}

juce::Path strokedOutline (const juce::Path& path, float thickness)
{
    juce::Path stroked;
    TableWaveshaperWindow::strokeOf (thickness).createStrokedPath (stroked, path, {}, 1.0f);
    return stroked;
}

void strokeAt (juce::Graphics& g, const juce::Path& path, float thickness, juce::Colour colour, juce::Point<int> deviceOrigin)
{
    fillStrokeAt (g, strokedOutline (path, thickness), colour, deviceOrigin);
}

juce::Path outlineOf (juce::Rectangle<int> area)
{
    juce::Path outline;
    outline.addRectangle (area.toFloat());
    return outline;
}

// Copies the pixels of area from one image to another of the same size and format.
void copyPixels (juce::Image from, juce::Image& to, juce::Rectangle<int> area)
{
    area = area.getIntersection (from.getBounds());
    if (area.isEmpty())
        return;
    const juce::Image::BitmapData source (from, area.getX(), area.getY(), area.getWidth(), area.getHeight(), juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData target (to, area.getX(), area.getY(), area.getWidth(), area.getHeight(), juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < area.getHeight(); ++y)
        std::memcpy (target.getLinePointer (y), source.getLinePointer (y), (std::size_t) area.getWidth() * (std::size_t) source.pixelStride);
}

} // namespace

TableWaveshaperWindow::BandSpans::BandSpans (int width)
    : top ((std::size_t) std::max (1, (width + bandWidth - 1) / bandWidth), std::numeric_limits<float>::max()),
      bottom (top.size(), std::numeric_limits<float>::lowest())
{
}

void TableWaveshaperWindow::BandSpans::add (juce::Point<float> a, juce::Point<float> b, float sideways)
{
    const int last = (int) top.size() - 1;
    const auto bandOf = [last] (float x) { return std::clamp ((int) std::floor (x / (float) bandWidth), 0, last); };
    const int firstBand = bandOf (std::min (a.x, b.x) - sideways);
    const int lastBand = bandOf (std::max (a.x, b.x) + sideways);
    for (auto band = (std::size_t) firstBand; band <= (std::size_t) lastBand; ++band)
    {
        top[band] = std::min ({ top[band], a.y, b.y });
        bottom[band] = std::max ({ bottom[band], a.y, b.y });
    }
}

std::vector<TableWaveshaperWindow::BandRows> TableWaveshaperWindow::BandSpans::rows (juce::Rectangle<int> local, float above, float below) const
{
    std::vector<BandRows> result (top.size());
    for (std::size_t band = 0; band < result.size(); ++band)
        if (top[band] <= bottom[band])
            result[band] = { std::max (local.getY(), (int) std::floor (top[band] - above)),
                             std::min (local.getBottom(), (int) std::ceil (bottom[band] + below)) };
    return result;
}

std::vector<TableWaveshaperWindow::BandRows> TableWaveshaperWindow::bandRowsOf (const juce::Path& stroked, juce::Rectangle<int> local)
{
    BandSpans spans (local.getWidth());
    for (juce::PathFlatteningIterator it (stroked, {}, 1.0f); it.next();)
        spans.add ({ it.x1, it.y1 }, { it.x2, it.y2 }, 1.0f);
    // A pixel of smoothing above; below, the row the lowest point lies in and a pixel more.
    return spans.rows (local, 1.0f, 2.0f);
}

juce::RectangleList<int> TableWaveshaperWindow::bandsOf (const std::vector<BandRows>& rows, juce::Rectangle<int> local)
{
    juce::RectangleList<int> area;
    for (std::size_t band = 0; band < rows.size(); ++band)
        if (rows[band].top < rows[band].bottom)
            area.addWithoutMerging (juce::Rectangle<int> ((int) band * bandWidth, rows[band].top, bandWidth, rows[band].bottom - rows[band].top)
                                        .getIntersection (local));
    return area;
}

void TableWaveshaperWindow::buildPositionPath()
{
    if (! positionPath.isEmpty())
        return;
    addFrameCurve (lastPosition, positionPath);
    positionPathBuild = ++pathBuilds;
    kept.curveLaid = false;
}

const juce::Path& TableWaveshaperWindow::curveStroke (float thickness)
{
    buildPositionPath();
    if (strokedCurveBuild != positionPathBuild || strokedCurveThickness != thickness)
    {
        strokedCurve = strokedOutline (positionPath, 1.5f * thickness);
        strokedCurveThickness = thickness;
        strokedCurveBuild = positionPathBuild;
    }
    return strokedCurve;
}

std::vector<juce::Component*> TableWaveshaperWindow::ancestorsBeneath() const
{
    std::vector<juce::Component*> chain;
    for (auto* ancestor = getParentComponent(); ancestor != nullptr; ancestor = ancestor->getParentComponent())
    {
        chain.push_back (ancestor);
        if (ancestor->isOpaque())
            return chain;
    }
    return {};
}

void TableWaveshaperWindow::paintBeneath (juce::Graphics& g) const
{
    const auto chain = ancestorsBeneath();
    for (auto ancestor = chain.rbegin(); ancestor != chain.rend(); ++ancestor)
    {
        const juce::Graphics::ScopedSaveState restoresTheOrigin (g);
        g.setOrigin (-(*ancestor)->getLocalPoint (this, juce::Point<int>()));
        (*ancestor)->paint (g);
    }
}

void TableWaveshaperWindow::chooseOpacity()
{
    const bool beneathPainted = ! ancestorsBeneath().empty();
    if (beneathPainted != isOpaque())
    {
        setOpaque (beneathPainted);
        kept = {};
    }
}

void TableWaveshaperWindow::parentHierarchyChanged()
{
    chooseOpacity();
}

void TableWaveshaperWindow::buildBackdrop (float thickness, juce::Point<int> deviceOrigin)
{
    ++backdropBuilds;
    const auto area = getLocalBounds();
    kept = {};
    kept.bounds = area;
    kept.thickness = thickness;
    kept.origin = deviceOrigin;
    kept.editorBounds = getTopLevelComponent()->getLocalBounds();
    kept.built = true;
    if (area.isEmpty())
        return;

    // Opaque pixels: a copy of them into the editor's picture is a plain store, where pixels
    // with an alpha channel would be blended one by one.
    kept.backdrop = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics g (kept.backdrop);
        paintBeneath (g);
        if (gridPath.isEmpty())
            buildGridPath ((float) area.getWidth(), (float) area.getHeight());
        strokeAt (g, gridPath, 0.5f * thickness, gridColour(), deviceOrigin);
    }
    kept.picture = kept.backdrop.createCopy();
    juce::Graphics g (kept.picture);
    strokeAt (g, outlineOf (area), 0.5f * thickness, lineColour(), deviceOrigin);
}

void TableWaveshaperWindow::layCurve (float thickness, juce::Point<int> deviceOrigin)
{
    ++curveLayerBuilds;
    const auto local = getLocalBounds();

    // The stroke's own outline gives the bands it can touch; the bands of the last curve and of
    // this one go back to the backdrop, and the curve and the outline are drawn over them in the
    // order a paint draws them. Outside those bands no curve was or is.
    const auto& stroked = curveStroke (thickness);
    const auto curveArea = bandsOf (bandRowsOf (stroked, local), local);
    auto restored = kept.curveArea;
    restored.add (curveArea);
    for (const auto& band : restored)
        copyPixels (kept.backdrop, kept.picture, band);

    juce::Graphics g (kept.picture);
    {
        const juce::Graphics::ScopedSaveState restoresTheClip (g);
        // One rectangle: no pixel outside the curve's bands is touched by its stroke.
        g.reduceClipRegion (curveArea.getBounds());
        fillStrokeAt (g, stroked, lineColour(), deviceOrigin);
    }
    // The outline only where the backdrop came back (elsewhere it is drawn already), and there
    // only along the window's edges, where it lies: a clip of a few small rectangles rather than
    // the many bands, against each of which the outline's edge table would be cut.
    const int edge = (int) std::ceil (0.25f * thickness) + 2;
    juce::RectangleList<int> edges (local);
    edges.subtract (local.reduced (edge));
    restored.clipTo (edges);
    if (! restored.isEmpty() && g.reduceClipRegion (restored))
        strokeAt (g, outlineOf (local), 0.5f * thickness, lineColour(), deviceOrigin);

    kept.curveArea = curveArea;
    kept.curveLaid = true;
}

void TableWaveshaperWindow::copyPicture (juce::Graphics& g, const juce::RectangleList<int>& asked) const
{
    // An image drawn at its own place and scale is copied pixel by pixel, but only after the
    // image's area, as an edge table, was cut against every rectangle of the clip; each call
    // also costs some saved states, regions and tables of its own. So the picture is copied a
    // part at a time, each part within one rectangle of the clip or a few: the rectangles the
    // window asked for when they hold all that is repainted (the usual frame: a few runs of
    // joined bands), else columns 24 pixels wide. (An image fill would take a rectangle list as
    // it is, but fills as a tiled pattern, with a division for every pixel.)
    const auto local = getLocalBounds();
    const auto copyWithin = [&] (juce::Rectangle<int> area)
    {
        if (! g.clipRegionIntersects (area))
            return;
        const juce::Graphics::ScopedSaveState restoresTheClip (g);
        g.reduceClipRegion (area);
        const auto part = g.getClipBounds().getIntersection (area);
        if (! part.isEmpty())
            g.drawImageAt (kept.picture.getClippedImage (part), part.getX(), part.getY());
    };

    bool askedHoldsAll = false;
    if (! asked.isEmpty())
    {
        const juce::Graphics::ScopedSaveState restoresTheClip (g);
        for (const auto& area : asked)
            g.excludeClipRegion (area);
        askedHoldsAll = ! g.clipRegionIntersects (local);
    }
    if (askedHoldsAll)
    {
        for (const auto& area : asked)
            copyWithin (area.getIntersection (local));
        return;
    }

    constexpr int columnWidth = 24;
    for (int x = 0; x < local.getWidth(); x += columnWidth)
        copyWithin ({ x, 0, std::min (columnWidth, local.getWidth() - x), local.getHeight() });
}
