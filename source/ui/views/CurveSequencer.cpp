/*
 * Shows and edits a row of up to sixteen steps, each with a level and, when 32 parameters are
 * given, a curve type. The container owns the steps and a grid laid over them; the grid takes left
 * presses and drags and writes the host parameters. Parameter changes arrive through
 * subscriptions, which update a step and set its dirty flag. The container's refresh reads the
 * play position, repaints dirty steps and hands their start level to the step before, because two
 * of the curve types end where the next step begins.
 */
#include "ui/views/CurveSequencer.h"

#include "ui/framework/ContainerSupport.h"
#include "ui/framework/look/CommonLookAndFeel.h"
#include "ui/framework/look/DesignFont.h"
#include "ui/framework/look/DesignMetrics.h"

#include <numbers>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace
{

// The font is built once, on first use, and shared; callers copy it before changing its height.
const juce::Font& uiFont()
{
    static const juce::Font font = makeEmbeddedFont (oswaldLightData());
    return font;
}

juce::PathStrokeType thinStroke (float width)
{
    // Butt ends stop exactly at the path's last point, so lines do not run past the edges they are
    // drawn to.
    return juce::PathStrokeType (width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
}

// What a grid shows until its owner gives it lines of its own: the usual fractions of the range,
// top down, each labelled, faint enough that the steps stand out over them.
std::vector<GridLine> defaultGridLines()
{
    return { { 1.0f, "1", 0.4f },          { 0.75f, "3/4", 0.4f }, { 2.0f / 3.0f, "2/3", 0.4f }, { 0.5f, "1/2", 0.4f },
             { 1.0f / 3.0f, "1/3", 0.4f }, { 0.25f, "1/4", 0.4f }, { 0.0f, "0", 0.4f } };
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Footer

juce::Path CurveSequencerStepFooter::iconPath (int type, float w, float h)
{
    const float top = 0.25f * h, bottom = 0.75f * h, middle = 0.5f * h;
    // The icon is half as wide again as it is high, but at most half the footer's width. For 40 x
    // 24 it is min(18, 20) = 18 wide, from x 11 to 29; for 20 x 24 it shrinks to 10.
    const float d = std::min (1.5f * (bottom - top), 0.5f * w);
    const float left = (w - d) / 2.0f, right = left + d;
    const float r = d / 5.0f;
    juce::Path p;
    // The half dots at a curve's two ends: the left one below leftY, the right one above rightY.
    const auto addEndDots = [&] (float leftY, float rightY)
    {
        // Angles count clockwise from twelve o'clock, so 0 to -pi bulges to the left and pi to 0
        // to the right. Each arc continues the current sub-path, which is why the pen is first put
        // on the arc's starting point.
        p.startNewSubPath (left, leftY - r);
        p.addCentredArc (left, leftY, r, r, 0.0f, 0.0f, -std::numbers::pi_v<float>, false);
        p.startNewSubPath (right, rightY + r);
        p.addCentredArc (right, rightY, r, r, 0.0f, std::numbers::pi_v<float>, 0.0f, false);
    };
    switch (type)
    {
        case CurveType::Hold:
            p.startNewSubPath (left, bottom);
            p.lineTo (left, top);
            p.lineTo (right, top);
            p.lineTo (right, bottom);
            break;
        case CurveType::LineToNext:
            addEndDots (middle, middle);
            p.startNewSubPath (right, middle);
            p.lineTo (left, middle);
            break;
        case CurveType::RampUp:
            p.startNewSubPath (left, bottom);
            p.lineTo (right, top);
            break;
        case CurveType::RampDown:
            p.startNewSubPath (left, top);
            p.lineTo (right, bottom);
            break;
        case CurveType::EaseToNext:
            addEndDots (bottom, top);
            p.startNewSubPath (left, bottom);
            // The sine term runs from 0 to 1 and is flat at both ends: u 0 gives 0, 0.25 about
            // 0.15, 0.5 gives 0.5 and 1 gives 1.
            for (int i = 0; i <= 10; ++i)
            {
                const float u = (float) i / 10.0f;
                p.lineTo (left + (right - left) * u, bottom + (top - bottom) * (0.5f + 0.5f * std::sin (std::numbers::pi_v<float> * u - std::numbers::pi_v<float> / 2.0f)));
            }
            p.lineTo (right, top);
            break;
        // An unknown type leaves the path empty, and drawCurveIcon then draws nothing.
        default:
            break;
    }
    return p;
}

void CurveSequencerStepFooter::paint (juce::Graphics& g)
{
    g.setColour (greyedOut ? colour.withAlpha ((juce::uint8) 0x33) : colour);
    g.fillRect (getLocalBounds());
    drawCurveIcon (g);
}

void CurveSequencerStepFooter::drawCurveIcon (juce::Graphics& g)
{
    const ScopedDesignMetrics metrics (DesignMetrics::of (*this));
    const auto path = iconPath (curveType, (float) getWidth(), (float) getHeight());
    if (path.isEmpty())
        return;
    g.setColour (greyedOut ? juce::Colour (0x66ffffff) : juce::Colours::white);
    g.strokePath (path, thinStroke (getLineThickness()));
}

// ---------------------------------------------------------------------------------------------
// Step

CurveSequencerStep::CurveSequencerStep (int stepIndex, Parameter* value_, Parameter* curve)
    : valueDescription (value_), curveDescription (curve), index (stepIndex)
{
    // The bounds supply the parameter IDs that attach looks up. Without a curve parameter there
    // are no curve bounds, and attach skips everything about the curve.
    valueBounds = std::make_unique<ParameterBounds> (value_);
    if (curve != nullptr)
        curveBounds = std::make_unique<ParameterBounds> (curve);
    footer = std::make_unique<CurveSequencerStepFooter>();
    addAndMakeVisible (*footer);
}

CurveSequencerStep::~CurveSequencerStep() = default;

void CurveSequencerStep::attach (ParameterBindings& bindings)
{
    auto& state = bindings.state;
    // The tree state is set further down, so it also marks a step as attached: a second call
    // returns here and does not subscribe again.
    if (valueTreeState != nullptr)
        return;
    valueParameter = ContainerSupport::hostParameterOf (state, valueBounds->parameterID);
    if (curveBounds != nullptr)
        curveParameter = ContainerSupport::hostParameterOf (state, curveBounds->parameterID);
    valueSubscription = bindings.subscribe (valueBounds->parameterID, [this] (float v) { showValue (v); });
    if (curveBounds != nullptr)
        curveSubscription = bindings.subscribe (curveBounds->parameterID, [this] (float v) { showCurveType (v); });
    valueTreeState = &state;
    if (valueParameter != nullptr)
        value = ContainerSupport::plainValueOf (*valueParameter);
    if (curveParameter != nullptr)
    {
        // The host keeps the curve type as a float, so it is rounded to the nearest whole type.
        const int type = ContainerSupport::roundToInt (ContainerSupport::plainValueOf (*curveParameter));
        curveType = type;
        footer->curveType = type;
    }
    dirty = true;
}

// Turns a plain parameter value into a fraction of its range: with a range of -12 to 12, 6 becomes
// 0.75. It sets the dirty flag and does not repaint, because the container's refresh must also
// pass the new level to the step before.
void CurveSequencerStep::showValue (float newValue)
{
    // A host may send NaN: the step keeps its level rather than drawing a NaN curve.
    if (std::isfinite (newValue))
        value = (newValue - valueMin) / (valueMax - valueMin);
    dirty = true;
}

void CurveSequencerStep::showCurveType (float newValue)
{
    const int type = ContainerSupport::roundToInt (newValue);
    curveType = type;
    // The footer keeps its own copy of the type for its icon, so the two have to change together.
    footer->curveType = type;
    dirty = true;
}

void CurveSequencerStep::resized()
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // With a fraction of 0.88, a step 100 high gives 88 to the curve and 12 to the footer. A
    // fraction of 1 leaves the footer no height.
    curveArea = { 0.0f, 0.0f, w, stepAreaFraction * h };
    footer->setBounds (0, (int) (stepAreaFraction * h), (int) w, (int) ((1.0f - stepAreaFraction) * h));
}

float CurveSequencerStep::startLevel() const
{
    // A falling ramp begins at the top and comes down to the step's value; the other types begin
    // at the value.
    return curveType == CurveType::RampDown ? 1.0f : value;
}

float CurveSequencerStep::endLevel() const
{
    switch (curveType)
    {
        case CurveType::LineToNext:
        // The neighbour's level is a copy that the container's stepValueChanged keeps up to date.
        case CurveType::EaseToNext: return nextStartLevel;
        case CurveType::RampUp: return 1.0f;
        default: return value;
    }
}

juce::Path CurveSequencerStep::curvePath() const
{
    // Levels count upwards and y downwards, hence the 1 - level throughout. An ease from 0.2 to
    // 0.8 passes 0.5 halfway through the step.
    const float W = curveArea.getWidth(), H = curveArea.getHeight();
    const float S = startLevel(), E = endLevel();
    juce::Path path;
    path.startNewSubPath (0.0f, (1.0f - S) * H);
    if (curveType == CurveType::EaseToNext)
        for (int i = 0; i <= 20; ++i)
        {
            const float u = (float) i / 20.0f;
            const float e = 0.5f + 0.5f * std::sin (std::numbers::pi_v<float> * u - std::numbers::pi_v<float> / 2.0f);
            path.lineTo (u * W, ((1.0f - e) * (1.0f - S) + e * (1.0f - E)) * H);
        }
    // Hold, ramps and lines need just this one segment; for an ease it repeats the last point of
    // the loop.
    path.lineTo (W, (1.0f - E) * H);
    return path;
}

void CurveSequencerStep::drawCurve (juce::Graphics& g)
{
    const float H = curveArea.getHeight(), W = curveArea.getWidth();
    const float t = getLineThickness();
    auto path = curvePath();
    g.setColour (greyedOut ? colour.withAlpha ((juce::uint8) 51) : colour);
    // Stroked while still open, so that the sides and the baseline added next are filled but not
    // outlined.
    g.strokePath (path, thinStroke (1.5f * t));
    // The fill reaches to the baseline, not always to the bottom: with a baseline of 0.5, levels
    // below the middle fill upwards to it.
    path.lineTo (W, (1.0f - fillBaseline) * H);
    path.lineTo (0.0f, (1.0f - fillBaseline) * H);
    path.closeSubPath();
    // The gradient starts at half height, so the upper half keeps the stronger alpha and the fade
    // happens in the lower half.
    g.setGradientFill (juce::ColourGradient (colour.withAlpha ((juce::uint8) (greyedOut ? 51 : 128)), 0.0f, H / 2.0f,
                                             colour.withAlpha ((juce::uint8) (greyedOut ? 13 : 51)), 0.0f, H, false));
    g.fillPath (path);
}

void CurveSequencerStep::drawRandomness (juce::Graphics& g)
{
    if (greyedOut || randomness <= 0.0f)
        return;
    const float H = curveArea.getHeight(), W = curveArea.getWidth();
    const float t = getLineThickness();
    const float y = (1.0f - value) * H;
    juce::Path bar;
    // The bar is centred on the level and as long as the random range: with H 100, level 0.5 and
    // randomness 0.2 it runs from y 60 to 40. The rounded caps add a little at both ends.
    bar.startNewSubPath (W / 2.0f, y + 0.5f * randomness * H);
    bar.lineTo (W / 2.0f, y - 0.5f * randomness * H);
    auto lighten = [] (juce::uint8 c) { return (juce::uint8) (int) (255.0f - (255.0f - (float) c) * 0.7692308f); };
    g.setColour (juce::Colour (lighten (colour.getRed()), lighten (colour.getGreen()), lighten (colour.getBlue()), (juce::uint8) 178));
    g.strokePath (bar, juce::PathStrokeType (8.0f * t, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void CurveSequencerStep::paint (juce::Graphics& g)
{
    const ScopedDesignMetrics metrics (DesignMetrics::of (*this));
    drawCurve (g);
    drawRandomness (g);
    // The play position is drawn by the grid, which lies above every step, so neither the grid
    // lines nor the neighbouring step cover it.
}

// ---------------------------------------------------------------------------------------------
// Grid

CurveSequencerGrid::CurveSequencerGrid()
{
    // Set before the grid lines, since the labels created for them take this font.
    labelFont = uiFont();
    setGridLines (defaultGridLines());
}

CurveSequencerGrid::~CurveSequencerGrid() = default;

void CurveSequencerGrid::addLabel()
{
    auto label = std::make_unique<juce::Label>();
    label->setFont (labelFont);
    label->setJustificationType (juce::Justification::right);
    label->setInterceptsMouseClicks (false, false);
    // The label starts hidden; paint places it and shows it once its line is inside the area and
    // has a text.
    addChildComponent (*label);
    labels.push_back (std::move (label));
}

void CurveSequencerGrid::setGridLines (std::vector<GridLine> newLines)
{
    lines = std::move (newLines);
    // Labels are reused and never removed. All texts are cleared first, so a label left over from
    // a longer list shows nothing.
    for (auto& label : labels)
        label->setText ({}, juce::dontSendNotification);
    while (labels.size() < lines.size())
        addLabel();
    // An empty list also counts as sharing one alpha, as the predicate is then not called; paint
    // therefore checks for lines before it reads the first one.
    linesShareAlpha = std::all_of (lines.begin(), lines.end(), [this] (const GridLine& l) { return l.alpha == lines.front().alpha; });
    for (size_t i = 0; i < lines.size(); ++i)
        labels[i]->setText (lines[i].label, juce::dontSendNotification);
    repaint();
}

int CurveSequencerGrid::stepAt (int x) const
{
    // At least 1, to avoid dividing by zero before the grid has a size. At 320 wide with 16 steps,
    // x 50 gives 2.5 and so step 2.
    const int w = std::max (1, getWidth());
    const double i = std::floor ((double) x / (double) w * (double) length);
    // Positions outside the grid go to the first or last step, so a drag that leaves the sides
    // keeps editing the end step.
    return (int) juce::jlimit (0.0, (double) std::max (0, length - 1), i);
}

float CurveSequencerGrid::snappedValue (float v) const
{
    if (! snapToGrid)
        return v;
    // Levels lie between 0 and 1, so a distance of 1 serves as the starting bound. With the
    // default lines, 0.7 snaps to 2/3 (0.033 away) rather than 3/4 (0.05). On a tie the earlier
    // line wins.
    float best = 1.0f, result = 1.0f;
    for (const auto& line : lines)
    {
        const float distance = std::abs (line.value - v);
        if (distance < best)
        {
            best = distance;
            result = line.value;
        }
    }
    return result;
}

void CurveSequencerGrid::resized()
{
    labelFont = uiFont().withHeight (0.06f * (float) getHeight());
    for (size_t i = 0; i < lines.size() && i < labels.size(); ++i)
        if (labels[i]->getFont() != labelFont)
        {
            labels[i]->setFont (labelFont);
            labels[i]->repaint();
        }
}

void CurveSequencerGrid::paint (juce::Graphics& g)
{
    const ScopedDesignMetrics metrics (DesignMetrics::of (*this));
    const float width = (float) getWidth(), height = (float) getHeight();
    const float H = height * stepAreaFraction;
    const float t = getLineThickness();
    const auto lineStroke = thinStroke (0.5f);
    auto lineColour = [this] (float alpha)
    {
        // Line alphas are scaled by 0.8: the default 0.4 gives 255 * 0.8 * 0.4 = 81.6, rounded to
        // 82. A greyed-out grid ignores the line's own alpha.
        const int a = greyedOut ? 26 : juce::jlimit (0, 255, ContainerSupport::roundToInt (255.0f * 0.8f * alpha));
        return juce::Colours::white.withAlpha ((juce::uint8) a);
    };

    // Lines of equal alpha are collected here and stroked in one go after the loop; otherwise each
    // line is stroked in its own colour.
    juce::Path shared;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const auto& line = lines[i];
        const float y = (1.0f - line.value) * H;
        auto* label = i < labels.size() ? labels[i].get() : nullptr;
        // A line above the top (value over 1) is left out too: its label would sit outside.
        if (y > H || y < 0.0f)
        {
            if (label != nullptr)
                label->setVisible (false);
            continue;
        }
        if (linesShareAlpha)
        {
            shared.startNewSubPath (0.0f, y);
            shared.lineTo (width, y);
        }
        else
        {
            juce::Path one;
            one.startNewSubPath (0.0f, y);
            one.lineTo (width, y);
            g.setColour (lineColour (line.alpha));
            g.strokePath (one, lineStroke);
        }
        if (label != nullptr)
        {
            const float fh = labelFont.getHeight();
            // The box is two font heights tall. With a font height of 10 and a line at y 100, it
            // covers 85 to 105 for a label above the line and 100 to 120 for one below.
            const float top = line.labelBelow ? y : y - 1.5f * fh;
            label->setBounds (0, (int) top, (int) width, (int) (2.0f * fh));
            label->setVisible (label->getText().isNotEmpty());
        }
    }
    if (linesShareAlpha && ! lines.empty())
    {
        g.setColour (lineColour (lines.front().alpha));
        g.strokePath (shared, lineStroke);
    }

    const auto frameColour = juce::Colours::white.withAlpha ((juce::uint8) (greyedOut ? 102 : 255));
    juce::Path columns;
    // The loop draws the left edge of each column; the last column's right edge comes from the
    // frame.
    for (int i = 0; i < length; ++i)
    {
        const float x = (float) i * width / (float) length;
        columns.startNewSubPath (x, 0.0f);
        columns.lineTo (x, height);
    }
    columns.startNewSubPath (0.0f, H);
    columns.lineTo (width, H);
    g.setColour (frameColour);
    g.strokePath (columns, thinStroke (0.5f * t));
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, width, height), 0.5f * t);

    // Drawn last, so that neither lines nor frame cover the play position.
    drawPlayPosition (g, t);
}

void CurveSequencerGrid::drawPlayPosition (juce::Graphics& g, float t)
{
    if (greyedOut)
        return;
    for (auto* step : steps)
    {
        // A negative phase means that the play position is not in this step.
        if (step->playheadPhase < 0.0f || ! step->isVisible())
            continue;
        // Steps and grid are siblings with bounds in the container's coordinates; taking off the
        // grid's position gives the coordinates to paint in.
        const auto area = step->getBounds().toFloat() - getPosition().toFloat();
        const float W = area.getWidth(), H = step->curveArea.getHeight();
        const float x = area.getX() + W * step->playheadPhase;
        g.setColour (juce::Colour (0xffeee2df));
        g.fillRect (juce::Rectangle<float> (x - 0.5f * t, area.getY(), t, area.getHeight()));
        const float d = 8.0f * t;
        // Without a finite level the vertical line still shows the position, but the dot is left
        // out.
        if (std::isfinite (step->level))
            g.fillEllipse (x - 0.5f * d, area.getY() + (1.0f - step->level) * H - 0.5f * d, d, d);
    }
}

void CurveSequencerGrid::setPlain (juce::RangedAudioParameter* parameter, float plainValue)
{
    if (parameter != nullptr)
        ContainerSupport::setPlainValue (*parameter, plainValue);
}

void CurveSequencerGrid::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
        return;
    // Opened once per press, so a drag over several steps belongs to one undo step.
    ContainerSupport::beginUndoTransaction (valueTreeState);
    const auto p = event.getEventRelativeTo (this).getPosition();
    mouseDownPosition = p;
    // Remembered for the whole gesture, so a drag that strays from footer to curve or back keeps
    // doing what it began. Without curve types the fraction is 1 and a press inside the grid never
    // counts as in the footer.
    pressedInFooter = (float) p.y > (float) getHeight() * stepAreaFraction;
    pressedStep = stepAt (p.x);
    // Lets a plain click set the level. In the footer this call does nothing, because the pointer
    // is still over the pressed step.
    mouseDrag (event);
}

void CurveSequencerGrid::mouseDrag (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown() || steps.empty())
        return;
    const auto p = event.getEventRelativeTo (this).position;
    const int i = stepAt ((int) std::floor (p.x));
    if (i < 0 || i >= (int) steps.size())
        return;
    auto& step = *steps[(size_t) i];
    // A drag along the footers copies the pressed step's curve type to the steps it passes over.
    // The pressed step is skipped here and may change on release.
    if (pressedInFooter)
    {
        if (i == pressedStep || pressedStep < 0 || pressedStep >= (int) steps.size())
            return;
        const int type = steps[(size_t) pressedStep]->curveType;
        step.curveType = type;
        step.footer->curveType = type;
        setPlain (step.curveParameter, (float) type);
        return;
    }
    const float H = (float) getHeight() * stepAreaFraction;
    // With H 88, y 22 gives 0.75; above the top clamps to 1 and below the curve area to 0.
    const float v = snappedValue (juce::jlimit (0.0f, 1.0f, (H - p.y) / H));
    step.value = v;
    // Scales the fraction back to the parameter's range, the reverse of showValue: 0.75 of -12 to
    // 12 is 6.
    setPlain (step.valueParameter, step.valueMin + (step.valueMax - step.valueMin) * v);
}

void CurveSequencerGrid::mouseUp (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
        return;
    if (pressedInFooter && pressedStep >= 0 && pressedStep < (int) steps.size())
    {
        const auto p = event.getEventRelativeTo (this).getPosition();
        // A release over another step ends a copying drag, so the pressed step keeps its type. A
        // release over the pressed step moves it on by one.
        if (stepAt (p.x) == pressedStep)
        {
            auto& step = *steps[(size_t) pressedStep];
            // The five types form a cycle: after type 4 comes type 0.
            const int type = (step.curveType + 1) % 5;
            step.curveType = type;
            step.footer->curveType = type;
            setPlain (step.curveParameter, (float) type);
        }
    }
    pressedInFooter = false;
}

// ---------------------------------------------------------------------------------------------
// Container

CurveSequencerContainer::CurveSequencerContainer (Parameter* main, std::vector<Parameter*> extras, std::string containerName)
    : UIContainer (main, std::move (containerName))
{
    std::vector<Parameter*> list { main };
    list.insert (list.end(), extras.begin(), extras.end());
    // The steps below are built from fixed indices, so a short list is refused before anything is
    // created.
    if (list.size() < 16)
        throw std::out_of_range ("a curve sequencer needs sixteen step parameters");
    // The first sixteen are levels and the second sixteen curve types, step i using entries i and
    // i + 16. With any other count from sixteen up, the first sixteen are used and there are no
    // footers.
    const bool withCurves = list.size() == 32;
    stepAreaFraction = withCurves ? 0.88f : 1.0f;
    grid = std::make_unique<CurveSequencerGrid>();
    for (int i = 0; i < 16; ++i)
    {
        auto step = std::make_unique<CurveSequencerStep> (i, list[(size_t) i], withCurves ? list[(size_t) i + 16] : nullptr);
        step->delegate = this;
        step->stepAreaFraction = stepAreaFraction;
        // The grid holds bare pointers; the container's own list keeps the steps alive.
        grid->steps.push_back (step.get());
        addAndMakeVisible (*step);
        steps.push_back (std::move (step));
    }
    grid->stepAreaFraction = stepAreaFraction;
    // Added after the steps, so it lies above them, receives their mouse events and can draw over
    // their edges.
    addAndMakeVisible (*grid);
    needsRefresh = true;
}

CurveSequencerContainer::~CurveSequencerContainer()
{
    // The grid's bare pointers go before the steps they point to.
    grid->steps.clear();
    steps.clear();
    grid.reset();
}

void CurveSequencerContainer::attach (ParameterBindings& bindings)
{
    auto& state = bindings.state;
    grid->valueTreeState = &state;
    for (auto& step : steps)
        step->attach (bindings);
}

void CurveSequencerContainer::setColour (std::uint32_t argb)
{
    UIContainer::setColour (argb);
    for (auto& step : steps)
    {
        step->colour = accentColour;
        step->footer->colour = accentColour;
        step->footer->repaint();
    }
    // The loop gives every step the plain accent; this call then darkens alternate groups again.
    updateStepColours();
}

void CurveSequencerContainer::setGreyedOut (bool shouldBeGreyed)
{
    UIContainer::setGreyedOut (shouldBeGreyed);
    for (auto& step : steps)
    {
        step->greyedOut = shouldBeGreyed;
        step->footer->greyedOut = shouldBeGreyed;
        step->footer->repaint();
        step->repaint();
    }
    grid->greyedOut = shouldBeGreyed;
    grid->repaint();
}

void CurveSequencerContainer::repaintStep (CurveSequencerStep& step)
{
    // The play position's dot reaches past the step's edges; the grid above draws it.
    const int margin = (int) std::ceil (4.0f * getLineThickness (DesignMetrics::of (*this))) + 1;
    // Repainting an area of the container redraws the step and the part of the grid above it
    // together.
    repaint (step.getBounds().expanded (margin, margin));
}

void CurveSequencerContainer::refresh()
{
    if (! greyedOut && feedbackSlot != nullptr)
    {
        // The slot is the first of two neighbouring atomics: the position counted in steps, then
        // the level.
        const float pos = feedbackSlot[0].load (std::memory_order_relaxed);
        const float level = feedbackSlot[1].load (std::memory_order_relaxed);
        if (std::isfinite (pos))
        {
            // The whole part picks the step and the rest is the phase inside it: 5.25 is a quarter
            // of the way through step 5. A position outside 0 to 16 leaves the last shown one in
            // place.
            const double fl = std::floor ((double) pos);
            if (fl >= 0.0 && fl < 16.0)
            {
                auto* s = steps[(size_t) fl].get();
                if (playheadStep != nullptr && playheadStep != s)
                {
                    // The step being left has to be repainted too, or its old line would stay on
                    // screen.
                    playheadStep->playheadPhase = -1.0f;
                    playheadStep->dirty = true;
                }
                const float phase = (float) ((double) pos - fl);
                // Bitwise, so a NaN level does not count as a change on every tick.
                if (std::memcmp (&s->playheadPhase, &phase, sizeof (float)) != 0 || std::memcmp (&s->level, &level, sizeof (float)) != 0)
                {
                    s->playheadPhase = phase;
                    s->level = level;
                    s->dirty = true;
                }
                playheadStep = s;
            }
        }
    }
    // The flag is cleared as it is read, so a step is handled once per change. This loop also runs
    // when greyed out or without a slot, so parameter edits still show.
    for (auto& step : steps)
        if (std::exchange (step->dirty, false))
        {
            repaintStep (*step);
            stepValueChanged (step->index, step->value);
        }
}

void CurveSequencerContainer::stepValueChanged (int index, float value)
{
    // A hidden step has no visible neighbour to hand its level to.
    if (index < 0 || index >= length)
        return;
    // The step before wraps around: at length 16, step 0 hands its level to step 15.
    const int p = (index + length - 1) % length;
    auto& previous = *steps[(size_t) p];
    // Has to agree with startLevel: a falling ramp begins at the top whatever its value.
    const float next = steps[(size_t) index]->curveType == CurveType::RampDown ? 1.0f : value;
    if (previous.nextStartLevel != next)
    {
        previous.nextStartLevel = next;
        repaintStep (previous);
    }
}

void CurveSequencerContainer::chainLevels()
{
    // Needed when the length changes, because the last visible step gets a new neighbour: at
    // length 8, step 7 leads back to step 0 instead of on to step 8.
    for (int j = 0; j < length; ++j)
        stepValueChanged (j, steps[(size_t) j]->value);
}

void CurveSequencerContainer::setFeedbackSlot (const std::atomic<float>* slot)
{
    // The pointer is kept and not owned: it must stay valid until another one or null is set, and
    // refresh reads two values from it.
    feedbackSlot = slot;
}

void CurveSequencerContainer::setGridLines (std::vector<GridLine> lines)
{
    grid->setGridLines (std::move (lines));
}

void CurveSequencerContainer::setResetValueAndBaseline (float resetValue, float fillBaseline)
{
    // A fraction of the range, not a plain value; resetSteps scales it for each step.
    grid->resetValue = resetValue;
    for (auto& step : steps)
    {
        step->fillBaseline = fillBaseline;
        step->repaint();
    }
}

void CurveSequencerContainer::setLength (int n)
{
    // A length of at least 1 keeps the divisions by it valid, and at most 16 keeps indices inside
    // the step list.
    n = juce::jlimit (1, 16, n);
    length = n;
    grid->length = n;
    grid->repaint();
    chainLevels();
    resized();
}

void CurveSequencerContainer::setStepsPerBeat (float r)
{
    stepsPerBeat = r;
    updateStepColours();
    repaint();
}

void CurveSequencerContainer::setRandomness (float r)
{
    for (auto& step : steps)
        if (step->randomness != r)
        {
            step->randomness = r;
            step->repaint();
        }
}

void CurveSequencerContainer::setSnapToGrid (bool on)
{
    // Applies to later drags; levels already set are not moved.
    grid->snapToGrid = on;
}

void CurveSequencerContainer::resetSteps()
{
    // One press of the button is one undo step, however many steps it changes.
    ContainerSupport::beginUndoTransaction (grid->valueTreeState);
    for (auto& step : steps)
    {
        if (step->valueParameter == nullptr)
            continue;
        // Steps beyond the current length are reset as well. The new value comes back through the
        // subscription, like a change made by the host.
        ContainerSupport::setPlainValue (*step->valueParameter, step->valueMin + (step->valueMax - step->valueMin) * grid->resetValue);
    }
}

void CurveSequencerContainer::updateStepColours()
{
    const auto a = accentColour;
    const auto b = scaleRGB (a, 0.7692308f);
    // Finds how many steps share a colour. 4 steps per beat gives groups of 4; 0.5 rounds down to
    // 0 and is retried as 4 * 0.5 = 2; 0.125 needs the factor 16 and also gives 2. If all three
    // give 0, the sixteen steps form one group.
    int g = (int) std::floor (stepsPerBeat);
    if (g <= 0)
        g = (int) std::floor (4.0f * stepsPerBeat);
    if (g <= 0)
        g = (int) std::floor (16.0f * stepsPerBeat);
    if (g <= 0)
        g = 16;
    bool useA = true;
    for (size_t i = 0; i < steps.size(); ++i)
    {
        const auto c = useA ? a : b;
        if (steps[i]->colour != c || steps[i]->footer->colour != c)
        {
            steps[i]->colour = c;
            steps[i]->footer->colour = c;
            steps[i]->repaint();
        }
        // The colour flips after each full group: with groups of 4, steps 0 to 3 take the accent
        // and 4 to 7 the darker shade.
        if ((int) (i + 1) % g == 0)
            useA = ! useA;
    }
}

void CurveSequencerContainer::resized()
{
    UIContainer::resized();
    const auto content = getContentBounds();
    grid->setBounds (content);
    const float w = (float) content.getWidth() / (float) length;
    for (int k = 0; k < 16; ++k)
    {
        auto& step = *steps[(size_t) k];
        // Rounding the start down and the width up leaves no gaps: at 330 wide with 16 steps, each
        // is 20.625, so step 0 covers 0 to 21 and step 1 starts at 20. Neighbours may overlap by a
        // pixel or so.
        step.setBounds (content.getX() + (int) std::floor (w * (float) k), content.getY(), (int) std::ceil (w), content.getHeight());
        step.setVisible (k < length);
    }
}

void CurveSequencerContainer::mouseDown (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown() || delegate == nullptr || ! isNewPress (event))
        return;
    const auto p = event.getEventRelativeTo (grid.get()).getPosition();
    // stepAt limits its result to the visible length, so the index is valid even for a press in
    // the container's margins.
    auto& step = *steps[(size_t) grid->stepAt (p.x)];
    // A press below the curve area edits the curve type, one above it the level. A step without
    // that parameter opens no editor.
    Parameter* target = (float) p.y > (float) grid->getHeight() * grid->stepAreaFraction ? step.curveDescription : step.valueDescription;
    if (target == nullptr)
        return;
    requestControlEditor ({ ControlEditorItem (juce::String (target->identifier), target) });
}
