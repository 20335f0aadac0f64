#pragma once

#include <cstdint>
#include <vector>

// Finds trigger positions in a block: pulse maxima (mode 0) or rising crossings (mode 1).
// The result lives in storage reserved at construction, so detection never allocates.
class TriggerDetector
{
public:
    explicit TriggerDetector (int mode = 0);

    // Positions found in values[0...count); empty for a null buffer. Valid until the next call.
    const std::vector<std::uint64_t>& detect (const float* values, int count);

    // Mode 1: compare against 0.5 instead of 0.
    bool centre = true;
    int mode;
    std::vector<std::uint64_t> triggers;
    // Last (centred) sample of the previous call.
    float last = 0.0f;

private:
    std::vector<float> scratch;
};
