#include "engine/DSPKernel.h"

#include "engine/dsp/RandomGenerator.h"
#include "engine/parameters/Modulation.h"
#include "engine/parameters/ParameterBufferList.h"
#include "engine/dsp/RangeConverters.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace
{
// Frequencies without LinearFrequency are smoothed and modulated as note numbers.
bool isNoteDomain (const Parameter& p) noexcept
{
    return p.unit == ParameterUnit::Frequency && ! p.hasFlag (ParameterFlags::LinearFrequency);
}

float convertOne (RangeConverter converter, float minimum, float maximum, float value) noexcept
{
    converter (minimum, maximum, &value, 1);
    return value;
}

// Whether a parameter's display value comes straight from its note numbers.
bool showsNotesNormalised (const Parameter& p) noexcept
{
    return ! p.hasFlag (ParameterFlags::DisplayPlain) && p.values.empty() && isNoteDomain (p) && p.toNormalised == frequencyToNormalised
           && p.scale == 1.0f && p.minimum > 0.0f && p.maximum > p.minimum;
}
} // namespace

// What the editor shows of a parameter whose block buffer holds b: a choice's index, or the value
// clamped to the range, normalised unless the parameter is shown plain. Which steps a parameter
// takes is decided once, when its slot is resolved.
DSPKernel::DisplayForm DSPKernel::displayFormOf (const Parameter& p) noexcept
{
    DisplayForm form;
    // A musical frequency's normalised position is a straight line in note numbers: no round trip
    // through Hz and back.
    if (showsNotesNormalised (p))
        form.from = DisplayForm::From::NotesNormalised;
    else if (! p.values.empty())
        form.from = DisplayForm::From::Choice;
    // A note-domain frequency runs in note numbers: back to Hz before clamping to its range.
    else if (isNoteDomain (p))
        form.from = DisplayForm::From::Hertz;
    else
        form.from = DisplayForm::From::Value;

    if (p.hasFlag (ParameterFlags::DisplayPlain))
        form.to = DisplayForm::To::Plain;
    else if (p.toNormalised == cubicToNormalised && p.maximum > p.minimum)
        form.to = DisplayForm::To::Cubic;
    else if (p.toNormalised != nullptr)
        form.to = DisplayForm::To::Converter;
    else
        form.to = DisplayForm::To::Line;
    return form;
}

// loNote and hiNote are the range's ends in note numbers, used by NotesNormalised.
float DSPKernel::shownValueOf (DisplayForm form, const Parameter& p, float b, float loNote, float hiNote) noexcept
{
    float c;
    switch (form.from)
    {
        case DisplayForm::From::NotesNormalised: return (std::clamp (b, loNote, hiNote) - loNote) / (hiNote - loNote);
        case DisplayForm::From::Choice: c = p.nearestValueIndex (b, 0.0f); break;
        case DisplayForm::From::Hertz: c = std::clamp (noteToFrequency (b) / p.scale, p.minimum, p.maximum); break;
        case DisplayForm::From::Value:
        default: c = std::clamp (b / p.scale, p.minimum, p.maximum); break;
    }

    switch (form.to)
    {
        case DisplayForm::To::Plain: return c;
        case DisplayForm::To::Cubic: return std::cbrt ((c - p.minimum) / (p.maximum - p.minimum));
        case DisplayForm::To::Converter: return convertOne (p.toNormalised, p.minimum, p.maximum, c);
        case DisplayForm::To::Line:
        default: return (c - p.minimum) / (p.maximum - p.minimum);
    }
}

DSPKernel::DSPKernel() = default;

DSPKernel::~DSPKernel() = default;

float DSPKernel::randomiseValue (std::map<int, float>, int, float proposed)
{
    return proposed;
}

std::string DSPKernel::mapParameterID (std::string id)
{
    return id;
}

void DSPKernel::prepare()
{
}

void DSPKernel::allNotesOff()
{
}

void DSPKernel::process (std::int64_t, std::int64_t, int)
{
    // A plain load first: a reset is rarely asked for, and a read costs less than an exchange.
    if (needsReset.load (std::memory_order_relaxed) && needsReset.exchange (false, std::memory_order_acq_rel))
        reset();
}

void DSPKernel::handleMidiMessage (const std::uint8_t*, std::int64_t, std::int64_t)
{
}

int DSPKernel::getLatencySamples()
{
    return 0;
}

Parameter& DSPKernel::parameterAt (int index) const
{
    if (parameterList == nullptr || index < 0 || index >= (int) parameterList->byIndex.size())
        throw std::out_of_range ("parameter index outside the parameter table");
    auto* parameter = parameterList->getParameter (index);
    if (parameter == nullptr)
        throw std::out_of_range ("parameter index names no host parameter");
    return *parameter;
}

void DSPKernel::setParameterList (ParameterList* list)
{
    if (parameterListAttached)
        return;

    parameterList.reset (list);
    const size_t n = list->byIndex.size();
    displayValues.assign (n, nullptr);
    modulatedFlags.assign (n, nullptr);

    // Every flag and every display slot in one block each, in index order: the editor's values
    // written every block lie together rather than spread over the heap.
    flagStorage = std::make_unique<std::atomic<std::uint8_t>[]> (n);
    for (size_t i = 0; i < n; ++i)
    {
        flagStorage[i].store (0, std::memory_order_relaxed);
        modulatedFlags[i] = &flagStorage[i];
    }
    size_t slotCount = 0;
    for (auto* entry : list->byIndex)
        if (entry != nullptr && entry->displaySlots > 0)
            slotCount += (size_t) entry->displaySlots;
    displayStorage = std::make_unique<std::atomic<float>[]> (slotCount);
    size_t nextSlot = 0;

    for (auto* entry : list->byIndex)
    {
        if (entry == nullptr)
            continue;

        if (entry->displaySlots > 0)
        {
            displayValues[(size_t) entry->index] = &displayStorage[nextSlot];
            for (int k = 0; k < entry->displaySlots; ++k)
                displayStorage[nextSlot++].store (0.0f, std::memory_order_relaxed);
        }

        auto* parameter = dynamic_cast<Parameter*> (entry);
        if (parameter == nullptr || parameter->destinations == nullptr)
            continue;

        DestinationChoice choice { parameter, parameter->values.empty() && parameter->isStepped() ? parameter->value.get() : nullptr,
                                   destinationTargetFlags.size(), 0 };
        for (const auto& destination : parameter->destinations->destinations)
        {
            const std::string id = mapParameterID (destination.parameterID);
            int target = -1;
            for (auto* candidate : list->registered)
                if (candidate->identifier == id)
                {
                    target = candidate->index;
                    break;
                }
            destinationTargetFlags.push_back (target >= 0 && target < (int) modulatedFlags.size() ? modulatedFlags[(size_t) target] : nullptr);
            ++choice.count;
        }
        destinationChoices.push_back (std::move (choice));
    }

    choiceValueBits.assign (destinationChoices.size(), 0);
    targetedFlags.reserve (destinationChoices.size());
    slotOfIndex.assign (n, -1);
    parameterListAttached = true;
}

void DSPKernel::setParameter (int index, float value, std::uint64_t ramp)
{
    // A value that is not a number (a damaged state, a host sending NaN) would pass every clamp
    // below and reach the audio: it is ignored, and the parameter keeps its value.
    if (! std::isfinite (value))
        return;
    Parameter& p = parameterAt (index);
    ParameterValue& current = *p.value;

    if (p.isStepped())
    {
        float v = std::clamp (value, p.minimum * p.scale, p.maximum * p.scale);
        if (current.smoother != nullptr)
        {
            if (current.integer)
                v = std::round (v);
            current.smoother->setTarget (v, 0, current.integer);
        }
        else
        {
            current.value.store (v, std::memory_order_relaxed);
        }
        noteDestinationChoice (p);

        if (auto* syncRate = dynamic_cast<SyncRateParameter*> (&p))
        {
            const auto position = (long) std::lround (v);
            if (position >= 0 && position < (long) syncRate->fractions.size())
            {
                const SyncFraction& f = syncRate->fractions[(size_t) position];
                parameterChanged (index, (float) f.numerator / (float) f.denominator);
            }
            return;
        }
        parameterChanged (index, value);
        return;
    }

    const auto length = (std::uint64_t) std::max ((double) ramp, (double) rampSamples.load (std::memory_order_relaxed));
    float target;
    if (! p.values.empty())
    {
        const int i = std::clamp ((int) std::lround (value), 0, (int) p.maximum);
        p.choiceIndex.store (std::clamp (value, 0.0f, p.maximum), std::memory_order_relaxed);
        target = p.values.at ((size_t) i);
    }
    else if (isNoteDomain (p))
    {
        target = std::clamp (frequencyToNote (value), frequencyToNote (p.minimum), frequencyToNote (p.maximum));
    }
    else
    {
        target = std::clamp (value * p.scale, p.minimum * p.scale, p.maximum * p.scale);
    }

    current.set (target, length);
    noteDestinationChoice (p);
}

void DSPKernel::noteDestinationChoice (const Parameter& p) noexcept
{
    // Released after the value, so that a block that sees the count reads the value.
    if (p.destinations != nullptr)
        destinationChoiceChanges.fetch_add (1, std::memory_order_release);
}

float DSPKernel::getParameterValue (int index) const
{
    return valueOf (parameterAt (index));
}

float DSPKernel::valueOf (const Parameter& p) noexcept
{
    const float current = p.value->get();

    if (! p.values.empty())
        return p.choiceIndex.load (std::memory_order_relaxed);
    if (p.isStepped())
        return current;
    if (isNoteDomain (p))
        return noteToFrequency (current);
    return current / p.scale;
}

std::vector<std::pair<Parameter*, float>> DSPKernel::randomiseParameters()
{
    needsReset.store (true, std::memory_order_release);

    const std::vector<int> skip = parameterList->getRandomisationExclusions();
    std::map<int, float> chosen;
    std::vector<std::pair<Parameter*, float>> result;

    for (auto* p : parameterList->registered)
    {
        if (std::find (skip.begin(), skip.end(), p->index) != skip.end())
            continue;

        float v;
        if (p->unit == ParameterUnit::Switch)
        {
            v = RandomGenerator::next() % 1000 > 500 ? 1.0f : 0.0f;
        }
        else
        {
            const float r = RandomGenerator::nextUnitFloat();
            v = p->toPlain != nullptr ? convertOne (p->toPlain, p->minimum, p->maximum, r) : p->minimum + (p->maximum - p->minimum) * r;
            if (p->unit == ParameterUnit::Integer)
                v = std::round (v);
        }

        v = randomiseValue (chosen, p->index, v);
        chosen[p->index] = v;
        result.emplace_back (p, v);
    }
    return result;
}

bool DSPKernel::resolvePublishSlots (ParameterBufferList* buffers, const std::vector<ModulatableParameter>& list, bool& resolved) noexcept
{
    resolved = false;
    if (list.size() > (std::size_t) maxPublishSlots)
        return false;
    static_assert (sizeof (ModulatableParameter) == sizeof (publishSlotsList[0]), "the list is kept as it is laid out");
    const std::size_t listBytes = list.size() * sizeof (ModulatableParameter);
    const bool fixed = &list == fixedDisplayList;
    const bool sameBuffers = publishSlotsBuffers == buffers && (buffers == nullptr || publishSlotsEntryCount == buffers->entries.size());
    if (fixed && slotsForFixedList && sameBuffers)
        return true;
    if (sameBuffers && publishSlotsListSize == list.size() && (listBytes == 0 || std::memcmp (publishSlotsList.data(), list.data(), listBytes) == 0))
    {
        slotsForFixedList = slotsForFixedList || fixed;
        return true;
    }

    for (int s = 0; s < publishSlotCount; ++s)
        slotOfIndex[(size_t) publishSlots[(size_t) s].index] = -1;
    publishSlotCount = 0;
    shownCount = 0;
    slotsShareIndices = false;
    for (const auto& item : list)
    {
        if (item.index < 0 || item.index >= (int) displayValues.size() || displayValues[(size_t) item.index] == nullptr)
            continue;
        const Parameter* p = parameterList->getParameter (item.index);
        if (p == nullptr)
            continue;
        ParameterBuffer* entry = buffers != nullptr && item.index < (int) buffers->entries.size() ? buffers->entries[(size_t) item.index] : nullptr;
        const DisplayForm form = displayFormOf (*p);
        const bool notes = form.from == DisplayForm::From::NotesNormalised;
        const auto showModulated = (std::uint8_t) (p->hasFlag (ParameterFlags::ShowModulated) ? 1 : 0);
        if (slotOfIndex[(size_t) item.index] < 0)
            slotOfIndex[(size_t) item.index] = publishSlotCount;
        else
            slotsShareIndices = true;
        publishSlots[(size_t) publishSlotCount++] = { p,
                                                      entry,
                                                      displayValues[(size_t) item.index],
                                                      modulatedFlags[(size_t) item.index],
                                                      item.index,
                                                      notes ? frequencyToNote (p->minimum) : 0.0f,
                                                      notes ? frequencyToNote (p->maximum) : 0.0f,
                                                      0.0f,
                                                      0,
                                                      showModulated,
                                                      showModulated,
                                                      false,
                                                      form,
                                                      0 };
    }
    if (listBytes > 0)
        std::memcpy (publishSlotsList.data(), list.data(), listBytes);
    publishSlotsListSize = list.size();
    publishSlotsBuffers = buffers;
    publishSlotsEntryCount = buffers != nullptr ? buffers->entries.size() : 0;
    slotsForFixedList = fixed;
    resolved = true;
    return true;
}

[[gnu::always_inline]] inline void DSPKernel::refreshSlot (int s) noexcept
{
    PublishSlot& slot = publishSlots[(size_t) s];
    const float* buffer = slot.entry != nullptr ? ParameterBufferList::readEntry (*slot.entry, 0) : nullptr;
    if (buffer == nullptr)
        return;

    const float b = buffer[0];
    const auto inputBits = std::bit_cast<std::uint32_t> (b);
    if (slot.hasValue && slot.inputBits == inputBits)
        return;
    slot.value = shownValueOf (slot.form, *slot.parameter, b, slot.loNote, slot.hiNote);
    slot.inputBits = inputBits;
    if (! slot.hasValue)
    {
        slot.hasValue = true;
        slot.shownAt = shownCount++;
        shownDisplays[(size_t) slot.shownAt] = slot.display;
    }
    shownValues[(size_t) slot.shownAt] = slot.value;
}

void DSPKernel::updateModulatedFlags (bool force) noexcept
{
    // The choices are read only after one was set: setParameter counts every setting of one.
    const std::uint32_t changes = destinationChoiceChanges.load (std::memory_order_acquire);
    if (! force && flagsKnown && changes == choiceChangesSeen)
        return;
    choiceChangesSeen = changes;
    bool moved = force || ! flagsKnown;
    for (std::size_t c = 0; c < destinationChoices.size(); ++c)
    {
        const DestinationChoice& choice = destinationChoices[c];
        const auto bits = std::bit_cast<std::uint32_t> (choice.steppedValue != nullptr ? choice.steppedValue->get() : valueOf (*choice.parameter));
        if (bits != choiceValueBits[c])
        {
            choiceValueBits[c] = bits;
            moved = true;
        }
    }
    if (! moved)
        return;

    for (int s = 0; s < publishSlotCount; ++s)
        publishSlots[(size_t) s].flagValue = publishSlots[(size_t) s].showModulated;
    targetedFlags.clear();
    for (std::size_t c = 0; c < destinationChoices.size(); ++c)
    {
        const DestinationChoice& choice = destinationChoices[c];
        const float s = std::bit_cast<float> (choiceValueBits[c]);
        if (! (s >= 0.0f))
            continue;
        const auto position = (size_t) s;
        if (position >= choice.count)
            continue;
        auto* flag = destinationTargetFlags[choice.first + position];
        if (flag == nullptr)
            continue;
        // Every flag lies in flagStorage, at its parameter's index.
        const auto index = (std::size_t) (flag - flagStorage.get());
        if (index < slotOfIndex.size() && slotOfIndex[index] >= 0)
            publishSlots[(size_t) slotOfIndex[index]].flagValue = 1;
        targetedFlags.push_back (flag);
    }
    flagsKnown = true;

    // Each list flag once, with its final value; then the targets outside the list.
    for (int s = 0; s < publishSlotCount; ++s)
        publishSlots[(size_t) s].flag->store (publishSlots[(size_t) s].flagValue, std::memory_order_relaxed);
    for (auto* flag : targetedFlags)
        flag->store (1, std::memory_order_relaxed);
}

void DSPKernel::publishDisplayValues (ParameterBufferList* buffers, const std::vector<ModulatableParameter>& list)
{
    if (! publishDisplay.load (std::memory_order_relaxed))
        return;

    // The routes are resolved once per list; a list too long for the table is never passed here
    // by the kernels, and is skipped rather than resolved on the audio thread.
    bool resolved = false;
    if (! resolvePublishSlots (buffers, list, resolved))
        return;

    // What readBuffer gives can only have changed for an entry the buffer list touched since the
    // last publishing: a copy filled then or now (a copy filled then reads source again now), a
    // source rewritten or handed out for writing. Every other slot shows what it showed. After a
    // gap of more than a block, or a list that lost count, every slot is read again.
    const std::uint64_t block = buffers != nullptr ? buffers->blocksBegun() : 0;
    const bool incremental = ! resolved && slotsPublished && ! slotsShareIndices && buffers != nullptr && ! buffers->touchedListOverflowed()
                             && block - publishedBlock <= 1;
    if (! incremental)
    {
        for (int s = 0; s < publishSlotCount; ++s)
            refreshSlot (s);
    }
    else
    {
        // Read once: refreshing a slot writes memory the compiler cannot tell from the table's.
        const int* const slotOf = slotOfIndex.data();
        const auto indexCount = (unsigned) slotOfIndex.size();
        for (const int index : buffers->touchedIndices())
            if ((unsigned) index < indexCount && slotOf[index] >= 0)
                refreshSlot (slotOf[index]);
        // An entry of the block before that was touched again in this one was refreshed above.
        if (block != publishedBlock)
            for (const int index : buffers->previouslyTouchedIndices())
                if ((unsigned) index < indexCount && slotOf[index] >= 0 && buffers->entries[(size_t) index]->touchedBlock != block)
                    refreshSlot (slotOf[index]);
    }
    publishedBlock = block;
    slotsPublished = true;

    updateModulatedFlags (resolved);

    // Every value is stored every block, so whatever else wrote a slot is put right; the flags
    // have no other writer and change only with the destination choices.
    const int count = shownCount;
#pragma GCC unroll 8
    for (int s = 0; s < count; ++s)
        shownDisplays[(size_t) s]->store (shownValues[(size_t) s], std::memory_order_relaxed);
}
