#pragma once

#include "engine/dsp/BiquadSection.h"

#include <algorithm>
#include <cmath>

// What the section's block steps share between the files that compile them for different
// instruction sets.
namespace BiquadSectionDetail
{
// The plain recursion in double precision, in place: for blocks holding a non-finite sample and
// for the samples after the last whole block.
// Reads the design's five taps only, so any record of them will do.
template <typename Design>
inline void recursion (const Design& d, double& z1, double& z2, float* x, int n) noexcept
{
    const double b0 = d.b0, b1 = d.b1, b2 = d.b2, a1 = d.a1, a2 = d.a2;
    // The portable path filters the LFOs' one-channel smoothing this way: unrolled, four samples
    // share the loop's count and branch.
#pragma GCC unroll 4
    for (int i = 0; i < n; ++i)
    {
        const double in = x[i];
        const double y = b0 * in + z1;
        z1 = b1 * in - a1 * y + z2;
        z2 = b2 * in - a2 * y;
        x[i] = (float) y;
    }
}

using DoublePair = double __attribute__ ((vector_size (16)));
using FloatPair = float __attribute__ ((vector_size (8)));

// recursion for two channels side by side, lane by lane the same operations in the same order (so
// each channel gets the bits it gets on its own), and every section of a sample before the next
// sample, so that the sections' chains overlap. Between sections the sample is rounded to float,
// as the section-by-section recursion stores it in the buffer.
template <int Sections, typename Design>
[[gnu::always_inline]] inline void pairRecursion (const Design& d, DoublePair* z1, DoublePair* z2, float* left, float* right, int n) noexcept
{
    const DoublePair b0 = { d.b0, d.b0 }, b1 = { d.b1, d.b1 }, b2 = { d.b2, d.b2 }, a1 = { d.a1, d.a1 }, a2 = { d.a2, d.a2 };
    DoublePair w1[Sections], w2[Sections];
    for (int s = 0; s < Sections; ++s)
    {
        w1[s] = z1[s];
        w2[s] = z2[s];
    }
    for (int i = 0; i < n; ++i)
    {
        FloatPair x = { left[i], right[i] };
        for (int s = 0; s < Sections; ++s)
        {
            const DoublePair in = __builtin_convertvector (x, DoublePair);
            const DoublePair y = b0 * in + w1[s];
            w1[s] = b1 * in - a1 * y + w2[s];
            w2[s] = b2 * in - a2 * y;
            x = __builtin_convertvector (y, FloatPair);
        }
        left[i] = x[0];
        right[i] = x[1];
    }
    for (int s = 0; s < Sections; ++s)
    {
        z1[s] = w1[s];
        z2[s] = w2[s];
    }
}

using DoubleQuad = double __attribute__ ((vector_size (32)));
using FloatQuad = float __attribute__ ((vector_size (16)));

// pairRecursion<2> with the second section two samples behind the first: the lanes hold (left,
// right) of the first section at sample t and (left, right) of the second at sample t - 2, so one
// step of four lanes does the work of both sections of both channels, and the second section's
// input is the first section's output of two steps before, rounded to float as the buffer would
// hold it. Each lane runs the operations of its channel and section in the recursion's order, so
// the bits are the recursion's. Two samples rather than one keep the rounding and the lane moves
// between the sections off the chain one step waits for, which then is the recursion's own.
template <typename Design>
[[gnu::always_inline]] inline void skewedPairRecursion (const Design& d, DoublePair* z1, DoublePair* z2, float* left, float* right,
                                                        int n) noexcept
{
    constexpr int kLag = 2;
    if (n <= 0)
        return;
    const DoubleQuad b0 = { d.b0, d.b0, d.b0, d.b0 }, b1 = { d.b1, d.b1, d.b1, d.b1 }, b2 = { d.b2, d.b2, d.b2, d.b2 };
    const DoubleQuad a1 = { d.a1, d.a1, d.a1, d.a1 }, a2 = { d.a2, d.a2, d.a2, d.a2 };
    DoubleQuad w1 = { z1[0][0], z1[0][1], z1[1][0], z1[1][1] };
    DoubleQuad w2 = { z2[0][0], z2[0][1], z2[1][0], z2[1][1] };
    // The first section's outputs of the last two steps, rounded to float as the buffer holds them.
    DoublePair last {}, beforeLast {};
    FloatQuad out {};
    const auto step = [&] (FloatPair x) noexcept
    {
        const DoubleQuad in = __builtin_shufflevector (__builtin_convertvector (x, DoublePair), beforeLast, 0, 1, 2, 3);
        const DoubleQuad y = b0 * in + w1;
        w1 = b1 * in - a1 * y + w2;
        w2 = b2 * in - a2 * y;
        out = __builtin_convertvector (y, FloatQuad);
        beforeLast = last;
        last = __builtin_convertvector (__builtin_shufflevector (out, out, 0, 1), DoublePair);
    };
    // A step at the edges, where one section has no sample: its lanes run on zeros and keep their state.
    const auto edgeStep = [&] (int t) noexcept
    {
        const bool first = t < n, second = t >= kLag;
        const DoubleQuad kept1 = w1, kept2 = w2;
        step (first ? FloatPair { left[t], right[t] } : FloatPair {});
        if (! first)
        {
            w1 = __builtin_shufflevector (kept1, w1, 0, 1, 6, 7);
            w2 = __builtin_shufflevector (kept2, w2, 0, 1, 6, 7);
        }
        if (! second)
        {
            w1 = __builtin_shufflevector (w1, kept1, 0, 1, 6, 7);
            w2 = __builtin_shufflevector (w2, kept2, 0, 1, 6, 7);
        }
        else
        {
            left[t - kLag] = out[2];
            right[t - kLag] = out[3];
        }
    };

    int t = 0;
    for (; t < kLag; ++t)
        edgeStep (t);
    for (; t < n; ++t)
    {
        step (FloatPair { left[t], right[t] });
        left[t - kLag] = out[2];
        right[t - kLag] = out[3];
    }
    for (; t < n + kLag; ++t)
        edgeStep (t);

    z1[0] = DoublePair { w1[0], w1[1] };
    z1[1] = DoublePair { w1[2], w1[3] };
    z2[0] = DoublePair { w2[0], w2[1] };
    z2[1] = DoublePair { w2[2], w2[3] };
}

// The five taps the recursions read.
struct Taps
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

// Two sections of a stereo pair for the vector level in use: skewedPairRecursion where vectors hold
// four doubles, pairRecursion<2> elsewhere. The same bits either way.
void twoSectionPair (const Taps& taps, DoublePair* z1, DoublePair* z2, float* left, float* right, int n) noexcept;

// A cascade's samples from done on (after its last whole block) through the plain recursion,
// then its state words stored back in float, a pair holding a non-finite word cleared when asked.
// A channel whose input is not its buffer has its rest read from the input first. Runs of whole
// blocks, the usual ones, have no rest (and have their pairs cleared in vectors before this).
template <int Channels, int Sections>
inline void finishCascade (const BiquadSectionDesign& d, double* z1, double* z2, float* const* states, const float* const* inputs,
                           float* const* buffers, int done, int n, bool clearNonFinite) noexcept
{
    if (done < n)
    {
        for (int c = 0; c < Channels; ++c)
            if (inputs[c] != buffers[c])
                std::copy (inputs[c] + done, inputs[c] + n, buffers[c] + done);
        for (int s = 0; s < Sections; ++s)
            for (int c = 0; c < Channels; ++c)
                recursion (d, z1[c * Sections + s], z2[c * Sections + s], buffers[c] + done, n - done);
    }

    for (int k = 0; k < Channels * Sections; ++k)
    {
        const float w1 = (float) z1[k], w2 = (float) z2[k];
        const bool clear = clearNonFinite && ! (std::isfinite (w1) && std::isfinite (w2));
        states[k][0] = clear ? 0.0f : w1;
        states[k][1] = clear ? 0.0f : w2;
    }
}

// The cascade written for AVX-512 (BiquadSectionAvx512.cpp) and its AVX2 version, lane for lane the
// same arithmetic in vectors of half the width (BiquadSectionAvx2.cpp), one function per shape: one
// or two channels of one or two sections. Channels must not share memory. Through a run of designs,
// design t from block t * blocksPerDesign on (the samples after the last whole block with the last
// design), the state words stored in float and non-finite pairs cleared between designs, and after
// the last one too when clearLast is set (as a run of designs leaves them).
using WideCascade = void (*) (const BiquadSectionDesign* const* designs, int count, int blocksPerDesign, float* const* states,
                              const float* const* inputs, float* const* buffers, int n, bool clearLast) noexcept;
bool hasWide512() noexcept;
bool hasWide256() noexcept;
// The shape's cascade, or nullptr for other shapes.
WideCascade wide512Cascade (int channels, int sections) noexcept;
WideCascade wide256Cascade (int channels, int sections) noexcept;

// The cascade of shapes[channels - 1][sections - 1], or nullptr for the shapes no cascade is
// written for.
inline WideCascade shapeIn (const WideCascade (&shapes)[2][2], int channels, int sections) noexcept
{
    return channels >= 1 && channels <= 2 && sections >= 1 && sections <= 2 ? shapes[channels - 1][sections - 1] : nullptr;
}

// The shape's cascade that processBiquadCascadeRun takes on this processor, or nullptr where it
// takes another way (the portable variant, or a shape no cascade is written for). Called with
// channels that do not share memory and an interval of whole blocks, it gives the run's bits.
WideCascade chosenWideCascade (int channels, int sections) noexcept;

} // namespace BiquadSectionDetail
