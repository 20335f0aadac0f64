#pragma once

#include "engine/dsp/BiquadCoefficients.h"
#include "engine/dsp/VectorLevel.h"

// One second-order section (transposed direct form II) prepared for block processing.
//
// The recursion costs a chain of dependent multiplies and adds per sample. Over kBlock samples
// the section is linear in its input and its two state words, so each output is a fixed
// weighted sum of the block's inputs (the impulse response) and of the state at the block's
// start (the response to each state word). Those sums are independent of each other and run
// in vector lanes; only the state carries from one block to the next, and it is taken from the
// last two samples with the recursion's own formulas. The state words mean what they mean in
// the recursion, so coefficients can change between blocks with the memory kept.
//
// The state that carries from block to block runs in double precision. In single precision the
// rounded weights would describe a slightly different filter, and near DC, where the poles of a
// low cut-off sit close to 1, that difference shows (a 20 Hz high-pass would no longer remove a
// constant). The outputs may be summed in float, the state's share included (the AVX-512 and
// AVX2 steps do): their rounding reaches those outputs only and never the state.
struct BiquadSectionDesign
{
    static constexpr int kBlock = 16;

    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    // Output k of a block started from the state (1, 0), and from (0, 1), with no input.
    alignas (64) double fromZ1[kBlock] = {};
    alignas (64) double fromZ2[kBlock] = {};
    // kBlock zeros, then the impulse response h[0...kBlock-1] in float: output k of a block gets
    // h[k - j] * x[j], which is floatImpulse[kBlock - j + k] (0 for j > k).
    alignas (64) float floatImpulse[2 * kBlock] = {};
    // The state after a block: z1 (row 0) and z2 (row 1) get endFromInput[row][j] * x[j] from
    // the inputs, and from the state before, z1 * endFromState[row] + z2 * endFromState[2 + row].
    alignas (64) double endFromInput[2][kBlock] = {};
    double endFromState[4] = {};

    // A section that passes its input through.
    BiquadSectionDesign() noexcept { set (BiquadCoefficients {}); }

    void set (const BiquadCoefficients& coefficients) noexcept;
    TARVEL_VECTORISED_MEMBER_DECLARATIONS (void, set, (const BiquadCoefficients& c))
};

// Filters buffer in place through the section; z holds the two state words and is updated.
// Blocks holding a non-finite sample run through the plain recursion, so such a sample reaches
// exactly the outputs it reaches there.
void processBiquadSection (const BiquadSectionDesign& design, float* z, float* buffer, int numSamples) noexcept;

// Filters the channels' buffers in place through the same cascade of sections; the state words
// of channel c, section s are states[c * sections + s]. Each channel gets exactly what
// processBiquadSection gives it section by section; running the channels and sections block by
// block side by side lets their recursions overlap.
void processBiquadCascade (const BiquadSectionDesign& design, int sections, int channels, float* const* states, float* const* buffers,
                           int numSamples) noexcept;

// The same, reading channel c from inputs[c] and leaving the result in buffers[c]: an input is
// either its channel's buffer or overlaps no buffer.
void processBiquadCascade (const BiquadSectionDesign& design, int sections, int channels, float* const* states, const float* const* inputs,
                           float* const* buffers, int numSamples) noexcept;

// The ways the cascade can be computed. processBiquadCascade takes wide512 where the processor has
// AVX-512, wide256 where it has AVX2 and fused multiply-adds, and portable elsewhere; tests name
// one to compare them. wide512 and wide256 give the same bits; they differ from portable only in
// rounding and agree with it on every non-finite sample. All keep the state that carries between
// blocks in double.
enum class BiquadCascadeVariant
{
    portable, // all in double, vectors as the compiler builds them for the processor's instruction set
    wide512,  // written for AVX-512: the inputs' shares of the outputs summed in float (needs avx512f and avx512dq)
    wide256   // wide512's arithmetic in AVX2 vectors (needs avx2 and fma)
};

bool isBiquadCascadeVariantAvailable (BiquadCascadeVariant variant) noexcept;

// The cascade through a run of designs: designs[t] for the samples from t * interval on (the last
// run may be shorter). After each design's samples the state words are what the filter keeps
// between calls: stored in float, and both words of a pair set to 0 when one is not finite (a
// non-finite input would otherwise stay in the recursion for good). The same bits as calling
// processBiquadCascade design by design and clearing such pairs after each call; an interval of
// whole blocks keeps the blocks of consecutive designs going side by side.
void processBiquadCascadeRun (const BiquadSectionDesign* const* designs, int interval, int sections, int channels, float* const* states,
                              const float* const* inputs, float* const* buffers, int numSamples) noexcept;

// processBiquadCascade through the given variant, which must be available.
void processBiquadCascade (BiquadCascadeVariant variant, const BiquadSectionDesign& design, int sections, int channels,
                           float* const* states, float* const* buffers, int numSamples) noexcept;
void processBiquadCascade (BiquadCascadeVariant variant, const BiquadSectionDesign& design, int sections, int channels,
                           float* const* states, const float* const* inputs, float* const* buffers, int numSamples) noexcept;
void processBiquadCascadeRun (BiquadCascadeVariant variant, const BiquadSectionDesign* const* designs, int interval, int sections,
                              int channels, float* const* states, const float* const* inputs, float* const* buffers, int numSamples) noexcept;
