#include "engine/parameters/Modulation.h"
#include "engine/dsp/LoopHints.h"
#include "engine/dsp/VectorLevel.h"

#include "engine/dsp/ProcessBlock.h"
#include "engine/dsp/VectorPrimitives.h"
#include "engine/parameters/Parameter.h"
#include "engine/parameters/ParameterBufferList.h"
#include "engine/parameters/ParameterList.h"
#include "engine/dsp/RangeConverters.h"

#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <memory>
#include <mutex>

namespace
{
const char* const commonDestinations[] = { "InputGain",  "WaveshaperPosition", "WaveshaperFold", "OutputGain", "DryWet",
                                           "Filter1Freq", "Filter1Res",         "Filter1Gain",    "Filter1Mix", "Filter2Freq",
                                           "Filter2Res", "Filter2Gain",        "Filter2Mix" };
const char* const lfo1Destinations[] = { "Lfo1FreeRate", "Lfo1SyncRate", "Lfo1TimeOffset", "Lfo1TimeShape",
                                         "Lfo1Smooth",   "Lfo1Amount1",  "Lfo1Amount2" };
const char* const lfo2Destinations[] = { "Lfo2FreeRate", "Lfo2SyncRate", "Lfo2TimeOffset", "Lfo2TimeShape",
                                         "Lfo2Smooth",   "Lfo2Amount1",  "Lfo2Amount2" };
const char* const envelopeDestinations[] = { "EnvelopeFollowerGain", "EnvelopeFollowerAttack", "EnvelopeFollowerRelease",
                                             "EnvelopeFollowerAmount1", "EnvelopeFollowerAmount2" };

std::array<std::unique_ptr<ModulationDestinationList>, 4> destinationListCache;

std::mutex destinationListCacheLock;

// Shared by every list, so that a list made where another was never repeats its revisions.
std::atomic<std::uint64_t> lastListRevision { 0 };

// The routing's one-pass forms. Each does what the general path's passes do, operation for
// operation in the same order, so that it stays within float rounding of it (the linear and the
// cubic forms to the bit). Each reads the destination's current values from one buffer and writes
// them to another, which may be the same: the first routing of a block into a parameter reads its
// smoothed values and writes its private copy in the same pass. Sample i is read before it is
// written, so one loop serves both (the compiler checks the overlap once per call).

// A clamp's bound hidden from the optimiser. Seeing 0 and 1, GCC moves the clamp into the product
// that follows (x > 1 ? span : x * span), and a vector then costs three compares and three blends
// instead of a minimum and a maximum; the values are the same either way.
[[gnu::always_inline]] inline float hidden (float value) noexcept
{
#if defined(__GNUC__) && defined(__x86_64__)
    asm ("" : "+x" (value));
#endif
    return value;
}

// Each pass's choice of instruction set is made where the routing calls it, not in a call of its
// own: the routing calls every pass from two places, so the compiler would not inline the choice.
#if TARVEL_VECTOR_LEVELS
[[gnu::always_inline]] inline void addInNoteRange (const float* from, float* b, const float* source, const float* amount, float amountValue,
                                                   int n, float lo, float hi) noexcept;
[[gnu::always_inline]] inline void addInNoteRangeAbout (float note, float* b, const float* source, const float* amount, float amountValue,
                                                        int n, float lo, float hi) noexcept;
[[gnu::always_inline]] inline void addLinear (const float* from, float* b, const float* source, const float* amount, float amountValue,
                                              int n, float depth, float lo, float hi) noexcept;
[[gnu::always_inline]] inline void addCubic (float* b, bool constantBase, float base, const float* source, const float* amount,
                                             float amountValue, int n, float minimum, float maximum) noexcept;
#endif

// A musical frequency in note numbers, summed in its normalised note range.
[[gnu::always_inline]] inline float inNoteRange (float note, float s, float a, float lo, float hi, float span, float bottom, float top) noexcept
{
    const float m = 0.01f;
    note = note < lo ? lo : note;
    note = note > hi ? hi : note;
    float x = (note - lo) / span + s * m * a;
    x = x < bottom ? bottom : x;
    x = x > top ? top : x;
    note = x * span + lo;
    note = note < lo ? lo : note;
    return note > hi ? hi : note;
}

// Runs step (i, amount) for every sample: with the amount buffer's values, or with one amount for
// the whole block when the buffer is null (an amount that holds still need not be read per sample;
// the products are the same).
//
// The buffers a pass reads are either the one it writes (in place) or apart from it, never
// overlapping it at an offset, so sample i depends on no other sample: the loops need no check for
// overlap before their vector code (ivdep).
template <typename Step>
[[gnu::always_inline]] inline void forEachAmount (int n, const float* amount, float amountValue, Step step) noexcept
{
    if (amount != nullptr)
    {
        TARVEL_LOOP_INDEPENDENT
        for (int i = 0; i < n; ++i)
            step (i, amount[i]);
    }
    else
    {
        TARVEL_LOOP_INDEPENDENT
        for (int i = 0; i < n; ++i)
            step (i, amountValue);
    }
}

TARVEL_VECTORISED (void, addInNoteRange, (const float* from, float* b, const float* source, const float* amount, float amountValue, int n,
                   float lo, float hi), (from, b, source, amount, amountValue, n, lo, hi))
{
    const float span = hi - lo;
    const float top = hidden (1.0f), bottom = hidden (0.0f);
    forEachAmount (n, amount, amountValue, [&] (int i, float a) { b[i] = inNoteRange (from[i], source[i], a, lo, hi, span, bottom, top); });
}

// The same for a destination that holds still: every sample's position in the range is the one
// worked out for the first, so the division is made once (the same bits as dividing per sample).
TARVEL_VECTORISED (void, addInNoteRangeAbout, (float note, float* b, const float* source, const float* amount, float amountValue, int n,
                   float lo, float hi), (note, b, source, amount, amountValue, n, lo, hi))
{
    const float m = 0.01f;
    const float span = hi - lo;
    note = note < lo ? lo : note;
    note = note > hi ? hi : note;
    const float position = (note - lo) / span;
    const float top = hidden (1.0f), bottom = hidden (0.0f);
    forEachAmount (n, amount, amountValue,
                   [&] (int i, float a)
                   {
                       float x = position + source[i] * m * a;
                       x = x < bottom ? bottom : x;
                       x = x > top ? top : x;
                       float v = x * span + lo;
                       v = v < lo ? lo : v;
                       b[i] = v > hi ? hi : v;
                   });
}

// A linear destination: the sum and the clamp.
[[gnu::always_inline]] inline float linearSum (float v, float s, float a, float depth, float lo, float hi) noexcept
{
    v = v + (s * depth) * a;
    v = v < lo ? lo : v;
    return v > hi ? hi : v;
}

TARVEL_VECTORISED (void, addLinear, (const float* from, float* b, const float* source, const float* amount, float amountValue, int n,
                   float depth, float lo, float hi), (from, b, source, amount, amountValue, n, depth, lo, hi))
{
    forEachAmount (n, amount, amountValue, [&] (int i, float a) { b[i] = linearSum (from[i], source[i], a, depth, lo, hi); });
}

// Whether a destination holds still through the block, in this file's compiled versions.
TARVEL_VECTORISED (bool, holdsStill, (const float* values, int n), (values, n))
{
    return DspMath::holdsOneValue (values, n);
}

// A cubic destination whose normalised values are in b (or, with constantBase, base for every
// sample): sum, clamp to 0...1, cube, scale into the range and clamp.
TARVEL_VECTORISED (void, addCubic, (float* b, bool constantBase, float base, const float* source, const float* amount, float amountValue,
                   int n, float minimum, float maximum), (b, constantBase, base, source, amount, amountValue, n, minimum, maximum))
{
    const float m = 0.01f;
    const float span = maximum - minimum;
    const float top = hidden (1.0f), bottom = hidden (0.0f);
    forEachAmount (n, amount, amountValue,
                   [&] (int i, float a)
                   {
                       float x = (constantBase ? base : b[i]) + (source[i] * m) * a;
                       x = x < bottom ? bottom : x;
                       x = x > top ? top : x;
                       x = x * x * x;
                       x = x * span;
                       x = x + minimum;
                       x = x < minimum ? minimum : x;
                       b[i] = x > maximum ? maximum : x;
                   });
}
} // namespace

ModulationDestinationList::ModulationDestinationList (int stage)
{
    addDestination ("None", 1.0f, 0.0f, 1.0f);
    for (const char* id : commonDestinations)
        addDestination (id, 1.0f, 0.0f, 1.0f);
    if (stage >= ModulatorStage::Lfo2)
        for (const char* id : lfo1Destinations)
            addDestination (id, 1.0f, 0.0f, 1.0f);
    if (stage >= ModulatorStage::EnvelopeFollower)
        for (const char* id : lfo2Destinations)
            addDestination (id, 1.0f, 0.0f, 1.0f);
    if (stage >= ModulatorStage::Sequencer)
        for (const char* id : envelopeDestinations)
            addDestination (id, 1.0f, 0.0f, 1.0f);
}

void ModulationDestinationList::addDestination (std::string id, float depth, float minimum, float maximum)
{
    ModulationDestination entry;
    entry.parameterID = std::move (id);
    entry.depth = depth;
    entry.minimum = minimum;
    entry.maximum = maximum;
    destinations.push_back (std::move (entry));
    revise();
}

void ModulationDestinationList::revise() noexcept
{
    revision = lastListRevision.fetch_add (1, std::memory_order_relaxed) + 1;
}

void ModulationDestinationList::bind (Parameter* parameter, std::string id)
{
    if (id.empty())
        id = parameter->identifier;

    for (auto& entry : destinations)
    {
        if (entry.parameterID != id)
            continue;
        revise();

        entry.boundParameter = parameter;
        entry.minimum = parameter->minimum;
        entry.maximum = parameter->maximum;

        if (parameter->unit == ParameterUnit::Integer)
        {
            if (parameter->values.empty())
            {
                entry.depth = std::fabs (entry.maximum - entry.minimum) * modulationAmountScale;
            }
            else
            {
                entry.minimum = parameter->values.front();
                entry.maximum = parameter->values.back();
                if (entry.minimum > entry.maximum)
                    std::swap (entry.minimum, entry.maximum);
                entry.depth = (float) (parameter->values.size() - 1) * modulationAmountScale;
            }
            entry.stepped = true;
            entry.noteDomain = false;
            entry.toPlain = nullptr;
            entry.toNormalised = nullptr;
        }
        else
        {
            entry.minimum *= parameter->scale;
            entry.maximum *= parameter->scale;
            entry.depth = std::fabs (entry.maximum - entry.minimum) * modulationAmountScale;
            entry.noteDomain = parameter->unit == ParameterUnit::Frequency && ! parameter->hasFlag (ParameterFlags::LinearFrequency);
            entry.toPlain = parameter->toPlain;
            entry.toNormalised = parameter->toNormalised;
        }

        using Form = ModulationDestination::Form;
        entry.form = Form::General;
        if (entry.noteDomain && entry.toNormalised == frequencyToNormalised && entry.toPlain == frequencyFromNormalised && entry.minimum > 0.0f
            && entry.maximum > entry.minimum)
        {
            entry.form = Form::Notes;
            entry.noteLo = frequencyToNote (entry.minimum);
            entry.noteHi = frequencyToNote (entry.maximum);
        }
        else if (! entry.noteDomain && entry.toNormalised == nullptr && entry.toPlain == nullptr && ! entry.stepped)
        {
            entry.form = Form::Linear;
        }
        else if (! entry.noteDomain && entry.toNormalised == cubicToNormalised && entry.toPlain == cubicFromNormalised && ! entry.stepped)
        {
            entry.form = Form::Cubic;
        }
        return;
    }
}

void ModulationDestinationList::bindToParameters (const ParameterList& parameters, ParameterBufferList* bufferList,
                                                  const std::function<std::string (const std::string&)>& mapId)
{
    for (size_t i = 1; i < destinations.size(); ++i)
    {
        auto& entry = destinations[i];
        const std::string id = mapId ? mapId (entry.parameterID) : entry.parameterID;
        Parameter* parameter = parameters.findParameter (id);
        if (parameter == nullptr)
            continue;
        entry.bufferList = bufferList;
        entry.copyIndex = 0;
        revise();
        bind (parameter, entry.parameterID);
    }
}

ModulationDestinationList* getModulationDestinationList (int stage)
{
    if (stage < 0 || stage >= (int) destinationListCache.size())
        return nullptr;

    // Two instances may be constructed on different threads by some hosts.
    const std::lock_guard<std::mutex> lock (destinationListCacheLock);
    auto& slot = destinationListCache[(size_t) stage];
    if (slot == nullptr)
        slot = std::make_unique<ModulationDestinationList> (stage);
    return slot.get();
}

ParameterRange makeDestinationRange (ModulationDestinationList* list)
{
    ParameterRange range (0.0f, (float) list->destinations.size() - 1.0f, ParameterUnit::Integer, { ParameterFlags::Stepped, 0x8 });
    range.destinations = list;
    for (const auto& entry : list->destinations)
        range.itemNames.push_back (entry.parameterID);
    return range;
}

TARVEL_VECTORISED (bool, isConstantZero, (const float* data, int numSamples), (data, numSamples))
{
    if (numSamples <= 0)
        return true;
    // The smallest and the largest value are equal when every value that is a number equals the
    // first (a NaN after the first is passed over by a minimum or maximum); a NaN first value
    // leaves both NaN, which is not equal. The scan has no early exit so that it vectorises.
    const float first = data[0];
    if (first != first)
        return false;
    // An integer reduction: GCC vectorises it where it leaves a bool one scalar. From the first
    // value on (which equals itself), so that whole vectors cover a block.
    // A value moves when it is less or greater than the first: one ordered compare per vector,
    // where "different and a number" took two and a mask.
    int moving = 0;
    for (int i = 0; i < numSamples; ++i)
        moving |= (data[i] < first || data[i] > first) ? -1 : 0;
    return moving == 0;
}

namespace
{
// A source that is 0 all through moves nothing, whatever the routing.
bool isSilent (const float* source, int numSamples) noexcept
{
    return numSamples > 0 && source[0] == 0.0f && isConstantZero (source, numSamples);
}
} // namespace

void ModulationRouting::apply (int numSamples, const float* source, float* scratch, ModulationDestinationList* list) const noexcept
{
    if (destination != 0 && ! isSilent (source, numSamples))
        route (numSamples, source, scratch, list, true, amount, amountHolds, heldAmount);
}

void ModulationRouting::applyGeneral (int numSamples, const float* source, float* scratch, ModulationDestinationList* list) const noexcept
{
    if (destination != 0 && ! isSilent (source, numSamples))
        route (numSamples, source, scratch, list, false, amount, amountHolds, heldAmount);
}

void ModulationRouting::applyEach (const ModulationRouting* routings, const int* amountIndices, int count, int numSamples, const float* source,
                                   float* scratch, ModulationDestinationList* list, const ParameterBufferList& buffers, bool sourceHolds) noexcept
{
    // Nothing to route into, or no samples: every routing would return at once.
    if (list == nullptr || numSamples <= 0)
        return;
    bool sourceChecked = false;
    for (int r = 0; r < count; ++r)
    {
        const ModulationRouting& routing = routings[r];
        if (routing.destination == 0)
            continue;
        // Once for all the routings.
        if (! sourceChecked)
        {
            if (sourceHolds ? source[0] == 0.0f : isSilent (source, numSamples))
                return;
            sourceChecked = true;
        }
        const ParameterBuffer& amountEntry = *buffers.entries[(size_t) amountIndices[r]];
        const float* amountBuffer = amountEntry.read;
        // The smoother's own buffer, not ramping: one value all through.
        const bool holds = amountEntry.steady && amountBuffer != nullptr && amountBuffer == amountEntry.source;
        routing.route (numSamples, source, scratch, list, true, amountBuffer, holds, amountEntry.steadyValue);
    }
}

void ModulationRouting::makePlan (const ModulationDestinationList& list) const noexcept
{
    plan = Plan {};
    plan.destination = destination;
    plan.revision = list.revision;
    if (destination <= 0 || destination >= (int) list.destinations.size())
        return;
    const ModulationDestination& entry = list.destinations[(size_t) destination];
    if (entry.bufferList == nullptr || entry.boundParameter == nullptr)
        return;
    const int index = entry.boundParameter->index;
    if (index < 0 || index >= (int) entry.bufferList->entries.size())
        return;
    plan.entry = &entry;
    plan.target = entry.bufferList->entries[(size_t) index];
}

// Inlined into apply, applyGeneral and applyEach, whose callers know the source is not 0 all through.
[[gnu::always_inline]] inline void ModulationRouting::route (int numSamples, const float* source, float* scratch, ModulationDestinationList* list,
                                                             bool onePass, const float* amountBuffer, bool holds, float held) const noexcept
{
    if (list == nullptr)
        return;
    const Plan& routed = planFor (*list);
    if (routed.entry == nullptr || numSamples <= 0 || amountBuffer == nullptr)
        return;
    const ModulationDestination& entry = *routed.entry;

    // An amount that holds still is read once: the one-pass forms take it as one value.
    const float amountValue = holds ? held : amountBuffer[0];
    const float* amounts = holds ? nullptr : amountBuffer;
    if (amountValue == 0.0f && (holds || isConstantZero (amountBuffer, numSamples)))
        return;

    // current holds the destination's values; b receives them (they are the same buffer unless
    // this is the block's first routing into the destination).
    ParameterBuffer& buffers = *routed.target;
    const float* current = nullptr;
    float* b = entry.bufferList->writeEntry (buffers, entry.copyIndex, numSamples, current);
    if (b == nullptr)
        return;

    const int n = numSamples;

    // Whether the destination's values hold still: known without a look when they are the
    // smoother's own and it is not ramping.
    const bool steady = current == buffers.source && buffers.steady && (std::uint64_t) n <= entry.bufferList->numSamples;
    // Inlined: as a call of its own it cost more than the test.
    const auto holdsStillNow = [&] (const float* values) __attribute__ ((always_inline)) { return steady || holdsStill (values, n); };
    // The first of the values (of values that hold still, every one), read from the entry when
    // they are the smoother's own.
    const auto firstOfCurrent = [&] { return steady ? buffers.steadyValue : current[0]; };

    // A musical frequency arrives as note numbers, and its converters go to Hz and back to note
    // numbers on both sides of the sum: in the note domain the round trips cancel, so the whole
    // routing runs there (the same values up to float rounding, without four exp/log passes).
    using Form = ModulationDestination::Form;
    if (onePass && entry.form == Form::Notes)
    {
        if (holdsStillNow (current))
            addInNoteRangeAbout (firstOfCurrent(), b, source, amounts, amountValue, n, entry.noteLo, entry.noteHi);
        else
            addInNoteRange (current, b, source, amounts, amountValue, n, entry.noteLo, entry.noteHi);
        return;
    }

    // A linear destination (no converters, not stepped) needs only the sum and the clamp: one
    // pass with the general path's operations in its order, instead of five passes over b.
    if (onePass && entry.form == Form::Linear)
    {
        addLinear (current, b, source, amounts, amountValue, n, entry.depth, entry.minimum, entry.maximum);
        return;
    }

    // A cubic destination: into the normalised domain (once when the destination holds still),
    // then one pass.
    if (onePass && entry.form == Form::Cubic)
    {
        const bool constantBase = holdsStillNow (current);
        float base = 0.0f;
        if (constantBase)
        {
            const float first = firstOfCurrent();
            const auto bits = std::bit_cast<std::uint32_t> (first);
            if (convertedEntry != &entry || convertedBits != bits)
            {
                convertedValue = cubicToNormalisedValue (entry.minimum, entry.maximum, first);
                convertedEntry = &entry;
                convertedBits = bits;
            }
            base = convertedValue;
        }
        else
        {
            if (current != b)
                ippsCopy_32f (current, b, n);
            entry.toNormalised (entry.minimum, entry.maximum, b, n);
        }
        addCubic (b, constantBase, base, source, amounts, amountValue, n, entry.minimum, entry.maximum);
        return;
    }

    routeThroughConversions (entry, b, current, steady, n, source, scratch, amounts, amountValue);
}

// Out of line, so that the one-pass forms' caller keeps a light frame.
[[gnu::noinline]] void ModulationRouting::routeThroughConversions (const ModulationDestination& entry, float* b, const float* current, bool steady,
                                                                   int n, const float* source, float* scratch, const float* amounts,
                                                                   float amountValue) const noexcept
{
    Parameter& parameter = *entry.boundParameter;
    if (current != b)
        ippsCopy_32f (current, b, n);

    // The conversion into the modulation domain is per sample; a destination that holds still
    // (the usual case) needs it once.
    const bool valueList = entry.stepped && ! parameter.values.empty();
    const bool convertsIn = entry.noteDomain || entry.toNormalised != nullptr || valueList;
    const bool constantDestination = convertsIn && (steady || holdsStill (b, n));
    const int converted = constantDestination ? 1 : n;

    if (entry.noteDomain)
        notesToFrequencies (b, converted);

    float m = entry.depth;
    if (entry.toNormalised != nullptr)
    {
        entry.toNormalised (entry.minimum, entry.maximum, b, converted);
        m = 0.01f;
    }

    if (valueList)
    {
        float hint = parameter.modulationHint;
        for (int i = 0; i < converted; ++i)
        {
            hint = parameter.nearestValueIndex (b[i], hint);
            b[i] = hint;
        }
        parameter.modulationHint = hint;
    }

    if (constantDestination)
        ippsSet_32f (b[0], b, n);

    ippsMulC_32f (source, m, scratch, n);
    if (amounts == nullptr)
        ippsMulC_32f_I (amountValue, scratch, n);
    else
        ippsMul_32f_I (amounts, scratch, n);
    ippsAdd_32f_I (scratch, b, n);

    if (entry.toPlain != nullptr)
        entry.toPlain (entry.minimum, entry.maximum, b, n);

    float lo = entry.minimum;
    float hi = entry.maximum;
    if (entry.noteDomain)
    {
        frequenciesToNotes (b, n);
        // The blocks see note numbers: clamp in that domain, not with the Hz bounds.
        lo = frequencyToNote (entry.minimum);
        hi = frequencyToNote (entry.maximum);
    }

    if (entry.stepped)
    {
        ippsRound_32f (b, b, n);
        if (valueList)
        {
            const int last = (int) parameter.values.size() - 1;
            ippsThreshold_32f_I (b, n, 0.0f, ippCmpLess);
            ippsThreshold_32f_I (b, n, (float) last, ippCmpGreater);
            ippsRound_32f (b, b, n);
            const float* values = parameter.values.data();
            for (int i = 0; i < n; ++i)
                b[i] = (b[i] >= 0.0f && b[i] <= (float) last) ? values[(int) b[i]] : values[0];
        }
    }

    ippsThreshold_32f_I (b, n, lo, ippCmpLess);
    ippsThreshold_32f_I (b, n, hi, ippCmpGreater);
}

const std::vector<ModulatableParameter>& modulatableParameterIndices()
{
    static const std::vector<ModulatableParameter> table {
        { 1, 1 },  { 4, 1 },  { 5, 1 },  { 9, 1 },  { 0, 1 },  { 13, 1 }, { 14, 1 }, { 15, 1 }, { 16, 1 }, { 19, 1 }, { 20, 1 }, { 21, 1 },
        { 22, 1 }, { 31, 1 }, { 32, 1 }, { 30, 1 }, { 27, 1 }, { 33, 1 }, { 35, 1 }, { 37, 1 }, { 45, 1 }, { 46, 1 }, { 44, 1 }, { 41, 1 },
        { 47, 1 }, { 49, 1 }, { 51, 1 }, { 54, 0 }, { 55, 0 }, { 56, 0 }, { 58, 0 }, { 60, 0 }, { 101, 1 }, { 103, 1 }
    };
    return table;
}
