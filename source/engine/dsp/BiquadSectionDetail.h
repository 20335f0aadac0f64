#pragma once

#include "engine/dsp/BiquadSection.h"

// What the section's block steps share between the files that compile them for different
// instruction sets.
namespace BiquadSectionDetail
{
// The plain recursion in double precision, in place: for blocks holding a non-finite sample and
// for the samples after the last whole block.
inline void recursion (const BiquadSectionDesign& d, double& z1, double& z2, float* x, int n) noexcept
{
    const double b0 = d.b0, b1 = d.b1, b2 = d.b2, a1 = d.a1, a2 = d.a2;
    for (int i = 0; i < n; ++i)
    {
        const double in = x[i];
        const double y = b0 * in + z1;
        z1 = b1 * in - a1 * y + z2;
        z2 = b2 * in - a2 * y;
        x[i] = (float) y;
    }
}

// The AVX2 version of the AVX-512 cascade, lane for lane the same arithmetic in vectors of half
// the width (BiquadSectionAvx2.cpp). Channels must not share memory.
bool hasWide256() noexcept;
void wide256Cascade (const BiquadSectionDesign& d, int sections, int channels, float* const* states, const float* const* inputs,
                     float* const* buffers, int n) noexcept;
} // namespace BiquadSectionDetail
