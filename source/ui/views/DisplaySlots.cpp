#include "ui/views/DisplaySlots.h"

#include "engine/parameters/ParameterList.h"
#include "ui/framework/ContainerSupport.h"

DisplayRun displayRunOf (DSPKernel* kernel, const ParameterBase* parameter)
{
    auto* slot = ContainerSupport::displaySlotOf (kernel, parameter);
    if (slot == nullptr || kernel->parameterList == nullptr)
        return {};

    // The kernel lays the slots out back to back in index order: what follows this slot is the
    // slots of every later entry that has one.
    int count = 0;
    for (auto* entry : kernel->parameterList->byIndex)
        if (entry != nullptr && entry->index >= parameter->index && entry->displaySlots > 0)
            count += entry->displaySlots;
    return { slot, count };
}
