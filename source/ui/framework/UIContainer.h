#pragma once

#include "engine/parameters/Parameter.h"
#include "ui/framework/ControlEditorItem.h"
#include "ui/framework/ParameterBindings.h"
#include "ui/framework/look/Palette.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Whoever opens the value editor for a container (the editor).
class UIContainerDelegate
{
public:
    virtual ~UIContainerDelegate() {}
    virtual void showControlEditor (std::vector<ControlEditorItem> items) = 0;
};

// A parameter-bound control of the editor: child controls under an upper-case title line,
// bound to one slot of the kernel's parameter list, greyed out by the enable rules, coloured by
// its section, and opening the value editor on a right-click anywhere on it.
//
// Threads: everything runs on the message thread. A container follows its parameters through
// the editor's bindings: what a subscription hands it on a delivery is shown at the latest by the
// next refresh.
class UIContainer : public juce::Component
{
public:
    explicit UIContainer (std::string containerName);
    UIContainer (ParameterBase* boundParameter, std::string containerName);
    ~UIContainer() override;

    virtual void setParameter (ParameterBase* newParameter);
    // Binds the container to the host parameters (through the bindings' tree state and
    // subscriptions) and to the kernel's display slots.
    virtual void attach (ParameterBindings& bindings) = 0;
    virtual void setColour (std::uint32_t argb);
    virtual void setGreyedOut (bool shouldBeGreyed);
    // Called on every editor tick while needsRefresh is set.
    virtual void refresh();

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void setTitle (std::string newName);
    void hideTitle();
    float getTitleHeight() const;
    float getLeftMargin() const;
    float getRightMargin() const;
    float getTopMargin() const;
    float getBottomMargin() const;
    // The area below the title inside the margins, where a single view is placed.
    juce::Rectangle<int> getContentBounds() const;

    UIContainerDelegate* delegate = nullptr;
    std::vector<bool> connectorSides { false, false };
    bool needsRefresh = false;
    ParameterBase* parameter = nullptr;
    bool greyedOut = false;
    bool showsModulation = true;
    juce::Colour accentColour { juce::Colour (Palette::accentBlue) };
    float titleHeight = 24.0f;
    bool showTitle = true;
    std::unique_ptr<juce::Label> titleLabel;
    std::string name;
    // left, right, top, bottom
    std::array<bool, 4> marginFlags { true, true, true, true };

protected:
    // Binds a control of one host parameter: the entry's host parameter, or null when the tree
    // holds none (then nothing is subscribed). show gets the current value now and every change
    // the bindings deliver.
    static juce::RangedAudioParameter* follow (ParameterBindings& bindings, const ParameterBase* entry,
                                               ParameterBindings::Subscription& subscription, const ParameterBindings::Callback& show);
    // Opens the value editor with these rows when a delegate is set.
    void requestControlEditor (std::vector<ControlEditorItem> items);
    // True once per mouse press: a container that listens to itself hears its own presses twice.
    bool isNewPress (const juce::MouseEvent& event);

private:
    juce::Time lastPressTime;
    const juce::Component* lastPressComponent = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UIContainer)
};

// The title of a parameter identifier: a blank before every inner capital, all upper case.
std::string makeTitleFromParameterID (const std::string& identifier);
