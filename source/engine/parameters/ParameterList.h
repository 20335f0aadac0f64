#pragma once

#include "engine/parameters/Parameter.h"

#include <atomic>
#include <cstdint>
#include <vector>

class ParameterBufferList;

// All parameter entries of one kernel: a by-index table that owns them and the host
// parameters in registration order.
class ParameterList
{
public:
    explicit ParameterList (int numSlots = 0);
    virtual ~ParameterList();

    ParameterList (const ParameterList&) = delete;
    ParameterList& operator= (const ParameterList&) = delete;

    virtual std::vector<int> getIndexSet() = 0;
    // Indices that randomisation skips.
    virtual std::vector<int> getRandomisationExclusions() { return {}; }
    virtual bool queryFlag() { return true; }

    // Stores the parameter at its index (taking ownership) and appends it to the registered
    // list. An identifier with ':' is a programming error and terminates; an index outside the
    // table throws std::out_of_range.
    void registerParameter (Parameter* parameter);
    // Stores an entry in the by-index table only (taking ownership).
    void placeEntry (ParameterBase* entry);

    // Audio thread, once per block before anything reads a parameter buffer: takes over the
    // targets set since the last block and writes every smoothed parameter's buffer (at most
    // ParameterSmoother::bufferSize samples: a kernel takes a longer block in pieces).
    void fillBuffers (std::uint64_t numSamples, ParameterBufferList* bufferList) noexcept;

    Parameter* getParameter (int index) const noexcept;
    // First registered parameter with this identifier, or null.
    Parameter* findParameter (const std::string& identifier) const noexcept;

    std::uint64_t rampSamples = 0;
    std::vector<ParameterBase*> byIndex;
    std::vector<Parameter*> registered;

private:
    struct SmoothedParameter
    {
        ParameterSmoother* smoother;
        int index;
    };

    void fillSmoothers (std::uint64_t numSamples, ParameterBufferList* bufferList) noexcept;

    // The registered parameters that have a smoother, in registration order.
    std::vector<SmoothedParameter> smoothed;
    // Set by any smoother of this list when a target is set; taken by fillBuffers.
    std::atomic<bool> targetsRequested { true };
    // What the last full pass over the smoothers left behind: when no target was set since, no
    // ramp is running and the block length and buffer list are the same, every buffer already
    // holds what a new pass would write, and the pass is skipped.
    bool rampsRunning = true;
    std::uint64_t lastSamples = 0;
    const ParameterBufferList* lastBufferList = nullptr;
    std::size_t lastEntryCount = 0;

    // byIndex's host parameters (null for display slots), so lookups need no dynamic_cast.
    std::vector<Parameter*> parameterByIndex;
};
