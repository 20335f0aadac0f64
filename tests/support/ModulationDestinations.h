#pragma once

#include "engine/parameters/Modulation.h"

#include <string>

// The index of a parameter among a modulation destination list's entries, or -1.
inline int destinationOf (const ModulationDestinationList& list, const std::string& id)
{
    for (size_t i = 0; i < list.destinations.size(); ++i)
        if (list.destinations[i].parameterID == id)
            return (int) i;
    return -1;
}
