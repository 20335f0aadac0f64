#pragma once

#include "engine/parameters/IndexedParameterListeners.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class ParameterList;

// The one road from a host parameter to the screen: every control, view, rule and feed of an
// editor subscribes here by parameter index, and the editor's timer delivers the changes.
//
// Threads: a host or audio-thread change only stores the plain value and raises the parameter's
// flag (no allocation, no lock, no identifier compared). Everything else runs on the message
// thread: subscribe, deliverPending (which takes each raised flag with an exchange before it
// reads the value, so a change landing meanwhile is delivered on the next call) and the
// subscribers themselves. A subscription unsubscribes itself when it goes, also from inside a
// delivery and also after the bindings went, so nothing depends on which is made or freed first.
class ParameterBindings
{
    struct Core;

public:
    using Callback = std::function<void (float plainValue)>;

    class Subscription
    {
    public:
        Subscription() = default;
        Subscription (Subscription&& other) noexcept;
        Subscription& operator= (Subscription&& other) noexcept;
        ~Subscription();

        void reset();
        bool isActive() const;

    private:
        friend class ParameterBindings;
        Subscription (std::weak_ptr<Core> core, int index, std::uint64_t id);

        std::weak_ptr<Core> core;
        int index = -1;
        std::uint64_t id = 0;
    };

    // Listens to the host parameter of every entry of the list that has one, by the entry's index.
    ParameterBindings (juce::AudioProcessorValueTreeState& state, const ParameterList& list);
    ~ParameterBindings();

    // Calls back with the plain value whenever a change of the parameter is delivered; never for
    // an index without a host parameter.
    [[nodiscard]] Subscription subscribe (int index, Callback callback);
    // The same for the parameter with this identifier (looked up here, once).
    [[nodiscard]] Subscription subscribe (const std::string& identifier, Callback callback);
    // Calls the subscribers of every parameter changed since the last call, with its latest value.
    void deliverPending();
    // What the tree's listener does on any thread when a host parameter changes: stores the plain
    // value as the tree reports it and marks the parameter. Neither allocates nor locks.
    void markChanged (int index, float plainValue) noexcept;

    // The index of the first entry with this identifier that has a host parameter, or -1.
    int indexOf (const std::string& identifier) const;
    // The host parameter at an index, or null (an editor-only slot, an index beyond the list).
    juce::RangedAudioParameter* hostParameter (int index) const;
    // The host parameter's current plain value; 0 without one.
    float currentValue (int index) const;

    juce::AudioProcessorValueTreeState& state;

private:
    static void mark (void* core, int index, float plainValue) noexcept;

    std::shared_ptr<Core> core;
    IndexedParameterListeners listeners;

    JUCE_DECLARE_NON_COPYABLE (ParameterBindings)
};
