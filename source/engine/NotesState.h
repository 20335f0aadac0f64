#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <vector>

// One held note.
struct NoteRecord
{
    int note = 0;
    int velocity = 0;
    int channel = 0;
    // (note - 60) / 60, curved by the owner's pitch curve.
    float pitch = 0.0f;
    // The order function's value for this note, curved by the owner's order curve.
    float order = 0.0f;
    // A record with a non-zero value survives a new note-on of the same note.
    int pinned = 0;
    // Process-wide count of note-ons.
    std::int64_t sequence = 0;
    // The note-off arrived while the sustain pedal was down.
    bool released = false;
};

// The held notes of a MIDI kernel, in arrival order, with the sustain pedal.
class NotesState
{
public:
    // Room for every MIDI note is reserved up front: note handling runs on the audio thread.
    NotesState();
    virtual ~NotesState() = default;

    // Clears the changed mark only.
    virtual void reset();

    void noteOn (int note, int velocity, int channel);
    void noteOff (int note);
    void setSustain (bool down);
    // Removes every record and held key and lifts the pedal.
    void clear();

    // (x - x k) / (k - 2 |x| k + 1): the curve the pitch, order and velocity values go
    // through. Where the denominator vanishes (the ends of the range at full curve amount)
    // the uncurved value is kept.
    static float applyCurve (float x, float amount) noexcept;

    int lastNote = 60;
    int lastChannel = 0;
    bool sustain = false;
    const float* pitchCurve = nullptr;
    const float* orderCurve = nullptr;
    std::function<float (int)> orderFunction;
    std::vector<NoteRecord> records;
    // Note numbers currently held (MIDI notes 0...127).
    std::bitset<128> heldKeys;
    bool changed = false;

private:
    void removeNote (int note);
};
