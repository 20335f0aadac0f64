#include "ui/views/TableWaveshaperView.h"

#include "engine/TableCurveDisplay.h"
#include "ui/framework/ContainerSupport.h"
#include "ui/framework/RepaintArea.h"
#include "ui/framework/look/DesignFont.h"
#include "ui/framework/look/DesignMetrics.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace
{
// A published value taken as a position or fold: anything not finite shows as 0, the rest is
// kept within 0...1 so that blending stays inside the copied curves.
float drawablePosition (float p) noexcept
{
    return std::isfinite (p) ? std::clamp (p, 0.0f, 1.0f) : 0.0f;
}

// A curve value as drawn: a table sample beyond -1...1 (or not finite) would leave the window.
float drawableValue (float v) noexcept
{
    return std::isfinite (v) ? std::clamp (v, -1.0f, 1.0f) : 0.0f;
}

// Display values are compared by their bits, so that a NaN the kernel keeps publishing counts
// as one change and not as a change on every tick.
bool sameFloatBits (float a, float b) noexcept
{
    return std::bit_cast<std::uint32_t> (a) == std::bit_cast<std::uint32_t> (b);
}
} // namespace

juce::PathStrokeType TableWaveshaperWindow::strokeOf (float thickness)
{
    return juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
}

TableWaveshaperWindow::TableWaveshaperWindow()
{
    tableChanged = &ownTableChanged;
    foldChanged = &ownFoldChanged;
    curves.assign (frames * pointsPerFrame, 0.0f);
}

juce::Point<float> TableWaveshaperWindow::curvePoint (float xFraction, float value, float depth) const
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const float v = drawableValue (value);
    float y;
    if (threeD)
    {
        const float n = (float) curveCount;
        y = ((n * depth + 1.0f) / (n + 2.0f) - 0.38f * v / n) * h;
    }
    else
    {
        y = (0.5f - 0.45f * v) * h;
    }
    return { xFraction * w, y };
}

void TableWaveshaperWindow::frameCurvePoints (float position, std::vector<juce::Point<float>>& points) const
{
    points.clear();
    // Only frames whose curves were copied are read, whatever frames says.
    const std::size_t available = curves.size() / pointsPerFrame;
    const std::size_t usable = std::min (frames, available);
    if (usable == 0 || pointsPerFrame == 0)
        return;

    const std::size_t last = usable - 1;
    const float p = drawablePosition (position);
    const float x = (float) last * p;
    const std::size_t lo = std::min ((std::size_t) std::floor (x), last);
    const std::size_t hi = std::min ((std::size_t) std::ceil (x), last);
    const float f = x - (float) lo;
    const float depth = last == 0 ? 0.5f : 1.0f - x / (float) last;

    const float* a = curves.data() + pointsPerFrame * lo;
    const float* b = curves.data() + pointsPerFrame * hi;
    const float count = (float) pointsPerFrame;
    points.reserve (pointsPerFrame);
    for (std::size_t k = 0; k < pointsPerFrame; ++k)
    {
        const float v = (1.0f - f) * a[k] + f * b[k];
        points.push_back (curvePoint ((float) k / count, v, depth));
    }
}

void TableWaveshaperWindow::addFrameCurve (float position, juce::Path& path) const
{
    std::vector<juce::Point<float>> points;
    frameCurvePoints (position, points);
    for (std::size_t k = 0; k < points.size(); ++k)
    {
        if (k == 0)
            path.startNewSubPath (points[k]);
        else
            path.lineTo (points[k]);
    }
}

std::vector<std::vector<juce::Point<float>>> TableWaveshaperWindow::curvesToDraw() const
{
    // The same curves, from the same state, as paint draws.
    std::vector<std::vector<juce::Point<float>>> drawn;
    if (threeD)
    {
        const float step = curveCount <= 1 ? 2.0f : 1.0f / (float) (curveCount - 1);
        const std::size_t count = curveCount <= 1 ? 1 : curveCount;
        for (std::size_t i = 0; i < count; ++i)
        {
            drawn.emplace_back();
            frameCurvePoints (std::min (1.0f, (float) i * step), drawn.back());
        }
    }
    drawn.emplace_back();
    frameCurvePoints (lastPosition, drawn.back());
    return drawn;
}

juce::RectangleList<int> TableWaveshaperWindow::takeChangedArea()
{
    auto now = curvesToDraw();
    juce::RectangleList<int> area;
    const auto bounds = getLocalBounds();
    const bool sameFrame = shownOnce && shownThreeD == threeD && shownBounds == bounds && shownCurves.size() == now.size();
    bool moved = ! sameFrame;
    for (std::size_t c = 0; c < now.size() && ! moved; ++c)
        moved = shownCurves[c] != now[c];

    // In 2D the curve's own stroke tells which rows of each band its pixels lie in, as the kept
    // picture lays it; the last curve asked for and this one are repainted there.
    std::vector<BandRows> strokeRows;
    if (! threeD && moved)
        strokeRows = bandRowsOf (curveStroke (getLineThickness (DesignMetrics::of (*this))), bounds);

    if (! sameFrame)
        area.add (bounds);
    else if (moved)
    {
        const int bands = std::max (1, (bounds.getWidth() + bandWidth - 1) / bandWidth);
        std::vector<BandRows> rows ((std::size_t) bands);
        if (! threeD && shownStrokeRows.size() == rows.size() && strokeRows.size() == rows.size())
        {
            for (std::size_t band = 0; band < rows.size(); ++band)
            {
                const auto& a = shownStrokeRows[band];
                const auto& b = strokeRows[band];
                rows[band] = a.top >= a.bottom ? b : b.top >= b.bottom ? a : BandRows { std::min (a.top, b.top), std::max (a.bottom, b.bottom) };
            }
        }
        else
        {
            // Each band of columns is repainted from the highest to the lowest point any curve,
            // before or after, reaches in it, widened by what the thickest stroke can reach past
            // its points: half its width, up to three halves at a mitred joint, and a pixel of
            // edge smoothing each side.
            const float stroke = 1.5f * getLineThickness (DesignMetrics::of (*this));
            const float reach = 1.5f * stroke + 2.0f;
            BandSpans spans (bounds.getWidth());
            for (std::size_t c = 0; c < now.size(); ++c)
            {
                if (shownCurves[c] == now[c])
                    continue;
                for (const auto* points : { &shownCurves[c], &now[c] })
                    for (std::size_t k = 0; k < points->size(); ++k)
                        spans.add ((*points)[k], (*points)[std::min (k + 1, points->size() - 1)], reach);
            }
            rows = spans.rows (bounds, reach, reach);
        }

        // Neighbouring bands of about the same span are joined: every rectangle of the
        // repainted region costs each fill and stroke beneath it a pass of its own, so a few
        // slightly larger rectangles paint faster than many tight ones.
        const auto areaOf = [] (juce::Rectangle<int> r) { return (std::int64_t) r.getWidth() * r.getHeight(); };
        juce::Rectangle<int> run;
        std::int64_t runArea = 0;
        for (int band = 0; band < bands; ++band)
        {
            const auto& r = rows[(std::size_t) band];
            const auto next = juce::Rectangle<int> (band * bandWidth, r.top, bandWidth, r.bottom - r.top).getIntersection (bounds);
            if (r.top >= r.bottom || next.isEmpty())
                continue;
            const auto joined = run.isEmpty() ? next : run.getUnion (next);
            if (run.isEmpty() || (run.getRight() == next.getX() && RepaintArea::cheaperAsOne (joined, runArea + areaOf (next))))
            {
                run = joined;
                runArea += areaOf (next);
            }
            else
            {
                area.add (run);
                run = next;
                runArea = areaOf (next);
            }
        }
        if (! run.isEmpty())
            area.add (run);
        // Curves that sweep most of the window: one rectangle is cheaper to paint.
        std::int64_t covered = 0;
        for (const auto& r : area)
            covered += areaOf (r);
        if (covered * 3 > (std::int64_t) bounds.getWidth() * bounds.getHeight() * 2)
        {
            area.clear();
            area.add (bounds);
        }
    }

    if (! threeD && moved)
        shownStrokeRows = std::move (strokeRows);
    else if (threeD)
        shownStrokeRows.clear();
    shownCurves = std::move (now);
    shownThreeD = threeD;
    shownBounds = bounds;
    shownOnce = true;
    askedArea.add (area);
    // Only a window on screen is painted by itself; one drawn into a snapshot is painted by
    // whoever asks for the picture.
    if (! area.isEmpty() && getPeer() != nullptr)
    {
        awaitingPaint = true;
        ticksWaited = 0;
    }
    return area;
}

bool TableWaveshaperWindow::waitsForPaint()
{
    if (! awaitingPaint)
        return false;
    if (++ticksWaited <= maxTicksWaitingForPaint)
        return true;
    awaitingPaint = false;
    return false;
}

void TableWaveshaperWindow::buildGridPath (float w, float h)
{
    gridPath.clear();
    for (const float x : { w / 2.0f, w / 4.0f, 3.0f * w / 4.0f })
    {
        gridPath.startNewSubPath (x, 0.0f);
        gridPath.lineTo (x, h);
    }
    for (const float y : { h / 2.0f, h / 4.0f, 3.0f * h / 4.0f })
    {
        gridPath.startNewSubPath (0.0f, y);
        gridPath.lineTo (w, y);
    }
}

void TableWaveshaperWindow::paint (juce::Graphics& g)
{
    awaitingPaint = false;
    const auto asked = std::exchange (askedArea, {});
    const DesignMetrics& metrics = DesignMetrics::of (*this);
    const float t = getLineThickness (metrics);
    const float w = (float) getWidth();
    const float h = (float) getHeight();

    buildPositionPath();

    // In 2D at the picture's own scale, as on screen and in snapshots, an opaque window copies its
    // kept picture.
    if (keepPixels && isOpaque() && ! threeD && g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f)
    {
        const auto origin = getTopLevelComponent()->getLocalPoint (this, juce::Point<int>());
        if (! kept.matches (getLocalBounds(), t, origin, getTopLevelComponent()->getLocalBounds()))
            buildBackdrop (t, origin);
        if (! kept.curveLaid && ! kept.picture.isNull())
            layCurve (t, origin);
        if (! kept.picture.isNull())
            copyPicture (g, asked);
        return;
    }

    if (isOpaque())
        paintBeneath (g);

    if (threeD)
    {
        if (framesPath.isEmpty())
        {
            ++pathBuilds;
            const float step = curveCount <= 1 ? 2.0f : 1.0f / (float) (curveCount - 1);
            // Counted rather than stepped in floats, so that the last curve lies exactly at 1.
            const std::size_t count = curveCount <= 1 ? 1 : curveCount;
            for (std::size_t i = 0; i < count; ++i)
                addFrameCurve (std::min (1.0f, (float) i * step), framesPath);
        }
        g.setColour (accentColour);
        g.strokePath (framesPath, strokeOf (t));
    }
    else
    {
        if (gridPath.isEmpty())
            buildGridPath (w, h);
        g.setColour (gridColour());
        g.strokePath (gridPath, strokeOf (0.5f * t));
    }

    g.setColour (lineColour());
    g.strokePath (positionPath, strokeOf (1.5f * t));

    // The outline in the curve's white, over the curve.
    juce::Path outline;
    outline.addRectangle (0.0f, 0.0f, w, h);
    g.strokePath (outline, strokeOf (0.5f * t));
}

void TableWaveshaperWindow::resized()
{
    gridPath.clear();
    kept = {};
    framesPath.clear();
    positionPath.clear();
    chooseOpacity();
}

void TableWaveshaperWindow::assignFromPosition (juce::Point<int> position)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    if (w <= 0.0f || h <= 0.0f)
        return;

    // Top to bottom runs over the position's range from its maximum down, left to right over the
    // fold's range (100 % ... 0 % and -100 % ... +100 % in the product); the parameters clamp.
    if (positionParameter != nullptr)
    {
        const auto& range = positionParameter->getNormalisableRange();
        const float proportion = 1.0f - (float) position.y / h;
        ContainerSupport::setPlainValue (*positionParameter, range.start + proportion * (range.end - range.start));
    }
    if (foldParameter != nullptr)
    {
        const auto& range = foldParameter->getNormalisableRange();
        const float proportion = (float) position.x / w;
        ContainerSupport::setPlainValue (*foldParameter, range.start + proportion * (range.end - range.start));
    }
}

void TableWaveshaperWindow::mouseDown (const juce::MouseEvent& event)
{
    // The right button belongs to the container's value editor.
    if (event.mods.isRightButtonDown())
        return;
    ContainerSupport::beginUndoTransaction (valueTreeState);
    assignFromPosition (event.getPosition());
}

void TableWaveshaperWindow::mouseDrag (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
        return;
    assignFromPosition (event.getPosition());
}

void TableWaveshaperWindow::copyCurves()
{
    if (display == nullptr)
        return;
    const auto capacity = (std::size_t) display->displayCurveValues();
    if (curves.size() != capacity)
        curves.assign (capacity, 0.0f);
    const int count = display->copyDisplayCurves (curves.data(), (std::uint64_t) curves.size());
    frames = (std::size_t) std::clamp (count, 1, (int) (capacity / pointsPerFrame));
    drawingsCopied = display->displayCurveDrawingCount();
    copiedOnce = true;
}

bool TableWaveshaperWindow::takeDisplayChanges()
{
    bool dirty = false;

    // The curves are drawn here, off the audio thread, when the table, the fold or the fold mode
    // moved since they were last drawn; a new drawing is copied whole.
    bool curvesRedrawn = false;
    if (display != nullptr)
    {
        display->refreshTableDisplay();
        curvesRedrawn = ! copiedOnce || display->displayCurveDrawingCount() != drawingsCopied;
    }

    const bool tableFlag = tableChanged->exchange (false, std::memory_order_acq_rel);
    if (tableFlag || curvesRedrawn)
    {
        framesPath.clear();
        positionPath.clear();
        copyCurves();
        curveCount = std::min (maxCurves, frames);
        dirty = true;
    }

    const float position = positionSlot != nullptr ? positionSlot->load (std::memory_order_relaxed) : 0.0f;
    if (! sameFloatBits (position, lastPosition))
    {
        positionPath.clear();
        lastPosition = position;
        dirty = true;
    }

    const float fold = foldSlot != nullptr ? foldSlot->load (std::memory_order_relaxed) : 0.0f;
    if (! sameFloatBits (fold, lastFold))
    {
        positionPath.clear();
        framesPath.clear();
        lastFold = fold;
        dirty = true;
    }

    if (foldChanged->exchange (false, std::memory_order_acq_rel))
    {
        positionPath.clear();
        framesPath.clear();
        dirty = true;
    }
    return dirty;
}

TableWaveshaperViewContainer::TableWaveshaperViewContainer (Parameter* position, Parameter* fold, Parameter* foldMode, std::string containerName)
    : UIContainer (position, containerName)
{
    viewModeButton = std::make_unique<LeftClickToggleButton>();
    window = std::make_unique<TableWaveshaperWindow>();

    positionSlider = std::make_unique<SliderContainer> (position, containerName, std::vector<std::string>());
    foldSlider = std::make_unique<SliderContainer> (fold, containerName, std::vector<std::string>());
    needsRefresh = true;
    foldModeButton = std::make_unique<OnOffContainer> (foldMode, "Fold mode", std::vector<std::string> { "Asym", "Sym" });

    positionParameter = position;
    foldParameter = fold;
    showTitle = false;
    titleHeight = 0.0f;
    titleLabel->setVisible (false);

    positionSlider->hideTitle();
    foldSlider->hideTitle();
    foldModeButton->hideTitle();

    viewModeLookAndFeel.onText = "3D";
    viewModeLookAndFeel.offText = "2D";
    viewModeLookAndFeel.accentColour = accentColour;
    viewModeLookAndFeel.greyedOut = greyedOut;
    // The two switches are small boxes: their captions follow the box, not the design font.
    viewModeLookAndFeel.heightScaledText = true;
    foldModeButton->lookAndFeel.heightScaledText = true;
    viewModeButton->setToggleState (false, juce::dontSendNotification);
    viewModeButton->setClickingTogglesState (true);
    viewModeButton->onClick = [this] { viewModeButtonClicked(); };
    viewModeButton->setLookAndFeel (&viewModeLookAndFeel);

    addAndMakeVisible (*window);
    addAndMakeVisible (*positionSlider);
    addAndMakeVisible (*foldSlider);
    addAndMakeVisible (*viewModeButton);
    addAndMakeVisible (*foldModeButton);

    positionSlider->marginFlags = { true, false, false, false };
    foldSlider->marginFlags = { false, false, false, false };
    positionSlider->resized();
    foldSlider->resized();

    foldSlider->slider->setSliderStyle (juce::Slider::LinearHorizontal);
    foldSlider->lookAndFeel.bipolar = false;
    foldSlider->resized();
}

TableWaveshaperViewContainer::~TableWaveshaperViewContainer()
{
    viewModeButton->setLookAndFeel (nullptr);
    foldModeButton.reset();
    foldSlider.reset();
    positionSlider.reset();
    window.reset();
    viewModeButton.reset();
}

void TableWaveshaperViewContainer::attach (ParameterBindings& bindings)
{
    auto& treeState = bindings.state;
    window->valueTreeState = &treeState;
    positionSlider->attach (bindings);
    foldSlider->attach (bindings);
    foldModeButton->attach (bindings);

    DSPKernel* kernel = ContainerSupport::kernelOf (treeState);
    window->positionParameter = ContainerSupport::hostParameterOf (treeState, positionParameter);
    window->positionSlot = window->positionParameter != nullptr ? ContainerSupport::displaySlotOf (kernel, positionParameter) : nullptr;
    window->foldParameter = ContainerSupport::hostParameterOf (treeState, foldParameter);
    window->foldSlot = window->foldParameter != nullptr ? ContainerSupport::displaySlotOf (kernel, foldParameter) : nullptr;
}

void TableWaveshaperViewContainer::setTableDisplay (TableCurveDisplay* curveDisplay)
{
    window->display = curveDisplay;
    if (curveDisplay != nullptr)
    {
        window->tableChanged = &curveDisplay->tableChangedFlag();
        window->foldChanged = &curveDisplay->foldChangedFlag();
    }
}

void TableWaveshaperViewContainer::setViewModeFlag (std::atomic<bool>* flag)
{
    viewModeFlag = flag;
    if (flag != nullptr)
        viewModeButton->setToggleState (flag->load(), juce::sendNotificationSync);
}

void TableWaveshaperViewContainer::viewModeButtonClicked()
{
    const bool on = viewModeButton->getToggleState();
    if (viewModeFlag != nullptr)
        viewModeFlag->store (on);
    window->threeD = on;
    window->tableChanged->store (true, std::memory_order_release);
}

void TableWaveshaperViewContainer::setColour (std::uint32_t argb)
{
    accentColour = juce::Colour (argb);
    viewModeLookAndFeel.accentColour = accentColour;
    foldModeButton->setColour (argb);
    window->accentColour = accentColour;
    positionSlider->setColour (argb);
    foldSlider->setColour (argb);
    if (&viewModeButton->getLookAndFeel() != &viewModeLookAndFeel)
        viewModeButton->setLookAndFeel (&viewModeLookAndFeel);
    viewModeButton->repaint();
}

void TableWaveshaperViewContainer::refresh()
{
    // Only the bands the curves moved through: the grid, the outline and the section beneath
    // stay as they are on screen.
    if (! window->waitsForPaint() && window->takeDisplayChanges())
        for (const auto& area : window->takeChangedArea())
            window->repaint (area);
    positionSlider->refresh();
    foldSlider->refresh();
    foldModeButton->refresh();
}

void TableWaveshaperViewContainer::mouseDown (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown() || delegate == nullptr || ! isNewPress (event))
        return;

    std::vector<ControlEditorItem> items;
    for (Parameter* p : { positionParameter, foldParameter })
        if (p != nullptr)
            items.emplace_back (juce::String (makeTitleFromParameterID (p->identifier)), p);
    if (! items.empty())
        requestControlEditor (std::move (items));
}

void TableWaveshaperViewContainer::resized()
{
    UIContainer::resized();
    const float left = getLeftMargin();
    const float top = getTopMargin();
    const float w = (float) getWidth() - left - getRightMargin();
    const float h = (float) getHeight() - top - getBottomMargin();
    const float m = 0.06f * w;
    const float o = 0.05f * w;

    window->setBounds ((int) left, (int) top, (int) (w - m), (int) (h - o));
    positionSlider->setBounds ((int) (left + w - m), (int) top, (int) m, (int) (h - o));
    foldSlider->setBounds ((int) left, (int) (top + h - o + left), (int) (w - m), (int) o);
    viewModeButton->setBounds ((int) (left + w - m + 0.5f * left), (int) (top + h - o + left), (int) (m - left), (int) o);
    foldModeButton->setBounds ((int) (0.04f * h), (int) (0.05f * h), (int) (0.08f * w), (int) (0.12f * h));

    // The fold bar is a thin strip: where the design font does not fit in it, it shows no value
    // text (the curve and the value editor show the fold) rather than a clipped one.
    const bool textFits = getDesignFont (DesignMetrics::of (*this)).getHeight() <= o;
    foldSlider->lookAndFeel.fixedText = textFits ? juce::String() : juce::String (" ");
    foldSlider->lookAndFeel.clearPaths();
}
