/*
 * Turns parameter callbacks identified by string into calls of one plain function with an integer
 * index. listenTo registers a Forwarder per call, which hands its index, the shared context and
 * the new value to the receiver. The state must outlive this object, because the destructor
 * unregisters from it.
 */
#include "engine/parameters/IndexedParameterListeners.h"

IndexedParameterListeners::Forwarder::Forwarder (const IndexedParameterListeners& ownerToUse, int indexToUse, juce::String identifierToUse)
    : owner (ownerToUse), index (indexToUse), identifier (std::move (identifierToUse))
{
}

void IndexedParameterListeners::Forwarder::parameterChanged (const juce::String&, float newValue)
{
    owner.receiver (owner.context, index, newValue);
}

IndexedParameterListeners::IndexedParameterListeners (juce::AudioProcessorValueTreeState& stateToUse, Receiver receiverToUse,
                                                      void* contextToUse)
    : state (stateToUse), receiver (receiverToUse), context (contextToUse)
{
}

IndexedParameterListeners::~IndexedParameterListeners()
{
    removeAll();
}

bool IndexedParameterListeners::listenTo (int index, const juce::String& identifier)
{
    if (state.getParameter (identifier) == nullptr)
        return false;
    // Made whole before the tree can call it.
    forwarders.push_back (std::make_unique<Forwarder> (*this, index, identifier));
    // The state keeps a raw pointer. Each forwarder has its own heap allocation, so its address
    // holds when the vector grows.
    state.addParameterListener (identifier, forwarders.back().get());
    return true;
}

void IndexedParameterListeners::removeAll()
{
    // Every forwarder is unregistered before it is destroyed, or the state would be left calling
    // freed objects. A second call finds an empty list and does nothing.
    for (auto& forwarder : forwarders)
        state.removeParameterListener (forwarder->identifier, forwarder.get());
    forwarders.clear();
}
