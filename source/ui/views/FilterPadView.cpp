/*
 * Draws one filter's response over a logarithmic frequency axis as an XY pad, with a text readout
 * of its cutoff and resonance. refresh() compares the display slots with the last values seen and
 * empties the cached paths on a change, and paint() rebuilds them when responsePath is empty. A
 * slot's values give a second, dimmer curve beside the one from the host parameters. Horizontal
 * positions become frequencies here, while the other axis is left to XYControlView.
 */
#include "ui/views/FilterPadView.h"

#include "engine/dsp/BiquadCoefficients.h"
#include "engine/dsp/ProcessBlock.h"
#include "engine/dsp/RangeConverters.h"
#include "ui/framework/look/DesignFont.h"
#include "ui/framework/look/DesignMetrics.h"
#include "ui/views/DisplaySlots.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <iomanip>
#include <sstream>
#include <utility>

FilterView::FilterView()
{
    hold = true;
    readout = std::make_unique<juce::Label>();
    readout->setJustificationType (juce::Justification::left);
    // The readout covers part of the pad, so clicks have to pass through it to reach the pad.
    readout->setInterceptsMouseClicks (false, false);
    readout->setColour (juce::Label::textColourId, juce::Colour (Palette::white));
    addAndMakeVisible (*readout);
}

FilterView::~FilterView() = default;

FilterContainer::~FilterContainer() = default;

// The curve is built for one particular width and height, so it is dropped here and made again by
// the next paint. With a font height of 18 the readout starts 6 pixels down, in a row 18 high with
// text of 14.4.
void FilterView::resized()
{
    responsePath.clear();
    const float fh = getDesignFont (DesignMetrics::of (*this)).getHeight();
    auto font = getDesignFont (DesignMetrics::of (*this));
    font.setHeight (0.8f * fh);
    readout->setFont (font);
    readout->setBounds (0, (int) (fh / 3.0f), getWidth(), (int) fh);
}

void FilterView::refresh()
{
    // Takes a new slot value and marks both curves stale. A null slot is skipped, so a pad that
    // was given no display slots redraws only when dirty is set elsewhere.
    auto follow = [this] (std::atomic<float>* slot, float& last) {
        if (slot == nullptr)
            return;
        const float value = slot->load (std::memory_order_relaxed);
        // A display that turns NaN redraws once; one that stays NaN does not redraw every tick.
        if (sameDisplayValue (value, last))
            return;
        dirty = true;
        responsePath.clear();
        modulatedPath.clear();
        last = value;
    };
    follow (xDisplay, lastXDisplay);
    follow (yDisplay, lastYDisplay);
    // Resetting the flag while reading it gives one repaint per batch of changes, and an idle tick
    // does nothing.
    if (std::exchange (dirty, false))
    {
        responsePath.clear();
        modulatedPath.clear();
        repaint();
    }
}

void FilterView::setParameterFromPosition (float position, juce::RangedAudioParameter* host, const ParameterBounds& bounds)
{
    if (host == nullptr)
        return;
    // Only the horizontal parameter is treated as a frequency; the other one takes the base
    // class's mapping.
    if (host != xHostParameter)
    {
        XYControlView::setParameterFromPosition (position, host, bounds);
        return;
    }
    // Interpolating between notes rather than hertz gives equal distances equal musical intervals,
    // in line with the logarithmic axis of the curve. Position 0 gives the minimum and position 1
    // the maximum.
    const float low = frequencyToNote (bounds.minimum), high = frequencyToNote (bounds.maximum);
    ContainerSupport::setPlainValue (*host, noteToFrequency (low + (high - low) * position));
}

// A frequency of 1000.4 and a resonance of 3.5 read "F: 1000Hz / Q: 3.50dB".
void FilterView::updateReadout (float frequency, float resonance)
{
    std::ostringstream text;
    text << "F: " << std::fixed << std::setprecision (0) << frequency << "Hz / Q: " << std::setprecision (2) << resonance << "dB";
    readout->setText (juce::String (text.str()), juce::dontSendNotification);
}

// Returns a closed shape for filling and stroking and changes no state, so paint() can call it for
// the parameter values and again for the display values.
juce::Path FilterView::computeResponsePath (float frequency, float resonance) const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    BiquadCoefficients c;
    c.sampleRate = 44100.0f;
    // A NaN cutoff or resonance (a host's value, or a display slot) draws as a neutral setting:
    // std::min and std::max pass NaN on into the design and the path.
    frequency = DspMath::finiteOr (frequency, 1000.0f);
    resonance = DspMath::finiteOr (resonance, 0.0f);
    c.compute (std::min (std::max (frequency, 12.0f), (float) highestFrequency), std::min (std::max (resonance, -24.0f), 24.0f), 0.0f, typeCode);

    juce::Path path;
    path.startNewSubPath (0.0f, h);
    // Pixels per octave in floating point: a width that is not a multiple of the octave count
    // must still span exactly the octaves.
    const double perOctave = (double) w / (double) octaves;
    const double range = 2.0 * (double) decibelRange;
    for (int px = 0; px < (int) w; ++px)
    {
        // With ten octaves across 1000 pixels, an octave takes 100 pixels and column 300 is 8
        // times minFrequency. The limits hold the ends of the axis against rounding and against an
        // octave count that runs past the highest frequency.
        const double f = std::max (std::min ((double) minFrequency * std::pow (2.0, (double) px / perOctave), highestFrequency), (double) minFrequency);
        const double omega = juce::MathConstants<double>::pi * f / 22050.0;
        // These are the one-sample and two-sample delays on the unit circle at this column's
        // frequency. The 22050 above is half the design's sample rate, and the two must change
        // together.
        const std::complex<double> z1 = std::polar (1.0, -omega), z2 = std::polar (1.0, -2.0 * omega);
        const auto numerator = (double) c.b0 + (double) c.b1 * z1 + (double) c.b2 * z2;
        const auto denominator = 1.0 + (double) c.a1 * z1 + (double) c.a2 * z2;
        // The filter is drawn as a number of identical sections in series, so one section's
        // magnitude is raised to that count: 0.5 over two stages gives 0.25.
        const double m = std::pow (std::abs (numerator) / std::abs (denominator), (double) stages);
        // Only the top is capped. A value under -decibelRange falls past the bottom edge: with a
        // range of 24 and a height of 480, -30 dB lands at y = 540.
        const double dB = std::min (20.0 * std::log10 (m), (double) decibelRange);
        path.lineTo ((float) px, (float) ((double) h - (double) h / range * ((double) decibelRange + dB)));
    }
    // The last column is at w - 1, so for nonzero types this adds a point on the right edge at
    // half height, which is 0 dB. Type 0 drops straight to the corner.
    if (typeCode != 0)
        path.lineTo (w, h / 2.0f);
    path.lineTo (w, h);
    path.closeSubPath();
    return path;
}

void FilterView::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // Without an area there are no columns to draw, so the cached paths are left for a later
    // paint.
    if (w <= 0.0f || h <= 0.0f)
        return;
    const float t = getLineThickness (DesignMetrics::of (*this));
    // Greying hides the modulated curve even when a slot is connected.
    const bool live = ! greyedOut && xDisplay != nullptr;

    if (responsePath.isEmpty())
    {
        // Without host parameters the curve falls back to the lowest frequency and 0 dB.
        const float v = xHostParameter != nullptr ? ContainerSupport::plainValueOf (*xHostParameter) : minFrequency;
        const float r = yHostParameter != nullptr ? ContainerSupport::plainValueOf (*yHostParameter) : 0.0f;
        // The readout follows the parameters, held to the same limits as the design, and not the
        // modulated values.
        updateReadout (std::min (std::max (v, 12.0f), (float) highestFrequency), std::min (std::max (r, -24.0f), 24.0f));
        responsePath = computeResponsePath (v, r);
        // The kernel publishes a frequency that is shown as a plain value in hertz, as the
        // parameter has it; the resonance as is.
        if (live)
            modulatedPath = computeResponsePath (lastXDisplay, lastYDisplay);
        else
            modulatedPath.clear();
    }

    if (live)
    {
        // Halved channels at 40% alpha keep this shape behind the main one; an accent channel of
        // 200 becomes 100.
        const auto dim = juce::Colour ((juce::uint8) (accentColour.getRed() / 2), (juce::uint8) (accentColour.getGreen() / 2), (juce::uint8) (accentColour.getBlue() / 2), (juce::uint8) 0x66);
        g.setColour (dim);
        g.fillPath (modulatedPath);
    }
    const auto top = greyedOut ? accentColour.withAlpha ((juce::uint8) 0x66) : accentColour;
    const auto bottom = accentColour.withAlpha ((juce::uint8) (greyedOut ? 0x1a : 0x66));
    g.setGradientFill (juce::ColourGradient (top, 0.0f, h / 2.0f, bottom, 0.0f, h, false));
    g.fillPath (responsePath);

    const juce::PathStrokeType stroke (t, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    // Outlines follow both fills so that neither is covered, and the main curve is stroked last to
    // stay on top.
    if (live)
    {
        g.setColour (juce::Colour (Palette::white).withAlpha ((juce::uint8) 0x80));
        g.strokePath (modulatedPath, stroke);
    }
    g.setColour (juce::Colour (Palette::white));
    g.strokePath (responsePath, stroke);
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, w, h), 0.5f * t);
}
