/*
 * Carries a parameter change to the audio thread as one packed 64-bit word, then plays it out as a
 * linear ramp. ParameterValue::set hands a smoothed value to setTarget, applyPendingTarget unpacks
 * the word into the ramp state, and fill writes the samples. In each block applyPendingTarget has
 * to come before fill, or the change waits for a later block.
 */
#include "engine/parameters/ParameterValue.h"

#include "engine/dsp/VectorPrimitives.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace
{
constexpr std::uint64_t pendingFlag = 0x80000000ull;
constexpr std::uint64_t rampMask = 0x7fffffffull;
} // namespace

ParameterSmoother::ParameterSmoother() : buffer (new float[bufferSize]())
{
}

ParameterSmoother::~ParameterSmoother() = default;

void ParameterSmoother::setTarget (float newTarget, std::uint64_t rampSamples, bool integer)
{
    target.store (newTarget, std::memory_order_relaxed);
    const float rampTarget = integer ? std::round (newTarget) : newTarget;
    // A longer ramp is cut to 31 bits, so that its length cannot spill into the request mark at
    // bit 31.
    const std::uint64_t ramp = std::min<std::uint64_t> (rampSamples, rampMask);
    const std::uint64_t word = ((std::uint64_t) std::bit_cast<std::uint32_t> (rampTarget) << 32) | pendingFlag | ramp;
    pending.store (word, std::memory_order_release);
    if (requestFlag != nullptr)
        requestFlag->store (true, std::memory_order_release);
}

void ParameterSmoother::applyPendingTarget() noexcept
{
    if ((pending.load (std::memory_order_relaxed) & pendingFlag) == 0)
        return;

    const std::uint64_t word = pending.exchange (0, std::memory_order_acquire);
    if ((word & pendingFlag) == 0)
        return;

    const float newEnd = std::bit_cast<float> ((std::uint32_t) (word >> 32));
    const std::uint64_t ramp = word & rampMask;

    if (ramp == 0)
    {
        end = newEnd;
        step = 0.0f;
        remaining = 0;
        // Forces the next fill to write the new constant even when the block length has not
        // changed.
        filled = false;
        return;
    }

    // Start from wherever the running ramp has got to.
    step = (getCurrentValue() - newEnd) / (float) ramp;
    // Replaced only now, because getCurrentValue above still needed the old end. The step points
    // back from the end: 0 to 1 over 4 samples gives a step of -0.25 and the values 0, 0.25, 0.5,
    // 0.75.
    end = newEnd;
    remaining = ramp;
}

bool ParameterSmoother::fill (int numSamples) noexcept
{
    if (numSamples <= 0)
        return false;
    numSamples = std::min (numSamples, bufferSize);

    float* data = buffer.get();
    const auto n = (std::uint64_t) numSamples;

    if (remaining > 0)
    {
        const float start = getCurrentValue();
        // Each value from its own distance to the ramp's end, as getCurrentValue works it out, so
        // that a sample of the ramp has the same value wherever the host's blocks begin.
        for (int i = 0; i < numSamples; ++i)
            data[i] = end + (float) ((std::int64_t) remaining - i) * step;
        // No overshoot when the ramp ends inside the block.
        ippsThreshold_32f_I (data, numSamples, std::min (start, end), ippCmpLess);
        ippsThreshold_32f_I (data, numSamples, std::max (start, end), ippCmpGreater);
        // remaining is unsigned, so a block that outlasts the ramp sets it to 0 instead of
        // subtracting below zero.
        remaining = n >= remaining ? 0 : remaining - n;
        filled = false;
        return true;
    }

    if (! filled || filledCount != n)
    {
        ippsSet_32f (end, data, numSamples);
        filled = true;
        filledCount = n;
        return true;
    }

    return false;
}

ParameterValue::ParameterValue (bool smoothed, bool integerTargets) : integer (integerTargets)
{
    if (smoothed)
        smoother = std::make_unique<ParameterSmoother>();
}

// Without a smoother the ramp length is ignored and the value is stored unrounded, whatever
// integer says.
void ParameterValue::set (float newValue, std::uint64_t rampSamples)
{
    if (smoother != nullptr)
        smoother->setTarget (newValue, rampSamples, integer);
    else
        value.store (newValue, std::memory_order_relaxed);
}
