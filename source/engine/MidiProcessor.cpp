/*
 * Feeds MIDI and audio segments to the kernel and mirrors what is played to the note listener.
 * Incoming events reach the kernel first and then the listener, marked as not from the output.
 * After a piece has been rendered, collectMidiOutput empties the kernel's queue into the host's
 * buffer and reports those notes as output.
 */
#include "engine/MidiProcessor.h"

#include "engine/MidiKernel.h"

#include <algorithm>

namespace
{
float controllerToBipolar (int value) noexcept
{
    // A straight line through both ends, so no controller value gives exactly 0: 63 lands just
    // below it and 64 just above.
    return (float) value / 127.0f * 2.0f - 1.0f;
}
} // namespace

bool MidiProcessor::supportsMPE() const
{
    return true;
}

bool MidiProcessor::forwardsMidiToNoteListener()
{
    return true;
}

void MidiProcessor::controller113Changed (float)
{
}

void MidiProcessor::controller114Changed (float)
{
}

bool MidiProcessor::wantsInputChannels()
{
    return false;
}

void MidiProcessor::handleMidiSegment (const MidiSegment& segment)
{
    PluginProcessor::handleMidiSegment (segment);

    // Leaving here also skips the controller 113 and 114 hooks, so they need a listener to be set.
    if (! forwardsMidiToNoteListener() || noteListener == nullptr)
        return;

    for (const auto& event : segment.events)
    {
        if (event.numBytes < 1)
            continue;
        const int status = event.data[0];
        const int type = status & 0xF0;
        const int channel = status & 0x0F;
        // A missing data byte counts as 0, so a note-on without a velocity is treated as a
        // note-off.
        const int data1 = event.numBytes > 1 ? event.data[1] : 0;
        const int data2 = event.numBytes > 2 ? event.data[2] : 0;

        // A note-on with velocity 0 falls through to the note-off branch, as MIDI defines it. Bend
        // reaches the listener as 0...1, with 8192 close to 0.5.
        if (type == 0x90 && data2 > 0)
            noteListener->noteOn (data1, false);
        else if (type == 0x80 || type == 0x90)
            noteListener->noteOff (data1, false);
        else if (type == 0xE0 && channel == 0)
            noteListener->pitchBendChanged ((float) (data2 * 128 + data1) / 16383.0f);
        else if (type == 0xB0 && data1 == 1 && channel == 0)
            noteListener->modWheelChanged ((float) data2 / 127.0f);
        else if (type == 0xB0 && data1 == 113)
            controller113Changed (controllerToBipolar (data2));
        else if (type == 0xB0 && data1 == 114)
            controller114Changed (controllerToBipolar (data2));
    }
}

void MidiProcessor::processAudioSegment (juce::AudioBuffer<float>& buffer, std::int64_t numSamples, std::int64_t startSample)
{
    if (wantsInputChannels())
    {
        auto output = getBusBuffer (buffer, false, 0);
        // At most two channels, the size of inputChannelPointers. The pointers are taken anew for
        // each segment because each piece of a block starts at a different address.
        const int count = std::min ({ getTotalNumOutputChannels(), output.getNumChannels(), 2 });
        for (int i = 0; i < count; ++i)
            inputChannelPointers[(size_t) i] = output.getWritePointer (i);
        kernel->inputChannels = inputChannelPointers.data();
    }
    kernel->process (numSamples, startSample, 0);
}

void MidiProcessor::stopAllNotes()
{
    kernel->allNotesOff();
    if (noteListener != nullptr)
        for (int note = 0; note < 128; ++note)
            noteListener->noteOff (note, false);
}

void MidiProcessor::collectMidiOutput (juce::MidiBuffer& out, int sampleOffset)
{
    // The queue belongs to MidiKernel; a kernel of another kind has nothing to collect.
    auto* midiKernel = dynamic_cast<MidiKernel*> (kernel.get());
    if (midiKernel == nullptr || midiKernel->midiOutput.empty())
        return;

    for (const std::uint64_t entry : midiKernel->midiOutput)
    {
        const auto status = (std::uint8_t) (entry & 0xff);
        const std::uint8_t bytes[3] = { status, (std::uint8_t) ((entry >> 8) & 0xff), (std::uint8_t) ((entry >> 16) & 0xff) };
        // An entry is sent with one or two data bytes; single-byte messages such as 0xF8 are
        // dropped.
        const int length = juce::MidiMessage::getMessageLengthFromFirstByte (status);
        if (length != 2 && length != 3)
            continue;
        // Moves the position from the piece to the whole block: 10 in a piece that starts at 1000
        // becomes 1010.
        const int position = (int) (entry >> 32) + sampleOffset;
        out.addEvent (bytes, length, position);

        if (forwardsMidiToNoteListener() && noteListener != nullptr)
        {
            const int type = status & 0xF0;
            if (type == 0x90 && length == 3 && bytes[2] > 0)
                noteListener->noteOn (bytes[1], true);
            else if (type == 0x80 || type == 0x90)
                noteListener->noteOff (bytes[1], true);
        }
    }
    // Without this the next piece would send the same events again. Clearing keeps the reserved
    // capacity.
    midiKernel->midiOutput.clear();
}
