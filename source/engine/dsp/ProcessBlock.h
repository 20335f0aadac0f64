#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

// Every work buffer holds this many samples; no block processes more in one call.
constexpr int kMaxBlockSamples = 4096;

// The length of a cell of the engine's grid: the blocks' usual sub-block (ProcessBlock::blockSize)
// and the stretch the kernel decides things once for.
constexpr int kGridCellSamples = 64;

// One parameter as a block receives it: a constant, or one value per sample of the block.
namespace DspMath
{
// The largest magnitude among n values with NaN passed over (as a running std::max of std::abs
// gives it; 0 for none). Magnitudes' bit patterns order as their values do, so an integer maximum,
// exact in any order, finds it and vectorises. Inline so that each compiled version of a caller
// gets its own vector width.
[[gnu::always_inline]] inline float largestMagnitude (const float* values, int n) noexcept
{
    // Signed: with the sign cleared every pattern is non-negative, and signed comparisons are the
    // ones every x86-64 vector unit has.
    std::int32_t m = 0;
    for (int i = 0; i < n; ++i)
    {
        std::int32_t bits;
        std::memcpy (&bits, values + i, sizeof (bits));
        bits &= 0x7fffffff;
        // A mask rather than a choice, so that the compiler keeps the loop in vector lanes.
        bits &= -(std::int32_t) (bits <= 0x7f800000);
        m = std::max (m, bits);
    }
    float largest;
    std::memcpy (&largest, &m, sizeof (largest));
    return largest;
}

// True when each of the n values equals the first as floats (-0 equals +0, a NaN anywhere after
// the first makes it false); true for n <= 1. Most moving buffers differ at the ends, which are
// compared first; the full scan has no early exit and reduces an integer, so it vectorises.
inline bool holdsOneValue (const float* values, int n) noexcept
{
    if (n <= 1)
        return true;
    const float first = values[0];
    if (values[n - 1] != first)
        return false;
    // From the first sample on, so that whole vectors cover a block (a NaN first sample has
    // already given false).
    int differing = 0;
    for (int i = 0; i < n; ++i)
        differing |= values[i] != first ? 1 : 0;
    return differing == 0;
}

// body (n), with n handed over as a constant where it is the owner's usual block, one grid cell
// (kGridCellSamples): a pass whose length is known when it is compiled runs in whole vectors, without the
// set-up and the leftovers of a length found at run time. Inline, and body must be inlined too, so
// that every compiled version of a caller gets passes of its own vector width.
template <typename Body>
[[gnu::always_inline]] inline decltype (auto) withCellLength (int n, Body&& body)
{
    if (n == kGridCellSamples)
        return body (std::integral_constant<int, kGridCellSamples>());
    return body (n);
}
} // namespace DspMath

struct ParameterInput
{
    float value = 0.0f;
    const float* buffer = nullptr;
    bool useBuffer = false;

    static ParameterInput constant (float v) noexcept { return { v, nullptr, false }; }
    static ParameterInput fromBuffer (const float* b) noexcept { return { 0.0f, b, b != nullptr }; }

    bool hasBuffer() const noexcept { return useBuffer && buffer != nullptr; }
    float at (int i) const noexcept { return hasBuffer() ? buffer[i] : value; }
    float first() const noexcept { return at (0); }

    // Writes the per-sample values into dst (a copy of the buffer, or the constant).
    void fill (float* dst, int n) const noexcept
    {
        if (hasBuffer())
            std::copy (buffer, buffer + n, dst);
        else
            std::fill (dst, dst + n, value);
    }

    // True when every sample holds the same value (always for a constant).
    bool isConstant (int n) const noexcept
    {
        return ! hasBuffer() || DspMath::holdsOneValue (buffer, n);
    }
};

struct ProcessBlockParameters
{
};

class ProcessBlock
{
public:
    virtual ~ProcessBlock() = default;

    virtual void prepare (int newNumChannels, double newSampleRate)
    {
        numChannels = newNumChannels;
        sampleRate = newSampleRate;
    }

    virtual void reset() {}

    double sampleRate = 44100.0;
    int numChannels = 2;
    // Sub-block length at which blocks driven by per-sample parameters update coefficients.
    std::uint64_t blockSize = kGridCellSamples;

protected:
    static std::vector<float> makeWorkBuffer (float initial = 0.0f) { return std::vector<float> (kMaxBlockSamples, initial); }
    static int limitLength (int n) noexcept { return std::clamp (n, 0, kMaxBlockSamples); }
};

template <typename P>
class MultiChannelProcessBlock : public ProcessBlock
{
public:
    virtual void process (float* buffer, int numSamples, int channel, const P& parameters) = 0;
};

template <typename P>
class MonoProcessBlock : public ProcessBlock
{
public:
    virtual void process (float* buffer, int numSamples, const P& parameters) = 0;
};

namespace DspMath
{
// Clamp that maps NaN to the lower bound, so a poisoned input cannot leak into block state.
inline float clampFinite (float x, float lo, float hi) noexcept { return x >= lo ? (x <= hi ? x : hi) : lo; }

inline double wrapUnit (double x) noexcept { return x - std::trunc (x); }
// x - trunc (x), written so that loops over it vectorise: below 2^23 trunc is the conversion
// to int with the sign kept (so -0.5 still gives -0.5 - -0), above it every float is whole.
// NaN and infinities give NaN, as x - trunc (x) does.
inline float wrapUnit (float x) noexcept
{
    const float whole = std::abs (x) < 8388608.0f ? std::copysign ((float) (std::int32_t) x, x) : x;
    return x - whole;
}

inline float finiteOr (float x, float fallback) noexcept { return std::isfinite (x) ? x : fallback; }
inline double finiteOr (double x, double fallback) noexcept { return std::isfinite (x) ? x : fallback; }
} // namespace DspMath
