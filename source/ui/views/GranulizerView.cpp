/*
 * Draws grains as lines in a simple perspective space above a receding floor grid. Both layers use
 * the same projection and the container gives them the same bounds, so grid and grains share one
 * vanishing point. The grid path is kept until the size changes, while the grain lines are rebuilt
 * from the grains list on every frame. Nothing here fills that list; its owner does so between
 * frames.
 */
#include "ui/views/GranulizerView.h"

#include "ui/framework/look/DesignFont.h"

#include <algorithm>
#include <cmath>

namespace GranulizerProjection
{
// Divides by depth, then maps -1...1 to the area with y pointing up. In a 400 x 200 area, (3, -4)
// at depth 10 becomes (0.3, -0.4) and lands at (260, 140).
juce::Point<float> project (float x, float y, float z, float w, float h)
{
    // Dividing by a negative depth would mirror a point behind the eye into the picture.
    if (! (z > 0.0f) || ! std::isfinite (x) || ! std::isfinite (y) || ! std::isfinite (z))
        return { -1.0f, -1.0f };
    const float sx = (x / z + 1.0f) * 0.5f * w;
    const float sy = (1.0f - (y / z + 1.0f) * 0.5f) * h;
    // A tiny depth can overflow the division even when every input is finite.
    if (! std::isfinite (sx) || ! std::isfinite (sy))
        return { -1.0f, -1.0f };
    return { sx, sy };
}

// A larger fadeShape or length shortens the fades, with length counting up to 2000. Shape 0 gives
// 0.5, so the whole life is fading; shape 0.4 with length 500 gives 1 / ((0.4 * 10 * 0.5 + 1) * 2)
// = 1/6.
float envelope (const Grain& grain)
{
    const float pi = juce::MathConstants<float>::pi;
    const float fade = 1.0f / ((grain.fadeShape * 10.0f * std::min (std::sqrt (std::max (0.0f, grain.length) / 2000.0f), 1.0f) + 1.0f) * 2.0f);
    // Also catches a NaN fade, and keeps zero out of the divisions below.
    if (! (fade > 0.0f))
        return 1.0f;
    if (grain.progress < fade)
        return std::cos (grain.progress * pi / fade + pi);
    if (grain.progress > 1.0f - fade)
        return std::cos ((1.0f - grain.progress) * pi / fade + pi);
    return 1.0f;
}

// Depth 2.6 gives 1 - 0.25 = 0.75 and so 191. Depths nearer than 0.1 stay at 255, and NaN counts
// as invisible.
juce::uint8 depthAlpha (float z1)
{
    const float a = 1.0f - (z1 - 0.1f) / 10.0f;
    if (! (a > 0.0f))
        return 0;
    if (a >= 1.0f)
        return 255;
    return (juce::uint8) juce::roundToInt (255.0f * a);
}
} // namespace GranulizerProjection

void GranulizerViewBackground::paint (juce::Graphics& g)
{
    using GranulizerProjection::project;
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    // resized() empties the path, so an empty path means it must be projected again for the new
    // size.
    if (gridPath.isEmpty())
    {
        const float floorY = -4.0f;
        for (int j = -8; j <= 8; ++j)
        {
            const float x = 3.0f * (float) j;
            gridPath.startNewSubPath (project (x, floorY, 0.1f, w, h));
            gridPath.lineTo (project (x, floorY, 14.0f, w, h));
        }
        // With the floor at -4, the line at depth 4 falls on the bottom edge, nearer ones fall
        // below the picture, and the one at 14 sits at about 0.64 of the height.
        for (int i = 1; i <= 7; ++i)
        {
            const float z = 2.0f * (float) i;
            gridPath.startNewSubPath (project (-24.0f, floorY, z, w, h));
            gridPath.lineTo (project (24.0f, floorY, z, w, h));
        }
    }
    const juce::Colour blue (Palette::accentBlue);
    auto darker = [] (juce::uint8 c) { return (juce::uint8) ((float) c / 1.4f); };
    g.setColour (juce::Colour (darker (blue.getRed()), darker (blue.getGreen()), darker (blue.getBlue()), blue.getAlpha()));
    g.strokePath (gridPath, juce::PathStrokeType (0.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

GrainsComponent::GrainsComponent()
{
    colours = { juce::Colour (Palette::accentRed), juce::Colour (Palette::accentGreen), juce::Colour (0xffffcc00), juce::Colour (Palette::accentBlue) };
    // The grid lies behind this component and has to show through.
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
    setFramesPerSecond (30);
}

// The animation timer stops with the component (a zero frame rate would divide by zero).
GrainsComponent::~GrainsComponent() = default;

void GrainsComponent::paint (juce::Graphics& g)
{
    using namespace GranulizerProjection;
    const ScopedDesignMetrics metrics (DesignMetrics::of (*this));
    const float t = getLineThickness();
    const float w = (float) getWidth();
    const float h = (float) getHeight();

    for (const auto& grain : grains)
    {
        if (colours.empty())
            break;
        // Position 20000, length 5000 and progress 0.5 give a start depth of 2.1 and an extent of
        // 0.25, so the line ends at 2.35, or at 1.85 when reversed.
        const float z1 = grain.depthPosition / 10000.0f + 0.1f;
        const float extent = grain.length / 10000.0f * grain.progress;
        const float z2 = grain.reversed ? z1 - extent : z1 + extent;
        const float x = grain.horizontal * 0.1f;
        const float y = (grain.vertical - 0.5f) * 0.2f + 0.01f;
        // A grain wholly at or behind the eye is not seen; one that runs through the eye is cut
        // just in front of it, so its line leaves the picture the way the grain goes instead of
        // ending at the projection's no-place corner.
        if (! (z1 > 0.0f) && ! (z2 > 0.0f))
            continue;
        constexpr float nearestDepth = 1.0e-3f;
        const float near1 = z1 > 0.0f ? z1 : nearestDepth;
        const float near2 = z2 > 0.0f ? z2 : nearestDepth;

        juce::Path path;
        path.startNewSubPath (project (x, y, near1, w, h));
        path.lineTo (project (x, y, near2, w, h));

        // An index outside the list takes the nearest colour rather than reading past it.
        const auto index = (std::size_t) juce::jlimit (0, (int) colours.size() - 1, grain.colourIndex);
        // The envelope plus one runs from 0 to 2, so a grain has no width at the very ends of its
        // life and is skipped there.
        const float width = t * (envelope (grain) + 1.0f) * grain.thickness * 3.0f;
        if (! (width > 0.0f) || ! std::isfinite (width))
            continue;
        // The opacity follows the start depth alone, so it does not change as the line grows.
        g.setColour (colours[index].withAlpha (depthAlpha (z1)));
        g.strokePath (path, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    g.setColour (juce::Colours::white);
    g.drawRect (getLocalBounds(), (int) t);
}

GranulizerViewContainer::GranulizerViewContainer (ParameterBase* displayParameter, std::string containerName)
    : UIContainer (displayParameter, std::move (containerName))
{
    background = std::make_unique<GranulizerViewBackground>();
    grainsView = std::make_unique<GrainsComponent>();
    // Children added later lie on top, so the grid must be added before the grains.
    addAndMakeVisible (*background);
    addAndMakeVisible (*grainsView);
}

GranulizerViewContainer::~GranulizerViewContainer()
{
    grainsView.reset();
    background.reset();
}

void GranulizerViewContainer::resized()
{
    UIContainer::resized();
    const float left = getLeftMargin();
    const float top = getTopMargin();
    const juce::Rectangle<int> area ((int) left, (int) (top + titleHeight), (int) ((float) getWidth() - (left + getRightMargin())),
                                     (int) ((float) getHeight() - titleHeight - (top + getBottomMargin())));
    background->setBounds (area);
    grainsView->setBounds (area);
}
