/*
 * Loads one glyph from a FreeType face and rebuilds its outline as path segments, contour by
 * contour. Point tags tell curve points from quadratic and cubic controls; each segment consumes
 * one to three points and may wrap to the contour's first point. A malformed cubic abandons the
 * conversion, and the caller then clears the shape but still returns the advance and true.
 */
#include "ui/framework/look/FreeTypeGlyphs.h"

#include FT_OUTLINE_H

namespace
{
bool appendOutline (juce::Path& path, const FT_Outline& outline, float scale)
{
    const auto sx = scale;
    const auto sy = -scale;
    const auto* points = outline.points;
    const auto* tags = outline.tags;
    const auto at = [&] (int i) { return juce::Point<float> (sx * static_cast<float> (points[i].x), sy * static_cast<float> (points[i].y)); };
    const auto tag = [&] (int i) { return FT_CURVE_TAG (tags[i]); };

    for (int c = 0; c < outline.n_contours; ++c)
    {
        const int first = c == 0 ? 0 : outline.contours[c - 1] + 1;
        const int last = outline.contours[c];
        if (last < first)
            continue;

        for (int p = first; p <= last; ++p)
        {
            auto here = at (p);
            if (p == first)
            {
                auto start = here;
                // A contour may begin with a control point. It then starts at the last point if
                // that lies on the curve, otherwise halfway between the two: controls (0, 0) and
                // (10, 4) give (5, 2).
                if (tag (p) == FT_CURVE_TAG_CONIC)
                {
                    start = at (last);
                    if (tag (last) != FT_CURVE_TAG_ON)
                        start = (here + start) * 0.5f;
                }
                path.startNewSubPath (start);
            }

            if (tag (p) == FT_CURVE_TAG_ON)
            {
                if (p != first)
                    path.lineTo (here);
            }
            else if (tag (p) == FT_CURVE_TAG_CONIC)
            {
                const int next = p == last ? first : p + 1;
                auto end = at (next);
                // Two quadratic controls in a row imply a curve point midway, and the second
                // control is left for the next pass. A real curve point is used up here, hence the
                // extra step.
                if (tag (next) == FT_CURVE_TAG_CONIC)
                    end = (here + end) * 0.5f;
                else
                    ++p;
                path.quadraticTo (here, end);
            }
            else if (tag (p) == FT_CURVE_TAG_CUBIC)
            {
                const int next1 = p + 1;
                const int next2 = p == last - 1 ? first : p + 2;
                // Testing p first keeps next1 from being read beyond the contour.
                if (p >= last || tag (next1) != FT_CURVE_TAG_CUBIC || tag (next2) != FT_CURVE_TAG_ON)
                    return false;
                path.cubicTo (here, at (next1), at (next2));
                p += 2;
            }
        }
        path.closeSubPath();
    }
    return true;
}
} // namespace

bool loadFreeTypeGlyph (FT_Face face, FT_UInt glyphIndex, float scale, juce::Path& shape, float& advance)
{
    shape.clear();
    advance = 0.0f;
    if (face == nullptr
        || FT_Load_Glyph (face, glyphIndex, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_NO_HINTING) != 0
        || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return false;
    if (! appendOutline (shape, face->glyph->outline, scale))
        shape.clear();
    advance = static_cast<float> (face->glyph->metrics.horiAdvance) * scale;
    return true;
}
