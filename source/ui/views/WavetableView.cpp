/*
 * Shows the curves of a table, either one at the current position or a stack in depth, and lets
 * the mouse and two sliders set two parameters. The container's refresh() takes a new table or
 * changed display values, drops the cached paths they affect and asks for a repaint; paint() then
 * rebuilds empty paths from the window's own copy of the curves. Mouse input goes to the host
 * parameters, while the picture follows the display slots. attach() connects both, and without a
 * table display there are no curves to draw.
 */
#include "ui/views/WavetableView.h"

#include "ui/framework/ContainerSupport.h"
#include "ui/framework/look/DesignFont.h"
#include "ui/framework/look/DesignMetrics.h"
#include "ui/views/DisplaySlots.h"

#include <algorithm>
#include <cmath>

// --- WavetableWindow --------------------------------------------------------------------------

juce::Point<float> WavetableWindow::curvePoint (float xFraction, float value, float depth) const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    if (! threeD)
        return { xFraction * w, (0.5f - 0.45f * value) * h };
    // Baselines run from 1 / (n + 2) of the height at depth 0 to (n + 1) / (n + 2) at depth 1. Six
    // curves span 0.125 to 0.875 of it, and a value of ±1 swings by about 0.063. curveCount must
    // not be 0 here.
    const float n = (float) curveCount;
    return { xFraction * w, ((n * depth + 1.0f) / (n + 2.0f) - 0.38f * value / n) * h };
}

void WavetableWindow::addFrameCurve (float p, juce::Path& path) const
{
    const size_t points = pointsPerFrame;
    // Only frames the copy holds are read; a position outside 0...1 (or NaN) is pinned to it.
    const size_t held = points > 0 ? curves.size() / points : 0;
    if (held == 0)
        return;
    // NaN is tested first because clamp would pass it on, and converting it to an index is
    // undefined.
    p = std::isnan (p) ? 0.0f : std::clamp (p, 0.0f, 1.0f);
    const size_t last = std::min (frames, held) - 1;
    // Blends two neighbouring frames: 5 frames and p = 0.3 give x = 1.2, so 0.8 of frame 1 plus
    // 0.2 of frame 2, at depth 0.7. In the stack the first frame lies at the bottom and the last
    // at the top; a lone frame sits in the middle.
    const float x = (float) last * p;
    const size_t lo = std::min ((size_t) std::floor (x), last);
    const size_t hi = std::min ((size_t) std::ceil (x), last);
    const float f = x - (float) lo;
    const float depth = last == 0 ? 0.5f : 1.0f - x / (float) last;
    for (size_t k = 0; k < points; ++k)
    {
        const float v = (1.0f - f) * curves[points * lo + k] + f * curves[points * hi + k];
        const auto point = curvePoint ((float) k / (float) points, v, depth);
        if (k == 0)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
    }
}

void WavetableWindow::takeCurves()
{
    if (display.curves == nullptr || display.capacityFrames <= 0)
    {
        curves.clear();
        return;
    }
    // The copy is held to the owner's capacity, whatever the frame count says. Relaxed loads are
    // enough for a new table, as refresh() has by then read the flag and the count with acquire
    // ordering.
    const size_t count = std::min (frames, (size_t) display.capacityFrames) * pointsPerFrame;
    curves.resize (count);
    for (size_t i = 0; i < count; ++i)
        curves[i] = display.curves[i].load (std::memory_order_relaxed);
}

void WavetableWindow::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (w <= 0 || h <= 0)
        return;
    const float t = std::max (1.0f, getLineThickness (DesignMetrics::of (*this)));
    const auto stroke = [] (float thickness) { return juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt); };
    if (threeD)
    {
        if (framesPath.isEmpty())
        {
            // The stack is spread evenly over the table, whatever its frame count: six curves
            // stand at 0, 0.2 and so on to 1. The tolerance and the min below keep the last curve
            // when k * step rounds to just above 1.
            const float step = curveCount <= 1 ? 2.0f : 1.0f / (float) (curveCount - 1);
            for (size_t k = 0; k < std::max<size_t> (curveCount, 1); ++k)
            {
                const float p = (float) k * step;
                if (p > 1.0f + 1e-6f)
                    break;
                addFrameCurve (std::min (p, 1.0f), framesPath);
            }
        }
        g.setColour (accentColour);
        g.strokePath (framesPath, stroke (t));
    }
    if (positionPath.isEmpty())
        addFrameCurve (lastPosition, positionPath);
    g.setColour (juce::Colours::white);
    g.strokePath (positionPath, stroke (1.5f * t));
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h), 0.5f * t);
}

void WavetableWindow::resized()
{
    framesPath.clear();
    positionPath.clear();
}

void WavetableWindow::assignFromMouse (const juce::MouseEvent& event)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    if (w <= 0.0f || h <= 0.0f)
        return;
    const auto p = event.getPosition();
    // The pointer sets absolute values, so a press jumps there. In a window of 300 by 200, the
    // point (75, 50) gives position 75 and second value -50.
    if (positionParameter != nullptr)
        ContainerSupport::setPlainValue (*positionParameter, (1.0f - (float) p.y / h) * 100.0f);
    if (secondParameter != nullptr)
        ContainerSupport::setPlainValue (*secondParameter, (float) p.x * 200.0f / w - 100.0f);
}

void WavetableWindow::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
        return;
    ContainerSupport::beginUndoTransaction (valueTreeState);
    assignFromMouse (event);
}

void WavetableWindow::mouseDrag (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown())
        assignFromMouse (event);
}

// --- WavetableViewContainer -------------------------------------------------------------------

WavetableViewContainer::WavetableViewContainer (Parameter* position, Parameter* second, std::string containerName)
    : UIContainer (position, std::move (containerName)), positionParameter (position), secondParameter (second)
{
    viewModeButton = std::make_unique<juce::ToggleButton>();
    window = std::make_unique<WavetableWindow>();
    // containerName has been moved from by now, so the sliders take the base's name.
    positionSlider = std::make_unique<SliderContainer> (position, name, std::vector<std::string>());
    secondSlider = std::make_unique<SliderContainer> (second, name, std::vector<std::string>());
    needsRefresh = true;
    showTitle = false;
    titleLabel->setVisible (false);
    positionSlider->hideTitle();
    secondSlider->hideTitle();

    viewModeLookAndFeel.onText = "3D";
    viewModeLookAndFeel.offText = "2D";
    viewModeLookAndFeel.accentColour = accentColour;
    viewModeLookAndFeel.greyedOut = greyedOut;
    viewModeButton->setToggleState (true, juce::dontSendNotification);
    viewModeButton->setClickingTogglesState (true);
    viewModeButton->onClick = [this] { viewModeButtonClicked(); };
    viewModeButton->setLookAndFeel (&viewModeLookAndFeel);

    addAndMakeVisible (*window);
    addAndMakeVisible (*positionSlider);
    addAndMakeVisible (*secondSlider);
    addAndMakeVisible (*viewModeButton);

    positionSlider->marginFlags = { true, false, false, false };
    secondSlider->marginFlags = { false, false, false, false };
    secondSlider->slider->setSliderStyle (juce::Slider::LinearHorizontal);
    // The bar fills from the left end.
    secondSlider->lookAndFeel.bipolar = false;
    positionSlider->resized();
    secondSlider->resized();
}

WavetableViewContainer::~WavetableViewContainer()
{
    // The look-and-feel is declared after the button and so is destroyed before it; the button
    // must let go of it first.
    viewModeButton->setLookAndFeel (nullptr);
    secondSlider.reset();
    positionSlider.reset();
    window.reset();
    viewModeButton.reset();
}

void WavetableViewContainer::setTableDisplay (WavetableDisplay newDisplay)
{
    // Only pointers are stored, and refresh() reads through them later, so the owner's memory must
    // outlive the view's use of it.
    window->display = newDisplay;
}

void WavetableViewContainer::setViewModeFlag (std::atomic<bool>* flag)
{
    viewModeFlag = flag;
}

void WavetableViewContainer::viewModeButtonClicked()
{
    const bool on = viewModeButton->getToggleState();
    if (viewModeFlag != nullptr)
        viewModeFlag->store (on, std::memory_order_release);
    window->threeD = on;
    // Raising the flag makes the next refresh() drop both paths and copy the curves again, so the
    // new mode is drawn from there.
    if (window->display.tableChanged != nullptr)
        window->display.tableChanged->store (true, std::memory_order_release);
    else
    {
        // Nobody hands the view a table: redraw what it has in the new mode at once.
        window->framesPath.clear();
        window->positionPath.clear();
        window->repaint();
    }
}

void WavetableViewContainer::attach (ParameterBindings& bindings)
{
    auto& treeState = bindings.state;
    window->valueTreeState = &treeState;
    positionSlider->attach (bindings);
    secondSlider->attach (bindings);
    auto* kernel = ContainerSupport::kernelOf (treeState);
    // The mouse writes the host parameter, and refresh() reads the slot. A null parameter leaves
    // its host pointer null, which assignFromMouse() skips.
    window->positionParameter = positionParameter != nullptr ? ContainerSupport::hostParameterOf (treeState, positionParameter) : nullptr;
    window->positionSlot = ContainerSupport::displaySlotOf (kernel, positionParameter);
    window->secondParameter = secondParameter != nullptr ? ContainerSupport::hostParameterOf (treeState, secondParameter) : nullptr;
    window->secondSlot = ContainerSupport::displaySlotOf (kernel, secondParameter);
}

void WavetableViewContainer::setColour (std::uint32_t argb)
{
    accentColour = juce::Colour (argb);
    viewModeLookAndFeel.accentColour = accentColour;
    window->accentColour = accentColour;
    positionSlider->setColour (argb);
    secondSlider->setColour (argb);
}

void WavetableViewContainer::setGreyedOut (bool shouldBeGreyed)
{
    UIContainer::setGreyedOut (shouldBeGreyed);
    viewModeLookAndFeel.greyedOut = shouldBeGreyed;
    viewModeButton->repaint();
    positionSlider->setGreyedOut (shouldBeGreyed);
    secondSlider->setGreyedOut (shouldBeGreyed);
}

void WavetableViewContainer::refresh()
{
    auto& w = *window;
    bool dirty = false;
    bool reshaped = false;
    // Without a table display handed over there is nothing to take: the view draws its frame.
    if (w.display.tableChanged != nullptr && w.display.tableChanged->exchange (false, std::memory_order_acquire))
    {
        const int count = w.display.frameCount != nullptr ? w.display.frameCount->load (std::memory_order_acquire) : 1;
        // At least one frame is kept, because addFrameCurve() subtracts one from the unsigned
        // count and curvePoint() divides by curveCount.
        w.frames = (size_t) std::max (1, count);
        w.curveCount = std::min (w.maxCurves, w.frames);
        w.framesPath.clear();
        w.positionPath.clear();
        reshaped = dirty = true;
    }
    if (w.positionSlot != nullptr)
    {
        const float value = w.positionSlot->load (std::memory_order_relaxed);
        if (! sameDisplayValue (value, w.lastPosition))
        {
            w.positionPath.clear();
            w.lastPosition = value;
            dirty = true;
        }
    }
    if (w.secondSlot != nullptr)
    {
        const float value = w.secondSlot->load (std::memory_order_relaxed);
        // A change here has the curves copied again even when the table flag was not raised; a new
        // position just redraws its own curve from the existing copy.
        if (! sameDisplayValue (value, w.lastSecond))
        {
            w.positionPath.clear();
            w.framesPath.clear();
            w.lastSecond = value;
            reshaped = dirty = true;
        }
    }
    // One copy after both checks serves either reason, and it precedes the repaint because paint()
    // draws from it.
    if (reshaped)
        w.takeCurves();
    if (dirty)
        w.repaint();
    positionSlider->refresh();
    secondSlider->refresh();
}

void WavetableViewContainer::resized()
{
    UIContainer::resized();
    const float l = getLeftMargin(), r = getRightMargin(), t = getTopMargin(), b = getBottomMargin();
    const float width = (float) getWidth() - l - r, height = (float) getHeight() - t - b;
    // Both the side column and the bottom row scale with the width: 400 pixels give 44 and 36,
    // leaving the window 356 wide.
    const float m = 0.11f * width, o = 0.09f * width;
    auto box = [] (float x, float y, float w, float h) { return juce::Rectangle<int> ((int) x, (int) y, std::max (0, (int) w), std::max (0, (int) h)); };
    window->setBounds (box (l, t, width - m, height - o));
    positionSlider->setBounds (box (l + width - m, t, m, height - o));
    secondSlider->setBounds (box (l, t + height - o + l, width - m, o));
    viewModeButton->setBounds (box (l + width - m + 0.5f * l, t + height - o + l, m - l, o));
}

void WavetableViewContainer::mouseDown (const juce::MouseEvent& event)
{
    // Left presses do nothing here. For a right press the editor gets the parameters that are not
    // null, position first.
    if (! event.mods.isRightButtonDown() || delegate == nullptr || ! isNewPress (event))
        return;
    std::vector<ControlEditorItem> items;
    for (auto* p : { positionParameter, secondParameter })
        if (p != nullptr)
            items.emplace_back (juce::String (makeTitleFromParameterID (p->identifier)), p);
    requestControlEditor (std::move (items));
}
