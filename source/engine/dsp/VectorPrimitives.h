#pragma once

// Block arithmetic on vectors of 32-bit floats.
//
// The engine was written against a commercial signal-processing library; this is our own
// implementation of exactly the operations it calls, with the semantics the callers rely on:
//  - every operation with a source and a destination may be called in place (src == dst);
//  - a length of 0 (or less) leaves every vector unchanged;
//  - thresholds compare strictly; rounding takes halves away from zero.
// Status results of the original are ignored by every caller, so these return nothing.

enum IppCmpOp
{
    ippCmpLess,
    ippCmpGreater
};

void ippsSet_32f (float value, float* dst, int len);
// Copy that allows overlapping source and destination.
void ippsCopy_32f (const float* src, float* dst, int len);

void ippsAdd_32f_I (const float* src, float* srcDst, int len);           // srcDst += src
void ippsMul_32f_I (const float* src, float* srcDst, int len);           // srcDst *= src

void ippsSubC_32f (const float* src, float c, float* dst, int len);      // src - c
void ippsMulC_32f (const float* src, float c, float* dst, int len);      // src * c
void ippsDivC_32f (const float* src, float c, float* dst, int len);      // src / c
void ippsAddC_32f_I (float c, float* srcDst, int len);
void ippsMulC_32f_I (float c, float* srcDst, int len);

// ippCmpLess raises elements below level to level; ippCmpGreater lowers elements above level.
void ippsThreshold_32f_I (float* srcDst, int len, float level, IppCmpOp relOp);

// dst[i] = offset + slope * i
void ippsVectorSlope_32f (float* dst, int len, float offset, float slope);

void ippsRound_32f (const float* src, float* dst, int len);              // halves away from zero
void ippsPowx_32f (const float* a, float c, float* dst, int len);        // a ^ c
