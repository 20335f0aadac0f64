#include "engine/parameters/ParameterList.h"

#include "engine/parameters/ParameterBufferList.h"

#include <cstdlib>
#include <stdexcept>

ParameterList::ParameterList (int numSlots)
    : byIndex ((size_t) (numSlots > 0 ? numSlots : 0), nullptr), parameterByIndex (byIndex.size(), nullptr)
{
}

ParameterList::~ParameterList()
{
    for (auto* entry : byIndex)
        delete entry;
}

void ParameterList::placeEntry (ParameterBase* entry)
{
    if (entry->index < 0 || entry->index >= (int) byIndex.size())
    {
        delete entry;
        throw std::out_of_range ("parameter index outside the parameter table");
    }
    delete byIndex[(size_t) entry->index];
    byIndex[(size_t) entry->index] = entry;
    parameterByIndex[(size_t) entry->index] = dynamic_cast<Parameter*> (entry);
}

void ParameterList::registerParameter (Parameter* parameter)
{
    if (parameter->identifier.find (':') != std::string::npos)
        std::abort();

    placeEntry (parameter);
    registered.push_back (parameter);
}

void ParameterList::fillBuffers (std::uint64_t numSamples, ParameterBufferList* bufferList) noexcept
{
    for (auto* parameter : registered)
    {
        ParameterSmoother* smoother = parameter->value->smoother.get();
        if (smoother == nullptr)
            continue;

        smoother->applyPendingTarget();
        const bool rewritten = smoother->fill ((int) numSamples);

        if (bufferList == nullptr)
            continue;

        bufferList->numSamples = numSamples;
        if (parameter->index >= (int) bufferList->entries.size())
            continue;

        ParameterBuffer& entry = *bufferList->entries[(size_t) parameter->index];
        if (rewritten)
        {
            entry.source = smoother->getBuffer();
            entry.changed = true;
        }
        if (entry.keepsCopies && entry.copied != nullptr)
            for (std::uint64_t i = 0; i < entry.copyCount; ++i)
                entry.copied[i] = false;
    }
}

Parameter* ParameterList::getParameter (int index) const noexcept
{
    if (index < 0 || index >= (int) parameterByIndex.size())
        return nullptr;
    return parameterByIndex[(size_t) index];
}

Parameter* ParameterList::findParameter (const std::string& identifier) const noexcept
{
    for (auto* parameter : registered)
        if (parameter->identifier == identifier)
            return parameter;
    return nullptr;
}
