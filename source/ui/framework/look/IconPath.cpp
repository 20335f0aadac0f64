/*
 * Builds each icon as a path from fractions of the box's size. The undo arrow, die and star take
 * their proportions from the height alone, so they keep their shape in a wide box, while the link
 * and folder stretch with the width. The star is placed by its centre directly instead of being
 * translated afterwards.
 */
#include "ui/framework/look/IconPath.h"

#include <numbers>

namespace
{
}

// Every symbol is built for a box at the origin and then moved to the box's position.

juce::Path UndoPath::getPath (float x, float y, float w, float h) const
{
    juce::Path p;
    const float cx = 0.5f * w;
    p.startNewSubPath (cx - 0.2f * h, 0.3f * h);
    p.lineTo (cx - 0.08f * h, 0.24f * h);
    p.lineTo (cx - 0.08f * h, 0.36f * h);
    p.closeSubPath();

    p.startNewSubPath (cx - 0.2f * h, 0.3f * h);
    p.lineTo (cx, 0.3f * h);
    // Runs clockwise from the top to the bottom, continuing the line. With h = 100 the radius is
    // 20 around y = 50, so the arc begins at 30, where the line ends, and stops at 70, the tail's
    // height.
    p.addCentredArc (cx, 0.5f * h, 0.2f * h, 0.2f * h, 0.0f, 0.0f, std::numbers::pi_v<float>, false);
    p.lineTo (cx - 0.14f * h, 0.7f * h);
    p.applyTransform (juce::AffineTransform::translation (x, y));
    return p;
}

juce::Path DicePath::getPath (float x, float y, float w, float h) const
{
    juce::Path p;
    const float s = 0.64f * h;
    p.addRoundedRectangle ((w - s) / 2.0f, (h - s) / 2.0f, s, s, 0.1f * s);

    const float cx = 0.5f * w;
    const float cy = 0.5f * h;
    // With h = 100 the die's side is 64 and the outer pips sit 16 from the centre on both axes.
    const float d = 0.25f * s;
    const float r = 0.02f * h;
    for (const auto& pip : { juce::Point<float> (cx, cy), { cx - d, cy - d }, { cx - d, cy + d }, { cx + d, cy - d }, { cx + d, cy + d } })
    {
        // Starting at the centre makes the arc continue from there, so a stroked pip has a line
        // from centre to rim inside its circle.
        p.startNewSubPath (pip);
        p.addCentredArc (pip.x, pip.y, r, r, 0.0f, 0.0f, 2.0f * std::numbers::pi_v<float>, false);
    }
    p.applyTransform (juce::AffineTransform::translation (x, y));
    return p;
}

juce::Path WebUrlPath::getPath (float x, float y, float w, float h) const
{
    juce::Path p;
    p.startNewSubPath (0.5f * w, 0.15f * h);
    p.lineTo (0.15f * w, 0.15f * h);
    p.lineTo (0.15f * w, 0.85f * h);
    p.lineTo (0.85f * w, 0.85f * h);
    p.lineTo (0.85f * w, 0.5f * h);

    p.startNewSubPath (0.5f * w, 0.5f * h);
    p.lineTo (0.85f * w, 0.15f * h);
    p.lineTo (0.625f * w, 0.15f * h);
    // Going back through the corner draws both barbs in one stroke, with a proper join at the tip.
    p.lineTo (0.85f * w, 0.15f * h);
    p.lineTo (0.85f * w, 0.375f * h);
    p.applyTransform (juce::AffineTransform::translation (x, y));
    return p;
}

juce::Path PresetPackPath::getPath (float x, float y, float w, float h) const
{
    juce::Path p;
    p.startNewSubPath (0.18f * w, 0.25f * h);
    p.lineTo (0.18f * w, 0.75f * h);
    p.lineTo (0.82f * w, 0.75f * h);
    p.lineTo (0.82f * w, 0.33f * h);
    p.lineTo (0.5f * w, 0.33f * h);
    p.lineTo (0.5f * w, 0.25f * h);
    // Closing draws the tab's top edge, from the middle back to the left side.
    p.closeSubPath();
    p.applyTransform (juce::AffineTransform::translation (x, y));
    return p;
}

juce::Path StarPath::getPath (float x, float y, float, float h) const
{
    juce::Path p;
    p.addStar ({ x + 0.5f * h, y + 0.5f * h }, 5, 0.15f * h, 0.35f * h, 0.0f);
    return p;
}
