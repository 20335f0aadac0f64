/*
 * Draws a sample as stacked waveform rows, with playback lines, grain dots and draggable start,
 * end and marker cursors on top. Horizontal positions are fractions 0...1 of the sample, scaled by
 * the view's width when painting or laying out. A waveform is prepared in two steps:
 * computeMinMax() turns samples into envelope points, and paint() turns those into a path that it
 * keeps until pathDirty is set again. A cursor drag travels upwards: SampleCursor works out its
 * fraction, SampleControlView passes it to the outer delegate by cursor index and then lays the
 * cursors out anew.
 */
#include "ui/views/SampleWindow.h"

#include "ui/framework/look/DesignFont.h"

#include <algorithm>
#include <cmath>

namespace
{
juce::uint8 alphaOf (float opacity) noexcept
{
    // Written as a negated comparison so that NaN also gives 0 and never reaches lround. In
    // between, 0.5 becomes 127.5 and rounds to 128.
    if (! (opacity > 0.0f))
        return 0;
    if (opacity >= 1.0f)
        return 255;
    return (juce::uint8) std::lround (255.0f * opacity);
}
} // namespace

SampleWaveform::SampleWaveform()
    : positions ((std::size_t) pointCount, 0.0), upper ((std::size_t) pointCount, 0.0f), lower ((std::size_t) pointCount, 0.0f)
{
    setInterceptsMouseClicks (false, false);
}

void SampleWaveform::computeMinMax()
{
    // With nothing to summarise, the previous envelope stays as it was.
    if (samples == nullptr || sampleCount == 0 || pointCount == 0)
        return;
    positions.resize ((std::size_t) pointCount);
    upper.resize ((std::size_t) pointCount);
    lower.resize ((std::size_t) pointCount);

    // e is the number of samples one point stands for: 48000 samples fully visible over 800 points
    // give 60. Reversed, the walk starts at the mirrored place and runs downwards, so point 1 sits
    // at 47940 instead of 60. The cached path is not invalidated here; pathDirty must be set as
    // well for paint() to show the new envelope.
    const double count = (double) sampleCount;
    const double start = (double) juce::jlimit (0.0f, 1.0f, visibleStart);
    const double end = (double) juce::jlimit (0.0f, 1.0f, visibleEnd);
    const double e = (end - start) * count / (double) pointCount;
    const double origin = reverse ? count * (1.0 - start) : count * start;
    for (std::uint64_t i = 0; i < pointCount; ++i)
        positions[i] = reverse ? origin - (double) i * e : origin + (double) i * e;

    const auto last = (std::int64_t) sampleCount - 1;
    // Below two samples per point a min/max pair says little, so the points are read off the line
    // between neighbouring samples. A visible range whose end lies before its start makes e
    // negative and also lands here.
    if (! (e >= 2.0))
    {
        interpolated = true;
        for (std::uint64_t i = 0; i < pointCount; ++i)
        {
            // Reversed, the first position can equal sampleCount, one past the last sample; the
            // clamp and the limit on i1 keep both reads inside the buffer. Position 10.25 gives
            // sample 10 plus a quarter of the step to sample 11.
            const double p = juce::jlimit (0.0, (double) last, positions[i]);
            const auto i0 = (std::int64_t) p;
            const auto i1 = std::min (i0 + 1, last);
            const auto frac = (float) (p - (double) i0);
            upper[i] = samples[i0] + frac * (samples[i1] - samples[i0]);
        }
        // lower keeps its old contents here, so it must not be read while interpolated is true.
        return;
    }

    interpolated = false;
    const auto g = (std::int64_t) std::min (e, count);
    for (std::uint64_t i = 0; i < pointCount; ++i)
    {
        // Forward, a point summarises the g samples from its position; reversed, the g samples
        // just below it. Either way the window is kept inside the sample.
        auto first = reverse ? (std::int64_t) std::floor (positions[i]) - g : (std::int64_t) std::floor (positions[i]);
        // With 48000 samples and g = 60, reversed point 0 covers samples 47940 to 47999. The limit
        // matters for positions near the ends, where a window of g samples could otherwise leave
        // the buffer.
        first = juce::jlimit ((std::int64_t) 0, (std::int64_t) sampleCount - g, first);
        const auto range = std::minmax_element (samples + first, samples + first + g);
        upper[i] = *range.second;
        lower[i] = *range.first;
    }
}

void SampleWaveform::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float mid = h * 0.5f, amp = mid * gain;
    // Lines at the size of the editor this window lives in, not at the defaults.
    const float t = getLineThickness (DesignMetrics::of (*this));

    // The path depends on the envelope, gain, visible range and size, so a change to one of these
    // needs pathDirty. The selected range is applied later by clipping and needs just a repaint.
    if (pathDirty)
    {
        pathDirty = false;
        ++pathBuilds;
        path.clear();
        path.setUsingNonZeroWinding (true);
        const float x0 = w * visibleStart;
        const float dx = (visibleEnd - visibleStart) * w / (float) pointCount;
        path.startNewSubPath (x0, mid - amp * upper[0]);
        for (std::uint64_t i = 1; i < pointCount; ++i)
            path.lineTo (x0 + (float) i * dx, mid - amp * upper[i]);
        // The outline runs left to right along the maxima, then back along the minima, and is
        // closed into a fillable band. An interpolated waveform stays an open line and is only
        // stroked.
        if (! interpolated)
        {
            for (auto i = (std::int64_t) pointCount - 1; i >= 0; --i)
                path.lineTo (x0 + (float) i * dx, mid - amp * lower[(std::size_t) i]);
            path.closeSubPath();
        }
    }

    const juce::PathStrokeType stroke (t, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    g.setColour (juce::Colour (0xff555555));
    if (! interpolated && ! g.getClipBounds().isEmpty() && ! path.isEmpty())
        g.fillPath (path);
    g.strokePath (path, stroke);

    // The whole waveform is already drawn in grey; the same path is now drawn again, clipped to
    // the selection. An end before the start gives width 0, hence an empty clip and no second
    // pass.
    g.reduceClipRegion ((int) (w * sampleStart), 0, (int) (w * std::max (sampleEnd - sampleStart, 0.0f)), getHeight());
    if (g.getClipBounds().isEmpty())
        return;
    // Runs vertically around the centre line: at a height of 100 it is blue at 30 and 70 and light
    // at 50, and stays blue beyond them.
    juce::ColourGradient gradient (juce::Colour (Palette::accentBlue), 0.0f, mid - 0.2f * h, juce::Colour (Palette::accentBlue), 0.0f, mid + 0.2f * h, false);
    gradient.addColour (0.5, juce::Colour (Palette::text));
    g.setGradientFill (gradient);
    if (! interpolated && ! path.isEmpty())
        g.fillPath (path);
    g.strokePath (path, stroke);
}

void SampleWaveform::resized()
{
    pathDirty = true;
    repaint();
}

void SampleReadHeadsView::paint (juce::Graphics& g)
{
    const float t = getLineThickness (DesignMetrics::of (*this));
    const float w = (float) getWidth(), h = (float) getHeight();
    for (const auto& head : readHeads)
    {
        g.setColour (juce::Colour (Palette::white).withAlpha (alphaOf (head.opacity)));
        g.drawLine (w * head.position, 0.0f, w * head.position, h, 1.5f * t);
    }
    const float d = 10.0f * t;
    // Integer division drops the remainder, so 101 pixels over 2 rows give 50 each. Zero rows give
    // height 0 instead of a division by zero.
    const float rowHeight = (float) (rowCount > 0 ? (std::uint64_t) getHeight() / rowCount : 0);
    for (const auto& dot : grainDots)
    {
        const float x = w * dot.position;
        // Offset 0 is the middle of the row and an offset of 1 moves the dot by 0.4 of its height:
        // with rows of 50, row 1 has its centre at 75 and offset 1 puts the dot at 95.
        const float y = ((float) dot.row + 0.5f) * rowHeight + dot.offset * rowHeight * 0.4f;
        g.setColour (juce::Colour (Palette::white).withAlpha (alphaOf (dot.opacity)));
        g.fillEllipse (x - d / 2.0f, y - d / 2.0f, d, d);
    }
}

SampleCursor::SampleCursor (int cursorIndex, int type, juce::uint32 colour, SampleCursorDelegate* cursorDelegate)
    : cursorType (type), index (cursorIndex), delegate (cursorDelegate)
{
    accentColour = juce::Colour (colour);
}

void SampleCursor::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto colour = highlighted ? juce::Colour (Palette::text) : accentColour;
    juce::Path p;
    // Type 0 has its upright on the left and opens to the right; other types are the mirror image.
    // The upright is the side that marks the position.
    if (cursorType == 0)
    {
        p.startNewSubPath (w, 0.0f);
        p.lineTo (0.0f, 0.0f);
        p.lineTo (0.0f, h);
        p.lineTo (w, h);
    }
    else
    {
        p.startNewSubPath (0.0f, 0.0f);
        p.lineTo (w, 0.0f);
        p.lineTo (w, h);
        p.lineTo (0.0f, h);
    }
    g.setColour (colour);
    g.strokePath (p, juce::PathStrokeType (2.0f * getLineThickness (DesignMetrics::of (*this)), juce::PathStrokeType::mitered,
                                           juce::PathStrokeType::butt));
    // The fill is strongest at the upright and fades to transparent at the open side.
    const float edge = cursorType == 0 ? 0.0f : w;
    g.setGradientFill (juce::ColourGradient (colour, edge, 0.0f, colour.withAlpha ((juce::uint8) 0), w - edge, 0.0f, false));
    g.fillRect (g.getClipBounds());
}

void SampleCursor::mouseDown (const juce::MouseEvent& e)
{
    // highlighted doubles as the "drag in progress" flag, so a further press during a drag does
    // not announce a second start.
    if (! e.mods.isLeftButtonDown() || highlighted)
        return;
    highlighted = true;
    if (delegate != nullptr)
        delegate->cursorDragStarted (index);
    repaint();
}

void SampleCursor::mouseDrag (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown() || ! highlighted)
        return;
    auto* parent = getParentComponent();
    if (parent == nullptr || parent->getWidth() <= 0)
        return;
    // Measured in the parent, because the cursor itself is moved while it is dragged. In a parent
    // 400 wide, x = 100 gives 0.25 and x = -20 gives 0.
    const int x = e.getEventRelativeTo (parent).x;
    // Stored before the delegate is told, since SampleControlView lays out from this field during
    // that call.
    position = std::min (std::max ((float) x / (float) parent->getWidth(), 0.0f), 1.0f);
    if (delegate != nullptr)
        delegate->cursorMoved (index, position);
}

void SampleCursor::mouseUp (const juce::MouseEvent&)
{
    // Any release ends the drag that a left press began.
    if (! highlighted)
        return;
    highlighted = false;
    if (delegate != nullptr)
        delegate->cursorDragEnded (index);
    repaint();
}

SampleControlView::SampleControlView (SampleControlViewDelegate* viewDelegate) : delegate (viewDelegate)
{
    // The view itself lets clicks through, while its child cursors still receive them.
    setInterceptsMouseClicks (false, true);
    const juce::uint32 colours[] = { Palette::accentRed, 0xffffcc00, Palette::accentOrange };
    const int types[] = { 0, 1, 0 };
    // Vector order equals cursor index: 0 start, 1 end, 2 marker. cursorMoved() and paint() rely
    // on it.
    for (int i = 0; i < cursorCount; ++i)
        cursors.push_back (std::make_unique<SampleCursor> (i, types[i], colours[i], this));
    // Later children lie on top, so adding in reverse leaves the start cursor uppermost where
    // cursors overlap.
    for (int i = cursorCount - 1; i >= 0; --i)
        addAndMakeVisible (*cursors[(std::size_t) i]);
}

void SampleControlView::resized()
{
    const float w = (float) getWidth();
    const float cw = getLineThickness (DesignMetrics::of (*this)) * cursorWidthFactor;
    for (auto& cursorView : cursors)
    {
        // Type 0 begins at its position and the others end there, so the upright meets the
        // position. Code that sets a cursor's position directly must call resized() to move it.
        float x = cursorView->cursorType == 0 ? w * cursorView->position : w * cursorView->position - cw;
        // A cursor at the far edge would otherwise stand outside the view, where no press
        // reaches it: it is kept inside, its upright as close to its position as fits.
        x = std::max (0.0f, std::min (x, w - cw));
        cursorView->setBounds ((int) x, 0, (int) cw, getHeight());
    }
}

void SampleControlView::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    if (markerRegionShown)
    {
        // The region spans marker to end, and fade slants its sides inwards at the top. With width
        // 400, marker 0.25, end 0.75 and fade 0.5, f is 50: the base runs from 100 to 300 and the
        // top from 150 to 250. Fade 1 makes a triangle.
        const float a = cursors[2]->position, b = cursors[1]->position;
        const float f = (b - a) * w * 0.5f * fade;
        juce::Path region;
        region.startNewSubPath (w * a, h);
        region.lineTo (w * b, h);
        region.lineTo (w * b - f, 0.0f);
        region.lineTo (w * a + f, 0.0f);
        region.closeSubPath();
        g.setColour (juce::Colour (Palette::accentBlue).withAlpha ((juce::uint8) 0x33));
        if (! g.getClipBounds().isEmpty() && ! region.isEmpty())
            g.fillPath (region);
    }
    if (showAnchor)
    {
        g.setColour (juce::Colour (Palette::accentOrange));
        g.drawLine (w * anchorPosition, 0.0f, w * anchorPosition, h, getLineThickness (DesignMetrics::of (*this)));
    }
}

void SampleControlView::cursorMoved (int index, float position)
{
    if (delegate != nullptr)
    {
        if (index == 0)
            delegate->sampleStartMoved (position);
        else if (index == 1)
            delegate->sampleEndMoved (position);
        else if (index == 2)
            delegate->markerMoved (position);
    }
    // Layout follows the delegate call, so positions the delegate changes meanwhile are laid out
    // too. The repaint is needed because the marker region follows the cursors.
    resized();
    repaint();
}

void SampleControlView::cursorDragStarted (int index)
{
    if (delegate != nullptr)
        delegate->cursorDragStarted (index);
}

void SampleControlView::cursorDragEnded (int index)
{
    if (delegate != nullptr)
        delegate->cursorDragEnded (index);
}

SampleWindow::SampleWindow (SampleControlViewDelegate* delegate)
{
    setInterceptsMouseClicks (false, true);
    readHeads = std::make_unique<SampleReadHeadsView>();
    readHeads->setInterceptsMouseClicks (false, false);
    controlView = std::make_unique<SampleControlView> (delegate);
    for (std::uint64_t i = 0; i < channelCount; ++i)
        waveforms.push_back (std::make_unique<SampleWaveform>());
    // The order of adding is the stacking order: waveforms, read heads, then cursors, which must
    // be on top to receive the mouse.
    for (auto& waveform : waveforms)
        addAndMakeVisible (*waveform);
    addAndMakeVisible (*readHeads);
    addAndMakeVisible (*controlView);
}

void SampleWindow::resized()
{
    // Limited by channelCount so that the index stays within the waveforms made at construction.
    // Rows beyond visibleRows keep their previous bounds.
    const auto rows = std::min (visibleRows, channelCount);
    if (rows > 0)
    {
        const float rowHeight = (float) getHeight() / (float) rows;
        for (std::uint64_t i = 0; i < rows; ++i)
            waveforms[i]->setBounds (0, (int) ((float) i * rowHeight), std::max (getWidth(), 0), std::max ((int) rowHeight, 0));
    }
    readHeads->setBounds (0, 0, getWidth(), getHeight());
    controlView->setBounds (0, 0, getWidth(), getHeight());
}
