/*
 * Draws toggle-button icons from a name: the outline goes into the caller's path, while solid dots
 * and arrowheads are painted straight into the graphics context. A chain of exact name comparisons
 * picks the branch, and IconFrame turns the branch's relative positions into coordinates of the
 * box. polyline leaves the path's current point at its last corner, so several branches carry on
 * from there with a curve. The name list is kept apart from the chain, so a new icon has to be
 * entered in both.
 */
#include "ui/framework/look/ToggleButtonIcons.h"

#include <cmath>
#include <initializer_list>
#include <utility>

namespace
{
// The icon frame of a box: u runs 0 ... 1 from the left to the right edge, v 0 ... 1 from the
// bottom to the top line. Kept relative to the box's own position, so a centred square box
// draws its icon where the box is.
struct IconFrame
{
    // Insets the box by 0.15 of its width and 0.25 of its height on each side. A box at (10, 20)
    // of 100 x 40 gives left 25, right 95, span 70, top 30, bottom 50 and middle 40.
    explicit IconFrame (juce::Rectangle<float> box)
        : left (box.getX() + 0.15f * box.getWidth()),
          right (box.getX() + 0.85f * box.getWidth()),
          span (right - left),
          top (box.getY() + 0.25f * box.getHeight()),
          bottom (box.getY() + 0.75f * box.getHeight()),
          middle (box.getY() + 0.5f * box.getHeight()),
          height (box.getHeight())
    {
    }

    // v grows upwards while y grows downwards, hence the subtraction: with top 30 and bottom 50, v
    // = 0.75 gives y = 35. Nothing is clamped, and some curve control points use v above 1 or
    // below 0.
    juce::Point<float> at (float u, float v) const noexcept { return { left + u * span, bottom - v * (bottom - top) }; }

    // Members are initialised in this order, and span is computed from left and right, so those
    // two must stay ahead of it. height is that of the whole box, not the distance from top to
    // bottom.
    float left, right, span, top, bottom, middle, height;
};

// Starts a separate subpath at each call, so the branches of one icon are not joined by stray
// lines.
void polyline (juce::Path& path, const IconFrame& f, std::initializer_list<std::pair<float, float>> points)
{
    bool first = true;
    for (const auto& [u, v] : points)
    {
        if (first)
            path.startNewSubPath (f.at (u, v));
        else
            path.lineTo (f.at (u, v));
        first = false;
    }
}

void dot (juce::Graphics& g, juce::Point<float> centre, float radius)
{
    g.fillEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
}

void fillTriangle (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, juce::Point<float> c)
{
    juce::Path p;
    p.addTriangle (a, b, c);
    g.fillPath (p);
}
} // namespace

const juce::StringArray& getToggleButtonIconNames()
{
    static const juce::StringArray names { "sin", "tri", "saw", "isaw", "sqr", "rand", "lowpass", "hipass", "bandpass", "notch", "lowshelf",
                                           "stop", "rampUpAndDown", "rampDown", "rampUp", "serial", "parallel2", "parallel4", "forward",
                                           "forward/forward", "forward/backward" };
    return names;
}

bool addToggleButtonIcon (juce::Graphics& g, juce::Path& path, const juce::String& name, juce::Rectangle<float> box, float lineThickness)
{
    const IconFrame f (box);

    if (name == "sin")
    {
        path.startNewSubPath (f.at (0.0f, 0.5f));
        for (int i = 0; i < 200; ++i)
        {
            const double u = i / 200.0;
            // Halving and adding 0.5 maps the sine's -1 ... 1 onto v 0 ... 1. One cycle takes 2 pi
            // * 0.15708, about 0.987 of the frame.
            path.lineTo (f.at (static_cast<float> (u), static_cast<float> (0.5 + 0.5 * std::sin (u / 0.1570796326795))));
        }
    }
    else if (name == "tri")
        polyline (path, f, { { 0.0f, 0.5f }, { 0.25f, 1.0f }, { 0.75f, 0.0f }, { 1.0f, 0.5f } });
    else if (name == "saw")
        polyline (path, f, { { 0.0f, 0.0f }, { 1.0f, 1.0f }, { 1.0f, 0.0f } });
    else if (name == "isaw")
        polyline (path, f, { { 0.0f, 1.0f }, { 1.0f, 0.0f }, { 1.0f, 1.0f } });
    else if (name == "sqr")
        polyline (path, f, { { 0.0f, 0.5f }, { 0.0f, 1.0f }, { 0.5f, 1.0f }, { 0.5f, 0.0f }, { 1.0f, 0.0f }, { 1.0f, 0.5f } });
    else if (name == "rand")
    {
        // Random steps at fixed levels, snapped to whole pixels so the steps stay crisp.
        static constexpr int levels[] = { 400, 753, 104, 333, 912, 543 };
        // The cast drops the fraction: with left 25 and span 70, k = 1 gives 36.67 and so 36.
        // Neighbouring steps share an x, which keeps the risers vertical.
        const auto xAt = [&f] (int k) { return static_cast<float> (static_cast<int> (static_cast<float> (k) * f.span / 6.0f + f.left)); };
        // Negative, since top is the smaller y. With top 30 and bottom 50 it is -20, and level 753
        // gives -20 * 753 / 1000 = -15 in whole numbers, so that step lies at y = 35.
        const int drop = static_cast<int> (f.top - f.bottom);
        path.startNewSubPath (f.at (0.0f, 0.5f));
        for (int k = 0; k < 6; ++k)
        {
            const float y = f.bottom + static_cast<float> (drop * levels[k] / 1000);
            path.lineTo (xAt (k), y);
            path.lineTo (xAt (k + 1), y);
        }
    }
    else if (name == "lowpass")
    {
        polyline (path, f, { { 0.0f, 0.75f }, { 0.4f, 0.75f } });
        // The second control point lies above the frame to raise a hump before the slope; the
        // curve itself peaks near v = 0.94, inside the frame.
        path.cubicTo (f.at (0.69f, 0.75f), f.at (0.70f, 1.5f), f.at (1.0f, 0.0f));
    }
    else if (name == "hipass")
    {
        path.startNewSubPath (f.at (0.0f, 0.0f));
        path.cubicTo (f.at (0.30f, 1.5f), f.at (0.29f, 0.75f), f.at (0.6f, 0.75f));
        path.lineTo (f.at (1.0f, 0.75f));
    }
    else if (name == "bandpass")
    {
        polyline (path, f, { { 0.0f, 0.0f }, { 0.25f, 0.0f } });
        path.cubicTo (f.at (0.5f, 1.15f), f.at (0.5f, 1.15f), f.at (0.75f, 0.0f));
        path.lineTo (f.at (1.0f, 0.0f));
    }
    else if (name == "notch")
    {
        polyline (path, f, { { 0.0f, 0.75f }, { 0.35f, 0.75f } });
        path.cubicTo (f.at (0.5f, -0.15f), f.at (0.5f, -0.15f), f.at (0.65f, 0.75f));
        path.lineTo (f.at (1.0f, 0.75f));
    }
    else if (name == "lowshelf")
    {
        polyline (path, f, { { 0.0f, 0.35f }, { 0.25f, 0.35f } });
        path.cubicTo (f.at (0.5f, 0.35f), f.at (0.5f, 0.75f), f.at (0.75f, 0.75f));
        path.lineTo (f.at (1.0f, 0.75f));
    }
    else if (name == "stop")
        polyline (path, f, { { 0.0f, 1.0f }, { 0.2f, 1.0f }, { 0.2f, 0.0f }, { 0.8f, 0.0f }, { 0.8f, 1.0f }, { 1.0f, 1.0f } });
    else if (name == "rampUpAndDown")
        polyline (path, f, { { 0.0f, 1.0f }, { 0.2f, 1.0f }, { 0.4f, 0.0f }, { 0.6f, 0.0f }, { 0.8f, 1.0f }, { 1.0f, 1.0f } });
    else if (name == "rampDown")
        polyline (path, f, { { 0.0f, 1.0f }, { 0.2f, 1.0f }, { 0.5f, 0.0f }, { 0.8f, 0.0f }, { 0.8f, 1.0f }, { 1.0f, 1.0f } });
    else if (name == "rampUp")
        polyline (path, f, { { 0.0f, 1.0f }, { 0.2f, 1.0f }, { 0.2f, 0.0f }, { 0.5f, 0.0f }, { 0.8f, 1.0f }, { 1.0f, 1.0f } });
    else if (name == "serial")
    {
        polyline (path, f, { { 1.0f, 0.5f }, { 0.5f, 0.5f } });
        for (float v : { 0.125f, 0.375f, 0.625f, 0.875f })
            polyline (path, f, { { 0.5f, 0.5f }, { 0.25f, v }, { 0.0f, v } });
        dot (g, f.at (0.75f, 0.5f), f.span / 10.0f);
    }
    else if (name == "parallel2")
    {
        polyline (path, f, { { 1.0f, 0.5f }, { 0.75f, 0.5f } });
        for (float v : { 0.25f, 0.75f })
        {
            polyline (path, f, { { 0.75f, 0.5f }, { 0.5f, v }, { 0.25f, v } });
            // Each branch forks by 0.125 either way, so the four ends lie at 0.125, 0.375, 0.625
            // and 0.875, the levels the other two routing icons use.
            for (float w : { v - 0.125f, v + 0.125f })
                polyline (path, f, { { 0.25f, v }, { 1.0f / 6.0f, w }, { 0.0f, w } });
            dot (g, f.at (0.5f, v), f.span / 10.0f);
        }
    }
    else if (name == "parallel4")
    {
        polyline (path, f, { { 1.0f, 0.5f }, { 0.75f, 0.5f } });
        for (float v : { 0.125f, 0.375f, 0.625f, 0.875f })
        {
            polyline (path, f, { { 0.75f, 0.5f }, { 0.5f, v }, { 0.0f, v } });
            dot (g, f.at (0.25f, v), f.span / 10.0f);
        }
    }
    else if (name == "forward")
    {
        const float a = 0.2f * f.height;
        path.startNewSubPath (f.left, f.middle);
        path.lineTo (f.right, f.middle);
        path.startNewSubPath (f.right, f.top);
        path.lineTo (f.right, f.bottom);
        fillTriangle (g, { f.right, f.middle }, { f.right - a, f.middle - a }, { f.right - a, f.middle + a });
    }
    else if (name == "forward/forward" || name == "forward/backward")
    {
        const float a = 0.2f * f.height;
        const float t = lineThickness;
        const float y1 = f.middle - a;
        const float y2 = f.middle + a;
        path.startNewSubPath (f.left, y1);
        path.lineTo (f.right - t, y1);
        // The tip sits on the shaft's line, and the base runs from the middle line to 2a above it,
        // which is 0.1 of the box height from the box's top.
        fillTriangle (g, { f.right, y1 }, { f.right - a, f.middle }, { f.right - a, f.middle - 2.0f * a });
        if (name == "forward/forward")
        {
            path.startNewSubPath (f.left, y2);
            path.lineTo (f.right - t, y2);
            fillTriangle (g, { f.right, y2 }, { f.right - a, f.middle }, { f.right - a, f.middle + 2.0f * a });
        }
        else
        {
            path.startNewSubPath (f.left + t, y2);
            path.lineTo (f.right, y2);
            fillTriangle (g, { f.left, y2 }, { f.left + a, f.middle }, { f.left + a, f.middle + 2.0f * a });
        }
    }
    else
        return false;

    return true;
}
