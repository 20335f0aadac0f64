/*
 * Paints phaser notches over a frequency grid whose horizontal axis is linear in notes, and turns
 * horizontal drags into frequency changes. Grid lines and notches are both placed through
 * lowestNote and highestNote, so they stay aligned when that range changes. Painting clips to a
 * cached outline, then draws grid, notches and border in that order. A drag needs attach to have
 * found the frequency parameter, and is measured from the position and note that mouseDown stored.
 */
#include "ui/views/PhaserView.h"

#include "engine/dsp/RangeConverters.h"
#include "ui/framework/ContainerSupport.h"
#include "ui/framework/look/DesignFont.h"
#include "ui/framework/look/DesignMetrics.h"

#include <algorithm>
#include <cmath>

PhaserViewContainer::PhaserViewContainer (Parameter* mainParameter, Parameter* frequency, std::string containerName)
    : UIContainer (mainParameter, std::move (containerName)), frequencyParameter (frequency)
{
}

PhaserViewContainer::~PhaserViewContainer() = default;

void PhaserViewContainer::attach (ParameterBindings& bindings)
{
    auto& treeState = bindings.state;
    valueTreeState = &treeState;
    frequencyTreeParameter = frequencyParameter != nullptr ? ContainerSupport::hostParameterOf (treeState, frequencyParameter) : nullptr;
}

void PhaserViewContainer::resized()
{
    UIContainer::resized();
    // The cached outline fits the old size; an empty path makes paint build it again.
    outlinePath.clear();
}

float PhaserViewContainer::positionOf (float hertz) const
{
    const float note = frequencyToNote (hertz);
    // With the default range of 13 to 138, note 75.5 lands at 0.5. Frequencies outside the range
    // are held at the nearest edge.
    return std::clamp ((note - (float) lowestNote) / (float) (highestNote - lowestNote), 0.0f, 1.0f);
}

void PhaserViewContainer::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (w <= 0 || h <= 0)
        return;
    const float t = std::max (1.0f, getLineThickness (DesignMetrics::of (*this)));
    if (outlinePath.isEmpty())
    {
        // The top and bottom edges bow towards the middle.
        outlinePath.startNewSubPath (1.0f, 1.0f);
        outlinePath.lineTo (1.0f, (float) (h - 1));
        // The curve gets halfway to its control point. At a height of 90 the bottom edge rises
        // from 89 to 74.5 in the middle and the top edge sinks from 1 to 15.5.
        outlinePath.quadraticTo ((float) (w / 2), (float) ((2 * h) / 3), (float) (w - 1), (float) (h - 1));
        outlinePath.lineTo ((float) (w - 1), 1.0f);
        outlinePath.quadraticTo ((float) (w / 2), (float) (h / 3), 1.0f, 1.0f);
        outlinePath.closeSubPath();
    }
    // Restores the clip on return. The grid lines and notches are drawn at full height and rely on
    // the clip for their curved ends.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (outlinePath);
    drawFrequencyGrid (g, t);
    drawNotches (g);
    g.setColour (juce::Colours::white);
    // Only the inner half shows inside the clip.
    g.strokePath (outlinePath, juce::PathStrokeType (3.0f * t, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void PhaserViewContainer::drawFrequencyGrid (juce::Graphics& g, float t)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    auto lines = [&] (const std::vector<int>& frequencies, juce::uint32 argb) {
        juce::Path p;
        for (int f : frequencies)
        {
            const float x = w * positionOf ((float) f);
            p.startNewSubPath (x, 0.0f);
            p.lineTo (x, h);
        }
        g.setColour (juce::Colour (argb));
        g.strokePath (p, juce::PathStrokeType (t, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    };
    // The top byte is the opacity: 0x1a is about a tenth, 0x66 is 40 percent. Major lines come
    // second and lie on top.
    lines (minorFrequencies, 0x1affffff);
    lines (majorFrequencies, 0x66ffffff);
    // Marks the border between the two notch rows, at the same halved height that makeNotchPath
    // uses.
    juce::Path centre;
    centre.startNewSubPath (0.0f, (float) (getHeight() / 2));
    centre.lineTo (w, (float) (getHeight() / 2));
    g.setColour (juce::Colour (0x1affffff));
    g.strokePath (centre, juce::PathStrokeType (t, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Path PhaserViewContainer::makeNotchPath (float w, float h) const
{
    juce::Path notches;
    if (notchCentres == nullptr || notchSpreadDb == nullptr || notchCount <= 0 || highestNote == lowestNote)
        return notches;
    const int half = (int) h / 2;
    // Half a notch's width, growing with the view: a notchWidth of 4 in a 500 pixel view gives
    // 2.2, so the notch is 4.4 pixels wide.
    const float e = notchWidth * 0.5f * w * 0.0022f;
    for (int r = 0; r < 2; ++r)
    {
        // A larger spread value pulls the notches together: 24 gives 1.3, 49 gives 0.13 and -1
        // gives 13.
        const float spacing = 1.3f / std::pow (10.0f, (notchSpreadDb[r] - 24.0f) * 0.05f * 0.8f);
        for (int k = 0; k < notchCount; ++k)
        {
            // Places the notches symmetrically around the centre, the outer ones further apart.
            // Four notches give atanh arguments of -0.75, -0.25, 0.25 and 0.75, so v is about
            // 0.97, 0.26, -0.26 and -0.97. The argument's size stays at or below (notchCount - 1)
            // / notchCount, hence below 1, where atanh is finite. A single notch sits on the
            // centre itself.
            const float v = -std::atanh (((float) k - (float) (notchCount - 1) * 0.5f) * 2.0f / (float) notchCount);
            const float note = v * spacing + notchCentres[r];
            const float b = (note - (float) lowestNote) / (float) (highestNote - lowestNote);
            // A NaN or infinite position counts as outside.
            if (! (b >= 0.0f && b <= 1.0f))
                continue;
            notches.addRectangle (w * b - e, (float) (r * half), 2.0f * e, (float) half);
        }
    }
    return notches;
}

void PhaserViewContainer::drawNotches (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto notches = makeNotchPath (w, h);
    if (notches.isEmpty())
        return;
    // Limits the opacity to 0...255 before the narrowing cast; 0.2 becomes 51.
    const auto alpha = (juce::uint8) (notchOpacity <= 0.0f ? 0 : notchOpacity >= 1.0f ? 255 : juce::roundToInt (notchOpacity * 255.0f));
    // The gradient spans the whole view, so a notch takes its colour from its horizontal position
    // and changes it as it moves.
    juce::ColourGradient gradient (juce::Colour (0xff977be4).withAlpha (alpha), 0.0f, 0.0f, juce::Colour (0xffff6759).withAlpha (alpha), w, 0.0f, false);
    gradient.addColour (0.2, juce::Colour (0xff00b8f8).withAlpha (alpha));
    gradient.addColour (0.4, juce::Colour (0xff54bd61).withAlpha (alpha));
    gradient.addColour (0.6, juce::Colour (0xffffcc00).withAlpha (alpha));
    gradient.addColour (0.8, juce::Colour (0xffffa600).withAlpha (alpha));
    g.setGradientFill (gradient);
    // One fill for the whole path, so overlapping notches do not add up to a higher opacity.
    g.fillPath (notches);
}

void PhaserViewContainer::mouseDown (const juce::MouseEvent& event)
{
    // This view opens no value editor.
    if (event.mods.isRightButtonDown())
        return;
    // The container listens to its own children: one press is one transaction.
    if (! isNewPress (event))
        return;
    ContainerSupport::beginUndoTransaction (valueTreeState);
    pressPosition = event.getEventRelativeTo (this).getPosition();
    // The 0 is never used for a drag, since mouseDrag returns without a frequency parameter.
    pressNote = frequencyTreeParameter != nullptr ? frequencyToNote (ContainerSupport::plainValueOf (*frequencyTreeParameter)) : 0.0f;
}

void PhaserViewContainer::mouseDrag (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown() || frequencyTreeParameter == nullptr || getWidth() <= 0)
        return;
    const auto p = event.getEventRelativeTo (this).getPosition();
    // Measured from the press and not from the previous event, so rounding does not build up. In a
    // 400 pixel view, 100 pixels to the right add 31.75 semitones.
    const float note = (float) (p.x - pressPosition.x) / (float) getWidth() * 127.0f + pressNote;
    ContainerSupport::setPlainValue (*frequencyTreeParameter, noteToFrequency (note));
}
