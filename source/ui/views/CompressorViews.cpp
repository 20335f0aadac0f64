/*
 * Draws compressor transfer curves and, for the one with a single threshold, lets the user drag
 * its parameters. Attaching looks up the kernel's display slots and the host parameters; a refresh
 * copies the slots into plain fields of the window and repaints when one differs, and painting
 * reads those fields alone. A drag goes the other way: it writes host parameters and leaves the
 * drawn fields to the next refresh. The view with two thresholds refreshes nothing but its level.
 * Both windows map 60 dB to their full width and height, with y growing downwards.
 */
#include "ui/views/CompressorViews.h"

#include "ui/framework/ContainerSupport.h"
#include "ui/framework/look/DesignFont.h"
#include "ui/framework/look/DesignMetrics.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr std::uint32_t curveAccent = 0xff00b8f8;

// A single NaN or infinity among the values is enough to fail.
bool allFinite (std::initializer_list<float> values)
{
    return std::all_of (values.begin(), values.end(), [] (float v) { return std::isfinite (v); });
}

// The 1:1 line, dashed, behind the curve.
void drawDashedDiagonal (juce::Graphics& g, float w, float h, const DesignMetrics& metrics)
{
    const float half = getHalfLineThickness (metrics);
    // Dash and gap are equally long and scale with the line thickness.
    const float dash = 5.0f * getLineThickness (metrics);
    const float dashes[] = { dash, dash };
    juce::Path diagonal;
    diagonal.startNewSubPath (0.0f, h);
    diagonal.lineTo (w, 0.0f);
    juce::Path dashed;
    juce::PathStrokeType (half).createDashedStroke (dashed, diagonal, dashes, 2);
    g.setColour (juce::Colours::white);
    g.strokePath (dashed, juce::PathStrokeType (half));
}

// Strokes the open curve, closes it along the bottom, outlines the window and fills the level
// bar inside the area under the curve.
void drawCurveAndBar (juce::Graphics& g, juce::Path curve, float w, float h, float bar, juce::Colour accent, const DesignMetrics& metrics)
{
    // The stroke comes before the closing lines, or the sides and bottom would be drawn in the
    // accent as well. The path is a by-value copy, so closing it here does not touch the caller's.
    g.setColour (accent);
    g.strokePath (curve, juce::PathStrokeType (getLineThickness (metrics), juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    curve.lineTo (w, h);
    curve.lineTo (0.0f, h);
    curve.closeSubPath();
    g.setColour (juce::Colours::white);
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, w, h), getHalfLineThickness (metrics));
    // The clip stays reduced for whatever is drawn with this context afterwards, so the bar has to
    // come last.
    g.reduceClipRegion (curve);
    if (bar > 0.01f)
    {
        g.setColour (accent.withAlpha ((juce::uint8) 0x33));
        g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, w * bar, h));
    }
}
} // namespace

// --- CompressorWindow -------------------------------------------------------------------------

CompressorWindow::CompressorWindow()
{
    accentColour = juce::Colour (curveAccent);
}

juce::Path CompressorWindow::makeCurvePath (float w, float h) const
{
    // Threshold and knee become fractions of the 60 dB span, and the make-up gain lifts the whole
    // curve. At 100 x 100 with threshold -30, knee 6, slope 0.25 and no make-up, the line rises to
    // (40, 60), bends around (50, 50) to (60, 47.5) and ends at (100, 37.5). Slope 1 keeps to the
    // diagonal, slope 0 runs flat.
    const float u = (threshold + 60.0f) / 60.0f;
    // A knee is a half-width: a negative one would fold the curve back on itself.
    const float k = std::max (0.0f, knee) / 60.0f;
    const float e = h * makeup / 60.0f;
    juce::Path p;
    p.startNewSubPath (0.0f, h - e);
    p.lineTo (w * (u - k), (1.0f - (u - k)) * h - e);
    p.quadraticTo (w * u, (1.0f - u) * h - e, w * (u + k), ((1.0f - u) - k * slope) * h - e);
    p.lineTo (w, h * (1.0f - u) * (1.0f - slope) - e);
    return p;
}

float CompressorWindow::levelBarFraction() const
{
    // A level the kernel has not made sense of (NaN, infinite) shows no bar.
    if (! std::isfinite (level))
        return 0.0f;
    // Level 100 fills the width, 60 gives 1 - 0.5 * 1.5 = 0.25, and anything up to about 46.7
    // clamps to no bar.
    return 1.0f - std::min (std::max ((1.0f - (level - 20.0f) / 80.0f) * 1.5f, 0.0f), 1.0f);
}

void CompressorWindow::paint (juce::Graphics& g)
{
    const auto& metrics = DesignMetrics::of (*this);
    const float w = (float) getWidth(), h = (float) getHeight();
    if (w <= 0.0f || h <= 0.0f)
        return;
    drawDashedDiagonal (g, w, h, metrics);
    // The level is not in this list, because levelBarFraction deals with a bad one itself.
    if (! allFinite ({ threshold, slope, knee, makeup }))
    {
        // Without a curve that can be drawn, only the frame.
        g.setColour (juce::Colours::white);
        g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, w, h), getHalfLineThickness (metrics));
        return;
    }
    drawCurveAndBar (g, makeCurvePath (w, h), w, h, levelBarFraction(), accentColour, metrics);
}

void CompressorWindow::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
        return;
    ContainerSupport::beginUndoTransaction (valueTreeState);
    dragStart = event.getPosition();
    auto startOf = [] (juce::RangedAudioParameter* p, float fallback) {
        if (p == nullptr)
            return fallback;
        const auto& range = p->getNormalisableRange();
        // Snapping first makes the drag start from a value the parameter can really hold.
        return range.convertTo0to1 (range.snapToLegalValue (ContainerSupport::plainValueOf (*p)));
    };
    // Without a parameter the old start value stays, and the drag skips that parameter too.
    firstStartValue = startOf (firstParameter, firstStartValue);
    secondStartValue = startOf (secondParameter, secondStartValue);
}

void CompressorWindow::mouseDrag (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
        return;
    const int w = getWidth(), h = getHeight();
    const float diagonal = std::sqrt ((float) (w * w + h * h));
    if (diagonal <= 0.0f)
        return;
    const auto p = event.getPosition();
    // Projects the movement since the press onto the two diagonals. As y grows downwards, moving
    // up and right adds to the first, moving down and right to the second: 50 right and 50 up give
    // about 70.7 along and 0 across.
    const float along = 0.7071f * (float) (p.x - p.y) - 0.7071f * (float) (dragStart.x - dragStart.y);
    const float across = 0.7071f * (float) (p.x + p.y) - 0.7071f * (float) (dragStart.x + dragStart.y);

    auto assign = [] (juce::RangedAudioParameter* parameter, float normalised) {
        if (parameter == nullptr)
            return;
        const auto& range = parameter->getNormalisableRange();
        // A drag can run far past the window, so the fraction is clamped before it is converted.
        ContainerSupport::setPlainValue (*parameter, range.snapToLegalValue (range.convertFrom0to1 (std::clamp (normalised, 0.0f, 1.0f))));
    };
    // Both values are worked out from the press, not from the previous event, so snapping errors
    // do not add up and dragging back restores the start. The second is divided by half the
    // diagonal and moves twice as fast: in a 300 x 400 window, 100 along adds 0.2 and 100 across
    // adds 0.4.
    assign (firstParameter, firstStartValue + along / diagonal);
    assign (secondParameter, secondStartValue + across / (diagonal / 2.0f));
}

// --- CompressorViewContainer ------------------------------------------------------------------

CompressorViewContainer::CompressorViewContainer (ParameterBase* displayParameter, Parameter* first, Parameter* second, std::string containerName)
    : UIContainer (displayParameter, std::move (containerName)), firstParameter (first), secondParameter (second)
{
    window = std::make_unique<CompressorWindow>();
    addAndMakeVisible (*window);
    needsRefresh = true;
}

CompressorViewContainer::~CompressorViewContainer()
{
    window.reset();
}

void CompressorViewContainer::attach (ParameterBindings& bindings)
{
    auto& treeState = bindings.state;
    window->valueTreeState = &treeState;
    // A run without a first slot makes refresh return at once, and the fields keep their defaults.
    window->slots = displayRunOf (ContainerSupport::kernelOf (treeState), parameter);
    window->firstParameter = firstParameter != nullptr ? ContainerSupport::hostParameterOf (treeState, firstParameter) : nullptr;
    window->secondParameter = secondParameter != nullptr ? ContainerSupport::hostParameterOf (treeState, secondParameter) : nullptr;
}

void CompressorViewContainer::resized()
{
    UIContainer::resized();
    window->setBounds (getContentBounds());
}

void CompressorViewContainer::setColour (std::uint32_t argb)
{
    accentColour = juce::Colour (argb);
    window->accentColour = accentColour;
}

void CompressorViewContainer::refresh()
{
    // Only the window shows live values: a tick where none changed repaints nothing.
    const auto& run = window->slots;
    if (run.first == nullptr)
        return;
    // The order has to match the slots, with the level fourth and the make-up last; reordering one
    // side alone would mix up the values.
    float* fields[] = { &window->threshold, &window->slope, &window->knee, &window->level, &window->makeup };
    bool changed = false;
    for (int i = 0; i < 5; ++i)
    {
        // A slot the kernel does not publish keeps the field's value.
        const float value = run.read (i, *fields[i]);
        if (! sameDisplayValue (value, *fields[i]))
        {
            *fields[i] = value;
            changed = true;
        }
    }
    if (changed)
        window->repaint();
}

void CompressorViewContainer::mouseDown (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown() || delegate == nullptr || ! isNewPress (event))
        return;
    std::vector<ControlEditorItem> items;
    // Both parameters go into one editor request. A missing one is left out, and with neither
    // present no editor opens.
    for (auto* p : { firstParameter, secondParameter })
        if (p != nullptr)
            items.emplace_back (juce::String (makeTitleFromParameterID (p->identifier)), p);
    if (! items.empty())
        requestControlEditor (std::move (items));
}

// --- DoubleCompressorWindow -------------------------------------------------------------------

DoubleCompressorWindow::DoubleCompressorWindow()
{
    accentColour = juce::Colour (curveAccent);
}

juce::Path DoubleCompressorWindow::makeCurvePath (float w, float h) const
{
    // At 100 x 100 with high threshold -15, low threshold -45, knee 6, high slope 0.5 and low
    // slope 2, the curve starts at (0, 125), below the window, bends around (25, 75) between x 15
    // and 35, follows the diagonal to (65, 35), bends around (75, 25) and ends at (100, 12.5).
    const float b = (highThreshold + 60.0f) / 60.0f;
    const float d = (lowThreshold + 60.0f) / 60.0f;
    const float k = std::max (0.0f, knee) / 60.0f;
    const float s1 = highSlope, s2 = lowSlope;
    // Where overlapping knees meet instead of crossing.
    const float mx = ((b - k) * w + (d + k) * w) / 2.0f;
    const float my = ((1.0f - b + k) * h + (1.0f - d - k) * h) / 2.0f;
    juce::Path p;
    p.startNewSubPath (0.0f, h - h * d * (1.0f - s2));
    p.lineTo ((d - k) * w, (k * s2 + 1.0f - d) * h);
    // With thresholds -30 and -36 and knee 6, the lower knee would end at x 50 and the upper one
    // begin at 40, so the line would run backwards. The min and max here and below make both stop
    // at the midpoint, 45.
    p.quadraticTo (d * w, (1.0f - d) * h, std::min ((d + k) * w, mx), std::max ((1.0f - d - k) * h, my));
    p.lineTo (std::max ((b - k) * w, mx), std::min ((1.0f - b + k) * h, my));
    p.quadraticTo (b * w, (1.0f - b) * h, (b + k) * w, ((1.0f - b) - k * s1) * h);
    p.lineTo (w, h * (1.0f - b) * (1.0f - s1));
    return p;
}

float DoubleCompressorWindow::levelBarFraction() const
{
    if (! std::isfinite (level))
        return 0.0f;
    // Unlike the other window's, this scale is the curve's own: -60 gives no bar, -15 gives 0.75
    // and 0 fills the width.
    return 1.0f - std::min (std::max (1.0f - (level + 60.0f) / 60.0f, 0.0f), 1.0f);
}

void DoubleCompressorWindow::paint (juce::Graphics& g)
{
    const auto& metrics = DesignMetrics::of (*this);
    const float w = (float) getWidth(), h = (float) getHeight();
    if (w <= 0.0f || h <= 0.0f)
        return;
    drawDashedDiagonal (g, w, h, metrics);
    drawCurveAndBar (g, makeCurvePath (w, h), w, h, levelBarFraction(), accentColour, metrics);
}

// --- DoubleCompressorViewContainer ------------------------------------------------------------

DoubleCompressorViewContainer::DoubleCompressorViewContainer (ParameterBase* displayParameter, std::string containerName)
    : UIContainer (displayParameter, std::move (containerName))
{
    window = std::make_unique<DoubleCompressorWindow>();
    addAndMakeVisible (*window);
    needsRefresh = true;
}

DoubleCompressorViewContainer::~DoubleCompressorViewContainer()
{
    window.reset();
}

void DoubleCompressorViewContainer::attach (ParameterBindings& bindings)
{
    auto& treeState = bindings.state;
    window->levelSlot = ContainerSupport::displaySlotOf (ContainerSupport::kernelOf (treeState), parameter);
}

void DoubleCompressorViewContainer::resized()
{
    UIContainer::resized();
    window->setBounds (getContentBounds());
}

void DoubleCompressorViewContainer::setColour (std::uint32_t argb)
{
    accentColour = juce::Colour (argb);
    window->accentColour = accentColour;
}

void DoubleCompressorViewContainer::refresh()
{
    if (window->levelSlot == nullptr)
        return;
    // The level is a single value with no other data to be ordered against it, so a relaxed load
    // is enough.
    const float value = window->levelSlot->load (std::memory_order_relaxed);
    if (! sameDisplayValue (value, window->level))
    {
        window->level = value;
        window->repaint();
    }
}
