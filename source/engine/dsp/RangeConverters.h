#pragma once

// Note numbers follow the MIDI convention: note 69 = 440 Hz, 12 notes per octave.
float noteToFrequency (float note) noexcept;
float frequencyToNote (float hertz) noexcept;

// In-place vector forms, without the +-1500 limits of the scalar ones.
void notesToFrequencies (float* data, int count) noexcept;
void frequenciesToNotes (float* data, int count) noexcept;

// Range converters (minimum, maximum, data, count), in place.
// Musical mapping: linear in note numbers between the bounds.
void frequencyFromNormalised (float minimum, float maximum, float* data, int count) noexcept;
void frequencyToNormalised (float minimum, float maximum, float* data, int count) noexcept;
// Cubic mapping: finer steps at the low end.
void cubicFromNormalised (float minimum, float maximum, float* data, int count) noexcept;
void cubicToNormalised (float minimum, float maximum, float* data, int count) noexcept;
// cubicToNormalised of one value, to the bit, without the passes over a buffer.
float cubicToNormalisedValue (float minimum, float maximum, float value) noexcept;
