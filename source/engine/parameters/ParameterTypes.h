#pragma once

#include <string>

// Display unit of a parameter; decides how Parameter::getText writes its value.
namespace ParameterUnit
{
enum Unit : int
{
    Decimal = 0,
    Integer = 1,
    Switch = 2,
    Percent = 3,
    Seconds = 4,
    Milliseconds = 5,
    Degrees = 6,
    Rate = 7,
    Frequency = 8,
    Semitones = 9,
    Decibels = 10,
    Angle = 11,
    Plain = 12
};
} // namespace ParameterUnit

// Behaviour bits of a parameter.
namespace ParameterFlags
{
enum Flag : int
{
    None = 0,
    // No smoother: the value changes at once and the kernel hears of every change.
    Stepped = 0x2,
    // A Frequency parameter kept in Hz; without it frequencies are handled as note numbers.
    LinearFrequency = 0x4,
    // A Rate parameter shows Hz instead of its period.
    RateInHertz = 0x10,
    // Presets store the value's text and read it back by text.
    SavedAsText = 0x20,
    // The display slot receives the plain value, not the normalised one.
    DisplayPlain = 0x80,
    // The editor shows the modulated value.
    ShowModulated = 0x100
};
} // namespace ParameterFlags

// A tempo-synced length in bars.
struct SyncFraction
{
    int numerator = 0;
    int denominator = 1;

    std::string getText() const;
    bool operator== (const SyncFraction&) const = default;
};

// In-place range conversion of count values between plain and normalised (0...1) positions.
using RangeConverter = void (*) (float minimum, float maximum, float* data, int count);
// Text of a choice item.
using ValueToTextFunction = std::string (*) (int index);
