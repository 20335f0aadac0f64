/*
 * Draws pseudo-random integers by stepping one shared atomic word through a linear congruential
 * recurrence.
 */
#include "RandomGenerator.h"

#include <atomic>

namespace
{
std::atomic<std::uint32_t> randomState { 1u };

constexpr std::uint32_t advance (std::uint32_t state) noexcept { return state * 214013u + 2531011u; }
} // namespace

namespace RandomGenerator
{
int next() noexcept
{
    std::uint32_t current = randomState.load (std::memory_order_relaxed);
    std::uint32_t following = advance (current);
    // A failed exchange reloads current, so following has to be worked out again from it before
    // the next try.
    while (! randomState.compare_exchange_weak (current, following, std::memory_order_relaxed))
        following = advance (current);
    // State 1 advances to 2745024, which gives 41 here.
    return (int) ((following >> 16) & 0x7fffu);
}

void seed (std::uint32_t seedValue) noexcept { randomState.store (seedValue, std::memory_order_relaxed); }

float nextUnitFloat() noexcept { return (float) next() / (float) kRandomMax; }
} // namespace RandomGenerator
