#include "ui/framework/look/SliderLookAndFeel.h"

#include "engine/parameters/Parameter.h"
#include "ui/framework/look/DesignFont.h"

#include <numbers>
#include <algorithm>
#include <cmath>

namespace
{
const juce::Colour white (Palette::white);

// Whether any pixel Graphics::drawRect would touch for that outline lies in the clip region: each
// side's pixels, a pixel wider all round so that a scaled context's rounding stays inside.
bool outlineIsRepainted (const juce::Graphics& g, juce::Rectangle<float> outline, float thickness)
{
    auto rest = outline;
    for (const auto side : { rest.removeFromTop (thickness), rest.removeFromBottom (thickness), rest.removeFromLeft (thickness),
                             rest.removeFromRight (thickness) })
        if (g.clipRegionIntersects (side.getSmallestIntegerContainer().expanded (1)))
            return true;
    return false;
}

// Graphics::drawRect's four sides, each cut to the repainted area first. Filled whole, the sides
// of a long control cost a pass over every row of the control however thin the repainted strip
// (a modulation mark's). Cut at whole pixels of the picture, every pixel inside keeps the
// coverage the whole side gives it; a scaled picture's pixels do not fall on those cuts, so there
// the sides are filled whole.
void drawOutline (juce::Graphics& g, juce::Rectangle<float> outline, float thickness)
{
    if (g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f)
        return g.drawRect (outline, thickness);
    const auto clip = g.getClipBounds().toFloat();
    auto rest = outline;
    juce::RectangleList<float> sides;
    for (const auto side : { rest.removeFromTop (thickness), rest.removeFromBottom (thickness), rest.removeFromLeft (thickness),
                             rest.removeFromRight (thickness) })
        if (const auto part = side.getIntersection (clip); ! part.isEmpty())
            sides.addWithoutMerging (part);
    if (! sides.isEmpty())
        g.fillRectList (sides);
}
} // namespace

juce::Slider::SliderLayout SliderLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    juce::Slider::SliderLayout layout;
    layout.sliderBounds = { 0, 0, slider.getWidth(), slider.getHeight() };
    layout.textBoxBounds = {};
    return layout;
}

std::string SliderLookAndFeel::getValueText (juce::Slider& slider) const
{
    if (fixedText.isNotEmpty())
        return fixedText.toStdString();

    const double value = slider.getValue();
    if (styles.empty())
        return parameter != nullptr ? parameter->getText (static_cast<float> (value)) : std::string();

    // The owners keep the range within the list; anything else (or a value that is not a
    // number) shows nothing rather than reading outside the list.
    if (! (value >= 0.0 && value < static_cast<double> (styles.size())))
        return {};
    return styles[static_cast<size_t> (value)];
}

void SliderLookAndFeel::setModulation (bool isModulated, float normalisedValue)
{
    if (isModulated == modulated && normalisedValue == modulationValue)
        return;
    modulated = isModulated;
    modulationValue = normalisedValue;
    clearPaths();
}

void SliderLookAndFeel::clearPaths()
{
    valuePath.clear();
    shapePath.clear();
    modulationPath.clear();
}

juce::Rectangle<int> SliderLookAndFeel::modulationArea (const juce::Slider& slider) const
{
    // The slider is drawn over its whole bounds (see getSliderLayout).
    const auto w = static_cast<float> (slider.getWidth()), h = static_cast<float> (slider.getHeight());
    juce::Rectangle<float> area;
    switch (slider.getSliderStyle())
    {
        case juce::Slider::RotaryHorizontalVerticalDrag:
        {
            // The arc's stroke lies inside the knob's radius.
            const auto r = static_cast<float> (std::min (slider.getHeight() / 2, slider.getWidth() / 2));
            area = { 0.5f * w - r, 0.5f * h - r, 2.0f * r, 2.0f * r };
            break;
        }
        case juce::Slider::LinearHorizontal:
            area = { 0.0f, 0.45f * h, w, 0.1f * h };
            break;
        default:
            area = { 0.45f * w, 0.0f, 0.1f * w, h };
            break;
    }
    // One pixel round it for the edges' anti-aliasing.
    return area.expanded (1.0f).getSmallestIntegerContainer().getIntersection (slider.getLocalBounds());
}

juce::Rectangle<int> SliderLookAndFeel::modulationChange (const juce::Slider& slider, float from, float to) const
{
    const auto strip = modulationArea (slider);
    const auto low = std::min (from, to), high = std::max (from, to);
    const auto w = static_cast<float> (slider.getWidth()), h = static_cast<float> (slider.getHeight());
    // The mark runs from the value position to its end (drawLinearSlider), so only the pixels
    // between the old end and the new one change, a pixel round them for the edges' smoothing.
    switch (slider.getSliderStyle())
    {
        case juce::Slider::RotaryHorizontalVerticalDrag:
            return strip;
        case juce::Slider::LinearHorizontal:
        {
            const auto x0 = static_cast<int> (std::floor (w * low)) - 1;
            const auto x1 = static_cast<int> (std::ceil (w * high)) + 1;
            return strip.getIntersection ({ x0, strip.getY(), x1 - x0, strip.getHeight() });
        }
        default:
        {
            const auto y0 = static_cast<int> (std::floor ((1.0f - high) * h)) - 1;
            const auto y1 = static_cast<int> (std::ceil ((1.0f - low) * h)) + 1;
            return strip.getIntersection ({ strip.getX(), y0, strip.getWidth(), y1 - y0 });
        }
    }
}

void SliderLookAndFeel::updatePathCache (juce::Slider& slider, int x, int y, int width, int height)
{
    // Compared in double precision: a value that is not exactly a float rebuilds on every paint.
    const double value = slider.getValue();
    const juce::Rectangle<int> bounds (x, y, width, height);
    if (value != static_cast<double> (cachedValue) || bounds != cachedBounds)
    {
        cachedValue = static_cast<float> (value);
        cachedBounds = bounds;
        clearPaths();
    }
}

void SliderLookAndFeel::drawValueText (juce::Graphics& g, juce::Slider& slider, juce::Rectangle<int> box)
{
    g.drawFittedText (juce::String::fromUTF8 (getValueText (slider).c_str()), box, juce::Justification::centred, 2, 0.0f);
}

void SliderLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float, float,
                                          juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const ScopedDesignMetrics metrics (DesignMetrics::of (slider));
    updatePathCache (slider, x, y, width, height);

    const bool horizontal = style == juce::Slider::LinearHorizontal;
    const auto fx = static_cast<float> (x), fy = static_cast<float> (y);
    const auto w = static_cast<float> (width), h = static_cast<float> (height);
    const bool showModulation = modulated && ! greyedOut;

    if (valuePath.isEmpty())
    {
        if (horizontal && ! bipolar)
            valuePath.addRectangle (fx, fy, sliderPos, h);
        else if (horizontal)
        {
            const auto xc = static_cast<float> (x + width / 2);
            valuePath.addRectangle (xc, fy, sliderPos - xc, h);
        }
        else
            valuePath.addRectangle (fx, sliderPos, w, h - (sliderPos - fy));

        if (showModulation)
        {
            if (horizontal)
                modulationPath.addRectangle (sliderPos, fy + 0.45f * h, w * modulationValue - sliderPos, 0.1f * h);
            else
                modulationPath.addRectangle (fx + 0.45f * w, sliderPos, 0.1f * w, (1.0f - modulationValue) * h - sliderPos);
        }
    }

    const auto halfHeight = static_cast<float> (height / 2);
    const auto top = greyedOut ? accentColour.withAlpha (static_cast<juce::uint8> (0x66)) : accentColour;
    const auto bottom = accentColour.withAlpha (static_cast<juce::uint8> (greyedOut ? 0x1a : 0x99));
    g.setGradientFill (juce::ColourGradient (top, 0.0f, halfHeight, bottom, 0.0f, h, false));
    g.fillPath (valuePath);

    if (showModulation)
    {
        g.setColour (scaleRGB (accentColour, 0.5f));
        g.fillPath (modulationPath);
    }

    const float line = getLineThickness();
    // The outline is filled as one shape the size of the whole control, however little of it
    // is repainted: skipped when the repainted area (a moving modulation mark) touches none of
    // its sides, where it would draw no pixel anyway.
    const juce::Rectangle<float> outline (fx, fy, w, h);
    // The outline, the thumb and the value text share this colour, set whether or not the
    // outline is drawn: a repaint that skips it must not leave them in the mark's colour.
    g.setColour (greyedIfNeeded (white));
    if (outlineIsRepainted (g, outline, 0.5f * line))
        drawOutline (g, outline, 0.5f * line);

    if (bipolar)
    {
        if (horizontal)
        {
            const float thumb = 2.0f * line;
            g.fillRoundedRectangle (sliderPos - 0.5f * thumb, fy + 0.15f * h, thumb, 0.7f * h, 0.4f * thumb);
        }
        return;
    }

    // The value text sits beside the value position, on the side with room for it.
    auto font = getDesignFont();
    const float reference = font.getHeight() * (horizontal ? 2.0f : 1.0f);
    const bool nearStart = reference > sliderPos;
    font.setHeight (std::min (font.getHeight(), 0.45f * w));
    g.setFont (font);
    const float fh = font.getHeight();

    if (horizontal)
    {
        const float tw = 2.0f * fh;
        drawValueText (g, slider, { static_cast<int> (sliderPos - (nearStart ? 0.0f : tw)), y, static_cast<int> (tw), height });
    }
    else
        drawValueText (g, slider, { 0, static_cast<int> (sliderPos - (nearStart ? 0.0f : fh)), width, static_cast<int> (fh) });
}

void SliderLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const ScopedDesignMetrics metrics (DesignMetrics::of (slider));
    updatePathCache (slider, x, y, width, height);

    const auto w = static_cast<float> (width), h = static_cast<float> (height);
    const float cx = 0.5f * w + static_cast<float> (x);
    const float cy = 0.5f * h + static_cast<float> (y);
    const auto r = static_cast<float> (std::min (height / 2, width / 2));
    const float angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    const float doubleMargin = getDoubleMargin();
    const bool showModulation = modulated && ! greyedOut;

    if (valuePath.isEmpty())
    {
        // A ring open over 36 degrees with a small ring inside the opening, both turned to the value.
        const float ringRadius = r - doubleMargin;
        valuePath.addCentredArc (cx, cy, ringRadius, ringRadius, 0.0f, -0.9f * std::numbers::pi_v<float>, 0.9f * std::numbers::pi_v<float>, true);
        const float pointer = 0.18f * ringRadius;
        valuePath.addEllipse (cx - 0.5f * pointer, cy + ringRadius - 2.0f * pointer, pointer, pointer);
        valuePath.applyTransform (juce::AffineTransform::rotation (angle - std::numbers::pi_v<float>, cx, cy));

        if (showModulation)
        {
            // From the pointer to the modulated position, on the outside of the ring.
            const float modulationRadius = r - 0.4f * doubleMargin;
            const float d = modulationValue - sliderPosProportional;
            const float range = rotaryEndAngle - rotaryStartAngle;
            modulationPath.addCentredArc (cx, cy, modulationRadius, modulationRadius, 0.0f, std::min (0.0f, d) * range, std::max (0.0f, d) * range, true);
            modulationPath.applyTransform (juce::AffineTransform::rotation (angle, cx, cy));
        }
    }

    if (showModulation)
    {
        g.setColour (scaleRGB (accentColour, 0.5f));
        g.strokePath (modulationPath, juce::PathStrokeType (0.8f * doubleMargin, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    g.setColour (greyedIfNeeded (accentColour));
    g.strokePath (valuePath, juce::PathStrokeType (getLineThickness(), juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    g.setColour (greyedIfNeeded (white));
    auto font = getDesignFont();
    font.setHeight (std::min (font.getHeight(), 0.4f * h));
    g.setFont (font);

    if (shapeStyle)
        drawKnobShape (g, x, y, width, height, slider);
    else
    {
        const float fh = font.getHeight();
        drawValueText (g, slider, { static_cast<int> (0.25f * w), static_cast<int> (cy - 0.5f * fh), static_cast<int> (0.5f * w), static_cast<int> (fh) });
    }
}
