#include "ui/framework/OnOffContainer.h"

#include "ui/framework/ContainerSupport.h"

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
    button->onClick = [this] { toggle(); };
}

OnOffContainer::~OnOffContainer()
{
    // The listener may still be called until it is removed; it touches only the atomics, but
    // it goes first all the same.
    detachFromTree();
    button->setLookAndFeel (nullptr);
    attachment.reset();
    button.reset();
}

void OnOffContainer::detachFromTree()
{
    if (treeState != nullptr)
        treeState->removeParameterListener (juce::String (listenedID), this);
    treeState = nullptr;
}

void OnOffContainer::attach (juce::AudioProcessorValueTreeState& tree)
{
    if (treeState != nullptr || parameter == nullptr)
        return;
    hostParameter = ContainerSupport::hostParameterOf (tree, parameter);
    // An identifier the tree does not hold leaves the switch unbound: it shows off and clicks
    // write nothing.
    if (hostParameter == nullptr)
        return;
    listenedID = parameter->identifier;
    tree.addParameterListener (juce::String (listenedID), this);
    parameterChanged (juce::String (listenedID), ContainerSupport::plainValueOf (*hostParameter));
    treeState = &tree;
}

void OnOffContainer::parameterChanged (const juce::String&, float newValue)
{
    state.store (ContainerSupport::roundToInt (newValue) != 0);
    pendingChange.store (true);
}

void OnOffContainer::refresh()
{
    if (pendingChange.exchange (false))
        button->setToggleState (state.load(), juce::dontSendNotification);
}

void OnOffContainer::toggle()
{
    ContainerSupport::beginUndoTransaction (treeState);
    const bool newState = ! state.load();
    state.store (newState);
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
