/*
 * Carries parameter changes from whichever thread makes them to callbacks on the message thread. A
 * listener posts the plain value into a set of marks, and deliverPending later takes the marks and
 * calls the subscribers stored under the same index. Marks and subscribers live in a shared core
 * that subscriptions reference weakly, so either side may be destroyed first. Removal during a
 * delivery only disables a subscriber; its memory is freed once the outermost delivery has ended.
 */
#include "ui/framework/ParameterBindings.h"

#include "engine/PendingParameterChanges.h"
#include "engine/parameters/ParameterList.h"

#include <algorithm>

struct ParameterBindings::Core
{
    struct Subscriber
    {
        std::uint64_t id = 0;
        Callback callback;
    };

    explicit Core (std::size_t size) : marks ((int) size), subscribers (size), hostParameters (size, nullptr) {}

    // What a change on any thread writes: fixed at construction, never moved.
    PendingParameterChanges marks;
    // Message thread only. Held by pointer so that a subscriber added during a delivery moves
    // none that is being called; one removed during a delivery is emptied and swept afterwards.
    std::vector<std::vector<std::unique_ptr<Subscriber>>> subscribers;
    std::vector<juce::RangedAudioParameter*> hostParameters;
    std::unordered_map<std::string, int> indexByIdentifier;
    // Starts at 1 because an id of 0 means an empty subscription or a disabled subscriber.
    std::uint64_t nextId = 1;
    int deliveryDepth = 0;
    bool needsSweep = false;

    // Does nothing when the id is no longer in the list.
    void unsubscribe (int index, std::uint64_t id)
    {
        auto& list = subscribers[(std::size_t) index];
        for (auto& subscriber : list)
            if (subscriber != nullptr && subscriber->id == id)
            {
                if (deliveryDepth > 0)
                {
                    // It may be the one running: emptied now, freed after the delivery.
                    subscriber->id = 0;
                    needsSweep = true;
                }
                else
                {
                    subscriber.reset();
                    list.erase (std::remove (list.begin(), list.end(), nullptr), list.end());
                }
                return;
            }
    }

    void sweep()
    {
        // Runs only at delivery depth 0, since erasing shifts the positions a running delivery
        // counts by.
        for (auto& list : subscribers)
            list.erase (std::remove_if (list.begin(), list.end(), [] (const auto& s) { return s == nullptr || s->id == 0; }), list.end());
        needsSweep = false;
    }
};

ParameterBindings::Subscription::Subscription (std::weak_ptr<Core> coreToUse, int indexToUse, std::uint64_t idToUse)
    : core (std::move (coreToUse)), index (indexToUse), id (idToUse)
{
}

ParameterBindings::Subscription::Subscription (Subscription&& other) noexcept
    : core (std::move (other.core)), index (other.index), id (other.id)
{
    // The moved-from object must forget its id, or its destructor would cancel the subscription
    // that has just changed hands.
    other.id = 0;
}

ParameterBindings::Subscription& ParameterBindings::Subscription::operator= (Subscription&& other) noexcept
{
    if (this != &other)
    {
        // Gives up the subscription held so far before taking the new one; without the self-check,
        // assigning an object to itself would cancel it.
        reset();
        core = std::move (other.core);
        index = other.index;
        id = other.id;
        other.id = 0;
    }
    return *this;
}

ParameterBindings::Subscription::~Subscription()
{
    reset();
}

void ParameterBindings::Subscription::reset()
{
    // The lock keeps the core alive during the call and yields null once the core has gone,
    // leaving nothing to cancel.
    if (id != 0)
        if (auto alive = core.lock())
            alive->unsubscribe (index, id);
    core.reset();
    id = 0;
}

bool ParameterBindings::Subscription::isActive() const
{
    return id != 0 && ! core.expired();
}

// The core is declared before the listeners, so it exists when its raw pointer is handed to them
// and outlives them on destruction.
ParameterBindings::ParameterBindings (juce::AudioProcessorValueTreeState& stateToUse, const ParameterList& list)
    : state (stateToUse), core (std::make_shared<Core> (list.byIndex.size())), listeners (stateToUse, &mark, core.get())
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (std::size_t i = 0; i < list.byIndex.size(); ++i)
    {
        const auto* entry = list.byIndex[i];
        if (entry == nullptr)
            continue;
        const juce::String identifier (entry->identifier);
        auto* host = state.getParameter (identifier);
        if (host == nullptr)
            continue;
        core->hostParameters[i] = host;
        // Emplace keeps the first index when an identifier occurs twice, so a lookup by name finds
        // the earlier entry, while both indices are listened to.
        core->indexByIdentifier.emplace (entry->identifier, (int) i);
        listeners.listenTo ((int) i, identifier);
    }
}

ParameterBindings::~ParameterBindings()
{
    // No change may land in the marks once they go.
    listeners.removeAll();
}

void ParameterBindings::markChanged (int index, float plainValue) noexcept
{
    // Turns away indices without a host parameter before they reach the marks. The listeners call
    // mark directly, as they are registered only for indices that have one.
    if (hostParameter (index) != nullptr)
        mark (core.get(), index, plainValue);
}

void ParameterBindings::mark (void* coreToMark, int index, float plainValue) noexcept
{
    static_cast<Core*> (coreToMark)->marks.post (index, plainValue);
}

ParameterBindings::Subscription ParameterBindings::subscribe (int index, Callback callback)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (hostParameter (index) == nullptr || callback == nullptr)
        return {};
    // Subscribing does not call back with the present value; currentValue supplies that. A change
    // still waiting for this index does reach the new subscriber at the next delivery.
    auto subscriber = std::make_unique<Core::Subscriber>();
    subscriber->id = core->nextId++;
    subscriber->callback = std::move (callback);
    const auto id = subscriber->id;
    core->subscribers[(std::size_t) index].push_back (std::move (subscriber));
    return Subscription (core, index, id);
}

ParameterBindings::Subscription ParameterBindings::subscribe (const std::string& identifier, Callback callback)
{
    return subscribe (indexOf (identifier), std::move (callback));
}

int ParameterBindings::indexOf (const std::string& identifier) const
{
    const auto found = core->indexByIdentifier.find (identifier);
    // The -1 can go straight into subscribe, which answers it with an inactive subscription.
    return found != core->indexByIdentifier.end() ? found->second : -1;
}

void ParameterBindings::deliverPending()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // A subscriber may free these bindings (closing what owns them): the core lives to the end.
    const auto alive = core;
    auto& c = *alive;
    // A depth rather than a flag, because a callback may call deliverPending again; only the
    // outermost call sweeps.
    ++c.deliveryDepth;
    c.marks.take ([&c] (int index, float value) {
        auto& list = c.subscribers[(std::size_t) index];
        // By position: a subscriber added meanwhile is called too, and nothing is moved under a call.
        for (std::size_t k = 0; k < list.size(); ++k)
        {
            // Points at the subscriber itself, which stays put if the callback adds another and
            // the list reallocates. If the first callback removes the second subscriber, that
            // one's id is 0 by the time it is reached, and it is skipped.
            auto* subscriber = list[k].get();
            if (subscriber != nullptr && subscriber->id != 0)
                subscriber->callback (value);
        }
    });
    if (--c.deliveryDepth == 0 && c.needsSweep)
        c.sweep();
}

juce::RangedAudioParameter* ParameterBindings::hostParameter (int index) const
{
    if (index < 0 || (std::size_t) index >= core->hostParameters.size())
        return nullptr;
    return core->hostParameters[(std::size_t) index];
}

float ParameterBindings::currentValue (int index) const
{
    const auto* host = hostParameter (index);
    // The host stores a normalised value: in a linear range from 0 to 10, a stored 0.5 gives 5.
    return host != nullptr ? host->convertFrom0to1 (host->getValue()) : 0.0f;
}
