#pragma once

#include "engine/PluginProcessor.h"

#include <array>

// Receiver of the note and controller events a MIDI processor sees.
class NoteListener
{
public:
    virtual ~NoteListener() = default;
    virtual void noteOn (int note, bool fromOutput) = 0;
    virtual void noteOff (int note, bool fromOutput) = 0;
    virtual void pitchBendChanged (float value) = 0;
    virtual void modWheelChanged (float value) = 0;
};

// A processor that routes MIDI to its kernel and to an optional note listener.
class MidiProcessor : public PluginProcessor
{
public:
    using PluginProcessor::PluginProcessor;

    bool supportsMPE() const override;
    bool forwardsMidiToNoteListener() override;
    void handleMidiSegment (const MidiSegment& segment) override;
    void processAudioSegment (juce::AudioBuffer<float>& buffer, std::int64_t numSamples, std::int64_t startSample) override;
    void stopAllNotes() override;
    void collectMidiOutput (juce::MidiBuffer& out, int sampleOffset) override;

    virtual void controller113Changed (float value);
    virtual void controller114Changed (float value);
    virtual bool wantsInputChannels();

    NoteListener* noteListener = nullptr;
    // Handed to the kernel when wantsInputChannels is true.
    std::array<float*, 2> inputChannelPointers {};
};
