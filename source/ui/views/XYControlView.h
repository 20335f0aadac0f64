#pragma once

#include "ui/framework/ContainerSupport.h"
#include "ui/framework/UIContainer.h"
#include "ui/framework/UIView.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <string>

// A pad that moves one point over a rectangle: the horizontal position sets one parameter, the
// vertical position another. Positions run 0...1, left to right and bottom to top.
//
// Threads: the positions and the dirty flag are written by parameter listeners on any thread
// and read on the message thread, so they are atomics; everything else is message-thread only.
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

    // A listener's report of a plain value: moves the matching position; other IDs move nothing.
    void parameterValueChanged (const juce::String& parameterID, float value);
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
    std::atomic<bool> dirty { false };
    std::atomic<float> xPosition { 0.0f };
    std::atomic<float> yPosition { 0.0f };
    float defaultX = 0.0f;
    float defaultY = 0.0f;
    bool dragging = false;
    bool showPuck = true;
    bool puckOnlyWhileDragging = true;
    // Tint the whole pad by the positions; without it a crosshair goes through the puck.
    bool showAxisTint = true;
    std::atomic<bool> hold { false };
    float lastXDisplay = 0.0f;
    float lastYDisplay = 0.0f;
    bool hovered = false;

protected:
    // Writes both parameters from the current positions, x first.
    void writeBothParameters();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XYControlView)
};

// The container of one pad view: binds the two axis parameters to it, listens to them on the
// tree state and places the view in its content area. A right-click opens the value editor with
// both axes, x first.
template <class View>
class XYControlContainer : public UIContainer, public juce::AudioProcessorValueTreeState::Listener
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

    ~XYControlContainer() override { stopListeningToAxes(); }

    void attach (ParameterBindings& bindings) override
    {
        auto& treeState = bindings.state;
        // An axis whose ID is not in the tree stays inert: no writes, no listener.
        view->xHostParameter = ContainerSupport::hostParameterOf (treeState, view->xBounds->parameterID);
        view->yHostParameter = ContainerSupport::hostParameterOf (treeState, view->yBounds->parameterID);
        view->readPositions();
        view->state = &treeState;
        listenTo (view->xBounds->parameterID);
        listenTo (view->yBounds->parameterID);
        auto* kernel = ContainerSupport::kernelOf (treeState);
        view->xDisplay = ContainerSupport::displaySlotOf (kernel, view->xParameter);
        view->yDisplay = ContainerSupport::displaySlotOf (kernel, view->yParameter);
    }

    void parameterChanged (const juce::String& parameterID, float newValue) override
    {
        view->parameterValueChanged (parameterID, newValue);
        view->dirty = true;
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
    void listenTo (const std::string& parameterID)
    {
        if (view->state != nullptr && ContainerSupport::hostParameterOf (*view->state, parameterID) != nullptr)
            view->state->addParameterListener (juce::String (parameterID), this);
    }
    void stopListeningTo (const std::string& parameterID)
    {
        if (view->state != nullptr)
            view->state->removeParameterListener (juce::String (parameterID), this);
    }
    // The tree calls the listener from whichever thread moves a parameter, and that call goes
    // through this object's virtual table. A derived container calls this first thing in its own
    // destructor: once its destructor body has ended, the object is partly torn down and its
    // virtual table is being rewritten, so no call may still arrive. Removing twice is harmless.
    void stopListeningToAxes()
    {
        stopListeningTo (view->xBounds->parameterID);
        stopListeningTo (view->yBounds->parameterID);
    }
};
