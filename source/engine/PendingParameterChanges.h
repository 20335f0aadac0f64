#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

// The latest value of each parameter changed since the taker last looked, by index: the kernel's
// stepped changes for the audio thread, and the host's changes for the editor's timer. Any thread
// may post; one thread takes the changes. Lock-free and allocation-free after construction; a
// later post of the same parameter replaces the value, as only the latest matters to both.
class PendingParameterChanges
{
public:
    explicit PendingParameterChanges (int numParameters)
        : count (numParameters), values (new std::atomic<float>[(size_t) numParameters]), dirty (new std::atomic<bool>[(size_t) numParameters])
    {
        for (int i = 0; i < count; ++i)
        {
            values[(size_t) i].store (0.0f, std::memory_order_relaxed);
            dirty[(size_t) i].store (false, std::memory_order_relaxed);
        }
    }

    void post (int index, float value) noexcept
    {
        if (index < 0 || index >= count)
            return;
        values[(size_t) index].store (value, std::memory_order_relaxed);
        dirty[(size_t) index].store (true, std::memory_order_release);
        any.store (true, std::memory_order_release);
    }

    // Calls apply (index, value) for every parameter posted since the last call, in index order.
    // Each flag is taken before its value is read, so a post landing meanwhile is taken (again)
    // by this call or the next; apply may post.
    template <typename Apply>
    void take (Apply&& apply)
    {
        // A plain load first: most blocks find nothing, and a read costs less than an exchange.
        if (! any.load (std::memory_order_relaxed) || ! any.exchange (false, std::memory_order_acquire))
            return;
        for (int i = 0; i < count; ++i)
            if (dirty[(size_t) i].exchange (false, std::memory_order_acquire))
                apply (i, values[(size_t) i].load (std::memory_order_relaxed));
    }

private:
    int count;
    std::unique_ptr<std::atomic<float>[]> values;
    std::unique_ptr<std::atomic<bool>[]> dirty;
    std::atomic<bool> any { false };
};
