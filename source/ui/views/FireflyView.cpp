/*
 * Shows two published values as the opening of four wings and two published frequencies as text in
 * the bottom corners. refresh polls the display run, keeps the last readings and acts only on what
 * changed: a new frequency goes straight into its label, while a new wing value or active state
 * just asks for a repaint. The container's paint answers by laying out the wings, which then draw
 * themselves from the bounds, value and lit flag they were given. The stored wing readings stay
 * raw and are limited to 0...1 where they are used.
 */
#include "ui/views/FireflyView.h"

#include "ui/framework/ContainerSupport.h"
#include "ui/framework/look/DesignFont.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
// The outline lies in a 1000 x 1000 square with the end nearest the centre at x = 0;
// FireflyWing::paint scales it to the component's size.
juce::Path makeUpperWing()
{
    juce::Path p;
    p.startNewSubPath (0.0f, 410.6f);
    p.cubicTo (0.0f, 398.2f, 8.1f, 387.3f, 19.9f, 383.8f);
    p.cubicTo (117.5f, 354.4f, 543.5f, 226.5f, 624.5f, 211.7f);
    p.cubicTo (676.9f, 202.1f, 758.4f, 204.4f, 793.2f, 211.7f);
    p.cubicTo (839.3f, 221.4f, 880.7f, 247.3f, 911.1f, 271.5f);
    p.cubicTo (940.1f, 294.6f, 935.8f, 339.8f, 903.2f, 357.4f);
    p.cubicTo (832.4f, 395.5f, 703.0f, 455.4f, 532.5f, 492.8f);
    p.cubicTo (325.4f, 538.3f, 117.7f, 497.8f, 36.1f, 477.7f);
    p.cubicTo (14.9f, 472.5f, 0.0f, 453.5f, 0.0f, 431.6f);
    p.lineTo (0.0f, 410.6f);
    p.closeSubPath();
    return p;
}

juce::Path makeLowerWing()
{
    juce::Path p;
    p.startNewSubPath (3.2f, 547.2f);
    p.cubicTo (1.6f, 531.4f, 16.0f, 518.6f, 31.5f, 522.0f);
    p.cubicTo (55.6f, 527.3f, 114.9f, 539.1f, 154.7f, 546.9f);
    p.cubicTo (180.6f, 552.0f, 206.7f, 555.6f, 233.1f, 557.5f);
    p.lineTo (591.3f, 584.3f);
    p.cubicTo (649.8f, 588.7f, 706.3f, 607.8f, 755.4f, 639.9f);
    p.lineTo (755.4f, 639.9f);
    p.cubicTo (801.0f, 669.7f, 790.7f, 739.2f, 738.4f, 754.5f);
    p.cubicTo (676.4f, 772.6f, 606.7f, 789.7f, 564.8f, 789.7f);
    p.cubicTo (476.2f, 789.7f, 218.8f, 806.4f, 129.2f, 778.2f);
    p.cubicTo (39.6f, 750.0f, 13.5f, 651.5f, 13.5f, 651.5f);
    p.lineTo (3.2f, 547.2f);
    p.closeSubPath();
    return p;
}

// A wing value within 0 (open) ... 1 (closed); anything else the engine publishes, negative or
// not a number, must neither turn the colour into NaN nor flip a wing across the centre.
float saneWingValue (float v)
{
    return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f;
}

// Takes the corners in any order: the left wings pass their inner and bottom edges first, and once
// such a wing is closed its two x values have changed places.
juce::Rectangle<int> between (int x1, int y1, int x2, int y2)
{
    return juce::Rectangle<int>::leftTopRightBottom (std::min (x1, x2), std::min (y1, y2), std::max (x1, x2), std::max (y1, y2));
}
} // namespace

FireflyWing::FireflyWing (int wingIndex) : index (wingIndex)
{
    setInterceptsMouseClicks (false, false);
}

// Darkens the base colour by k, which falls from 1 at value 0 to 1 / (2 - cos 1), about 0.685, at
// value 1, so a channel of 255 ends at 174. The limited value also keeps the square root real.
// Only the upper wings react to lit; the lower ones start from white.
juce::Colour FireflyWing::fillColour() const
{
    const juce::Colour base (index < 2 ? (lit ? Palette::accentGreen : Palette::accentBlue) : Palette::white);
    const float k = 1.0f / (2.0f - std::cos (std::sqrt (saneWingValue (value))));
    auto scale = [k] (juce::uint8 c) { return (juce::uint8) ((float) c * k); };
    return juce::Colour (scale (base.getRed()), scale (base.getGreen()), scale (base.getBlue()), base.getAlpha());
}

void FireflyWing::paint (juce::Graphics& g)
{
    static const juce::Path upper = makeUpperWing();
    static const juce::Path lower = makeLowerWing();
    // This has to be a copy, since applyTransform changes the path in place and the static
    // outlines are shared by all wings and later paints.
    auto outline = index < 2 ? upper : lower;
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    auto transform = juce::AffineTransform::scale (w / 1000.0f, h / 1000.0f).translated (0.015f * w, 0.0f);
    // Left wings are flipped with x' = w - x, which brings the outline's x = 0 end to the right
    // edge, next to the centre.
    if (index == 0 || index == 2)
        transform = transform.followedBy (juce::AffineTransform (-1.0f, 0.0f, w, 0.0f, 1.0f, 0.0f));
    outline.applyTransform (transform);
    if (g.getClipBounds().isEmpty() || outline.isEmpty())
        return;
    g.setColour (fillColour());
    g.fillPath (outline);
}

FireflyViewContainer::FireflyViewContainer (ParameterBase* displayParameter, std::string containerName)
    : UIContainer (displayParameter, std::move (containerName))
{
    static const juce::Font baseFont = makeEmbeddedFont (oswaldLightData());
    labelFont = baseFont;

    const juce::uint32 textColours[2] = { Palette::accentGreen, Palette::accentBlue };
    for (int i = 0; i < 2; ++i)
    {
        auto label = std::make_unique<juce::Label> (juce::String(), juce::String());
        label->setColour (juce::Label::textColourId, juce::Colour (textColours[i]));
        label->setJustificationType (i == 0 ? juce::Justification::centredLeft : juce::Justification::centredRight);
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*label);
        labels[(std::size_t) i] = std::move (label);
    }
    for (int i = 0; i < 4; ++i)
    {
        wings[(std::size_t) i] = std::make_unique<FireflyWing> (i);
        addAndMakeVisible (*wings[(std::size_t) i]);
    }
    needsRefresh = true;
}

FireflyViewContainer::~FireflyViewContainer() = default;

void FireflyViewContainer::attach (juce::AudioProcessorValueTreeState& treeState)
{
    displaySlot = displayRunOf (ContainerSupport::kernelOf (treeState), parameter);
}

// The remainder is made non-negative first, so notes below zero still index the table and fall in
// the right octave: 60 gives C4, and -1 gives pitch 11 and octave -2, so B-2.
juce::String FireflyViewContainer::noteName (int noteNumber)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const int pitch = ((noteNumber % 12) + 12) % 12;
    const int octave = (noteNumber - pitch) / 12 - 1;
    return juce::String (names[pitch]) + juce::String (octave);
}

// Converts to a fractional note number, 12 per octave with 440 Hz at 69, then splits it into the
// nearest note and the rest in semitones. 450 Hz is about 69.39 and reads A4, +0.39, 450.0Hz.
juce::String FireflyViewContainer::frequencyText (float hertz)
{
    // Beyond a few octaves past hearing the note name means nothing; the bound keeps the
    // rounding of an infinite or huge frequency inside int.
    constexpr double lowestNote = -1500.0;
    constexpr double highestNote = 1500.0;
    // Zero, negative and NaN frequencies all fail this comparison and take the lowest note, so the
    // logarithm only sees positive input.
    double n = hertz > 0.0f ? std::log ((double) hertz * 0.1223122) * 17.31234 : lowestNote;
    if (std::isnan (n))
        n = lowestNote;
    n = std::clamp (n, lowestNote, highestNote);
    const double whole = std::round (n);
    const double deviation = n - whole;

    char deviationText[32];
    // printf writes only the minus sign by itself, so the plus is added by hand.
    std::snprintf (deviationText, sizeof (deviationText), "%s%.2f", deviation > 0.0 ? "+" : "", deviation);
    char frequencyText[64];
    std::snprintf (frequencyText, sizeof (frequencyText), "%.1fHz", (double) hertz);
    return noteName ((int) whole) + "\n" + juce::String (deviationText) + "\n" + juce::String (frequencyText);
}

// Values 0 and 1 of the run drive the wings, 2 and 3 the labels. A value the run does not have is
// skipped and leaves its last reading standing.
void FireflyViewContainer::refresh()
{
    for (int i = 0; i < 2; ++i)
    {
        if (! displaySlot.has (2 + i))
            continue;
        const float f = displaySlot.read (2 + i);
        if (sameDisplayValue (f, lastFrequencies[(std::size_t) i]))
            continue;
        lastFrequencies[(std::size_t) i] = f;
        labels[(std::size_t) i]->setText (frequencyText (f), juce::dontSendNotification);
    }

    bool wingsChanged = false;
    for (int i = 0; i < 2; ++i)
    {
        if (! displaySlot.has (i))
            continue;
        const float v = displaySlot.read (i);
        if (! sameDisplayValue (v, wingValues[(std::size_t) i]))
        {
            wingValues[(std::size_t) i] = v;
            wingsChanged = true;
        }
    }

    // One repaint serves both causes, so a changed active state and changed wings in the same pass
    // do not ask twice.
    if (active != lastActive)
    {
        lastActive = active;
        repaint();
    }
    else if (wingsChanged)
    {
        repaint();
    }
}

void FireflyViewContainer::resized()
{
    UIContainer::resized();
    // The readouts scale with the section the view sits in; on its own it takes its own height.
    const auto* parent = getParentComponent();
    const float h = 0.18f * (float) (parent != nullptr ? parent->getHeight() : getHeight());
    const int width = getWidth();
    const int height = getHeight();
    labels[0]->setBounds (0, (int) ((float) height - h), width / 4, (int) h);
    labels[1]->setBounds (width * 3 / 4, (int) ((float) height - h), width / 4, (int) h);
    // The lower bound keeps the font height positive while the view still has no size.
    labelFont.setHeight (std::max (1.0f, 0.3f * h));
    for (auto& label : labels)
        label->setFont (labelFont);
    layoutWings();
}

void FireflyViewContainer::paint (juce::Graphics&)
{
    // JUCE paints children after their parent, so the bounds, value and lit flag set here already
    // count in this same pass. That is why refresh needs nothing more than repaint().
    layoutWings();
}

// Each wing keeps its inner edge at the centre and moves the outer one. At width 400, value 0
// gives 100...199 on the left and 200...300 on the right, value 0.5 gives 150...199 and 200...250,
// and value 1 leaves one pixel on the left and none on the right.
void FireflyViewContainer::layoutWings()
{
    const float w = (float) getWidth();
    const int h = getHeight();
    const float u = saneWingValue (wingValues[0]);
    const float l = saneWingValue (wingValues[1]);
    for (int i = 0; i < 4; ++i)
    {
        auto& wing = *wings[(std::size_t) i];
        wing.value = i < 2 ? u : l;
        wing.lit = active;
        const float v = wing.value;
        if (i == 0 || i == 2)
            wing.setBounds (between ((int) (w / 2.0f - 1.0f), h, (int) (w / 4.0f * (1.0f + v)), 0));
        else
            wing.setBounds (between ((int) (w / 2.0f), 0, (int) (w / 2.0f + w / 4.0f * (1.0f - v)), h));
    }
}
