#pragma once

#include "engine/dsp/BiquadSection.h"
#include "engine/dsp/VectorLevel.h"

// Several section designs made side by side, one per vector lane.
//
// A swept filter makes one design per update interval, and each is a chain of dependent steps
// (the tangent, the coefficients, the doubling of the zero-input response) that leaves the
// processor waiting most of the time. The update points of a whole block are known before its
// first sample is filtered, so their designs can take one lane each and wait together.
namespace BiquadDesignBatch
{
inline constexpr int kLanes = 8;

// One coefficient per lane; unused lanes hold anything finite.
struct Coefficients
{
    alignas (32) float b0[kLanes] = {};
    alignas (32) float b1[kLanes] = {};
    alignas (32) float b2[kLanes] = {};
    alignas (32) float a1[kLanes] = {};
    alignas (32) float a2[kLanes] = {};
};

// designs[i]->set with lane i's coefficients, for i < count (at most kLanes), to the bit.
void setDesigns (const Coefficients& coefficients, BiquadSectionDesign* const* designs, int count) noexcept;
TARVEL_VECTORISED_MEMBER_DECLARATIONS (void, setDesigns, (const Coefficients& c, BiquadSectionDesign* const* designs, int count))
} // namespace BiquadDesignBatch
