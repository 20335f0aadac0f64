/*
 * Scales a colour's brightness while keeping its transparency.
 */
#include "ui/framework/look/CommonLookAndFeel.h"

juce::Colour scaleRGB (juce::Colour c, float k) noexcept
{
    // Clamped before the cast, which is undefined for floats beyond the uint8 range; 255 at 0.5
    // gives 127.
    const auto scale = [k] (juce::uint8 v) { return static_cast<juce::uint8> (juce::jlimit (0.0f, 255.0f, static_cast<float> (v) * k)); };
    return juce::Colour (scale (c.getRed()), scale (c.getGreen()), scale (c.getBlue()), c.getAlpha());
}
