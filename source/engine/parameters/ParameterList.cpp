#include "engine/parameters/ParameterList.h"

#include "engine/parameters/ParameterBufferList.h"

#include <algorithm>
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
    if (auto* smoother = parameter->value != nullptr ? parameter->value->smoother.get() : nullptr)
    {
        smoother->requestFlag = &targetsRequested;
        smoothed.push_back ({ smoother, parameter->index });
    }
}

void ParameterList::fillBuffers (std::uint64_t numSamples, ParameterBufferList* bufferList) noexcept
{
    // The buffers hold no more: a kernel processes longer blocks in pieces.
    numSamples = std::min<std::uint64_t> (numSamples, (std::uint64_t) ParameterSmoother::bufferSize);
    // The new block begins before the smoothers touch what they rewrite.
    if (bufferList != nullptr)
        bufferList->markCopiesStale();

    const std::size_t entryCount = bufferList != nullptr ? bufferList->entries.size() : 0;
    // A plain load first: most blocks find no new target, and a read costs less than an exchange.
    const bool requested = targetsRequested.load (std::memory_order_relaxed) && targetsRequested.exchange (false, std::memory_order_acquire);
    if (requested || rampsRunning || numSamples != lastSamples || bufferList != lastBufferList || entryCount != lastEntryCount)
    {
        fillSmoothers (numSamples, bufferList);
        lastSamples = numSamples;
        lastBufferList = bufferList;
        lastEntryCount = entryCount;
    }

    if (bufferList == nullptr)
        return;

    bufferList->numSamples = numSamples;
}

void ParameterList::fillSmoothers (std::uint64_t numSamples, ParameterBufferList* bufferList) noexcept
{
    bool running = false;
    for (const auto& item : smoothed)
    {
        ParameterSmoother& smoother = *item.smoother;
        smoother.applyPendingTarget();
        const bool rewritten = smoother.fill ((int) numSamples);
        running = running || smoother.remaining > 0 || ! smoother.filled;

        if (bufferList == nullptr || item.index >= (int) bufferList->entries.size())
            continue;

        // The source is the smoother's own buffer whether or not it was rewritten now: a list
        // that joins later finds it too.
        ParameterBuffer& entry = *bufferList->entries[(size_t) item.index];
        if (rewritten || entry.source != smoother.getBuffer())
            bufferList->touch (entry);
        if (entry.source != smoother.getBuffer())
        {
            entry.source = smoother.getBuffer();
            entry.updateRead();
        }
        // A smoother that has filled its buffer with its end value holds it for the whole block.
        entry.steady = smoother.filled && smoother.filledCount == numSamples && smoother.end == smoother.end;
        entry.steadyValue = smoother.end;
        if (rewritten)
        {
            entry.changed = true;
            ++entry.rewrites;
        }
    }
    rampsRunning = running;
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
