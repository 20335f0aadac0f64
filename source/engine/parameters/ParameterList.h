#pragma once

#include "engine/parameters/Parameter.h"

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
    // targets set since the last block and writes every smoothed parameter's buffer.
    void fillBuffers (std::uint64_t numSamples, ParameterBufferList* bufferList) noexcept;

    Parameter* getParameter (int index) const noexcept;
    // First registered parameter with this identifier, or null.
    Parameter* findParameter (const std::string& identifier) const noexcept;

    std::uint64_t rampSamples = 0;
    std::vector<ParameterBase*> byIndex;
    std::vector<Parameter*> registered;

private:
    // byIndex's host parameters (null for display slots), so lookups need no dynamic_cast.
    std::vector<Parameter*> parameterByIndex;
};
