#pragma once

// Block arithmetic on vectors of 32-bit floats.
//
// The engine was written against a commercial signal-processing library; this is our own
// implementation of exactly the operations it calls, with the semantics the callers rely on:
//  - every operation with a source and a destination may be called in place (src == dst);
//  - a length of 0 (or less) leaves every vector unchanged;
//  - operand order is the library's: Sub(a, b) is b - a, Div(a, b) is b / a, DivCRev is c / x;
//  - thresholds compare strictly; rounding takes halves away from zero; Frac(x) = x - trunc(x);
//  - MaxIndx reports the first index on ties.
// Status results of the original are ignored by every caller, so these return nothing.

#include <cstddef>
#include <cstdint>

using Ipp8u = std::uint8_t;
using Ipp32f = float;

enum IppCmpOp
{
    ippCmpLess,
    ippCmpGreater
};

// Processor dispatch initialisation. Nothing to select here; kept so prepareToPlay can call it.
void ippInit();

void ippsSet_32f (float value, float* dst, int len);
void ippsZero_32f (float* dst, int len);
void ippsCopy_32f (const float* src, float* dst, int len);
// Copy that allows overlapping source and destination.
void ippsMove_32f (const float* src, float* dst, int len);

void ippsAdd_32f (const float* a, const float* b, float* dst, int len);  // a + b
void ippsSub_32f (const float* a, const float* b, float* dst, int len);  // b - a
void ippsMul_32f (const float* a, const float* b, float* dst, int len);  // a * b
void ippsDiv_32f (const float* a, const float* b, float* dst, int len);  // b / a
void ippsAdd_32f_I (const float* src, float* srcDst, int len);           // srcDst += src
void ippsMul_32f_I (const float* src, float* srcDst, int len);           // srcDst *= src

void ippsAddC_32f (const float* src, float c, float* dst, int len);      // src + c
void ippsSubC_32f (const float* src, float c, float* dst, int len);      // src - c
void ippsMulC_32f (const float* src, float c, float* dst, int len);      // src * c
void ippsDivC_32f (const float* src, float c, float* dst, int len);      // src / c
void ippsDivCRev_32f (const float* src, float c, float* dst, int len);   // c / src
void ippsSubCRev_32f (const float* src, float c, float* dst, int len);   // c - src
void ippsAddC_32f_I (float c, float* srcDst, int len);
void ippsMulC_32f_I (float c, float* srcDst, int len);
// dst = dst + src * c
void ippsAddProductC_32f (const float* src, float c, float* srcDst, int len);
// dst = dst + a * b
void ippsAddProduct_32f (const float* a, const float* b, float* srcDst, int len);

// ippCmpLess raises elements below level to level; ippCmpGreater lowers elements above level.
void ippsThreshold_32f (const float* src, float* dst, int len, float level, IppCmpOp relOp);
void ippsThreshold_32f_I (float* srcDst, int len, float level, IppCmpOp relOp);
// Elements strictly below (above) level are replaced by value.
void ippsThreshold_LTVal_32f (const float* src, float* dst, int len, float level, float value);
void ippsThreshold_LTVal_32f_I (float* srcDst, int len, float level, float value);
void ippsThreshold_GTVal_32f (const float* src, float* dst, int len, float level, float value);
void ippsThreshold_GTVal_32f_I (float* srcDst, int len, float level, float value);

// dst[i] = offset + slope * i
void ippsVectorSlope_32f (float* dst, int len, float offset, float slope);

// Reductions. For len <= 0 the outputs are left untouched.
void ippsMin_32f (const float* src, int len, float* min);
void ippsMax_32f (const float* src, int len, float* max);
void ippsMinMax_32f (const float* src, int len, float* min, float* max);
void ippsMaxAbs_32f (const float* src, int len, float* maxAbs);
void ippsMaxIndx_32f (const float* src, int len, float* max, int* index);
void ippsSum_32f (const float* src, int len, float* sum);

void ippsMinEvery_32f_I (const float* src, float* srcDst, int len);      // srcDst = min(src, srcDst)
void ippsMaxEvery_32f_I (const float* src, float* srcDst, int len);      // srcDst = max(src, srcDst)
void ippsAbs_32f (const float* src, float* dst, int len);
void ippsAbs_32f_I (float* srcDst, int len);
void ippsSqr_32f (const float* src, float* dst, int len);
void ippsSqr_32f_I (float* srcDst, int len);
void ippsSqrt_32f (const float* src, float* dst, int len);
void ippsSqrt_32f_I (float* srcDst, int len);

void ippsExp_32f (const float* src, float* dst, int len);
void ippsLn_32f (const float* src, float* dst, int len);
void ippsLog10_32f (const float* src, float* dst, int len);
void ippsSin_32f (const float* src, float* dst, int len);
void ippsCos_32f (const float* src, float* dst, int len);
void ippsAtan_32f (const float* src, float* dst, int len);
void ippsTanh_32f (const float* src, float* dst, int len);
void ippsTrunc_32f (const float* src, float* dst, int len);
void ippsRound_32f (const float* src, float* dst, int len);  // halves away from zero
void ippsFloor_32f (const float* src, float* dst, int len);
void ippsCeil_32f (const float* src, float* dst, int len);
void ippsFrac_32f (const float* src, float* dst, int len);   // x - trunc(x)
void ippsPow_32f (const float* a, const float* b, float* dst, int len);  // a ^ b
void ippsPowx_32f (const float* a, float c, float* dst, int len);        // a ^ c

// One-section biquad, transposed direct form II. The state lives in a caller-supplied
// buffer (from ippsMalloc_8u); re-initialising with new taps from the current delay line
// keeps the filter memory, so coefficients can change between sub-blocks without clicks.
struct IppsIIRState_32f;

void ippsIIRGetStateSize_BiQuad_32f (int numBq, int* bufferSize);
// taps: {b0, b1, b2, a0, a1, a2} per section (normalised by a0). dly: 2 floats per section
// (may be null for a zero delay line).
void ippsIIRInit_BiQuad_32f (IppsIIRState_32f** state, const float* taps, int numBq, const float* dly, Ipp8u* buffer);
void ippsIIRGetDlyLine_32f (const IppsIIRState_32f* state, float* dly);
void ippsIIRSetDlyLine_32f (IppsIIRState_32f* state, const float* dly);
void ippsIIR_32f (const float* src, float* dst, int len, IppsIIRState_32f* state);
void ippsIIR_32f_I (float* srcDst, int len, IppsIIRState_32f* state);

// 64-byte aligned allocation; release with ippsFree. Never called on the audio thread.
Ipp8u* ippsMalloc_8u (int len);
float* ippsMalloc_32f (int len);
void ippsFree (void* ptr);
