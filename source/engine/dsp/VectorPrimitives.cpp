/*
 * Stateless element-by-element arithmetic on float buffers. Outside the copy, result element i
 * depends on input element i alone, which is why source and destination may be the same buffer.
 * Buffers that overlap at a shifted position work for the copy only, since elsewhere a write could
 * replace input not read yet.
 */
#include "VectorPrimitives.h"

#include "FastMath.h"

#include <cmath>
#include <cstring>

// Plain loops the compiler vectorises. In-place calls are allowed everywhere, so no
// pointer is declared __restrict; the compiler adds its own run-time overlap checks.

void ippsSet_32f (float value, float* dst, int len)
{
    for (int i = 0; i < len; ++i)
        dst[i] = value;
}

void ippsCopy_32f (const float* src, float* dst, int len)
{
    // The length is tested before the cast, since a negative len turned into size_t would become
    // an enormous byte count.
    if (len > 0 && src != dst)
        std::memmove (dst, src, sizeof (float) * (size_t) len);
}

void ippsAdd_32f_I (const float* src, float* srcDst, int len)
{
    for (int i = 0; i < len; ++i)
        srcDst[i] += src[i];
}

void ippsMul_32f_I (const float* src, float* srcDst, int len)
{
    for (int i = 0; i < len; ++i)
        srcDst[i] *= src[i];
}

void ippsSubC_32f (const float* src, float c, float* dst, int len)
{
    for (int i = 0; i < len; ++i)
        dst[i] = src[i] - c;
}

void ippsMulC_32f (const float* src, float c, float* dst, int len)
{
    for (int i = 0; i < len; ++i)
        dst[i] = src[i] * c;
}

void ippsDivC_32f (const float* src, float c, float* dst, int len)
{
    for (int i = 0; i < len; ++i)
        dst[i] = src[i] / c;
}

void ippsAddC_32f_I (float c, float* srcDst, int len)
{
    for (int i = 0; i < len; ++i)
        srcDst[i] += c;
}

void ippsMulC_32f_I (float c, float* srcDst, int len)
{
    for (int i = 0; i < len; ++i)
        srcDst[i] *= c;
}

void ippsThreshold_32f_I (float* srcDst, int len, float level, IppCmpOp relOp)
{
    // Both comparisons are false for NaN, so a NaN element passes through either branch unchanged.
    if (relOp == ippCmpLess)
    {
        for (int i = 0; i < len; ++i)
            srcDst[i] = srcDst[i] < level ? level : srcDst[i];
    }
    else
    {
        for (int i = 0; i < len; ++i)
            srcDst[i] = srcDst[i] > level ? level : srcDst[i];
    }
}

void ippsVectorSlope_32f (float* dst, int len, float offset, float slope)
{
    // Computing from i in double, rather than adding slope again and again, keeps rounding error
    // from building up along the block.
    for (int i = 0; i < len; ++i)
        dst[i] = (float) ((double) offset + (double) slope * (double) i);
}

void ippsRound_32f (const float* src, float* dst, int len)
{
    for (int i = 0; i < len; ++i)
        dst[i] = std::round (src[i]);
}

void ippsPowx_32f (const float* a, float c, float* dst, int len)
{
    // Small whole exponents multiply exactly and keep the sign of negative bases.
    if (c == 1.0f)
        return ippsCopy_32f (a, dst, len);
    if (c == 2.0f)
    {
        for (int i = 0; i < len; ++i)
            dst[i] = a[i] * a[i];
        return;
    }
    if (c == 3.0f)
    {
        for (int i = 0; i < len; ++i)
            dst[i] = a[i] * a[i] * a[i];
        return;
    }
    // Other whole exponents, zero and negative ones included, go to pow because the logarithm
    // route cannot take negative bases: -2 with c = -1 gives -0.5.
    if (c == std::trunc (c))
    {
        for (int i = 0; i < len; ++i)
            dst[i] = std::pow (a[i], c);
        return;
    }
    // Fractional exponents: defined for non-negative bases (negative ones give NaN, as pow does).
    for (int i = 0; i < len; ++i)
    {
        const float x = a[i];
        const float viaLog = FastMath::exp (c * FastMath::log (x));
        // A zero base has no finite logarithm, so its result is chosen directly: 0 for c = 0.5,
        // infinity for c = -0.5.
        dst[i] = x == 0.0f ? (c > 0.0f ? 0.0f : __builtin_inff()) : viaLog;
    }
}
