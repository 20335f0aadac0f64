#pragma once

#include "engine/DSPKernel.h"
#include "engine/PresetHost.h"
#include "engine/parameters/IndexedParameterListeners.h"
#include "presets/PresetManagerDelegate.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

// One run of a host block between two note events: the kernel hears its MIDI messages, then
// processes its samples. Event positions are sample positions in the processed piece of the
// host block; the data points into the host's MIDI buffer and is valid for the block only.
struct MidiSegment
{
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::span<const juce::MidiMessageMetadata> events;
};

// The processor the host talks to: it owns the kernel, the host parameter tree, the undo
// manager, the preset library and the settings file, and drives the kernel block by block.
class PluginProcessor : public juce::AudioProcessor,
                        public PresetManagerDelegate,
                        private juce::Timer
{
public:
    PluginProcessor (std::unique_ptr<DSPKernel> kernelToUse, std::string productIdentifierToUse, std::unique_ptr<PresetHost> presetHost,
                     const BusesProperties& buses);
    ~PluginProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool supportsMPE() const override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    // A host parameter changed, on whichever thread changed it: the kernel parameter at this
    // index takes the plain value.
    void parameterChanged (int index, float newValue);

    virtual bool forwardsMidiToNoteListener();
    // Random values for every parameter, set through the host parameters in one undo transaction.
    virtual void randomiseParameters();
    virtual void handleMidiSegment (const MidiSegment& segment);
    virtual void processAudioSegment (juce::AudioBuffer<float>& buffer, std::int64_t numSamples, std::int64_t startSample) = 0;
    virtual void stopAllNotes();
    // Moves the kernel's queued MIDI output into out; positions are shifted by sampleOffset.
    virtual void collectMidiOutput (juce::MidiBuffer& out, int sampleOffset);

    // What the preset library asks of the processor.
    void loadPresetState (juce::ValueTree state) override;
    void saveFavourites (juce::String text) override;
    juce::Result updateFavourites (const std::function<juce::String (const juce::String& stored)>& merge) override;
    void loadFavourites() override;
    ParameterList* getParameterList() override;
    juce::ValueTree copyState() override;

    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    // Message thread: what the editor should tell the user once about the settings file (it
    // cannot be read, so favourites live in memory only), then empty.
    juce::String takeSettingsNotice();
    void updateTransport();

    std::unique_ptr<DSPKernel> kernel;
    // Declared before the parameter tree, which keeps a pointer to it.
    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState parameters;
    std::unique_ptr<PresetHost> presetManager;
    std::string productIdentifier;
    int currentPageIndex = 0;
    bool hasEditorSize = false;
    float editorWidth = -1.0f;
    float editorHeight = -1.0f;
    // The settings file (favourites), shared with the other instances. Nothing is read from it
    // or written to it until the favourites are loaded or saved, and the folders it lies in are
    // made only when favourites are saved.
    juce::File settingsFile;
    double midiClockBase = 0.0;

private:
    void timerCallback() override;
    void processPiece (juce::AudioBuffer<float>& piece, const juce::MidiBuffer& midi, int pieceStart, int pieceLength, int blockLength);
    void flushSegment (juce::AudioBuffer<float>& piece, std::int64_t start, std::int64_t end);
    // After the tree was replaced: every host parameter reports the value the tree now holds.
    void reportRestoredValuesToHost();

    // Events of the segment being collected; capacity reserved up front.
    std::vector<juce::MidiMessageMetadata> segmentEvents;
    juce::MidiBuffer collectedOutput;
    // The preset list is sorted on the message thread once the first block has arrived.
    std::atomic<bool> presetListSortPending { false };
    std::atomic<bool> presetListSortRequested { false };
    // Held by setStateInformation and loadPresetState; never by the audio thread.
    std::mutex restoreLock;
    // One listener per registered parameter with a host parameter, reporting its index.
    IndexedParameterListeners parameterListeners;
    juce::String settingsNotice;
    bool settingsNoticeGiven = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};
