/*
 * Turns raw MIDI bytes into the note list and controller fields that subclasses play from.
 * handleMidiMessage stores a value first and then calls its hook, whose default here does nothing.
 * Note and pedal changes also set notesDirty, which the next process call for bus 0 turns into a
 * single round of notesChanged and the expression hooks.
 */
#include "engine/MidiKernel.h"

#include <algorithm>
#include <cstring>

namespace
{
// Controllers 75, 113 and 114: 64 is the centre, both halves reach +-1.
float bipolarValue (int value) noexcept
{
    // There are 64 steps below the centre and 63 above, hence two divisors: 0 gives -1, 64 gives
    // 0, 127 gives 1.
    return value < 64 ? (float) (value - 64) / 64.0f : (float) (value - 64) / 63.0f;
}
} // namespace

MidiKernel::MidiKernel()
{
    notes.pitchCurve = &pitchCurve;
    notes.orderCurve = &orderCurve;
    midiOutput.reserve (1024);
}

std::uint64_t MidiKernel::packMidiOutput (std::uint8_t status, std::uint8_t data1, std::uint8_t data2, std::uint32_t samplePosition) noexcept
{
    // Each part is widened before its shift, since shifting a 32-bit value by 32 is undefined.
    // 0x90, 60, 100 at sample 5 packs to 0x500643C90.
    return (std::uint64_t) status | ((std::uint64_t) data1 << 8) | ((std::uint64_t) data2 << 16) | ((std::uint64_t) samplePosition << 32);
}

void MidiKernel::noteStarted (std::int64_t) {}
void MidiKernel::noteStopped (std::int64_t) {}
void MidiKernel::velocityChanged() {}
void MidiKernel::pitchBendChanged() {}
void MidiKernel::channelPitchBendChanged() {}
void MidiKernel::slideChanged() {}
void MidiKernel::pressureChanged() {}
void MidiKernel::controller75Changed() {}
void MidiKernel::modWheelChanged() {}
void MidiKernel::controller113Changed() {}
void MidiKernel::controller114Changed() {}
void MidiKernel::notesChanged() {}

bool MidiKernel::acceptsNotes()
{
    return true;
}

void MidiKernel::prepare()
{
    if (! acceptsNotes())
        return;
    notes.clear();
    notesDirty = true;
}

void MidiKernel::allNotesOff()
{
    if (! acceptsNotes())
        return;
    notes.clear();
    notesDirty = true;
    reset();
}

void MidiKernel::process (std::int64_t numSamples, std::int64_t startSample, int busIndex)
{
    DSPKernel::process (numSamples, startSample, busIndex);

    // MidiProcessor can point these channels at the output buffer, so just this segment's samples
    // are zeroed; earlier segments may already hold audio.
    if (inputChannels != nullptr)
        for (int channel = 0; channel < numChannels; ++channel)
            if (inputChannels[channel] != nullptr)
                std::memset (inputChannels[channel] + startSample, 0, sizeof (float) * (size_t) numSamples);

    if (busIndex == 0 && acceptsNotes() && notesDirty)
    {
        // The channel hooks follow notesChanged, even with unchanged values, so that an override
        // can apply them to the new set of notes.
        notesChanged();
        channelPitchBendChanged();
        pressureChanged();
        slideChanged();
        notesDirty = false;
    }
}

void MidiKernel::handleMidiMessage (const std::uint8_t* bytes, std::int64_t time, std::int64_t)
{
    if (! acceptsNotes() || bytes == nullptr)
        return;

    const int status = bytes[0];
    const int type = status & 0xF0;
    const int c = status & 0x0F;

    switch (type)
    {
        case 0x80:
        {
            if (bytes[1] > 127 || bytes[2] > 127)
                return;
            // With the pedal down this keeps the record and marks it released, yet noteStopped
            // runs either way.
            notes.noteOff (bytes[1]);
            noteStopped (time);
            notesDirty = true;
            velocity[(size_t) c] = (float) bytes[2] / 127.0f;
            velocityChanged();
            return;
        }
        case 0x90:
        {
            if (bytes[1] > 127 || bytes[2] > 127)
                return;
            // Expression restarts before the note is added, so noteStarted sees the fresh values.
            // Velocity 0 passes through here too.
            controller75[(size_t) c] = 0.0f;
            controller75Changed();
            velocity[(size_t) c] = 0.0f;
            velocityChanged();
            slideAtNoteStart[(size_t) c] = lastSlide[(size_t) c];
            if (relativeSlide)
                slide[(size_t) c] = 0.0f;
            slideChanged();

            const int noteVelocity = bytes[2];
            if (noteVelocity > 0)
            {
                int curved = noteVelocity;
                if (velocityCurve != 0.0f)
                {
                    const float v = (float) noteVelocity / 127.0f;
                    // The floor of 1 keeps a soft note audible as a note-on: at curve 0.5,
                    // velocity 64 becomes 32, but velocity 1 would truncate to 0.
                    curved = (int) std::max (NotesState::applyCurve (v, velocityCurve) * 127.0f, 1.0f);
                }
                notes.noteOn (bytes[1], curved, c);
                noteStarted (time);
            }
            else
            {
                notes.noteOff (bytes[1]);
                noteStopped (time);
            }
            notesDirty = true;
            return;
        }
        case 0xB0:
            handleController (c, bytes[1], bytes[2]);
            return;
        case 0xD0:
        {
            const float p = (float) bytes[1] / 127.0f;
            pressure[(size_t) c] = p * p;
            pressureChanged();
            return;
        }
        case 0xE0:
        {
            const int lsb = bytes[1];
            const int msb = bytes[2];
            if (c != 0)
            {
                // The 14-bit value is centred on 8192: msb 80 with lsb 0 is 10240, which gives 12
                // semitones. The top value stays just under 48.
                channelPitchBend[(size_t) c] = ((float) (msb * 128 + lsb) / 16384.0f - 0.5f) * 2.0f * 48.0f;
                channelPitchBendChanged();
            }
            else
            {
                // Channel 0 bends all notes, from the high byte alone: 0 gives -1, 64 gives 0, 127
                // gives 1.
                pitchBend = msb < 64 ? (float) (msb - 64) / 64.0f : (float) (msb - 64) / 63.0f;
                pitchBendChanged();
            }
            return;
        }
        default:
            return;
    }
}

void MidiKernel::handleController (int c, int number, int value)
{
    switch (number)
    {
        case 1:
            modWheel = (float) value / 127.0f;
            modWheelChanged();
            return;
        case 64:
            // Values from 64 up press the pedal, as 63/127 is just below a half. One pedal serves
            // all channels.
            notes.setSustain ((float) value / 127.0f > 0.5f);
            notesDirty = true;
            return;
        case 74:
        {
            float s = (float) value / 127.0f;
            lastSlide[(size_t) c] = s;
            // Relative slide counts from the raw position stored at note-on: from 0.25, a move to
            // 0.5 gives 0.5, and 0.75 or more gives 1.
            if (relativeSlide)
                s = std::clamp ((s - slideAtNoteStart[(size_t) c]) * 2.0f, -1.0f, 1.0f);
            else
                s = std::clamp (s, 0.0f, 1.0f);
            slide[(size_t) c] = s;
            slideChanged();
            return;
        }
        case 75:
        {
            // Without a record on this channel the value is dropped. Notes kept by the pedal still
            // count as held.
            const bool held = std::any_of (notes.records.begin(), notes.records.end(), [c] (const NoteRecord& r) { return r.channel == c; });
            if (held)
            {
                controller75[(size_t) c] = bipolarValue (value);
                controller75Changed();
            }
            return;
        }
        case 113:
            controller113 = bipolarValue (value);
            controller113Changed();
            return;
        case 114:
            controller114 = bipolarValue (value);
            controller114Changed();
            return;
        default:
            return;
    }
}
