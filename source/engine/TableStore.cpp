#include "engine/TableStore.h"

#include <algorithm>
#include <cstring>

TableStore::TableStore() : curves (new std::atomic<float>[displayCurveCapacity])
{
    for (auto& buffer : buffers)
    {
        buffer.samples.reset (new float[capacity]());
        buffer.length = frameSize;
    }
    for (std::uint64_t i = 0; i < displayCurveCapacity; ++i)
        curves[i].store (0.0f, std::memory_order_relaxed);
}

bool TableStore::setTable (const float* samples, std::uint64_t length)
{
    if (samples == nullptr || length == 0)
        return false;

    const std::lock_guard<std::mutex> lock (loaderMutex);

    // Take a buffer the audio thread does not read: the spare one, or the one still waiting to
    // be taken. The audio thread puts the previous table back into spare right after taking a
    // new one, so this settles within that short window.
    int index = -1;
    for (;;)
    {
        index = spare.exchange (-1, std::memory_order_acquire);
        if (index >= 0)
            break;
        index = pending.exchange (-1, std::memory_order_acquire);
        if (index >= 0)
            break;
    }

    Buffer& buffer = buffers[(size_t) index];
    const std::uint64_t frames = std::clamp<std::uint64_t> (length / frameSize, 1, maxFrames);
    const std::uint64_t used = frames * frameSize;
    const std::uint64_t copied = std::min (length, used);
    std::memcpy (buffer.samples.get(), samples, sizeof (float) * copied);
    std::fill (buffer.samples.get() + copied, buffer.samples.get() + used, 0.0f);
    buffer.length = used;

    const int previous = pending.exchange (index, std::memory_order_acq_rel);
    if (previous >= 0)
        spare.store (previous, std::memory_order_release);
    return true;
}

bool TableStore::takePendingTable() noexcept
{
    if (pending.load (std::memory_order_relaxed) < 0)
        return false;
    const int index = pending.exchange (-1, std::memory_order_acq_rel);
    if (index < 0)
        return false;
    const int previous = current.load (std::memory_order_relaxed);
    current.store (index, std::memory_order_release);
    spare.store (previous, std::memory_order_release);
    return true;
}

void TableStore::beginCurveUpdate() noexcept
{
    curveVersion.fetch_add (1, std::memory_order_acq_rel);  // odd: being written
    std::atomic_thread_fence (std::memory_order_release);
}

void TableStore::endCurveUpdate (int frameCount) noexcept
{
    curveFrames.store (std::clamp (frameCount, 1, (int) maxFrames), std::memory_order_relaxed);
    curveVersion.fetch_add (1, std::memory_order_release);  // even: complete
}

int TableStore::readCurves (float* destination, std::uint64_t destinationSize) const noexcept
{
    for (;;)
    {
        const std::uint32_t before = curveVersion.load (std::memory_order_acquire);
        if ((before & 1u) != 0)
            continue;
        const int frames = curveFrames.load (std::memory_order_relaxed);
        const std::uint64_t count = std::min<std::uint64_t> ((std::uint64_t) frames * pointsPerFrame, destinationSize);
        for (std::uint64_t i = 0; i < count; ++i)
            destination[i] = curves[i].load (std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_acquire);
        if (curveVersion.load (std::memory_order_relaxed) == before)
            return frames;
    }
}
