#pragma once

#include "engine/DSPKernel.h"
#include "engine/NotesState.h"

#include <array>
#include <cstdint>
#include <vector>

// A kernel that plays notes: the held notes, per-channel expression controllers, channel-wide
// controllers and a queue of MIDI output. Everything here runs on the audio thread.
class MidiKernel : public DSPKernel
{
public:
    MidiKernel();

    void prepare() override;
    void allNotesOff() override;
    void process (std::int64_t numSamples, std::int64_t startSample, int busIndex) override;
    void handleMidiMessage (const std::uint8_t* bytes, std::int64_t time, std::int64_t samplePosition) override;

    // Hooks called after the matching field changed; they read the new value from the fields.
    virtual void noteStarted (std::int64_t time);
    virtual void noteStopped (std::int64_t time);
    virtual void velocityChanged();
    virtual void pitchBendChanged();
    virtual void channelPitchBendChanged();
    virtual void slideChanged();
    virtual void pressureChanged();
    virtual void controller75Changed();
    virtual void modWheelChanged();
    virtual void controller113Changed();
    virtual void controller114Changed();
    virtual void notesChanged();
    virtual bool acceptsNotes();

    using ChannelValues = std::array<float, 16>;

    NotesState notes;
    float pitchBend = 0.0f;
    float modWheel = 0.0f;
    float controller113 = 0.0f;
    float controller114 = 0.0f;
    bool notesDirty = false;
    // Per channel: release velocity of the last note-off, 0 after a note-on.
    ChannelValues velocity {};
    // Per channel: pitch bend in semitones, +-48.
    ChannelValues channelPitchBend {};
    // Per channel: channel pressure squared.
    ChannelValues pressure {};
    // Per channel: controller 74, 0...1, or -1...1 when relative.
    ChannelValues slide {};
    // Per channel: controller 75, -1...1.
    ChannelValues controller75 {};
    float pitchCurve = 0.0f;
    float velocityCurve = 0.0f;
    float orderCurve = 0.0f;
    bool relativeSlide = false;
    ChannelValues slideAtNoteStart {};
    ChannelValues lastSlide {};
    // Queued output: status byte in bits 0...7, data bytes in bits 8...15 and 16...23, sample
    // position in bits 32...63. Capacity is reserved at construction.
    std::vector<std::uint64_t> midiOutput;

    static std::uint64_t packMidiOutput (std::uint8_t status, std::uint8_t data1, std::uint8_t data2, std::uint32_t samplePosition) noexcept;

private:
    void handleController (int channel, int number, int value);
};
