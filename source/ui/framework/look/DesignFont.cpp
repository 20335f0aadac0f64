#include "ui/framework/look/DesignFont.h"

#include "UIResources.h"

#include <cmath>

EmbeddedFontFile oswaldLightData() noexcept
{
    return { UIResources::Oswald_300Light_ttf, static_cast<std::size_t> (UIResources::Oswald_300Light_ttfSize) };
}

EmbeddedFontFile oswaldBoldData() noexcept
{
    return { UIResources::Oswald_700Bold_ttf, static_cast<std::size_t> (UIResources::Oswald_700Bold_ttfSize) };
}

juce::Font makeEmbeddedFont (EmbeddedFontFile file)
{
    return juce::Font (juce::Typeface::createSystemTypefaceFor (file.data, file.size));
}

namespace
{
// max(1, x) in double precision; a value that is not a number gives 1.
float atLeastOne (float x) noexcept
{
    return static_cast<float> (std::fmax (1.0, static_cast<double> (x)));
}
} // namespace

juce::Font getDesignFont (const DesignMetrics& metrics)
{
    static const juce::Font designFont = makeEmbeddedFont (oswaldLightData());
    auto font = designFont;
    font.setHeight (metrics.scaled (metrics.fontUnit));
    return font;
}

float getLineThickness (const DesignMetrics& metrics) noexcept
{
    return atLeastOne (metrics.scaled (metrics.lineUnit));
}

float getHalfLineThickness (const DesignMetrics& metrics) noexcept
{
    return 0.5f * getLineThickness (metrics);
}

float getDoubleMargin (const DesignMetrics& metrics) noexcept
{
    return 2.0f * atLeastOne (metrics.scaled (metrics.marginUnit));
}

juce::Font getDesignFont() { return getDesignFont (DesignMetrics::current()); }
float getLineThickness() noexcept { return getLineThickness (DesignMetrics::current()); }
float getHalfLineThickness() noexcept { return getHalfLineThickness (DesignMetrics::current()); }
float getDoubleMargin() noexcept { return getDoubleMargin (DesignMetrics::current()); }
