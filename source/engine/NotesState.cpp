/*
 * Maintains the list of sounding notes and the matching key bits. A note-off removes its records
 * at once, or marks them while the pedal is down so that setSustain can remove them later. Changes
 * to the list set the changed mark, which stays until reset.
 */
#include "engine/NotesState.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

namespace
{
// Shared by all instances in the process and atomic, as their audio threads may run at once.
std::atomic<std::int64_t> noteSequence { 0 };
} // namespace

NotesState::NotesState()
{
    records.reserve (256);
}

void NotesState::reset()
{
    changed = false;
}

float NotesState::applyCurve (float x, float amount) noexcept
{
    if (amount == 0.0f)
        return x;
    // A positive amount pulls values towards 0 and a negative one away from it: 0.5 becomes 0.25
    // at amount 0.5 and 0.75 at -0.5.
    const float denominator = amount - 2.0f * std::fabs (x) * amount + 1.0f;
    if (denominator == 0.0f)
        return x;
    return (x - x * amount) / denominator;
}

void NotesState::noteOn (int note, int velocity, int channel)
{
    records.erase (std::remove_if (records.begin(), records.end(), [note] (const NoteRecord& r) { return r.note == note && r.pinned == 0; }),
                   records.end());

    NoteRecord record;
    record.note = note;
    record.velocity = velocity;
    record.channel = channel;
    record.pitch = applyCurve ((float) (note - 60) / 60.0f, pitchCurve != nullptr ? *pitchCurve : 0.0f);
    // Counts the other records, after a repeated note's old one is gone, so a first note gets 0.
    const float order = orderFunction ? orderFunction ((int) records.size()) : 0.0f;
    record.order = applyCurve (order, orderCurve != nullptr ? *orderCurve : 0.0f);
    record.sequence = ++noteSequence;
    records.push_back (record);

    heldKeys.set ((size_t) (note & 0x7f));
    changed = true;
}

void NotesState::removeNote (int note)
{
    for (auto it = records.begin(); it != records.end();)
    {
        if (it->note != note)
        {
            ++it;
            continue;
        }
        // Read before the erase, which invalidates the record. The last note is remembered only
        // when the list runs empty.
        const int channel = it->channel;
        it = records.erase (it);
        if (records.empty())
        {
            lastNote = note;
            lastChannel = channel;
        }
    }
    heldKeys.reset ((size_t) (note & 0x7f));
    changed = true;
}

void NotesState::noteOff (int note)
{
    if (sustain)
    {
        for (auto& record : records)
            if (record.note == note)
                record.released = true;
        return;
    }
    removeNote (note);
}

void NotesState::setSustain (bool down)
{
    sustain = down;
    if (down)
        return;

    // In arrival order, each note once.
    std::array<int, 128> releasedNotes {};
    // Notes are collected first because removeNote erases from the list being walked. Counting
    // each key once keeps count within 128.
    std::bitset<128> seen;
    size_t count = 0;
    for (const auto& record : records)
    {
        const auto key = (size_t) (record.note & 0x7f);
        if (record.released && ! seen.test (key))
        {
            seen.set (key);
            releasedNotes[count++] = record.note;
        }
    }
    for (size_t i = 0; i < count; ++i)
        removeNote (releasedNotes[i]);
}

void NotesState::clear()
{
    records.clear();
    heldKeys.reset();
    changed = true;
    sustain = false;
}
