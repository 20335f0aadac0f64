#pragma once

#include "ui/framework/LeftClickButtons.h"
#include "ui/framework/UIContainer.h"
#include "ui/framework/look/ButtonLookAndFeel.h"

#include <atomic>

// A toggle switch bound to one host parameter. Changes of the parameter from any thread are
// recorded by the tree listener and shown at the next refresh, so the button never changes
// from another thread and showing a value never writes it back.
class OnOffContainer : public UIContainer, public juce::AudioProcessorValueTreeState::Listener
{
public:
    OnOffContainer (Parameter* boundParameter, std::string containerName, std::vector<std::string> items);
    ~OnOffContainer() override;

    void resized() override;
    void attach (juce::AudioProcessorValueTreeState& treeState) override;
    void setColour (std::uint32_t argb) override;
    void setGreyedOut (bool shouldBeGreyed) override;
    void refresh() override;
    // A click: inverts the state and writes it to the host parameter.
    virtual void toggle();

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Declared before the button so that it outlives it.
    ButtonLookAndFeel lookAndFeel;
    std::unique_ptr<LeftClickToggleButton> button;
    juce::AudioProcessorValueTreeState* treeState = nullptr;
    juce::RangedAudioParameter* hostParameter = nullptr;
    // Written by the listener on any thread: the state first, then the flag; refresh takes the
    // flag with an exchange before it reads the state, so no change is lost.
    std::atomic<bool> pendingChange { false };
    std::atomic<bool> state { false };

protected:
    void detachFromTree();

private:
    std::string listenedID;
};
