#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

// Listens to host parameters of a tree state by index: one small listener per parameter knows
// the index it stands for, so a change reaches its receiver without any identifier being
// compared or built on the thread that made it.
//
// Threads: listenTo and removeAll run on the message thread. The receiver runs on whichever
// thread set the parameter (the audio thread under host automation) and must neither allocate
// nor lock. Once removeAll (or the destructor) returns, no call is in flight: the tree holds
// its listener list's lock while it calls out.
class IndexedParameterListeners
{
public:
    using Receiver = void (*) (void* context, int index, float plainValue);

    IndexedParameterListeners (juce::AudioProcessorValueTreeState& state, Receiver receiver, void* context);
    ~IndexedParameterListeners();

    // Starts listening to the host parameter with this identifier for the given index; false when
    // the tree has no such parameter.
    bool listenTo (int index, const juce::String& identifier);
    void removeAll();

private:
    struct Forwarder : juce::AudioProcessorValueTreeState::Listener
    {
        Forwarder (const IndexedParameterListeners& owner, int index, juce::String identifier);
        void parameterChanged (const juce::String&, float newValue) override;

        const IndexedParameterListeners& owner;
        const int index;
        const juce::String identifier;
    };

    juce::AudioProcessorValueTreeState& state;
    const Receiver receiver;
    void* const context;
    std::vector<std::unique_ptr<Forwarder>> forwarders;

    JUCE_DECLARE_NON_COPYABLE (IndexedParameterListeners)
};
