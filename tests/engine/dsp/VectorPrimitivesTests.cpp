#include "engine/dsp/VectorPrimitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{
// Inputs covering signs, zero, halves (rounding) and values above one.
const std::vector<float> inputs { -3.5f, -2.5f, -1.25f, -0.5f, -0.2f, 0.0f, 0.2f, 0.5f, 0.75f, 1.0f, 1.5f, 2.5f, 3.7f, 10.0f, 17.0f };
const std::vector<float> positives { 0.001f, 0.1f, 0.5f, 1.0f, 2.0f, 3.7f, 10.0f, 100.0f, 1000.0f };
const std::vector<float> others { 2.0f, -1.0f, 0.5f, 4.0f, -2.0f, 1.0f, 3.0f, -0.25f, 8.0f, 0.125f, -4.0f, 2.0f, 1.0f, -3.0f, 0.5f };

struct UnaryCase
{
    const char* name;
    std::function<void (const float*, float*, int)> op;
    std::function<double (double)> reference;
    const std::vector<float>* data;
    double tolerance;  // relative
};

void expectNear (double expected, float actual, double relTolerance, const char* name, size_t i)
{
    const double scale = std::max (1.0, std::fabs (expected));
    EXPECT_NEAR (expected, (double) actual, relTolerance * scale) << name << " at " << i;
}

void checkUnary (const UnaryCase& c)
{
    const auto& in = *c.data;
    const int n = (int) in.size();

    std::vector<float> out ((size_t) n, 12345.0f);
    c.op (in.data(), out.data(), n);
    for (size_t i = 0; i < in.size(); ++i)
        expectNear (c.reference (in[i]), out[i], c.tolerance, c.name, i);

    std::vector<float> inPlace = in;
    c.op (inPlace.data(), inPlace.data(), n);
    for (size_t i = 0; i < in.size(); ++i)
        EXPECT_EQ (inPlace[i], out[i]) << c.name << " in place at " << i;

    std::vector<float> untouched ((size_t) n, 7.0f);
    c.op (in.data(), untouched.data(), 0);
    for (float v : untouched)
        EXPECT_EQ (v, 7.0f) << c.name << " with length 0";
}

double roundHalfAway (double x) { return x < 0 ? -std::floor (-x + 0.5) : std::floor (x + 0.5); }
} // namespace

TEST (VectorPrimitives, UnaryOperationsMatchDoubleReferences)
{
    const std::vector<UnaryCase> cases {
        { "AddC", [] (const float* s, float* d, int n) { ippsAddC_32f (s, 1.5f, d, n); }, [] (double x) { return x + 1.5; }, &inputs, 1e-7 },
        { "SubC", [] (const float* s, float* d, int n) { ippsSubC_32f (s, 1.5f, d, n); }, [] (double x) { return x - 1.5; }, &inputs, 1e-7 },
        { "MulC", [] (const float* s, float* d, int n) { ippsMulC_32f (s, -3.0f, d, n); }, [] (double x) { return x * -3.0; }, &inputs, 1e-7 },
        { "DivC", [] (const float* s, float* d, int n) { ippsDivC_32f (s, 4.0f, d, n); }, [] (double x) { return x / 4.0; }, &inputs, 1e-7 },
        { "DivCRev", [] (const float* s, float* d, int n) { ippsDivCRev_32f (s, 2.0f, d, n); }, [] (double x) { return 2.0 / x; }, &positives, 1e-6 },
        { "SubCRev", [] (const float* s, float* d, int n) { ippsSubCRev_32f (s, 2.0f, d, n); }, [] (double x) { return 2.0 - x; }, &inputs, 1e-7 },
        { "ThresholdLess", [] (const float* s, float* d, int n) { ippsThreshold_32f (s, d, n, -0.5f, ippCmpLess); },
          [] (double x) { return x < -0.5 ? -0.5 : x; }, &inputs, 0.0 },
        { "ThresholdGreater", [] (const float* s, float* d, int n) { ippsThreshold_32f (s, d, n, 1.0f, ippCmpGreater); },
          [] (double x) { return x > 1.0 ? 1.0 : x; }, &inputs, 0.0 },
        { "ThresholdLTVal", [] (const float* s, float* d, int n) { ippsThreshold_LTVal_32f (s, d, n, 0.0f, 9.0f); },
          [] (double x) { return x < 0.0 ? 9.0 : x; }, &inputs, 0.0 },
        { "ThresholdGTVal", [] (const float* s, float* d, int n) { ippsThreshold_GTVal_32f (s, d, n, 1.0f, -9.0f); },
          [] (double x) { return x > 1.0 ? -9.0 : x; }, &inputs, 0.0 },
        { "Abs", ippsAbs_32f, [] (double x) { return std::fabs (x); }, &inputs, 0.0 },
        { "Sqr", ippsSqr_32f, [] (double x) { return x * x; }, &inputs, 1e-7 },
        { "Sqrt", ippsSqrt_32f, [] (double x) { return std::sqrt (x); }, &positives, 1e-6 },
        { "Exp", ippsExp_32f, [] (double x) { return std::exp (x); }, &inputs, 1e-6 },
        { "Ln", ippsLn_32f, [] (double x) { return std::log (x); }, &positives, 1e-6 },
        { "Log10", ippsLog10_32f, [] (double x) { return std::log10 (x); }, &positives, 1e-6 },
        { "Sin", ippsSin_32f, [] (double x) { return std::sin (x); }, &inputs, 1e-6 },
        { "Cos", ippsCos_32f, [] (double x) { return std::cos (x); }, &inputs, 1e-6 },
        { "Atan", ippsAtan_32f, [] (double x) { return std::atan (x); }, &inputs, 1e-6 },
        { "Tanh", ippsTanh_32f, [] (double x) { return std::tanh (x); }, &inputs, 1e-6 },
        { "Trunc", ippsTrunc_32f, [] (double x) { return std::trunc (x); }, &inputs, 0.0 },
        { "Round", ippsRound_32f, roundHalfAway, &inputs, 0.0 },
        { "Floor", ippsFloor_32f, [] (double x) { return std::floor (x); }, &inputs, 0.0 },
        { "Ceil", ippsCeil_32f, [] (double x) { return std::ceil (x); }, &inputs, 0.0 },
        { "Frac", ippsFrac_32f, [] (double x) { return x - std::trunc (x); }, &inputs, 1e-7 },
        { "Powx", [] (const float* s, float* d, int n) { ippsPowx_32f (s, 3.0f, d, n); }, [] (double x) { return x * x * x; }, &inputs, 1e-6 },
        { "Copy", ippsCopy_32f, [] (double x) { return x; }, &inputs, 0.0 },
    };

    for (const auto& c : cases)
        checkUnary (c);
}

TEST (VectorPrimitives, RoundingAndFractionKeepTheirConventions)
{
    const float in[] = { 2.5f, -2.5f, 0.5f, -0.5f, -0.2f, 1.7f };
    float out[6];
    ippsRound_32f (in, out, 6);
    EXPECT_EQ (out[0], 3.0f);
    EXPECT_EQ (out[1], -3.0f);
    EXPECT_EQ (out[2], 1.0f);
    EXPECT_EQ (out[3], -1.0f);
    ippsFrac_32f (in, out, 6);
    EXPECT_FLOAT_EQ (out[4], -0.2f);  // the fraction keeps the sign: not x - floor(x)
    EXPECT_NEAR (out[5], 0.7f, 1e-6f);
}

TEST (VectorPrimitives, BinaryOperationsUseTheReversedOperandOrder)
{
    const std::vector<float> a { 1.0f, 2.0f, -4.0f, 0.5f };
    const std::vector<float> b { 3.0f, -6.0f, 8.0f, 2.0f };
    struct BinaryCase
    {
        const char* name;
        void (*op) (const float*, const float*, float*, int);
        std::function<double (double, double)> reference;
    };
    const std::vector<BinaryCase> cases {
        { "Add", ippsAdd_32f, [] (double x, double y) { return x + y; } },
        { "Sub", ippsSub_32f, [] (double x, double y) { return y - x; } },
        { "Mul", ippsMul_32f, [] (double x, double y) { return x * y; } },
        { "Div", ippsDiv_32f, [] (double x, double y) { return y / x; } },
    };
    for (const auto& c : cases)
    {
        std::vector<float> out (4);
        c.op (a.data(), b.data(), out.data(), 4);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_DOUBLE_EQ (c.reference (a[i], b[i]), (double) out[i]) << c.name << " at " << i;

        // In place on either operand.
        std::vector<float> second = b;
        c.op (a.data(), second.data(), second.data(), 4);
        EXPECT_EQ (second, out) << c.name << " in place";

        std::vector<float> untouched (4, 5.0f);
        c.op (a.data(), b.data(), untouched.data(), 0);
        EXPECT_EQ (untouched, std::vector<float> (4, 5.0f)) << c.name;
    }

    const float base[] = { 0.0f, 0.25f, 2.0f, 9.0f };
    const float exponent[] = { 3.0f, 0.5f, 10.0f, 0.5f };
    float out[4];
    ippsPow_32f (base, exponent, out, 4);
    EXPECT_EQ (out[0], 0.0f);
    EXPECT_FLOAT_EQ (out[1], 0.5f);
    EXPECT_FLOAT_EQ (out[2], 1024.0f);
    EXPECT_FLOAT_EQ (out[3], 3.0f);

    std::vector<float> acc { 1.0f, 1.0f, 1.0f, 1.0f };
    ippsAdd_32f_I (a.data(), acc.data(), 4);
    EXPECT_EQ (acc, (std::vector<float> { 2.0f, 3.0f, -3.0f, 1.5f }));
    ippsMul_32f_I (b.data(), acc.data(), 4);
    EXPECT_EQ (acc, (std::vector<float> { 6.0f, -18.0f, -24.0f, 3.0f }));
    ippsAddC_32f_I (1.0f, acc.data(), 4);
    EXPECT_EQ (acc, (std::vector<float> { 7.0f, -17.0f, -23.0f, 4.0f }));
}

TEST (VectorPrimitives, ReductionsFindExtremesAndFirstIndexOnTies)
{
    const float data[] = { 0.5f, -7.0f, 3.0f, 3.0f, -1.0f };
    float mn = 0, mx = 0, mxAbs = 0, best = 0;
    int index = -1;
    ippsMinMax_32f (data, 5, &mn, &mx);
    ippsMaxAbs_32f (data, 5, &mxAbs);
    ippsMaxIndx_32f (data, 5, &best, &index);
    EXPECT_EQ (mn, -7.0f);
    EXPECT_EQ (mx, 3.0f);
    EXPECT_EQ (mxAbs, 7.0f);
    EXPECT_EQ (best, 3.0f);
    EXPECT_EQ (index, 2);

    float untouched = 42.0f;
    ippsMax_32f (data, 0, &untouched);
    EXPECT_EQ (untouched, 42.0f);

    std::vector<float> a { 1.0f, 5.0f, -2.0f };
    const std::vector<float> b { 2.0f, 4.0f, -3.0f };
    ippsMinEvery_32f_I (b.data(), a.data(), 3);
    EXPECT_EQ (a, (std::vector<float> { 1.0f, 4.0f, -3.0f }));
}

TEST (VectorPrimitives, SetSlopeAndOverlappingMove)
{
    std::vector<float> v (8, 1.0f);
    ippsVectorSlope_32f (v.data(), 8, 0.5f, -0.25f);
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ (v[(size_t) i], 0.5f - 0.25f * (float) i);

    ippsSet_32f (3.0f, v.data(), 4);
    ippsZero_32f (v.data() + 4, 4);
    EXPECT_EQ (v, (std::vector<float> { 3, 3, 3, 3, 0, 0, 0, 0 }));

    std::vector<float> w { 1, 2, 3, 4, 5, 6 };
    ippsMove_32f (w.data(), w.data() + 2, 4);  // towards the end, overlapping
    EXPECT_EQ (w, (std::vector<float> { 1, 2, 1, 2, 3, 4 }));
}

TEST (VectorPrimitives, BiquadMatchesDirectFormReferenceAndKeepsMemoryAcrossReinit)
{
    // Low-pass-ish coefficients with a0 != 1 to check normalisation.
    const float taps[] = { 0.2f, 0.4f, 0.2f, 2.0f, -0.6f, 0.2f };
    int size = 0;
    ippsIIRGetStateSize_BiQuad_32f (1, &size);
    Ipp8u* buffer = ippsMalloc_8u (size);
    IppsIIRState_32f* state = nullptr;
    ippsIIRInit_BiQuad_32f (&state, taps, 1, nullptr, buffer);

    std::vector<float> x (64);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin (0.3f * (float) i) + (i == 3 ? 1.0f : 0.0f);

    // Direct form I in double precision.
    auto reference = [] (const std::vector<float>& in, const double* c) {
        std::vector<double> y (in.size());
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (size_t i = 0; i < in.size(); ++i)
        {
            y[i] = (c[0] * in[i] + c[1] * x1 + c[2] * x2 - c[4] * y1 - c[5] * y2) / c[3];
            x2 = x1;
            x1 = in[i];
            y2 = y1;
            y1 = y[i];
        }
        return y;
    };
    const double c[] = { 0.2, 0.4, 0.2, 2.0, -0.6, 0.2 };
    const auto expected = reference (x, c);

    // Process in two halves, re-initialising with the same taps from the saved delay line in
    // between: the result must be the same as one uninterrupted run.
    std::vector<float> y (64);
    ippsIIR_32f (x.data(), y.data(), 32, state);
    float delay[2];
    ippsIIRGetDlyLine_32f (state, delay);
    ippsIIRInit_BiQuad_32f (&state, taps, 1, delay, buffer);
    std::copy (x.begin() + 32, x.end(), y.begin() + 32);
    ippsIIR_32f (y.data() + 32, y.data() + 32, 32, state);  // in place

    for (size_t i = 0; i < y.size(); ++i)
        EXPECT_NEAR (expected[i], y[i], 1e-5) << i;

    ippsFree (buffer);
}
