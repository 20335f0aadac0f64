/*
 * Provides the kernels, preset hosts, play head and processors with which tests see what a
 * processor hands on. TestEffectProcessor joins the pass-through kernel to a preset host that
 * writes into a shared log, and NoteProcessor holds a kernel that notes down each message and each
 * process call before a test reads them through recorder(). A processor owns its kernel and its
 * preset host. The log is therefore shared and can outlive the processor, while a reference from
 * recorder() is good only as long as the processor lives.
 */
#pragma once

#include "engine/EffectProcessor.h"
#include "engine/MidiKernel.h"
#include "PassThroughKernel.h"
#include "engine/dsp/RandomGenerator.h"
#include "platform/FolderProvider.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <vector>

// What a preset host was asked, shared with the test after the processor took ownership.
struct PresetHostLog
{
    // Atomic, so that a test may read them while another thread counts. The text list and
    // wantsSort below are plain and must not be touched from two threads at once.
    std::atomic<int> inits { 0 }, sorts { 0 }, listsSorted { 0 }, saves { 0 }, modified { 0 };
    std::atomic<bool> sortedOnMessageThread { false };
    juce::StringArray favouriteTexts;
    bool wantsSort = false;
};

class RecordingPresetHost : public PresetHost
{
public:
    explicit RecordingPresetHost (std::shared_ptr<PresetHostLog> l) : log (std::move (l)) {}

    void init (PresetManagerDelegate&, DSPKernel&, const juce::ValueTree& state) override
    {
        EXPECT_TRUE (state.isValid());
        ++log->inits;
    }
    bool needsListSort() const override { return log->wantsSort; }
    void sortPresetList() override
    {
        ++log->sorts;
        // Stored as the sort happens, so that the test can check afterwards which thread ran it.
        log->sortedOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
    }
    void listSorted() override { ++log->listsSorted; }
    void loadFavourites (const juce::String& text) override { log->favouriteTexts.add (text); }
    void saveFavouritesIfChanged() override { ++log->saves; }
    void markModified() override { ++log->modified; }
    juce::String getCurrentPresetName() const override { return "Default"; }
    // Follows from the counter, which only goes up: once a change was marked, this stays true for
    // as long as the log is used.
    bool isModified() const override { return log->modified > 0; }
    void addStateExtras (juce::ValueTree&) override {}
    void restoreStateExtras (const juce::XmlElement&) override {}

    std::shared_ptr<PresetHostLog> log;
};

// The product's parameters and pass-through audio, with a preset host that records.
class TestEffectProcessor : public EffectProcessor
{
public:
    // The default makes a fresh log for each processor. A test that wants to look at the log
    // passes in its own and keeps a share.
    explicit TestEffectProcessor (std::shared_ptr<PresetHostLog> log = std::make_shared<PresetHostLog>())
        : EffectProcessor (std::make_unique<PassThroughKernel>(), "qndltarvel", std::make_unique<RecordingPresetHost> (log),
                           BusesProperties()
                               .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
    }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
};

// A note-accepting kernel that records what the processor hands it.
struct RecordingKernel : MidiKernel
{
    struct Event
    {
        int status;
        std::int64_t time;
        std::int64_t samplePosition;
    };
    struct Call
    {
        std::int64_t numSamples, startSample;
        int bus;
        std::int64_t timeInSamples;
        double ppqPosition;
        // The number of messages logged by the end of this call, counted from the last time events
        // was cleared.
        size_t eventsBefore;
    };

    RecordingKernel()
    {
        // One parameter with index 0 and a range from 0 to 1 gives the kernel a list of its own,
        // without the product's table.
        struct List : ParameterList
        {
            List() : ParameterList (1) { registerParameter (new Parameter (0, "Level", ParameterRange (0, 1, ParameterUnit::Decimal), 0, 0)); }
            std::vector<int> getIndexSet() override { return { 0 }; }
        };
        setParameterList (new List());
    }
    void reset() override {}
    void parameterChanged (int, float) override {}
    void handleMidiMessage (const std::uint8_t* bytes, std::int64_t time, std::int64_t samplePosition) override
    {
        events.push_back ({ bytes[0], time, samplePosition });
        // Passed on after logging, so the note state still changes as in a plain kernel and tests
        // can check both.
        MidiKernel::handleMidiMessage (bytes, time, samplePosition);
    }
    void process (std::int64_t numSamples, std::int64_t startSample, int bus) override
    {
        MidiKernel::process (numSamples, startSample, bus);
        // The transport values are copied here because the processor moves the transport on
        // between the pieces of a long block; read after the block, they would show only the last
        // piece.
        calls.push_back ({ numSamples, startSample, bus, transport.timeInSamples, transport.ppqPosition, events.size() });
    }

    std::vector<Event> events;
    std::vector<Call> calls;
};

class NoteProcessor : public MidiProcessor
{
public:
    NoteProcessor()
        : MidiProcessor (std::make_unique<RecordingKernel>(), "test", std::make_unique<NullPresetHost>(),
                         BusesProperties()
                             .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                             .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
    }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    // The cast is not checked at run time. It holds because the constructor above creates the
    // kernel as a RecordingKernel.
    RecordingKernel& recorder() { return static_cast<RecordingKernel&> (*kernel); }
};

// A host's play head that reports what the test sets.
struct TestPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return position; }
    // Empty until a test sets it, which stands for a host that reports no position.
    juce::Optional<PositionInfo> position;
};
