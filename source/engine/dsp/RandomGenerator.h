#pragma once

#include <cstdint>

// The one process-wide pseudo-random generator: integers 0...kRandomMax, the range the engine's
// randomisation and sequencer arithmetic assume. Lock-free (one atomic state word), so the audio
// thread and the message thread may both draw from it.
namespace RandomGenerator
{
constexpr int kRandomMax = 32767;

// Next integer in 0...kRandomMax.
int next() noexcept;

// Restart the sequence. prepareToPlay seeds with the current time in seconds; tests seed it
// with a fixed value to get a repeatable sequence.
void seed (std::uint32_t seedValue) noexcept;

// Uniform float in [0, 1]: next() / kRandomMax.
float nextUnitFloat() noexcept;
} // namespace RandomGenerator
