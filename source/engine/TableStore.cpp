#include "engine/TableStore.h"

#include <algorithm>
#include <cstring>

TableStore::CurveArray::CurveArray (std::uint64_t pointCount) : size (pointCount), points (new std::atomic<float>[pointCount])
{
    for (std::uint64_t i = 0; i < pointCount; ++i)
        points[i].store (0.0f, std::memory_order_relaxed);
}

TableStore::TableStore()
{
    // One silent frame to play until a table is loaded; the other buffer is sized by the first
    // load that fills it.
    buffers[0].samples.reset (new float[frameSize]());
    buffers[0].size = frameSize;
    buffers[0].length = frameSize;
    buffers[1].length = frameSize;
    buffers[2].length = frameSize;
}

TableStore::~TableStore()
{
    auto* array = curves.load (std::memory_order_acquire);
    while (array != nullptr)
    {
        auto* previous = array->previous;
        delete array;
        array = previous;
    }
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
    // Nobody else reads this buffer now, so it can take the table's size here, off the audio
    // thread; the hand-over below publishes the new storage with the samples.
    if (buffer.size != used)
    {
        buffer.samples.reset (new float[used]);
        buffer.size = used;
    }
    const std::uint64_t copied = std::min (length, used);
    std::memcpy (buffer.samples.get(), samples, sizeof (float) * copied);
    std::fill (buffer.samples.get() + copied, buffer.samples.get() + used, 0.0f);
    buffer.length = used;

    const int previous = pending.exchange (index, std::memory_order_acq_rel);
    if (previous >= 0)
        spare.store (previous, std::memory_order_release);
    return true;
}

bool TableStore::takePendingTable (bool keepLeaving) noexcept
{
    if (pending.load (std::memory_order_relaxed) < 0 || leaving >= 0)
        return false;
    const int index = pending.exchange (-1, std::memory_order_acq_rel);
    if (index < 0)
        return false;
    const int previous = current.load (std::memory_order_relaxed);
    current.store (index, std::memory_order_release);
    if (keepLeaving)
    {
        leaving = previous;
        // The loader may have nothing left but the parked buffer.
        if (parked >= 0)
        {
            int none = -1;
            if (spare.compare_exchange_strong (none, parked, std::memory_order_acq_rel))
                parked = -1;
        }
    }
    else
    {
        release (previous);
    }
    return true;
}

void TableStore::releaseLeavingTable() noexcept
{
    if (leaving < 0)
        return;
    release (leaving);
    leaving = -1;
}

void TableStore::release (int index) noexcept
{
    int none = -1;
    if (! spare.compare_exchange_strong (none, index, std::memory_order_acq_rel))
        parked = index;
}

void TableStore::beginCurveUpdate() noexcept
{
    curveVersion.fetch_add (1, std::memory_order_acq_rel);  // odd: being written
    std::atomic_thread_fence (std::memory_order_release);
}

void TableStore::writeCurvePoints (std::uint64_t first, const float* values, int count)
{
    if (count <= 0 || first >= displayCurveCapacity)
        return;
    const std::uint64_t end = std::min (first + (std::uint64_t) count, displayCurveCapacity);

    CurveArray* array = curves.load (std::memory_order_relaxed);
    const std::uint64_t held = array != nullptr ? array->size : 0;
    if (end > held)
    {
        // Whole frames, at least twice what was held, at most the capacity. The points drawn so
        // far are carried over; readers of the old array are told to retry by the update under
        // way (the version is odd).
        const std::uint64_t framesNeeded = (end + pointsPerFrame - 1) / pointsPerFrame;
        const std::uint64_t framesHeld = held / pointsPerFrame;
        const std::uint64_t frames = std::min<std::uint64_t> (std::max (framesNeeded, 2 * framesHeld), maxFrames);
        auto* grown = new CurveArray (frames * pointsPerFrame);
        for (std::uint64_t i = 0; i < held; ++i)
            grown->points[i].store (array->points[i].load (std::memory_order_relaxed), std::memory_order_relaxed);
        grown->previous = array;
        curves.store (grown, std::memory_order_release);
        array = grown;
    }

    std::atomic<float>* points = array->points.get() + first;
    for (std::uint64_t i = 0; i < end - first; ++i)
        points[i].store (values[i], std::memory_order_relaxed);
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
        const CurveArray* array = curves.load (std::memory_order_acquire);
        const std::uint64_t stored = array != nullptr ? std::min (count, array->size) : 0;
        for (std::uint64_t i = 0; i < stored; ++i)
            destination[i] = array->points[i].load (std::memory_order_relaxed);
        std::fill (destination + stored, destination + count, 0.0f);
        std::atomic_thread_fence (std::memory_order_acquire);
        if (curveVersion.load (std::memory_order_relaxed) == before)
            return frames;
    }
}

std::uint64_t TableStore::bytesHeld()
{
    const std::lock_guard<std::mutex> lock (loaderMutex);
    std::uint64_t bytes = 0;
    for (const auto& buffer : buffers)
        bytes += buffer.size * sizeof (float);
    for (const auto* array = curves.load (std::memory_order_acquire); array != nullptr; array = array->previous)
        bytes += array->size * sizeof (std::atomic<float>);
    return bytes;
}
