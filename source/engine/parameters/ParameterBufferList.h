#pragma once

#include "engine/parameters/ParameterValue.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

class ParameterBufferList;

// One parameter's block buffer for the current block, with optional private copies to which
// modulation is added.
//
// An entry is one cache line of the fields read every block (to find the buffer to read, and to
// note that it was touched) and a second of the rest, so that the many lookups of a block touch
// one line per parameter.
struct alignas (64) ParameterBuffer
{
    ParameterBuffer() = default;
    ~ParameterBuffer();
    ParameterBuffer (const ParameterBuffer&) = delete;
    ParameterBuffer& operator= (const ParameterBuffer&) = delete;

    // Gives the entry copyCount zeroed copies of bufferSize floats. Not on the audio thread.
    void allocateCopies (std::uint64_t count);

    float* source = nullptr;   // the parameter's smoother buffer, not owned
    // What a block reads of the parameter (readBuffer of copy 0): kept up to date by whatever
    // changes source, the copies or their flags, so that the many reads of a block are one load.
    const float* read = nullptr;
    bool* copied = nullptr;    // per copy: filled from source in this block
    float* firstCopy = nullptr; // copy 0 of an entry that keeps copies, else null
    // The list's block count when the entry last joined its touched list.
    std::uint64_t touchedBlock = ~std::uint64_t { 0 };
    // The entry's parameter index in its list, or -1.
    int index = -1;

    bool keepsCopies = false;
    bool changed = false;      // the list rewrote source (never cleared by the list)
    // source holds one value (a number) for the whole block: the list's smoother is not ramping.
    bool steady = false;
    // While steady, that value: it is known here without reading source, whose memory a block
    // that takes the value as one number need not touch.
    float steadyValue = 0.0f;

private:
    // One copy (the usual count) keeps its flag here and its pointer below, rather than in arrays
    // of their own elsewhere.
    bool singleCopied[1] = { false };

public:
    float** copies = nullptr;  // copyCount buffers of bufferSize floats, owned
    std::uint64_t copyCount = 1;
    // Counts the times the list rewrote source.
    std::uint64_t rewrites = 0;

    // Works out read again after source, a copy or a flag changed: copy 0 once it was filled in
    // this block (or while there is no source), else source.
    void updateRead() noexcept
    {
        read = source;
        if (keepsCopies && copies != nullptr && (copied[0] || source == nullptr) && copies[0] != nullptr)
            read = copies[0];
    }

    // The list that made this entry (told when the entry gets copies), or null.
    ParameterBufferList* owner = nullptr;

private:
    float* singleCopy[1] = { nullptr };

    void releaseCopies() noexcept;
};

// The kernel's per-parameter block buffers, indexed by parameter index.
class ParameterBufferList
{
public:
    // A copy holds what a smoother's buffer holds.
    static constexpr int bufferSize = ParameterSmoother::bufferSize;

    ParameterBufferList() = default;
    // Creates the entries of parameter indices 0...numParameters-1 up front, so that nothing
    // is created on the audio thread.
    explicit ParameterBufferList (int numParameters);
    virtual ~ParameterBufferList();

    ParameterBufferList (const ParameterBufferList&) = delete;
    ParameterBufferList& operator= (const ParameterBufferList&) = delete;

    // Appends new entries until one exists at parameterIndex. Allocates only when the entry is
    // missing; the kernel creates every entry before processing starts.
    void ensureBuffer (int parameterIndex);

    // The buffer to read (or to add modulation into) for that parameter in this block: the
    // requested copy, refreshed from source on its first request in the block, else source.
    // Null for an index without an entry.
    float* getBuffer (std::uint64_t copyIndex, int parameterIndex) noexcept;

    // For a pass that rewrites the first numSamples values of the buffer getBuffer would give:
    // that buffer, and in current where its values are to be read from. A copy not yet filled in
    // this block is handed out unfilled with current at source, so the pass reads source and
    // writes the copy at once instead of copying first; the copy counts as filled from then on.
    // Null for a pass longer than bufferSize.
    float* writeBuffer (std::uint64_t copyIndex, int parameterIndex, int numSamples, const float*& current) noexcept;

    // writeBuffer for an entry of this list at hand. The first write into copy 0 in a block (what a
    // routing asks for every block) is taken here, without looking the entry up; anything else is
    // left to writeBuffer.
    [[gnu::always_inline]] float* writeEntry (ParameterBuffer& entry, std::uint64_t copyIndex, int count, const float*& current) noexcept
    {
        // Copy 0 is not filled in this block, and there is a source, when the block reads source
        // from an entry that has the copy (see updateRead).
        float* const copy = entry.firstCopy;
        if (copyIndex == 0 && copy != nullptr && entry.read == entry.source && entry.source != nullptr && count >= 0 && count <= bufferSize
            && (std::uint64_t) count >= numSamples)
        {
            entry.copied[0] = true;
            entry.read = copy;
            touch (entry);
            current = entry.source;
            return copy;
        }
        // Through a local, so that the caller's pointer stays in a register on the usual way.
        const float* values = nullptr;
        float* const buffer = writeBuffer (copyIndex, entry.index, count, values);
        current = values;
        return buffer;
    }

    // The same values getBuffer would give, for reading only: a copy not yet requested in this
    // block still equals source, so source is read instead of being copied.
    const float* readBuffer (std::uint64_t copyIndex, int parameterIndex) const noexcept
    {
        if (parameterIndex < 0 || parameterIndex >= (int) entries.size())
            return nullptr;
        return readEntry (*entries[(std::size_t) parameterIndex], copyIndex);
    }

    // readBuffer for an entry at hand.
    static const float* readEntry (const ParameterBuffer& entry, std::uint64_t copyIndex) noexcept
    {
        // An unknown copy index reads copy 0.
        if (copyIndex == 0 || copyIndex >= entry.copyCount)
            return entry.read;
        if (! entry.keepsCopies || entry.copies == nullptr)
            return entry.source;

        // A copy not filled in this block still equals source; without a source, getBuffer hands
        // out the copy as it stands.
        if (! entry.copied[copyIndex] && entry.source != nullptr)
            return entry.source;
        const float* copy = entry.copies[copyIndex];
        return copy != nullptr ? copy : entry.source;
    }

    // Audio thread, at the start of a block: every private copy becomes stale, and a new block
    // begins with nothing touched. Inlined into the list's fill, which calls it every block.
    [[gnu::always_inline]] void markCopiesStale() noexcept
    {
        // Only a touched entry can have a filled copy. Usually one copy per entry: a plain store,
        // where a loop would become a call to memset.
        for (const int index : touchedIndices())
        {
            ParameterBuffer* entry = entries[(std::size_t) index];
            float* const copy = entry->firstCopy;
            if (copy == nullptr)
                continue;
            entry->copied[0] = false;
            for (std::uint64_t i = 1; i < entry->copyCount; ++i)
                entry->copied[i] = false;
            // What updateRead works out for an entry with copies and no filled one.
            entry->read = entry->source != nullptr ? entry->source : copy;
        }
        if (touchedOverflow)
            markEveryCopyStale();
        // Swapping moves no element: nothing is allocated.
        std::swap (touched, previousTouched);
        previousCount = touchedCount;
        touchedCount = 0;
        previousOverflow = touchedOverflow;
        touchedOverflow = false;
        ++blockCount;
    }

    // Records that what readBuffer gives for the entry, or its values, may have changed in this
    // block: a copy filled, a source rewritten or handed out for writing.
    [[gnu::always_inline]] void touch (ParameterBuffer& entry) noexcept
    {
        if (entry.touchedBlock == blockCount)
            return;
        entry.touchedBlock = blockCount;
        if (entry.index >= 0 && touchedCount < touchedRoom)
            touched[touchedCount++] = entry.index;
        else
            touchedOverflow = true;
    }

    // The parameter indices touched in this block and in the block before, each once per block.
    std::span<const int> touchedIndices() const noexcept { return { touched.data(), touchedCount }; }
    std::span<const int> previouslyTouchedIndices() const noexcept { return { previousTouched.data(), previousCount }; }
    // True when more entries were touched in this block or the one before than the list could
    // name (then any may have changed).
    bool touchedListOverflowed() const noexcept { return touchedOverflow || previousOverflow; }
    // Counts the blocks begun by markCopiesStale.
    std::uint64_t blocksBegun() const noexcept { return blockCount; }

    std::vector<ParameterBuffer*> entries;
    std::uint64_t numSamples = 0;

private:
    friend struct ParameterBuffer;
    // markCopiesStale for a list that lost count of what it touched: every entry with copies.
    void markEveryCopyStale() noexcept;
    // The entries that keep copies, so that a block's start visits only those.
    std::vector<ParameterBuffer*> entriesWithCopies;
    // Room for every entry, made when entries are created, so touch never allocates; the first
    // touchedCount and previousCount hold the lists.
    std::vector<int> touched, previousTouched;
    std::size_t touchedCount = 0, previousCount = 0;
    std::size_t touchedRoom = 0; // the size of both lists
    bool touchedOverflow = false, previousOverflow = false;
    std::uint64_t blockCount = 0;
};
