#pragma once

#include "engine/parameters/ParameterRange.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Parameter;
class ParameterList;
class ParameterBufferList;
struct ParameterBuffer;

// The four modulators, in the order a later one may reach the parameters of an earlier one.
namespace ModulatorStage
{
enum Stage : int
{
    Lfo1 = 0,
    Lfo2 = 1,
    EnvelopeFollower = 2,
    Sequencer = 3
};
} // namespace ModulatorStage

// How far modulation at full amount moves a destination: amounts are plain percentages.
inline constexpr float modulationAmountScale = 0.01f;

// One destination a modulator can reach.
struct ModulationDestination
{
    std::uint64_t copyIndex = 0;
    std::string parameterID;
    float depth = 1.0f;
    ParameterBufferList* bufferList = nullptr;
    // Bounds in the value domain the blocks see (note numbers for note-domain frequencies
    // are derived from these Hz bounds when clamping).
    float minimum = 0.0f;
    float maximum = 1.0f;
    bool stepped = false;
    RangeConverter toPlain = nullptr;
    RangeConverter toNormalised = nullptr;
    bool noteDomain = false;
    Parameter* boundParameter = nullptr;

    // How a routing adds to the destination, worked out when it is bound: a musical frequency in
    // note numbers, a linear or a cubic destination in one pass, anything else through the
    // general passes.
    enum class Form : std::uint8_t
    {
        General,
        Notes,
        Linear,
        Cubic
    };
    Form form = Form::General;
    // For Notes: the range's ends in note numbers.
    float noteLo = 0.0f, noteHi = 0.0f;
};

// The destinations of one modulator; position 0 is always "None".
class ModulationDestinationList
{
public:
    ModulationDestinationList() = default;
    explicit ModulationDestinationList (int stage);

    void addDestination (std::string id, float depth, float minimum, float maximum);

    // Binds the entry whose parameterID equals id (an empty id: the parameter's own
    // identifier) to the parameter: its bounds, depth, stepping and converters. An id without
    // an entry changes nothing.
    void bind (Parameter* parameter, std::string id);

    // Binds every entry but "None" to the registered parameter of the same ID (after mapId,
    // when given) and to the kernel's buffer list. Entries whose parameter is missing stay
    // unbound. Only a kernel's own lists are bound: the shared lists hold no per-instance
    // pointers.
    void bindToParameters (const ParameterList& parameters, ParameterBufferList* bufferList,
                           const std::function<std::string (const std::string&)>& mapId = {});

    std::vector<ModulationDestination> destinations;
    // Changes whenever an entry is added or bound, to a number no list has had before, so that a
    // routing knows when what it worked out from an entry is out of date.
    std::uint64_t revision = 0;

private:
    void revise() noexcept;
};

// The process-wide list of a stage, built on first request. It serves the destination choice
// parameters and the editor (IDs and order only); it is never bound to any instance.
ModulationDestinationList* getModulationDestinationList (int stage);

// The range record of a destination choice: 0...entries-1, the entries' IDs as item texts.
ParameterRange makeDestinationRange (ModulationDestinationList* list);

// Adds a modulator's output, weighted by an amount buffer, to one destination's block buffer.
struct ModulationRouting
{
    // Position in the modulator's list; 0 means none.
    int destination = 0;
    // For apply: the amount parameter's block buffer, refreshed by the caller every block.
    const float* amount = nullptr;
    // Set with amount when its buffer is known to hold heldAmount (a number) through the block:
    // the buffer is then not read.
    bool amountHolds = false;
    float heldAmount = 0.0f;

    // Audio thread; allocation-free. scratch holds at least numSamples floats.
    void apply (int numSamples, const float* source, float* scratch, ModulationDestinationList* list) const noexcept;
    // A modulator's routings, in order, as apply would route each one, with each amount taken
    // from its parameter's block buffer in buffers (amountIndices[r], an index with an entry, for
    // routing r; read once when it holds one value) rather than from the routing's amount fields.
    // A routing with destination 0 is passed over; an output that is 0 all through moves nothing,
    // so it ends the call at once. sourceHolds tells that every sample of source equals the first,
    // which then tells alone whether it is 0 all through.
    static void applyEach (const ModulationRouting* routings, const int* amountIndices, int count, int numSamples, const float* source,
                           float* scratch, ModulationDestinationList* list, const ParameterBufferList& buffers,
                           bool sourceHolds = false) noexcept;
    // The same through the general passes alone (convert in, sum, convert out, round, clamp),
    // without the one-pass forms apply takes for musical frequencies, linear and cubic
    // destinations: the reference those forms are held to.
    void applyGeneral (int numSamples, const float* source, float* scratch, ModulationDestinationList* list) const noexcept;

    // What apply works out from the routing's destination, its list and the entry's binding, all
    // of which change only with a setting: kept until one of them changes (no two lists share a
    // revision, so the revision names the list too). entry is null when the routing reaches nothing.
    struct Plan
    {
        int destination = -1;
        std::uint64_t revision = 0;
        const ModulationDestination* entry = nullptr;
        ParameterBuffer* target = nullptr; // the destination's block buffers
    };
    mutable Plan plan;

    // Kept by apply: a destination that holds still is converted into its modulation domain once
    // for as long as its value does not change (the value converted last, its bits and entry).
    mutable const ModulationDestination* convertedEntry = nullptr;
    mutable std::uint32_t convertedBits = 0;
    mutable float convertedValue = 0.0f;

private:
    // The plan for list, made again when it is out of date.
    const Plan& planFor (const ModulationDestinationList& list) const noexcept
    {
        if (plan.destination != destination || plan.revision != list.revision) [[unlikely]]
            makePlan (list);
        return plan;
    }
    void makePlan (const ModulationDestinationList& list) const noexcept;
    // What apply does, with the amount's block values given (holds: one value all through, held).
    void route (int numSamples, const float* source, float* scratch, ModulationDestinationList* list, bool onePass, const float* amountBuffer,
                bool holds, float held) const noexcept;
    // The general passes, from the destination's values in current into b (steady: current is the
    // smoother's own buffer holding one value), with the amount's values in amounts or, when that
    // is null, amountValue all through.
    void routeThroughConversions (const ModulationDestination& entry, float* b, const float* current, bool steady, int n, const float* source,
                                  float* scratch, const float* amounts, float amountValue) const noexcept;
};

// True when the smallest and the largest of the values are equal.
bool isConstantZero (const float* data, int numSamples) noexcept;

struct ModulatableParameter
{
    int index;
    int flag;
};

// Every parameter a modulator can reach, in table order.
const std::vector<ModulatableParameter>& modulatableParameterIndices();
