#pragma once

#include "engine/dsp/ProcessBlock.h"

namespace QandelDSP
{
// White noise from a 32-bit linear congruential sequence. Every generator starts from the same
// seed and neither prepare nor reset restarts it.
class Noise : public ProcessBlock
{
public:
    // Values in -1...1 (exclusive of 1).
    void fill (float* values, int numSamples) noexcept;

    static constexpr std::uint32_t kSeed = 404933u;
    std::uint32_t state = kSeed;
};
} // namespace QandelDSP
