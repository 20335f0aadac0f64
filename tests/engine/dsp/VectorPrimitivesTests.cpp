/*
 * Runs each vector operation over small float arrays and compares the results with the same
 * arithmetic in double or with values worked out by hand. The one-input operations share a table
 * of cases: a case pairs a call with a scalar reference and a tolerance, and one checker runs it
 * out of place, in place and with length 0. Accumulation, ramps, fills and overlapping copies need
 * several buffers or offsets, so they have tests of their own.
 */
#include "engine/dsp/VectorPrimitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
// Inputs covering signs, zero, halves (rounding) and values above one.
const std::vector<float> inputs { -3.5f, -2.5f, -1.25f, -0.5f, -0.2f, 0.0f, 0.2f, 0.5f, 0.75f, 1.0f, 1.5f, 2.5f, 3.7f, 10.0f, 17.0f };

struct UnaryCase
{
    // Labels the failure messages, since all cases run through the same checks.
    const char* name;
    std::function<void (const float*, float*, int)> op;
    std::function<double (double)> reference;
    double tolerance;  // relative
};

void expectNear (double expected, float actual, double relTolerance, const char* name, size_t i)
{
    // The tolerance is relative above magnitude 1 and absolute below it, so an expected 0 still
    // has some room. At 1e-7, an expected -30 allows 3e-6 and an expected 0.2 allows 1e-7. A
    // tolerance of 0 demands the exact value.
    const double scale = std::max (1.0, std::fabs (expected));
    EXPECT_NEAR (expected, (double) actual, relTolerance * scale) << name << " at " << i;
}

void checkUnary (const UnaryCase& c)
{
    const auto& in = inputs;
    const int n = (int) in.size();

    // No reference yields 12345 for these inputs, so an element the operation fails to write shows
    // up as a mismatch.
    std::vector<float> out ((size_t) n, 12345.0f);
    c.op (in.data(), out.data(), n);
    for (size_t i = 0; i < in.size(); ++i)
        expectNear (c.reference (in[i]), out[i], c.tolerance, c.name, i);

    // With source and destination the same buffer, the results must equal the separate-buffer ones
    // exactly, whatever the case's tolerance.
    std::vector<float> inPlace = in;
    c.op (inPlace.data(), inPlace.data(), n);
    for (size_t i = 0; i < in.size(); ++i)
        EXPECT_EQ (inPlace[i], out[i]) << c.name << " in place at " << i;

    std::vector<float> untouched ((size_t) n, 7.0f);
    c.op (in.data(), untouched.data(), 0);
    for (float v : untouched)
        EXPECT_EQ (v, 7.0f) << c.name << " with length 0";
}

// Negative values are mirrored before the floor: -2.5 gives -floor(3.0) = -3, while floor(x + 0.5)
// alone would give -2.
double roundHalfAway (double x) { return x < 0 ? -std::floor (-x + 0.5) : std::floor (x + 0.5); }
} // namespace

TEST (VectorPrimitives, UnaryOperationsMatchDoubleReferences)
{
    // The in-place forms run on a copy of the source in the destination.
    const auto inPlace = [] (auto op) {
        // The operation is captured by copy because the returned lambda outlives this call's
        // parameter.
        return [op] (const float* s, float* d, int n) {
            ippsCopy_32f (s, d, n);
            op (d, n);
        };
    };
    // Round's inputs hold halves of both signs: they go away from zero.
    const std::vector<UnaryCase> cases {
        { "SubC", [] (const float* s, float* d, int n) { ippsSubC_32f (s, 1.5f, d, n); }, [] (double x) { return x - 1.5; }, 1e-7 },
        { "MulC", [] (const float* s, float* d, int n) { ippsMulC_32f (s, -3.0f, d, n); }, [] (double x) { return x * -3.0; }, 1e-7 },
        { "DivC", [] (const float* s, float* d, int n) { ippsDivC_32f (s, 4.0f, d, n); }, [] (double x) { return x / 4.0; }, 1e-7 },
        { "AddC_I", inPlace ([] (float* d, int n) { ippsAddC_32f_I (1.5f, d, n); }), [] (double x) { return x + 1.5; }, 1e-7 },
        { "MulC_I", inPlace ([] (float* d, int n) { ippsMulC_32f_I (-3.0f, d, n); }), [] (double x) { return x * -3.0; }, 1e-7 },
        { "ThresholdLess", inPlace ([] (float* d, int n) { ippsThreshold_32f_I (d, n, -0.5f, ippCmpLess); }),
          [] (double x) { return x < -0.5 ? -0.5 : x; }, 0.0 },
        { "ThresholdGreater", inPlace ([] (float* d, int n) { ippsThreshold_32f_I (d, n, 1.0f, ippCmpGreater); }),
          [] (double x) { return x > 1.0 ? 1.0 : x; }, 0.0 },
        { "Round", ippsRound_32f, roundHalfAway, 0.0 },
        { "Powx2", [] (const float* s, float* d, int n) { ippsPowx_32f (s, 2.0f, d, n); }, [] (double x) { return x * x; }, 1e-7 },
        { "Powx3", [] (const float* s, float* d, int n) { ippsPowx_32f (s, 3.0f, d, n); }, [] (double x) { return x * x * x; }, 1e-6 },
        { "Copy", ippsCopy_32f, [] (double x) { return x; }, 0.0 },
    };

    for (const auto& c : cases)
        checkUnary (c);
}

TEST (VectorPrimitives, InPlaceAccumulation)
{
    // These values and their results are exact in float, so whole vectors can be compared with ==.
    // The third element goes 1 + -4 = -3, then -3 * 8 = -24.
    const std::vector<float> a { 1.0f, 2.0f, -4.0f, 0.5f };
    const std::vector<float> b { 3.0f, -6.0f, 8.0f, 2.0f };
    std::vector<float> acc { 1.0f, 1.0f, 1.0f, 1.0f };
    ippsAdd_32f_I (a.data(), acc.data(), 4);
    EXPECT_EQ (acc, (std::vector<float> { 2.0f, 3.0f, -3.0f, 1.5f }));
    ippsMul_32f_I (b.data(), acc.data(), 4);
    EXPECT_EQ (acc, (std::vector<float> { 6.0f, -18.0f, -24.0f, 3.0f }));
    ippsAdd_32f_I (a.data(), acc.data(), 0);
    ippsMul_32f_I (b.data(), acc.data(), 0);
    EXPECT_EQ (acc, (std::vector<float> { 6.0f, -18.0f, -24.0f, 3.0f })) << "length 0";
}

TEST (VectorPrimitives, SetSlopeAndOverlappingCopy)
{
    // The fill of 1 lies outside the expected ramp, which falls from 0.5 to -1.25, so a skipped
    // element is noticed.
    std::vector<float> v (8, 1.0f);
    ippsVectorSlope_32f (v.data(), 8, 0.5f, -0.25f);
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ (v[(size_t) i], 0.5f - 0.25f * (float) i);

    // The two fills meet at index 4, and the second must leave the first four values at 3.
    ippsSet_32f (3.0f, v.data(), 4);
    ippsSet_32f (0.0f, v.data() + 4, 4);
    EXPECT_EQ (v, (std::vector<float> { 3, 3, 3, 3, 0, 0, 0, 0 }));

    std::vector<float> w { 1, 2, 3, 4, 5, 6 };
    // A plain front-to-back copy would reread elements it had already overwritten and end in 1, 2,
    // 1, 2, 1, 2.
    ippsCopy_32f (w.data(), w.data() + 2, 4);  // towards the end, overlapping
    EXPECT_EQ (w, (std::vector<float> { 1, 2, 1, 2, 3, 4 }));
}
