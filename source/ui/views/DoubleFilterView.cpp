/*
 * Draws the combined response of two filters as one curve, with a draggable handle for each
 * filter, and connects that graph to parameters, colours and layout through a container. attach()
 * finds the host parameters and display slots and subscribes to changes, and a delivered change
 * sets flags without drawing. On the editor's tick refreshModulation() turns the flag into an
 * empty responsePath and a repaint, and paint() rebuilds curves, labels and handles when it finds
 * that path empty. A drag runs the other way, from pixel to 0...1 position to parameter value, and
 * empties the path itself.
 */
#include "ui/views/DoubleFilterView.h"

#include "engine/dsp/ProcessBlock.h"
#include "engine/dsp/RangeConverters.h"
#include "ui/framework/ContainerSupport.h"
#include "ui/framework/look/CommonLookAndFeel.h"
#include "ui/framework/look/DesignFont.h"
#include "ui/framework/look/DesignMetrics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace
{
// This limit and the next sit just under 22050 Hz, half of designSampleRate, so neither a cutoff
// nor a drawn column reaches the Nyquist frequency.
constexpr float maxFilterFrequency = 21940.299f;
constexpr double maxColumnFrequency = 21940.29850746269;
constexpr float designSampleRate = 44100.0f;

std::unique_ptr<ParameterBounds> boundsOf (const Parameter* parameter)
{
    return parameter != nullptr ? std::make_unique<ParameterBounds> (parameter) : nullptr;
}

// Keeps the fraction k of a channel's distance from 255 and leaves alpha alone: with k = 0.5 a
// channel of 55 becomes 255 - 200 * 0.5 = 155. The result is truncated, and a k between 0 and 1
// keeps it within a byte.
juce::Colour lightenedChannels (juce::Colour c, float k)
{
    auto lighten = [k] (juce::uint8 v) { return (juce::uint8) (int) (255.0f - (255.0f - (float) v) * k); };
    return juce::Colour (lighten (c.getRed()), lighten (c.getGreen()), lighten (c.getBlue()), c.getAlpha());
}

// The halfway threshold turns a switch's float value into a bool. A NaN fails the comparison and
// so reads as off.
bool isEnableOn (float plainValue)
{
    return plainValue >= 0.5f;
}
} // namespace

// The low-pass and high-pass types set here hold until setFilterStates() replaces them. Host
// parameters and slots are still null at this point, because attach() fills them later, so the
// drawing code has to cope without them.
DoubleFilterView::DoubleFilterView (FilterHandleParameters firstParameters, FilterHandleParameters secondParameters)
{
    first.parameters = firstParameters;
    second.parameters = secondParameters;
    first.typeCode = BiquadFilterType::LowPass;
    second.typeCode = BiquadFilterType::HighPass;

    for (auto* filter : { &first, &second })
    {
        filter->label = std::make_unique<juce::Label>();
        // The labels lie over the graph. Letting clicks through means that a press on the text
        // still reaches the view and can move a handle.
        filter->label->setInterceptsMouseClicks (false, false);
        filter->label->setBorderSize ({ 0, 0, 0, 0 });
        addAndMakeVisible (*filter->label);
        filter->frequencyBounds = boundsOf (filter->parameters.frequency);
        filter->resonanceBounds = boundsOf (filter->parameters.resonance);
        filter->gainBounds = boundsOf (filter->parameters.gain);
        filter->enableBounds = boundsOf (filter->parameters.enable);
    }
    first.label->setJustificationType (juce::Justification::right);
    second.label->setJustificationType (juce::Justification::left);

    // A filter without a switch parameter gets no toggle, so later uses of either toggle need a
    // null check.
    if (first.parameters.enable != nullptr)
        first.toggle = std::make_unique<OnOffContainer> (first.parameters.enable, "", std::vector<std::string> { "LP", "LP" });
    if (second.parameters.enable != nullptr)
        second.toggle = std::make_unique<OnOffContainer> (second.parameters.enable, "", std::vector<std::string> { "HP", "HP" });
    for (auto* filter : { &first, &second })
        if (filter->toggle != nullptr)
        {
            filter->toggle->marginFlags = { false, false, false, false };
            filter->toggle->hideTitle();
            addAndMakeVisible (*filter->toggle);
        }
}

DoubleFilterView::~DoubleFilterView() = default;

// A missing parameter gives the fallback as well, which lets the view be laid out and painted
// before attach() has set the pointers.
float DoubleFilterView::valueOf (const juce::RangedAudioParameter* parameter, float fallback)
{
    // A host may set a parameter to NaN: it reads as the neutral fallback, so that no NaN reaches
    // the handle's pixel position (an int) or the design.
    return parameter != nullptr ? DspMath::finiteOr (ContainerSupport::plainValueOf (*parameter), fallback) : fallback;
}

// Undoes the linear branch of setParameterFromPosition(): in a range of -24 to 24 the value 12
// gives 36 / 48 = 0.75. The range's width is the divisor, so minimum and maximum must differ.
float DoubleFilterView::positionFromValue (float value, const ParameterBounds& bounds) const
{
    return (value - bounds.minimum) / (bounds.maximum - bounds.minimum);
}

void DoubleFilterView::setParameterFromPosition (float position, juce::RangedAudioParameter* parameter, const ParameterBounds* bounds)
{
    if (parameter == nullptr || bounds == nullptr)
        return;
    float value;
    // The frequency branch is chosen by comparing pointers with the two host parameters from
    // attach(), so a parameter passed in before that takes the linear branch.
    if (parameter == first.frequencyParameter || parameter == second.frequencyParameter)
    {
        // Zero hertz has no finite note, so -1500 stands in for it. The same value is turned back
        // into 0 Hz below, which lets a range that starts at zero reach its minimum at position 0.
        auto toNote = [] (float hertz) { return hertz <= 0.0f ? -1500.0f : frequencyToNote (hertz); };
        const float nMin = toNote (bounds->minimum);
        const float nMax = toNote (bounds->maximum);
        const float n = nMin + (nMax - nMin) * position;
        // The cap at 1499 bounds the note handed to the conversion, whatever the range or
        // position.
        value = n <= -1500.0f ? 0.0f : noteToFrequency (std::min (n, 1499.0f));
    }
    else
    {
        value = bounds->minimum + (bounds->maximum - bounds->minimum) * position;
    }
    ContainerSupport::setPlainValue (*parameter, value);
}

// Both flags can be true when the two filters share one switch parameter. With both false the
// value itself is not used: the call only asks for a redraw, and the new value is read from the
// host parameter then.
void DoubleFilterView::parameterValueChanged (bool switchesFirst, bool switchesSecond, float newValue)
{
    if (switchesFirst)
        first.enabled = isEnableOn (newValue);
    if (switchesSecond)
        second.enabled = isEnableOn (newValue);
    // Hit points follow from the parameters' values at the next refresh.
    needsRepaint = true;
}

// The type does more than shape the curve: it also decides whether the vertical axis of a handle
// means gain or resonance in handleCentre() and dragHandle().
void DoubleFilterView::setFilterStates (bool firstOn, int firstType, bool secondOn, int secondType)
{
    first.enabled = firstOn;
    first.typeCode = firstType;
    second.enabled = secondOn;
    second.typeCode = secondType;
    needsRepaint = true;
}

// Maps frequency to x by octaves above baseFrequency and decibels to y from the bottom up. In a
// view of 1100 by 480 pixels, 1536 Hz is 12 * 2^7 and lands at x = 700, and 12 dB gives y = 480 -
// 10 * 36 = 120.
juce::Point<float> DoubleFilterView::handleCentre (const Filter& filter) const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // Clamping to at least baseFrequency keeps the logarithm below from going negative, so a lower
    // frequency rests on the left edge.
    const float f = juce::jlimit (baseFrequency, maxFilterFrequency, valueOf (filter.frequencyParameter, 1000.0f));
    const float r = juce::jlimit (-decibelRange, decibelRange, valueOf (filter.resonanceParameter, 0.0f));
    const float g = juce::jlimit (-decibelRange, decibelRange, valueOf (filter.gainParameter, 0.0f));
    // A bell's handle rides on its gain, which is where the peak of its curve is.
    const float v = filter.typeCode == BiquadFilterType::Bell ? g : r;
    const float x = w * std::log2 (f / baseFrequency) / (float) octaveCount;
    const float y = h - (h / (2.0f * decibelRange)) * (v + decibelRange);
    return { x, y };
}

// Stores the handle centres as whole pixels for the distance tests in mouseMove() and mouseDown().
// They depend on the view's size as well as the parameters, so resized() calls this too.
void DoubleFilterView::updateHitPoints()
{
    for (auto* filter : { &first, &second })
    {
        const auto c = handleCentre (*filter);
        filter->hitX = (int) c.x;
        filter->hitY = (int) c.y;
    }
}

void DoubleFilterView::refreshModulation()
{
    for (auto* filter : { &first, &second })
    {
        // Compares one display slot with the value last taken from it. A null slot is skipped, so
        // a filter may publish some of its values and not others.
        auto check = [this] (std::atomic<float>* slot, float& last)
        {
            if (slot == nullptr)
                return;
            // Relaxed order is enough because nothing else is read on the strength of this value.
            const float v = slot->load (std::memory_order_relaxed);
            // Bitwise: a NaN compares unequal to itself and would repaint on every tick.
            if (std::memcmp (&v, &last, sizeof (float)) != 0)
            {
                last = v;
                needsRepaint = true;
                modulatedPath.clear();
                responsePath.clear();
            }
        };
        check (filter->frequencySlot, filter->lastFrequency);
        check (filter->resonanceSlot, filter->lastResonance);
        check (filter->gainSlot, filter->lastGain);
    }
    // Taking the flag in one step merges the changes since the last tick into a single repaint.
    // Emptying responsePath is what makes paint() rebuild; repaint() alone would draw the cached
    // curves again.
    if (std::exchange (needsRepaint, false))
    {
        responsePath.clear();
        updateHitPoints();
        repaint();
    }
}

// Called while a curve is being built, so the text shows the clamped values that curve was
// designed with. A frequency of 1234.6 and a value of -3 read "1235 Hz" above "-3.0 dB".
void DoubleFilterView::updateHandleLabel (Filter& filter, float frequency, float value)
{
    const auto colour = filter.enabled ? juce::Colour (0xffffffff) : juce::Colour (0xff808080);
    filter.label->setColour (juce::Label::textColourId, colour);
    char text[64];
    std::snprintf (text, sizeof (text), "%.0f Hz\n%.1f dB", (double) frequency, (double) value);
    // Unchanged text is left alone, which spares the label an update when a rebuild had another
    // cause, such as hovering.
    if (filter.label->getText() != juce::String (text))
        filter.label->setText (juce::String (text), juce::dontSendNotification);
}

// Evaluates the transfer function on the unit circle with numerator and denominator both
// multiplied by z squared. That factor has magnitude 1, so the ratio is unchanged and only
// positive powers are needed. The leading denominator coefficient is taken as 1. At x = 0 the
// result is |b0 + b1 + b2| / |1 + a1 + a2|.
double DoubleFilterView::magnitudeAt (const BiquadCoefficients& s, double x)
{
    const double w = juce::MathConstants<double>::pi * x;
    const double c = std::cos (w), sn = std::sin (w);
    // Double-angle identities give the cosine and sine of 2w without two more trigonometric calls
    // per column.
    const double c2 = c * c - sn * sn, s2 = 2.0 * c * sn;
    const double b0 = s.b0, b1 = s.b1, b2 = s.b2, a1 = s.a1, a2 = s.a2;
    const double nr = b0 * c2 + b1 * c + b2, ni = b0 * s2 + b1 * sn;
    const double dr = c2 + a1 * c + a2, di = s2 + a1 * sn;
    return std::sqrt (nr * nr + ni * ni) / std::sqrt (dr * dr + di * di);
}

// A null section counts as a gain of 1, so with both filters off the result is 0 dB. One section
// with magnitude 0.5 contributes 0.25, which is about -12 dB.
double DoubleFilterView::cascadedDecibels (const BiquadCoefficients* sections[2], double frequency)
{
    double magnitude = 1.0;
    for (int k = 0; k < 2; ++k)
        if (sections[k] != nullptr)
        {
            const double m = magnitudeAt (*sections[k], frequency / (0.5 * designSampleRate));
            magnitude *= m * m;
        }
    // The clamp also turns the minus infinity of a zero magnitude into -decibelRange. A NaN passes
    // through jlimit, and computeResponsePath() deals with it.
    return juce::jlimit (-(double) decibelRange, (double) decibelRange, 20.0 * std::log10 (magnitude));
}

// Builds a closed outline that can be both filled and stroked, with a for the first filter and b
// for the second. It also rewrites both labels, so when paint() calls it twice the later call
// decides the text.
juce::Path DoubleFilterView::computeResponsePath (CurveInput a, CurveInput b)
{
    ++curveBuilds;
    BiquadCoefficients coefficients[2];
    const BiquadCoefficients* sections[2] = { nullptr, nullptr };
    Filter* filters[2] = { &first, &second };
    const CurveInput inputs[2] = { a, b };
    for (int k = 0; k < 2; ++k)
    {
        // This has to be the rate whose half cascadedDecibels() divides by, otherwise the design
        // and the drawn axis would disagree about frequency.
        coefficients[k].sampleRate = designSampleRate;
        // A value the engine never should publish (NaN, infinity) draws as a neutral setting
        // rather than feeding the design and the path with NaN.
        const float f = std::min (std::max (DspMath::finiteOr (inputs[k].frequency, 1000.0f), baseFrequency), maxFilterFrequency);
        const float r = juce::jlimit (-decibelRange, decibelRange, DspMath::finiteOr (inputs[k].resonance, 0.0f));
        updateHandleLabel (*filters[k], f, r);
        coefficients[k].compute (f, r, DspMath::finiteOr (inputs[k].gain, 0.0f), filters[k]->typeCode);
        // A filter that is off keeps its null section and leaves the curve alone, although its
        // label has already been updated above.
        if (filters[k]->enabled)
            sections[k] = &coefficients[k];
    }

    const int w = getWidth();
    const float h = (float) getHeight();
    juce::Path path;
    // A start or line element takes three floats, a marker and two coordinates. The extra four
    // elements cover the start, the final corner and the closing.
    path.preallocateSpace (3 * (w + 4));
    path.startNewSubPath (0.0f, h);
    for (int i = 0; i < w; ++i)
    {
        // Columns are spaced evenly in octaves: at a width of 1100, column 700 is 12 * 2^7 = 1536
        // Hz. Eleven octaves would end at 24576 Hz, so the last columns, from about 98.5% of the
        // width, hold the upper limit instead.
        const double fi = std::min (std::max (12.0 * std::pow (2.0, (double) i * (double) octaveCount / (double) w), 12.0), maxColumnFrequency);
        double dB = cascadedDecibels (sections, fi);
        // Zero divided by zero in the magnitude would give NaN. Drawing such a column at 0 dB
        // keeps the path's coordinates finite.
        if (std::isnan (dB))
            dB = 0.0;
        path.lineTo ((float) i, h - (h / (2.0f * decibelRange)) * ((float) dB + decibelRange));
    }
    path.lineTo ((float) w, h);
    path.closeSubPath();
    return path;
}

// Works in two stages: rebuild the cached paths if responsePath is empty, then draw from the
// cache. Colours and greying are applied in the second stage, so they can change without a
// rebuild.
void DoubleFilterView::paint (juce::Graphics& g)
{
    const ScopedDesignMetrics metrics (DesignMetrics::of (*this));
    const float w = (float) getWidth(), h = (float) getHeight();
    const float t = getLineThickness();
    // The first filter's frequency slot alone decides whether the second curve is built and drawn.
    const bool modulated = first.frequencySlot != nullptr;
    const bool anyEnabled = first.enabled || second.enabled;

    if (responsePath.isEmpty())
    {
        CurveInput inputs[2];
        Filter* filters[2] = { &first, &second };
        for (int k = 0; k < 2; ++k)
        {
            auto& filter = *filters[k];
            inputs[k] = { valueOf (filter.frequencyParameter, 1000.0f), valueOf (filter.resonanceParameter, 0.0f),
                          valueOf (filter.gainParameter, 0.0f) };
        }
        const float d = 0.45f * getDesignFont().getHeight();
        const bool both = first.enabled && second.enabled;
        for (auto* filter : filters)
        {
            // Clearing before the enabled check leaves a switched-off filter with an empty path,
            // so the drawing loop below shows no handle for it.
            filter->handlePath.clear();
            if (! filter->enabled)
                continue;
            float diameter = d;
            if (mouseInside)
                diameter = (! both || (filter == &first) == firstHovered) ? 1.15f * d : d;
            const auto c = handleCentre (*filter);
            filter->handlePath.addEllipse (c.x - 0.5f * diameter, c.y - 0.5f * diameter, diameter, diameter);
        }
        responsePath = computeResponsePath (inputs[0], inputs[1]);
        if (modulated)
        {
            // Uses the values refreshModulation() stored rather than loading the slots again, so
            // the curve shows exactly what the next tick will compare against. Without a frequency
            // slot the parameter's own value stands in; without a resonance or gain slot the value
            // is 0.
            auto display = [] (const Filter& f, float fallbackHz)
            {
                // The engine publishes a filter frequency in Hz, clamped to the parameter's range.
                return CurveInput { f.frequencySlot != nullptr ? f.lastFrequency : fallbackHz,
                                    f.resonanceSlot != nullptr ? f.lastResonance : 0.0f, f.gainSlot != nullptr ? f.lastGain : 0.0f };
            };
            // Built second, so the labels show the values the engine is using.
            modulatedPath = computeResponsePath (display (first, inputs[0].frequency), display (second, inputs[1].frequency));
        }
    }

    const auto accent = accentColour;
    const juce::uint8 alphaScale = greyedOut ? 102 : 255;
    // Scales the colour's own alpha instead of replacing it, so translucent parts stay weaker than
    // solid ones: when greyed, 255 becomes 102 and 102 becomes 40.
    auto faded = [alphaScale] (juce::Colour c) { return c.withAlpha ((juce::uint8) (c.getAlpha() * alphaScale / 255)); };
    // Both fills are painted before either outline, so that no fill covers a line. The modulated
    // shape goes first and lies underneath the main one.
    if (modulated)
    {
        g.setColour (faded (juce::Colour ((juce::uint8) (accent.getRed() / 2), (juce::uint8) (accent.getGreen() / 2),
                                          (juce::uint8) (accent.getBlue() / 2), (juce::uint8) 0x66)));
        g.fillPath (modulatedPath);
    }
    // With both filters off the fill drops from full to 0x66 at the top and from 0x66 to 0x1a at
    // the bottom. The gradient starts at half height, which is the 0 dB line, and the colour is
    // constant above it.
    const auto top = anyEnabled ? accent : accent.withAlpha ((juce::uint8) 0x66);
    const auto bottom = accent.withAlpha ((juce::uint8) (anyEnabled ? 0x66 : 0x1a));
    g.setGradientFill (juce::ColourGradient (faded (top), 0.0f, h / 2.0f, faded (bottom), 0.0f, h, false));
    g.fillPath (responsePath);

    const juce::PathStrokeType stroke (t, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    if (modulated)
    {
        g.setColour (faded (juce::Colour (0x80ffffff)));
        g.strokePath (modulatedPath, stroke);
    }
    g.setColour (faded (juce::Colours::white));
    g.strokePath (responsePath, stroke);
    for (auto* filter : { &first, &second })
    {
        g.setColour (faded (filter->handleColour));
        g.fillPath (filter->handlePath);
        g.setColour (faded (juce::Colours::white));
        g.strokePath (filter->handlePath, stroke);
    }

    g.setColour (faded (juce::Colours::white));
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, w, h), getHalfLineThickness());
}

// The second filter's controls go on the left and the first's on the right. The cached curve has
// one point per pixel column, so a new size makes it invalid.
void DoubleFilterView::resized()
{
    const ScopedDesignMetrics metrics (DesignMetrics::of (*this));
    responsePath.clear();
    const float w = (float) getWidth();
    const float a = getDesignFont().getHeight();
    const float t = getDoubleMargin();
    // Two lines of text need two lines of height; the handle size keeps to one line (d = 0.45a).
    if (second.toggle != nullptr)
    {
        second.toggle->setBounds ((int) t, (int) t, (int) (2.5f * a), (int) a);
        second.label->setBounds ((int) t, (int) (t + a), (int) (5.0f * a), (int) (2.0f * a));
        if (first.toggle != nullptr)
            first.toggle->setBounds ((int) (w - 2.5f * a - t), (int) t, (int) (2.5f * a), (int) a);
        first.label->setBounds ((int) (w - 5.0f * a - t), (int) (t + a), (int) (5.0f * a), (int) (2.0f * a));
    }
    else
    {
        if (first.toggle != nullptr)
            first.toggle->setBounds ((int) (w - 2.5f * a - t), (int) t, (int) (2.5f * a), (int) a);
        second.label->setBounds ((int) t, (int) t, (int) (5.0f * a), (int) (2.0f * a));
        first.label->setBounds ((int) (w - 5.0f * a - t), (int) t, (int) (5.0f * a), (int) (2.0f * a));
    }
    updateHitPoints();
    auto font = getDesignFont();
    // Two lines at 0.8 of the design height come to 1.6a, which leaves some room in labels that
    // are 2a tall.
    font.setHeight (0.8f * a);
    first.label->setFont (font);
    second.label->setFont (font);
}

// The enlarged handle is part of the cached paths, so entering or leaving asks for a rebuild at
// the next refresh instead of a plain repaint.
void DoubleFilterView::mouseEnter (const juce::MouseEvent&)
{
    mouseInside = true;
    needsRepaint = true;
}

void DoubleFilterView::mouseExit (const juce::MouseEvent&)
{
    mouseInside = false;
    needsRepaint = true;
}

void DoubleFilterView::mouseMove (const juce::MouseEvent& event)
{
    const auto p = event.getEventRelativeTo (this).getPosition();
    // Squared distances order the same way as real ones, so no square root is needed.
    auto squared = [p] (const Filter& f)
    {
        const int dx = p.x - f.hitX, dy = p.y - f.hitY;
        return (float) (dx * dx + dy * dy);
    };
    const bool hovered = squared (first) < squared (second);
    // The flag is raised only when the nearer handle changes, so ordinary mouse movement does not
    // rebuild the curves. At equal distance the second handle wins, as it does in mouseDown().
    if (hovered != firstHovered)
    {
        firstHovered = hovered;
        needsRepaint = true;
    }
}

void DoubleFilterView::mouseDown (const juce::MouseEvent& event)
{
    // Right presses are left to DoubleFilterContainer::mouseDown(), which opens the control
    // editor. Events that began on another component are ignored.
    if (event.mods.isRightButtonDown() || event.eventComponent != this)
        return;
    dragging = true;
    // The transaction has to start before dragHandle() writes the first value, so that the press
    // and the drag after it belong to the same undo step.
    ContainerSupport::beginUndoTransaction (valueTreeState);
    const auto p = event.getPosition();
    const bool firstOn = first.enabled, secondOn = second.enabled;
    if (firstOn && secondOn)
    {
        auto squared = [p] (const Filter& f)
        {
            const int dx = p.x - f.hitX, dy = p.y - f.hitY;
            return (float) (dx * dx + dy * dy);
        };
        draggingFirst = squared (second) > squared (first);
    }
    else if (firstOn || secondOn)
    {
        // With a single filter on, its handle is taken however far away the press is.
        draggingFirst = firstOn;
    }
    else
    {
        // With both filters off there is nothing to move; dropping the flag makes the mouseDrag()
        // calls that follow return early.
        dragging = false;
        return;
    }
    // The press itself already moves the handle to the pointer, without waiting for a drag.
    dragHandle (event.position);
}

void DoubleFilterView::mouseDrag (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown() || ! dragging)
        return;
    dragHandle (event.getEventRelativeTo (this).position);
}

void DoubleFilterView::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
}

// Turns a pixel into a 0...1 position on both axes, with y flipped because pixels count downwards:
// at a height of 400, y = 100 gives 0.75. Positions outside the view are held at its edges.
void DoubleFilterView::dragHandle (juce::Point<float> position)
{
    // A minimum of 1 avoids dividing by zero while the view has no size.
    const float w = (float) std::max (1, getWidth()), h = (float) std::max (1, getHeight());
    const float px = juce::jlimit (0.0f, 1.0f, position.x / w);
    const float py = juce::jlimit (0.0f, 1.0f, 1.0f - position.y / h);
    auto& filter = draggingFirst ? first : second;
    setParameterFromPosition (px, filter.frequencyParameter, filter.frequencyBounds.get());
    // This must pick the same value that handleCentre() reads, gain for a bell and resonance
    // otherwise, or the handle would not follow a vertical drag.
    if (filter.gainParameter != nullptr && filter.typeCode == BiquadFilterType::Bell)
        setParameterFromPosition (py, filter.gainParameter, filter.gainBounds.get());
    else
        setParameterFromPosition (py, filter.resonanceParameter, filter.resonanceBounds.get());
    // The hit point follows the pointer at once and is computed again from the parameters at the
    // next updateHitPoints(). A drag can go far outside the view, and the limit keeps the float
    // within what an int can hold.
    filter.hitX = (int) juce::jlimit (-1.0e6f, 1.0e6f, position.x);
    filter.hitY = (int) juce::jlimit (-1.0e6f, 1.0e6f, position.y);
    responsePath.clear();
    repaint();
}

// ---------------------------------------------------------------------------------------------

DoubleFilterContainer::DoubleFilterContainer (FilterHandleParameters firstParameters, FilterHandleParameters secondParameters, std::string containerName)
    : UIContainer (firstParameters.frequency, std::move (containerName))
{
    // The view has to exist before setColour() below, which writes colours into it and into its
    // toggles.
    view = std::make_unique<DoubleFilterView> (firstParameters, secondParameters);
    addAndMakeVisible (*view);
    needsRefresh = true;
    setColour (accentColour.getARGB());
}

DoubleFilterContainer::~DoubleFilterContainer() = default;

// Connects both filters to the plugin's state: host parameters for reading and writing,
// subscriptions for delivered changes, and display slots for modulated values. Parts that a filter
// lacks stay null.
void DoubleFilterContainer::attach (ParameterBindings& bindings)
{
    auto& treeState = bindings.state;
    auto& v = *view;
    auto* kernel = ContainerSupport::kernelOf (treeState);
    for (auto* filter : { &v.first, &v.second })
    {
        // Each record is looked up on its own: a filter without a gain or switch simply has none.
        const auto& p = filter->parameters;
        filter->frequencyParameter = ContainerSupport::hostParameterOf (treeState, p.frequency);
        filter->resonanceParameter = ContainerSupport::hostParameterOf (treeState, p.resonance);
        filter->gainParameter = ContainerSupport::hostParameterOf (treeState, p.gain);
        filter->enableParameter = ContainerSupport::hostParameterOf (treeState, p.enable);
        for (auto* bounds : { filter->frequencyBounds.get(), filter->resonanceBounds.get(), filter->gainBounds.get(), filter->enableBounds.get() })
        {
            const int index = bounds != nullptr ? bindings.indexOf (bounds->parameterID) : -1;
            // A parameter both filters name is followed once.
            if (index < 0 || std::find (subscribedIndices.begin(), subscribedIndices.end(), index) != subscribedIndices.end())
                continue;
            subscribedIndices.push_back (index);
            // A shared parameter gets only one subscription, so that subscription must know about
            // both filters. The two answers are worked out now and stored in the callback as plain
            // flags.
            const auto switches = [&bindings, index] (const DoubleFilterView::Filter& f)
            { return f.enableBounds != nullptr && bindings.indexOf (f.enableBounds->parameterID) == index; };
            // The callback holds a raw pointer to the view. The class declares subscriptions after
            // view, so they are destroyed first; that member order has to stay.
            auto* shown = view.get();
            subscriptions.push_back (bindings.subscribe (index, [shown, first = switches (v.first), second = switches (v.second)] (float value)
                                                         { shown->parameterValueChanged (first, second, value); }));
        }
        if (filter->toggle != nullptr)
            filter->toggle->attach (bindings);
        // Subscriptions report later changes, so the starting state is read here. Without a switch
        // parameter the filter keeps the state it was given by setFilterStates().
        if (filter->enableParameter != nullptr)
            filter->enabled = isEnableOn (ContainerSupport::plainValueOf (*filter->enableParameter));
        filter->frequencySlot = ContainerSupport::displaySlotOf (kernel, p.frequency);
        filter->resonanceSlot = ContainerSupport::displaySlotOf (kernel, p.resonance);
        filter->gainSlot = ContainerSupport::displaySlotOf (kernel, p.gain);
    }
    v.valueTreeState = &treeState;
    // Makes the first refresh place the hit points and draw from the parameters that have just
    // been connected.
    v.needsRepaint = true;
}

void DoubleFilterContainer::refresh()
{
    for (auto* filter : { &view->first, &view->second })
        if (filter->toggle != nullptr)
            filter->toggle->refresh();
    view->refreshModulation();
}

void DoubleFilterContainer::setColour (std::uint32_t argb)
{
    UIContainer::setColour (argb);
    const juce::Colour colour (argb);
    view->accentColour = colour;
    // The two handles get different shades of one accent, so they can be told apart: the second
    // filter's is scaled, the first's is moved towards white.
    view->second.handleColour = scaleRGB (colour, 0.8333333f);
    view->first.handleColour = lightenedChannels (colour, 0.8333333f);
    if (view->second.toggle != nullptr)
    {
        view->second.toggle->setColour (view->second.handleColour.getARGB());
        if (view->first.toggle != nullptr)
            view->first.toggle->setColour (view->first.handleColour.getARGB());
    }
    // Colours are not part of the cached paths, so a repaint is enough and the curves are kept.
    view->repaint();
}

void DoubleFilterContainer::setGreyedOut (bool shouldBeGreyed)
{
    UIContainer::setGreyedOut (shouldBeGreyed);
    view->greyedOut = shouldBeGreyed;
    view->repaint();
}

void DoubleFilterContainer::resized()
{
    UIContainer::resized();
    view->setBounds (getContentBounds());
}

// Only a right press is handled here, and it offers the frequency parameters for editing. The
// second filter is listed first, matching its place on the left of the view. A missing frequency
// parameter is left out.
void DoubleFilterContainer::mouseDown (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown() || delegate == nullptr || ! isNewPress (event))
        return;
    std::vector<ControlEditorItem> items;
    for (auto* p : { view->second.parameters.frequency, view->first.parameters.frequency })
        if (p != nullptr)
            items.emplace_back (juce::String (makeTitleFromParameterID (p->identifier)), p);
    requestControlEditor (std::move (items));
}
