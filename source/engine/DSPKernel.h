#pragma once

#include "engine/dsp/TransportState.h"
#include "engine/parameters/ParameterList.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct ModulatableParameter;

class ParameterBufferList;
struct ParameterBuffer;

// The per-instance processing object the processor drives: it owns the parameter list, turns
// parameter changes into smoothed targets, holds the host's transport and the sample rate,
// proposes random parameter values and publishes display values for the editor.
//
// Threads: setParameter runs on the audio thread (host automation) and on the message thread
// (editor, presets, randomisation, state restore). Smoothed targets and stepped values are
// atomics of the parameter model; a stepped change calls parameterChanged on the caller's
// thread, so whatever a kernel writes there must be safe to read on the audio thread. The
// display slots and flags are atomics written by the audio thread and polled by the editor.
class DSPKernel
{
public:
    // Largest number of samples one process call may handle (the work buffers' length): the
    // processor sends a longer host block in pieces. The engine decides on its own grid, not
    // where a block starts, so the piece length changes no sample of the output; short pieces
    // keep the many per-parameter buffers of an instance small.
    static constexpr int maximumBlockSize = ParameterSmoother::bufferSize;

    DSPKernel();
    virtual ~DSPKernel();

    DSPKernel (const DSPKernel&) = delete;
    DSPKernel& operator= (const DSPKernel&) = delete;

    // Clears all DSP state.
    virtual void reset() = 0;
    // A kernel may replace a proposal using the values chosen so far for earlier parameters.
    virtual float randomiseValue (std::map<int, float> chosen, int index, float proposed);
    // Used when binding modulation destinations.
    virtual std::string mapParameterID (std::string id);
    // Allocates per-channel state from numChannels and sampleRate.
    virtual void prepare();
    virtual void allNotesOff();
    // Processes numSamples (at most maximumBlockSize) from startSample of the channels the
    // processor handed over. The base only performs a pending reset; kernels call it first.
    virtual void process (std::int64_t numSamples, std::int64_t startSample, int busIndex);
    virtual void handleMidiMessage (const std::uint8_t* bytes, std::int64_t time, std::int64_t samplePosition);
    // A Stepped parameter changed; runs on the thread that changed it.
    virtual void parameterChanged (int index, float value) = 0;
    virtual int getLatencySamples();
    // Moves a parameter to a plain value: stepped parameters at once, smoothed ones over at
    // least rampSamples samples. An index outside the list throws std::out_of_range.
    virtual void setParameter (int index, float value, std::uint64_t ramp);

    // Takes ownership of the list (once) and allocates the display slots.
    void setParameterList (ParameterList* list);
    // The last value set for a parameter, in its plain domain.
    float getParameterValue (int index) const;
    // Proposed random plain values for every registered parameter; nothing is applied here.
    std::vector<std::pair<Parameter*, float>> randomiseParameters();
    // Audio thread, end of a block: writes the listed parameters' current (modulated) values
    // into their display slots and marks the parameters some modulator targets.
    void publishDisplayValues (ParameterBufferList* buffers, const std::vector<ModulatableParameter>& list);
    // Names the list a kernel publishes every block, which holds the same entries for the kernel's
    // life (a table built once): passed again, it is not compared entry by entry with the list the
    // publishing routes were resolved for.
    void setFixedDisplayList (const std::vector<ModulatableParameter>& list) noexcept
    {
        fixedDisplayList = &list;
        slotsForFixedList = false;
    }

    Parameter& parameterAt (int index) const;

    TransportState transport;
    float** inputChannels = nullptr;
    float inverseNyquist = 0.0f;
    float nyquist = 0.0f;
    // Shortest ramp for parameter changes; written by prepareToPlay, read by setParameter on any thread.
    std::atomic<std::uint64_t> rampSamples { 0 };
    double sampleRate = 44100.0;
    int numChannels = 2;
    // Per parameter index: the display slot (ParameterBase::displaySlots values) or null.
    std::vector<std::atomic<float>*> displayValues;
    // Per parameter index: 1 while the editor is to show the parameter as modulated.
    std::vector<std::atomic<std::uint8_t>*> modulatedFlags;
    // Whether each block publishes the display values and modulated flags: only an open editor
    // reads them, and sets this while it is open; a kernel nobody looks at spends nothing on them.
    std::atomic<bool> publishDisplay { false };
    std::unique_ptr<ParameterList> parameterList;
    bool parameterListAttached = false;
    bool defaultsApplied = false;
    // Set by preset loading, state restore and randomisation; the next process call resets.
    std::atomic<bool> needsReset { false };

private:
    // What displayValues and modulatedFlags point into.
    std::unique_ptr<std::atomic<float>[]> displayStorage;
    std::unique_ptr<std::atomic<std::uint8_t>[]> flagStorage;

    // How a parameter's buffer value becomes what the editor shows, worked out once per parameter:
    // where the value comes from (note numbers shown normalised at once; else a choice's index, or
    // note numbers as Hz or the value unscaled, clamped to the range), then how it is shown (plain,
    // or normalised on a cubic, through the converter or on a straight line).
    struct DisplayForm
    {
        enum class From : std::uint8_t
        {
            NotesNormalised,
            Choice,
            Hertz,
            Value
        };
        enum class To : std::uint8_t
        {
            Plain,
            Cubic,
            Converter,
            Line
        };
        From from = From::Value;
        To to = To::Line;
    };
    static DisplayForm displayFormOf (const Parameter& p) noexcept;
    static float shownValueOf (DisplayForm form, const Parameter& p, float b, float loNote, float hiNote) noexcept;

    // One listed parameter's publishing route, resolved once for a list and a buffer list so that
    // each block walks a flat table, with what it published last.
    struct PublishSlot
    {
        const Parameter* parameter;
        ParameterBuffer* entry;
        std::atomic<float>* display;
        std::atomic<std::uint8_t>* flag;
        int index;
        float loNote, hiNote; // a musical frequency's range in note numbers
        // The value shown, and the buffer value it was converted from (a value that holds still
        // is not converted again).
        float value;
        std::uint32_t inputBits;
        std::uint8_t showModulated;
        // showModulated, or 1 while a destination choice targets the parameter.
        std::uint8_t flagValue;
        bool hasValue;
        DisplayForm form;
        // Its place in shownDisplays and shownValues, once it has a value.
        int shownAt;
    };
    static constexpr int maxPublishSlots = 64;

    // False for a list too long for the table; resolved tells whether the routes were made anew.
    bool resolvePublishSlots (ParameterBufferList* buffers, const std::vector<ModulatableParameter>& list, bool& resolved) noexcept;
    // Reads slot s's buffer and converts its first value when it is not the one converted last.
    void refreshSlot (int s) noexcept;
    // Reads the destination choices; when any moved (or force), works out the modulated flags
    // again and stores them.
    void updateModulatedFlags (bool force) noexcept;

    std::array<PublishSlot, maxPublishSlots> publishSlots {};
    int publishSlotCount = 0;
    // What every block stores, apart from the rest of the slots so that storing reads a few lines:
    // the display slots of the shownCount slots that have a value, in the order they got one, and
    // their values.
    std::array<std::atomic<float>*, maxPublishSlots> shownDisplays {};
    std::array<float, maxPublishSlots> shownValues {};
    int shownCount = 0;
    // The list the slots were resolved for, as it lies in memory (an index and a flag per entry).
    std::array<std::uint64_t, maxPublishSlots> publishSlotsList {};
    std::size_t publishSlotsListSize = 0;
    const ParameterBufferList* publishSlotsBuffers = nullptr;
    std::size_t publishSlotsEntryCount = 0;
    const std::vector<ModulatableParameter>* fixedDisplayList = nullptr;
    // Whether the slots are the fixed list's.
    bool slotsForFixedList = false;
    // Per parameter index: its (first) slot, or -1; set when a list names an index twice.
    std::vector<int> slotOfIndex;
    bool slotsShareIndices = false;
    // The buffer list's block count at the last publishing, once every slot was read.
    std::uint64_t publishedBlock = 0;
    bool slotsPublished = false;

    // getParameterValue of a parameter at hand.
    static float valueOf (const Parameter& parameter) noexcept;

    struct DestinationChoice
    {
        const Parameter* parameter;
        // A stepped choice without a value list (the usual kind) reads its value straight from
        // here; any other kind goes through valueOf.
        const ParameterValue* steppedValue;
        // Per entry of the choice's destination list, from first in destinationTargetFlags: the
        // targeted parameter's modulated flag, or null.
        std::size_t first, count;
    };
    // Resolved per kernel, so the process-wide destination lists are never bound to an instance.
    std::vector<DestinationChoice> destinationChoices;
    std::vector<std::atomic<std::uint8_t>*> destinationTargetFlags;
    // Per choice, the bits of the value its flags were worked out for; and the flags the choices
    // target then.
    std::vector<std::uint32_t> choiceValueBits;
    std::vector<std::atomic<std::uint8_t>*> targetedFlags;
    bool flagsKnown = false;
    // Counts the settings of destination choices (any thread), and the count the flags were
    // last worked out at (audio thread).
    std::atomic<std::uint32_t> destinationChoiceChanges { 0 };
    std::uint32_t choiceChangesSeen = 0;
    void noteDestinationChoice (const Parameter& p) noexcept;
};
