#include "engine/dsp/BiquadSection.h"
#include "engine/dsp/VectorLevel.h"
#include "engine/dsp/BiquadSectionDetail.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// The vector helpers below are always inlined into each compiled version of their caller, so a
// 64-byte vector never crosses a call between code built for different instruction sets (whose
// calling conventions for it differ).
#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
constexpr int kBlock = BiquadSectionDesign::kBlock;

// Eight doubles. GCC lowers the operations to whatever the target has (two AVX-512 lanes' worth
// of work become four SSE2 operations), lane by lane, so every version rounds alike.
using Vec8 = double __attribute__ ((vector_size (64)));

// A broadcast as one shuffle of lane 0 (a braced list of eight copies becomes eight masked
// inserts with this GCC).
[[gnu::always_inline]] inline Vec8 splat8 (double x) noexcept
{
    Vec8 v {};
    v[0] = x;
    return __builtin_shufflevector (v, v, 0, 0, 0, 0, 0, 0, 0, 0);
}

using Vec4 = double __attribute__ ((vector_size (32)));

[[gnu::always_inline]] inline Vec4 splat4 (double x) noexcept
{
    Vec4 v {};
    v[0] = x;
    return __builtin_shufflevector (v, v, 0, 0, 0, 0);
}

[[gnu::always_inline]] inline Vec8 join (Vec4 low, Vec4 high) noexcept
{
    return __builtin_shufflevector (low, high, 0, 1, 2, 3, 4, 5, 6, 7);
}

// Stores as vector stores through types that may alias what they store to. (Through memcpy, GCC
// stored some of the design's rows byte by byte from general registers in the AVX2 version.)
using StoredDoubles = double __attribute__ ((vector_size (64), aligned (8), may_alias));
using StoredFloats = float __attribute__ ((vector_size (32), aligned (4), may_alias));

[[gnu::always_inline]] inline void store8d (double* p, Vec8 v) noexcept
{
    *reinterpret_cast<StoredDoubles*> (p) = v;
}

// Eight doubles rounded to float and stored.
[[gnu::always_inline]] inline void storeFloats8 (float* p, Vec8 v) noexcept
{
    using Vec8f = float __attribute__ ((vector_size (32)));
    *reinterpret_cast<StoredFloats*> (p) = __builtin_convertvector (v, Vec8f);
}

using BiquadSectionDetail::recursion;
} // namespace

TARVEL_VECTORISED_MEMBER (void, BiquadSectionDesign, set, (const BiquadCoefficients& c), (c))
{
    b0 = c.b0;
    b1 = c.b1;
    b2 = c.b2;
    a1 = c.a1;
    a2 = c.a2;

    // Zero input from the state (1, 0): y0 = 1, y1 = -a1, y[k] = -a1 y[k-1] - a2 y[k-2]. The state
    // (0, 1) gives the same sequence one sample later.
    // The sequence doubles its length at a time without a chain of dependent steps: it obeys
    // y[k + m] = g[m] y[k] - a2 g[m - 1] y[k - 1], from m = 2 on.
    // The sequence is built in vector registers: written to memory a word at a time and read back
    // as vectors, every read would wait for the stores to drain.
    static_assert (kBlock == 16, "two samples doubled three times");
    const double g1 = -a1;
    const double g2 = a1 * a1 - a2;
    const double a2g1 = a2 * g1;
    const double g3 = g2 * g1 - a2g1;
    const double g4 = g2 * g2 - a2g1 * g1;
    // g[1...4] and g[0...3], then g[5...8] = g4 g[1...4] - a2 g3 g[0...3].
    const Vec4 upTo4 { g1, g2, g3, g4 }, before4 { 1.0, g1, g2, g3 };
    const Vec4 upTo8 = splat4 (g4) * upTo4 - splat4 (a2 * g3) * before4;
    const Vec8 first = join (before4, __builtin_shufflevector (upTo4, upTo8, 3, 4, 5, 6)); // g[0...7]
    const double g7 = upTo8[2], g8 = upTo8[3];
    // g[9...16] = g8 g[1...8] - a2 g7 g[0...7].
    const Vec8 from1 = join (upTo4, upTo8);
    const Vec8 second = splat8 (g8) * from1 - splat8 (a2 * g7) * first;
    const Vec8 fromZ1Low = first;
    const Vec8 fromZ1High = __builtin_shufflevector (from1, second, 7, 8, 9, 10, 11, 12, 13, 14); // g[8...15]
    const double g14 = second[5], g15 = second[6], g16 = second[7];

    store8d (fromZ1, fromZ1Low);
    store8d (fromZ1 + 8, fromZ1High);
    // g shifted one sample later, with 0 first.
    const Vec8 zero {};
    const Vec8 fromZ2Low = __builtin_shufflevector (zero, first, 0, 8, 9, 10, 11, 12, 13, 14);
    const Vec8 fromZ2High = __builtin_shufflevector (first, fromZ1High, 7, 8, 9, 10, 11, 12, 13, 14);
    store8d (fromZ2, fromZ2Low);
    store8d (fromZ2 + 8, fromZ2High);

    // The impulse: h0 = b0, then the state it leaves, (b1 - a1 b0, b2 - a2 b0), rings on:
    // h[k] = s1 g[k - 1] + s2 g[k - 2], the second term 0 for k = 1.
    const double s1 = b1 - a1 * b0;
    const double s2 = b2 - a2 * b0;
    Vec8 secondTerm = splat8 (s2) * __builtin_shufflevector (zero, fromZ2Low, 0, 8, 9, 10, 11, 12, 13, 14);
    secondTerm[1] = 0.0; // exactly 0, whatever the sign or value of s2
    Vec8 low = splat8 (s1) * fromZ2Low + secondTerm;
    const Vec8 high = splat8 (s1) * fromZ2High + splat8 (s2) * __builtin_shufflevector (fromZ2Low, fromZ2High, 7, 8, 9, 10, 11, 12, 13, 14);
    low[0] = b0;

    // The impulse in float after kBlock zeros, for steps that sum the inputs' shares in float.
    std::fill_n (floatImpulse, kBlock, 0.0f);
    storeFloats8 (floatImpulse + kBlock, low);
    storeFloats8 (floatImpulse + kBlock + 8, high);

    // The state after the block's last sample, as the recursion leaves it:
    //   z1 = b1 x15 + b2 x14 - a1 y15 - a2 y14,   z2 = b2 x15 - a2 y15,
    // with y14 and y15 written out as weighted sums of the inputs and of the state before. Input j
    // meets h[15 - j] in y15 and h[14 - j] in y14, and as the impulse rings on with the recursion
    // (h1 = b1 - a1 h0 and h2 = b2 - a1 h1 - a2 h0 included), its weight in z1 is h[16 - j]; in z2
    // it is -a2 h[15 - j], but b2 - a2 h0 for the last input. Likewise the state before reaches
    // z1 through g16 and g15, z2 through -a2 g15 and -a2 g14.
    const auto reversed = [] (Vec8 v) noexcept { return __builtin_shufflevector (v, v, 7, 6, 5, 4, 3, 2, 1, 0); };
    const double h16 = s1 * g15 + s2 * g14;
    Vec8 toEnd = high;
    toEnd[0] = h16;
    store8d (endFromInput[0], reversed (__builtin_shufflevector (toEnd, toEnd, 1, 2, 3, 4, 5, 6, 7, 0))); // h[16...9]
    store8d (endFromInput[0] + 8, reversed (__builtin_shufflevector (low, high, 1, 2, 3, 4, 5, 6, 7, 8))); // h[8...1]
    store8d (endFromInput[1], -splat8 (a2) * reversed (high));
    Vec8 lastInputs = -splat8 (a2) * reversed (low);
    lastInputs[7] = s2;
    store8d (endFromInput[1] + 8, lastInputs);
    endFromState[0] = g16;      // z1 from z1
    endFromState[1] = -a2 * g15; // z2 from z1
    endFromState[2] = g15;      // z1 from z2
    endFromState[3] = -a2 * g14;            // z2 from z2
}



namespace
{
// Whether two channels' buffers share memory. The wide versions take the channels' blocks in
// turns; channels sharing memory keep the order of the portable version instead.
bool channelsOverlap (int channels, float* const* buffers, int n) noexcept
{
    if (channels != 2)
        return false;
    const auto first = reinterpret_cast<std::uintptr_t> (buffers[0]), second = reinterpret_cast<std::uintptr_t> (buffers[1]);
    const auto bytes = (std::uintptr_t) std::max (n, 0) * sizeof (float);
    return first < second + bytes && second < first + bytes;
}

} // namespace

// The portable cascade: every section of every channel through the plain recursion, with the state
// in double from the float state words and back. A stereo pair (every filter of the chain) runs its
// two recursions side by side; channels sharing memory run one after the other.
TARVEL_VECTORISED (void, portableCascade, (const BiquadSectionDesign& d, int sections, int channels, float* const* states,
                   const float* const* inputs, float* const* buffers, int n), (d, sections, channels, states, inputs, buffers, n))
{
    for (int c = 0; c < channels; ++c)
        if (inputs[c] != buffers[c])
            std::copy (inputs[c], inputs[c] + std::max (n, 0), buffers[c]);

    if (channels == 2 && (sections == 1 || sections == 2) && ! channelsOverlap (channels, buffers, n))
    {
        using BiquadSectionDetail::DoublePair;
        DoublePair z1[2], z2[2];
        for (int s = 0; s < sections; ++s)
        {
            z1[s] = DoublePair { states[s][0], states[sections + s][0] };
            z2[s] = DoublePair { states[s][1], states[sections + s][1] };
        }
        if (sections == 1)
            BiquadSectionDetail::pairRecursion<1> (d, z1, z2, buffers[0], buffers[1], n);
        else
            BiquadSectionDetail::twoSectionPair ({ d.b0, d.b1, d.b2, d.a1, d.a2 }, z1, z2, buffers[0], buffers[1], n);
        for (int s = 0; s < sections; ++s)
            for (int c = 0; c < 2; ++c)
            {
                states[c * sections + s][0] = (float) z1[s][c];
                states[c * sections + s][1] = (float) z2[s][c];
            }
        return;
    }

    for (int s = 0; s < sections; ++s)
        for (int c = 0; c < channels; ++c)
        {
            float* state = states[c * sections + s];
            double z1 = state[0], z2 = state[1];
            recursion (d, z1, z2, buffers[c], n);
            state[0] = (float) z1;
            state[1] = (float) z2;
        }
}

// Four lanes of double pay where the processor has 256-bit vectors; the standard version's vectors
// hold two, and four-lane steps split in halves spill their state to memory every sample, so it
// keeps the sections' pair steps.
#if TARVEL_VECTOR_LEVELS
namespace
{
[[gnu::noinline]] void twoSectionPairStandard (const BiquadSectionDetail::Taps& t, BiquadSectionDetail::DoublePair* z1,
                                               BiquadSectionDetail::DoublePair* z2, float* left, float* right, int n) noexcept
{
    BiquadSectionDetail::pairRecursion<2> (t, z1, z2, left, right, n);
}

TARVEL_TARGET_AVX2 void twoSectionPairAvx2 (const BiquadSectionDetail::Taps& t, BiquadSectionDetail::DoublePair* z1,
                                            BiquadSectionDetail::DoublePair* z2, float* left, float* right, int n) noexcept
{
    BiquadSectionDetail::skewedPairRecursion (t, z1, z2, left, right, n);
}

TARVEL_TARGET_AVX512 void twoSectionPairAvx512 (const BiquadSectionDetail::Taps& t, BiquadSectionDetail::DoublePair* z1,
                                                BiquadSectionDetail::DoublePair* z2, float* left, float* right, int n) noexcept
{
    BiquadSectionDetail::skewedPairRecursion (t, z1, z2, left, right, n);
}
} // namespace

void BiquadSectionDetail::twoSectionPair (const Taps& t, DoublePair* z1, DoublePair* z2, float* left, float* right, int n) noexcept
{
    TARVEL_VECTOR_LEVEL_SWITCH (twoSectionPairStandard (t, z1, z2, left, right, n), twoSectionPairAvx2 (t, z1, z2, left, right, n),
                                twoSectionPairAvx512 (t, z1, z2, left, right, n))
}
#else
void BiquadSectionDetail::twoSectionPair (const Taps& t, DoublePair* z1, DoublePair* z2, float* left, float* right, int n) noexcept
{
    pairRecursion<2> (t, z1, z2, left, right, n);
}
#endif

namespace
{
// On a processor with AVX-512, wide512 runs the cascade about 1.5 to 1.8 times as fast as wide256
// (BiquadCascade_Wide512 against BiquadCascade_Wide256), which shows in the whole effect.
BiquadCascadeVariant bestVariant() noexcept
{
    if (isBiquadCascadeVariantAvailable (BiquadCascadeVariant::wide512))
        return BiquadCascadeVariant::wide512;
    if (isBiquadCascadeVariantAvailable (BiquadCascadeVariant::wide256))
        return BiquadCascadeVariant::wide256;
    return BiquadCascadeVariant::portable;
}
} // namespace

namespace
{
// A wide kind's cascades of the four shapes it is written for, looked up without a call:
// shapes[channels - 1][sections - 1].
struct WideShapes
{
    BiquadSectionDetail::WideCascade shapes[2][2] = {};

    explicit WideShapes (BiquadSectionDetail::WideCascade (*cascadeOf) (int, int)) noexcept
    {
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < 2; ++s)
                shapes[c][s] = cascadeOf (c + 1, s + 1);
    }
};

const WideShapes wide512Shapes { &BiquadSectionDetail::wide512Cascade };
const WideShapes wide256Shapes { &BiquadSectionDetail::wide256Cascade };

const WideShapes& shapesOf (BiquadCascadeVariant variant) noexcept
{
    return variant == BiquadCascadeVariant::wide512 ? wide512Shapes : wide256Shapes;
}

// A shape no cascade is written for: a section of a channel at a time, each through the whole run.
[[gnu::noinline]] void sectionBySection (const WideShapes& wide, const BiquadSectionDesign* const* designs, int count, int blocksPerDesign,
                                         int sections, int channels, float* const* states, const float* const* inputs, float* const* buffers,
                                         int n, bool clearLast) noexcept
{
    for (int s = 0; s < sections; ++s)
        for (int c = 0; c < channels; ++c)
        {
            float* state[1] = { states[c * sections + s] };
            const float* input[1] = { s == 0 ? inputs[c] : buffers[c] };
            float* buffer[1] = { buffers[c] };
            wide.shapes[0][0] (designs, count, blocksPerDesign, state, input, buffer, n, clearLast);
        }
}

// A wide cascade through a run of designs: the shapes written for it at once, others a section of a
// channel at a time.
[[gnu::always_inline]] inline void wideCascade (const WideShapes& wide, const BiquadSectionDesign* const* designs, int count,
                                                int blocksPerDesign, int sections, int channels, float* const* states,
                                                const float* const* inputs, float* const* buffers, int n, bool clearLast) noexcept
{
    if (channels >= 1 && channels <= 2 && sections >= 1 && sections <= 2)
        return wide.shapes[channels - 1][sections - 1] (designs, count, blocksPerDesign, states, inputs, buffers, n, clearLast);
    sectionBySection (wide, designs, count, blocksPerDesign, sections, channels, states, inputs, buffers, n, clearLast);
}
} // namespace

bool isBiquadCascadeVariantAvailable (BiquadCascadeVariant variant) noexcept
{
    switch (variant)
    {
        case BiquadCascadeVariant::portable:
            return true;
        case BiquadCascadeVariant::wide256:
            return BiquadSectionDetail::hasWide256();
        case BiquadCascadeVariant::wide512:
            return BiquadSectionDetail::hasWide512();
    }
    return false;
}

void processBiquadCascade (BiquadCascadeVariant variant, const BiquadSectionDesign& d, int sections, int channels, float* const* states,
                           const float* const* inputs, float* const* buffers, int n) noexcept
{
    if (variant != BiquadCascadeVariant::portable && ! channelsOverlap (channels, buffers, n))
    {
        // A run of one design.
        const BiquadSectionDesign* only[1] = { &d };
        return wideCascade (shapesOf (variant), only, 1, std::max (n / kBlock, 1), sections, channels, states, inputs, buffers, n, false);
    }
    portableCascade (d, sections, channels, states, inputs, buffers, n);
}

void processBiquadCascade (BiquadCascadeVariant variant, const BiquadSectionDesign& d, int sections, int channels, float* const* states,
                           float* const* buffers, int n) noexcept
{
    processBiquadCascade (variant, d, sections, channels, states, buffers, buffers, n);
}

namespace
{
void clearNonFiniteStates (int sections, int channels, float* const* states) noexcept
{
    for (int k = 0; k < sections * channels; ++k)
        if (! std::isfinite (states[k][0]) || ! std::isfinite (states[k][1]))
            states[k][0] = states[k][1] = 0.0f;
}
} // namespace

namespace
{
// A run through the portable cascade, or one whose channels share memory: a few channels at a time,
// each through every design (channels do not depend on each other), the non-finite state pairs
// cleared after each design.
[[gnu::noinline]] void designByDesign (BiquadCascadeVariant variant, const BiquadSectionDesign* const* designs, int count, int interval,
                                       int sections, int channels, float* const* states, const float* const* inputs, float* const* buffers,
                                       int n) noexcept
{
    constexpr int kChannelsAtOnce = 8;
    for (int first = 0; first < channels; first += kChannelsAtOnce)
    {
        const int group = std::min (kChannelsAtOnce, channels - first);
        float* const* groupStates = states + first * sections;
        for (int t = 0; t < count; ++t)
        {
            const int at = t * interval;
            const float* from[kChannelsAtOnce];
            float* to[kChannelsAtOnce];
            for (int c = 0; c < group; ++c)
            {
                from[c] = inputs[first + c] + at;
                to[c] = buffers[first + c] + at;
            }
            processBiquadCascade (variant, *designs[t], sections, group, groupStates, from, to, std::min (interval, n - at));
            clearNonFiniteStates (sections, group, groupStates);
        }
    }
}

// The run's body, in both entry points: the filters call the one without a variant for every
// block, and a call less is worth the copy. The wide cascades go straight to their shape's kernel.
[[gnu::always_inline]] inline void cascadeRun (BiquadCascadeVariant variant, const BiquadSectionDesign* const* designs, int interval,
                                               int sections, int channels, float* const* states, const float* const* inputs,
                                               float* const* buffers, int n) noexcept
{
    if (n <= 0 || interval <= 0)
        return;
    const int count = (n + interval - 1) / interval;
    if (variant != BiquadCascadeVariant::portable && interval % kBlock == 0 && ! channelsOverlap (channels, buffers, n))
    {
        // The cascade clears the non-finite pairs after the last design too.
        wideCascade (shapesOf (variant), designs, count, interval / kBlock, sections, channels, states, inputs, buffers, n, true);
        return;
    }
    designByDesign (variant, designs, count, interval, sections, channels, states, inputs, buffers, n);
}
} // namespace

void processBiquadCascadeRun (BiquadCascadeVariant variant, const BiquadSectionDesign* const* designs, int interval, int sections,
                              int channels, float* const* states, const float* const* inputs, float* const* buffers, int n) noexcept
{
    cascadeRun (variant, designs, interval, sections, channels, states, inputs, buffers, n);
}

namespace
{
const BiquadCascadeVariant chosenVariant = bestVariant();
} // namespace

void processBiquadCascadeRun (const BiquadSectionDesign* const* designs, int interval, int sections, int channels, float* const* states,
                              const float* const* inputs, float* const* buffers, int n) noexcept
{
    cascadeRun (chosenVariant, designs, interval, sections, channels, states, inputs, buffers, n);
}

BiquadSectionDetail::WideCascade BiquadSectionDetail::chosenWideCascade (int channels, int sections) noexcept
{
    return chosenVariant == BiquadCascadeVariant::portable ? nullptr : shapeIn (shapesOf (chosenVariant).shapes, channels, sections);
}

void processBiquadCascade (const BiquadSectionDesign& d, int sections, int channels, float* const* states, const float* const* inputs,
                           float* const* buffers, int n) noexcept
{
    processBiquadCascade (chosenVariant, d, sections, channels, states, inputs, buffers, n);
}

void processBiquadCascade (const BiquadSectionDesign& d, int sections, int channels, float* const* states, float* const* buffers,
                           int n) noexcept
{
    processBiquadCascade (d, sections, channels, states, buffers, buffers, n);
}

void processBiquadSection (const BiquadSectionDesign& d, float* z, float* x, int n) noexcept
{
    float* states[1] = { z };
    float* buffers[1] = { x };
    processBiquadCascade (d, 1, 1, states, buffers, n);
}
