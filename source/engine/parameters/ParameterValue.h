#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

// A linear ramp that writes a parameter's value for every sample of a block into its own
// buffer of bufferSize floats: the longest block a kernel processes at once (a longer host block
// reaches the kernel in pieces).
//
// Targets may be set from any thread (host automation arrives on the audio thread, the editor,
// presets and randomisation on the message thread). setTarget only publishes the request in
// one atomic word; the audio thread takes it over at the start of its next block
// (applyPendingTarget, called by ParameterList::fillBuffers), so the ramp state itself is
// touched by the audio thread alone. Several targets set between two blocks end exactly where
// the last one alone would: each new ramp starts from the value reached so far.
class ParameterSmoother
{
public:
    // Every instance holds one such buffer per smoothed parameter: kept short so that many
    // instances stay small.
    static constexpr int bufferSize = 1024;

    ParameterSmoother();
    ~ParameterSmoother();

    ParameterSmoother (const ParameterSmoother&) = delete;
    ParameterSmoother& operator= (const ParameterSmoother&) = delete;

    // Any thread. integer rounds the target (halves away from zero) before ramping to it.
    void setTarget (float newTarget, std::uint64_t rampSamples, bool integer);

    // The last target handed to setTarget, unrounded. Any thread.
    float getTarget() const noexcept { return target.load (std::memory_order_relaxed); }

    // Audio thread: starts the ramp requested since the last block, if any.
    void applyPendingTarget() noexcept;

    // Audio thread: writes numSamples values (at most bufferSize) into the buffer. Returns true when the buffer was
    // rewritten (a running ramp, or a constant whose value or block length changed).
    bool fill (int numSamples) noexcept;

    // Audio thread: the value the ramp has reached.
    float getCurrentValue() const noexcept { return end + (float) remaining * step; }

    float* getBuffer() const noexcept { return buffer.get(); }

    // Set to true after every setTarget when not null: lets the owner of many smoothers see at a
    // glance that one of them has a request waiting. Set before the smoother is shared.
    std::atomic<bool>* requestFlag = nullptr;

    // Ramp state, owned by the audio thread.
    float end = 0.0f;
    float step = 0.0f;
    std::uint64_t remaining = 0;
    bool filled = false;
    std::uint64_t filledCount = 0;

private:
    std::atomic<float> target { 0.0f };
    // Pending request: bit 31 marks a request, bits 0...30 the ramp length, the high word the
    // (rounded) target's bits.
    std::atomic<std::uint64_t> pending { 0 };
    std::unique_ptr<float[]> buffer;
};

// A parameter's current value: a smoother for smoothed parameters, a plain value otherwise.
class ParameterValue
{
public:
    ParameterValue (bool smoothed, bool integerTargets);

    // Stepped parameters change at once; smoothed ones ramp over rampSamples.
    void set (float newValue, std::uint64_t rampSamples);

    // The value last set (the target of a smoothed parameter). Any thread.
    float get() const noexcept { return smoother != nullptr ? smoother->getTarget() : value.load (std::memory_order_relaxed); }

    std::unique_ptr<ParameterSmoother> smoother;
    std::atomic<float> value { 0.0f };
    bool integer = false;
};
