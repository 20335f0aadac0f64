/*
 * Hands out each parameter's block buffer and, where modulation needs one, a private copy that is
 * filled at most once per block. Entries and copies are allocated ahead of processing; getBuffer
 * and writeBuffer then only pass out pointers, fill copies on demand and set flags. Whenever a
 * copy is filled, its flag, the entry's read pointer and the touched list must change together,
 * because the start of the next block uses that list to find the copies to reset.
 */
#include "engine/parameters/ParameterBufferList.h"

#include "engine/dsp/VectorPrimitives.h"

#include <algorithm>
#include <utility>

ParameterBuffer::~ParameterBuffer()
{
    releaseCopies();
}

void ParameterBuffer::releaseCopies() noexcept
{
    // Uses copyCount, so it must run while the count still matches the arrays.
    if (copies != nullptr)
        for (std::uint64_t i = 0; i < copyCount; ++i)
            delete[] copies[i];
    // The single-copy arrays are members of the entry and must not be freed; only the larger
    // arrays come from the heap.
    if (copies != singleCopy)
        delete[] copies;
    if (copied != singleCopied)
        delete[] copied;
    copies = nullptr;
    copied = nullptr;
    firstCopy = nullptr;
}

void ParameterBuffer::allocateCopies (std::uint64_t count)
{
    // Comes before copyCount changes, as the release walks the old count.
    releaseCopies();

    copyCount = count;
    copies = count == 1 ? singleCopy : new float*[count];
    copied = count == 1 ? singleCopied : new bool[count]();
    // The member flag may still be set from an earlier allocation, unlike a new array, which
    // starts cleared.
    singleCopied[0] = false;
    for (std::uint64_t i = 0; i < count; ++i)
        copies[i] = new float[ParameterBufferList::bufferSize]();
    keepsCopies = true;
    firstCopy = count > 0 ? copies[0] : nullptr;
    updateRead();

    // Allocating again must not list the entry twice.
    if (owner != nullptr
        && std::find (owner->entriesWithCopies.begin(), owner->entriesWithCopies.end(), this) == owner->entriesWithCopies.end())
        owner->entriesWithCopies.push_back (this);
}

ParameterBufferList::ParameterBufferList (int numParameters)
{
    if (numParameters > 0)
        ensureBuffer (numParameters - 1);
}

ParameterBufferList::~ParameterBufferList()
{
    for (auto* entry : entries)
        delete entry;
}

void ParameterBufferList::ensureBuffer (int parameterIndex)
{
    // Fills every gap up to the index: with 3 entries, index 5 adds 3, 4 and 5. A negative or
    // existing index adds none.
    while ((int) entries.size() <= parameterIndex)
    {
        entries.push_back (new ParameterBuffer());
        entries.back()->owner = this;
        entries.back()->index = (int) entries.size() - 1;
    }
    // Both lists grow because they are swapped each block. One slot per entry is enough, since
    // touch admits an entry once per block.
    touched.resize (entries.size());
    previousTouched.resize (entries.size());
    touchedRoom = entries.size();
}

void ParameterBufferList::markEveryCopyStale() noexcept
{
    for (auto* entry : entriesWithCopies)
    {
        for (std::uint64_t i = 0; entry->copied != nullptr && i < entry->copyCount; ++i)
            entry->copied[i] = false;
        // After the flags are cleared, since updateRead looks at the flag of copy 0.
        entry->updateRead();
    }
}

float* ParameterBufferList::getBuffer (std::uint64_t copyIndex, int parameterIndex) noexcept
{
    if (parameterIndex < 0 || parameterIndex >= (int) entries.size())
        return nullptr;

    ParameterBuffer& entry = *entries[(size_t) parameterIndex];
    if (! entry.keepsCopies || entry.copies == nullptr)
    {
        // The caller may write source itself: it may no longer hold one value.
        entry.steady = false;
        touch (entry);
        return entry.source;
    }

    // An unknown copy index falls back to copy 0, as in readEntry.
    const std::uint64_t i = copyIndex < entry.copyCount ? copyIndex : 0;
    float* copy = entry.copies[i];
    if (copy == nullptr)
        return entry.source;

    // Only the first request copies. Later ones in the block get the copy as it stands, so
    // modulation already added is kept and adds up.
    if (! entry.copied[i])
    {
        if (entry.source != nullptr)
            ippsCopy_32f (entry.source, copy, (int) numSamples);
        entry.copied[i] = true;
        if (i == 0)
            entry.read = copy;
        // Without this the next block's start would not clear the flag, and old modulation would
        // stay in the copy.
        touch (entry);
    }
    return copy;
}


float* ParameterBufferList::writeBuffer (std::uint64_t copyIndex, int parameterIndex, int count, const float*& current) noexcept
{
    current = nullptr;
    // No buffer holds more: a pass over a longer block gets none rather than write past one.
    if (parameterIndex < 0 || parameterIndex >= (int) entries.size() || count > bufferSize)
        return nullptr;

    ParameterBuffer& entry = *entries[(size_t) parameterIndex];
    // The pass must cover the whole block, because the copy is handed out unfilled. With 64
    // samples in the block, a count of 32 would leave the rest stale, so it goes through
    // getBuffer, which copies all 64 first.
    if (entry.keepsCopies && entry.copies != nullptr && entry.source != nullptr && count >= 0 && (std::uint64_t) count >= numSamples)
    {
        const std::uint64_t i = copyIndex < entry.copyCount ? copyIndex : 0;
        float* copy = entry.copies[i];
        if (copy != nullptr && ! entry.copied[i])
        {
            entry.copied[i] = true;
            if (i == 0)
                entry.read = copy;
            touch (entry);
            current = entry.source;
            return copy;
        }
    }

    // Here reading and writing share one buffer, so the pass works in place.
    float* buffer = getBuffer (copyIndex, parameterIndex);
    current = buffer;
    return buffer;
}
