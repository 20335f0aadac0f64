#pragma once

#include "ui/framework/ContainerSupport.h"
#include "ui/framework/UIContainer.h"
#include "ui/framework/UIView.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <limits>
#include <memory>
#include <string>

// A pad that moves one point over a rectangle: the horizontal position sets one parameter, the
// vertical position another. Positions run 0...1, left to right and bottom to top.
//
// Threads: message thread only. Parameter changes arrive through the editor's bindings.
class XYControlView : public UIView
{
public:
    XYControlView();
    ~XYControlView() override;

    // Called by the owning container on every editor tick.
    virtual void refresh();
    // Writes the parameter at a position of its axis (linear between the axis bounds).
    virtual void setParameterFromPosition (float position, juce::RangedAudioParameter* host, const ParameterBounds& bounds);
    // The position of a plain value on an axis (linear between the bounds).
    virtual float positionFromValue (float value, float referencePosition, const ParameterBounds& bounds);

    // A delivered plain value of the x or y parameter: moves that axis's position. A value this
    // pad wrote itself leaves the position where the mouse put it.
    void axisValueChanged (bool xAxis, float value);
    // Positions from the host parameters' current values, through their normalisable ranges.
    void readPositions();
    void dragTo (const juce::MouseEvent& event);
    // Clearing hold springs the point back to the default point and writes both parameters.
    void setHold (bool shouldHold);

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    // Axis records, owned by the view (the container creates them).
    std::unique_ptr<ParameterBounds> xBounds, yBounds;
    juce::RangedAudioParameter* xHostParameter = nullptr;
    juce::RangedAudioParameter* yHostParameter = nullptr;
    Parameter* xParameter = nullptr;
    Parameter* yParameter = nullptr;
    juce::AudioProcessorValueTreeState* state = nullptr;
    // The kernel's display slots of the two axes (read by subclasses only).
    std::atomic<float>* xDisplay = nullptr;
    std::atomic<float>* yDisplay = nullptr;
    bool dirty = false;
    float xPosition = 0.0f;
    float yPosition = 0.0f;
    float defaultX = 0.0f;
    float defaultY = 0.0f;
    bool dragging = false;
    bool showPuck = true;
    bool puckOnlyWhileDragging = true;
    // Tint the whole pad by the positions; without it a crosshair goes through the puck.
    bool showAxisTint = true;
    bool hold = false;
    float lastXDisplay = 0.0f;
    float lastYDisplay = 0.0f;
    bool hovered = false;

protected:
    // Writes both parameters from the current positions, x first.
    void writeBothParameters();

private:
    // The plain values this pad last wrote to each axis (NaN: none): their delivery comes back
    // after the pad moved its position itself and must not move it again.
    float xWritten = std::numeric_limits<float>::quiet_NaN();
    float yWritten = std::numeric_limits<float>::quiet_NaN();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XYControlView)
};

// The container of one pad view: binds the two axis parameters to it, follows them through the
// editor's bindings and places the view in its content area. A right-click opens the value
// editor with both axes, x first.
template <class View>
class XYControlContainer : public UIContainer
{
public:
    XYControlContainer (Parameter* x, Parameter* y, std::string containerName) : UIContainer (x, std::move (containerName))
    {
        view = std::make_unique<View>();
        addAndMakeVisible (*view);
        needsRefresh = true;
        view->xParameter = x;
        view->yParameter = y;
        view->xBounds = std::make_unique<ParameterBounds> (x);
        view->yBounds = std::make_unique<ParameterBounds> (y);
    }

    void attach (ParameterBindings& bindings) override
    {
        auto& treeState = bindings.state;
        // An axis whose ID is not in the tree stays inert: no writes, nothing followed.
        view->xHostParameter = ContainerSupport::hostParameterOf (treeState, view->xBounds->parameterID);
        view->yHostParameter = ContainerSupport::hostParameterOf (treeState, view->yBounds->parameterID);
        view->readPositions();
        view->state = &treeState;
        auto* shown = view.get();
        subscribe (bindings, view->xHostParameter, [shown] (float value) { shown->axisValueChanged (true, value); });
        subscribe (bindings, view->yHostParameter, [shown] (float value) { shown->axisValueChanged (false, value); });
        auto* kernel = ContainerSupport::kernelOf (treeState);
        view->xDisplay = ContainerSupport::displaySlotOf (kernel, view->xParameter);
        view->yDisplay = ContainerSupport::displaySlotOf (kernel, view->yParameter);
    }

    void refresh() override { view->refresh(); }

    void setColour (std::uint32_t argb) override
    {
        UIContainer::setColour (argb);
        accentColour = juce::Colour (argb);
        view->accentColour = juce::Colour (argb);
    }

    void setGreyedOut (bool shouldBeGreyed) override
    {
        UIContainer::setGreyedOut (shouldBeGreyed);
        view->greyedOut = shouldBeGreyed;
    }

    void resized() override
    {
        UIContainer::resized();
        const float w = (float) getWidth(), h = (float) getHeight();
        const float left = getLeftMargin(), right = getRightMargin(), top = getTopMargin(), bottom = getBottomMargin();
        view->setBounds ((int) left, (int) (titleHeight + top), (int) (w - left - right), (int) (h - top - bottom - titleHeight));
    }

    void mouseDown (const juce::MouseEvent& event) override
    {
        if (! event.mods.isRightButtonDown() || delegate == nullptr || ! isNewPress (event))
            return;
        std::vector<ControlEditorItem> items;
        items.emplace_back (juce::String (makeTitleFromParameterID (view->xBounds->parameterID)), view->xParameter);
        items.emplace_back (juce::String (makeTitleFromParameterID (view->yBounds->parameterID)), view->yParameter);
        requestControlEditor (std::move (items));
    }

    std::unique_ptr<View> view;

protected:
    // Calls back on every delivered change of a host parameter (none without one).
    void subscribe (ParameterBindings& bindings, juce::RangedAudioParameter* host, ParameterBindings::Callback callback)
    {
        if (host != nullptr)
            subscriptions.push_back (bindings.subscribe (host->getParameterID().toStdString(), std::move (callback)));
    }

private:
    std::vector<ParameterBindings::Subscription> subscriptions;
};
