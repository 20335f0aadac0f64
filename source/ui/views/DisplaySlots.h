#pragma once

#include "engine/DSPKernel.h"

#include <atomic>
#include <cmath>

class ParameterBase;

// A run of consecutive display floats that starts at a parameter's slot and may run on into the
// slots of the parameters after it. The run is cut where the kernel's display storage ends, so a
// view that reads more floats than the design gave it reads nothing past the end.
struct DisplayRun
{
    std::atomic<float>* first = nullptr;
    int count = 0;

    bool has (int index) const noexcept { return first != nullptr && index >= 0 && index < count; }
    // The float at index, or the fallback when the run does not reach it.
    float read (int index, float fallback = 0.0f) const noexcept
    {
        return has (index) ? first[index].load (std::memory_order_relaxed) : fallback;
    }
    DisplayRun advancedBy (int offset) const noexcept
    {
        if (! has (offset))
            return {};
        return { first + offset, count - offset };
    }
};

// The run starting at the parameter's display slot, or an empty run when it has none.
DisplayRun displayRunOf (DSPKernel* kernel, const ParameterBase* parameter);

// Two display values are the same for a refresh when equal or both NaN: a slot stuck at NaN must
// not repaint on every tick.
inline bool sameDisplayValue (float a, float b) noexcept
{
    return a == b || (std::isnan (a) && std::isnan (b));
}
