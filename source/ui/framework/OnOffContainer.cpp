/*
 * Keeps one on/off value in step between a host parameter and a toggle button. Delivered values go
 * into a cached state with a flag, and the next refresh moves them to the button without
 * notification, so showing a value cannot fire the click handler. A click travels the other way:
 * it inverts the cached state and writes 1 or 0 to the parameter.
 */
#include "ui/framework/OnOffContainer.h"

#include "ui/framework/ContainerSupport.h"

#include <utility>

OnOffContainer::OnOffContainer (Parameter* boundParameter, std::string containerName, std::vector<std::string> items)
    : UIContainer (boundParameter, std::move (containerName))
{
    button = std::make_unique<LeftClickToggleButton>();
    addAndMakeVisible (*button);

    if (items.size() == 1)
    {
        lookAndFeel.onText = juce::String (items[0]);
        lookAndFeel.offText = juce::String (items[0]);
    }
    else if (items.size() == 2)
    {
        lookAndFeel.onText = juce::String (items[0]);
        lookAndFeel.offText = juce::String (items[1]);
    }

    lookAndFeel.accentColour = accentColour;
    lookAndFeel.greyedOut = greyedOut;
    button->setLookAndFeel (&lookAndFeel);
    needsRefresh = true;
    // Toggle is virtual and looked up when the click happens, so a derived switch's override runs
    // although the handler is set here.
    button->onClick = [this] { toggle(); };
}

OnOffContainer::~OnOffContainer()
{
    button->setLookAndFeel (nullptr);
    button.reset();
}

void OnOffContainer::attach (ParameterBindings& bindings)
{
    if (treeState != nullptr)
        return;
    // An identifier the tree does not hold leaves the switch unbound: it shows off and clicks
    // write nothing.
    hostParameter = follow (bindings, parameter, subscription, [this] (float value) { showValue (value); });
    if (hostParameter != nullptr)
        treeState = &bindings.state;
}

void OnOffContainer::showValue (float newValue)
{
    // Anything that rounds to a non-zero integer is on: 0.6 becomes 1 and shows on, 0.4 becomes 0
    // and shows off.
    state = ContainerSupport::roundToInt (newValue) != 0;
    pendingChange = true;
}

void OnOffContainer::refresh()
{
    if (std::exchange (pendingChange, false))
        button->setToggleState (state, juce::dontSendNotification);
}

void OnOffContainer::toggle()
{
    ContainerSupport::beginUndoTransaction (treeState);
    // Inverts the cached state, not the button's, which may lag behind until the next refresh.
    const bool newState = ! state;
    state = newState;
    if (hostParameter != nullptr)
        ContainerSupport::setPlainValue (*hostParameter, newState ? 1.0f : 0.0f);
}

void OnOffContainer::setColour (std::uint32_t argb)
{
    accentColour = juce::Colour (argb);
    lookAndFeel.accentColour = accentColour;
    repaint();
}

void OnOffContainer::setGreyedOut (bool shouldBeGreyed)
{
    UIContainer::setGreyedOut (shouldBeGreyed);
    lookAndFeel.greyedOut = shouldBeGreyed;
    repaint();
}

void OnOffContainer::resized()
{
    UIContainer::resized();
    button->setBounds (getContentBounds());
}
