#include "VectorPrimitives.h"

#include "FastMath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

// Plain loops the compiler vectorises. In-place calls are allowed everywhere, so no
// pointer is declared __restrict; the compiler adds its own run-time overlap checks.

void ippInit() {}

void ippsSet_32f (float value, float* dst, int len)
{
    for (int i = 0; i < len; ++i)
        dst[i] = value;
}

void ippsZero_32f (float* dst, int len)
{
    if (len > 0)
        std::memset (dst, 0, sizeof (float) * (size_t) len);
}

void ippsCopy_32f (const float* src, float* dst, int len)
{
    if (len > 0 && src != dst)
        std::memmove (dst, src, sizeof (float) * (size_t) len);
}

void ippsMove_32f (const float* src, float* dst, int len)
{
    if (len > 0 && src != dst)
        std::memmove (dst, src, sizeof (float) * (size_t) len);
}

void ippsAdd_32f (const float* a, const float* b, float* dst, int len)
{
    for (int i = 0; i < len; ++i)
        dst[i] = a[i] + b[i];
}

void ippsSub_32f (const float* a, const float* b, float* dst, int len)
{
    for (int i = 0; i < len; ++i)
        dst[i] = b[i] - a[i];
}

void ippsMul_32f (const float* a, const float* b, float* dst, int len)
{
    for (int i = 0; i < len; ++i)
        dst[i] = a[i] * b[i];
}

void ippsDiv_32f (const float* a, const float* b, float* dst, int len)
{
    for (int i = 0; i < len; ++i)
        dst[i] = b[i] / a[i];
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

void ippsAddC_32f (const float* src, float c, float* dst, int len)
{
    for (int i = 0; i < len; ++i)
        dst[i] = src[i] + c;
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

void ippsDivCRev_32f (const float* src, float c, float* dst, int len)
{
    for (int i = 0; i < len; ++i)
        dst[i] = c / src[i];
}

void ippsSubCRev_32f (const float* src, float c, float* dst, int len)
{
    for (int i = 0; i < len; ++i)
        dst[i] = c - src[i];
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

void ippsAddProductC_32f (const float* src, float c, float* srcDst, int len)
{
    for (int i = 0; i < len; ++i)
        srcDst[i] += src[i] * c;
}

void ippsAddProduct_32f (const float* a, const float* b, float* srcDst, int len)
{
    for (int i = 0; i < len; ++i)
        srcDst[i] += a[i] * b[i];
}

void ippsThreshold_32f (const float* src, float* dst, int len, float level, IppCmpOp relOp)
{
    if (relOp == ippCmpLess)
    {
        for (int i = 0; i < len; ++i)
            dst[i] = src[i] < level ? level : src[i];
    }
    else
    {
        for (int i = 0; i < len; ++i)
            dst[i] = src[i] > level ? level : src[i];
    }
}

void ippsThreshold_32f_I (float* srcDst, int len, float level, IppCmpOp relOp)
{
    ippsThreshold_32f (srcDst, srcDst, len, level, relOp);
}

void ippsThreshold_LTVal_32f (const float* src, float* dst, int len, float level, float value)
{
    for (int i = 0; i < len; ++i)
        dst[i] = src[i] < level ? value : src[i];
}

void ippsThreshold_LTVal_32f_I (float* srcDst, int len, float level, float value)
{
    ippsThreshold_LTVal_32f (srcDst, srcDst, len, level, value);
}

void ippsThreshold_GTVal_32f (const float* src, float* dst, int len, float level, float value)
{
    for (int i = 0; i < len; ++i)
        dst[i] = src[i] > level ? value : src[i];
}

void ippsThreshold_GTVal_32f_I (float* srcDst, int len, float level, float value)
{
    ippsThreshold_GTVal_32f (srcDst, srcDst, len, level, value);
}

void ippsVectorSlope_32f (float* dst, int len, float offset, float slope)
{
    for (int i = 0; i < len; ++i)
        dst[i] = (float) ((double) offset + (double) slope * (double) i);
}

void ippsMin_32f (const float* src, int len, float* min)
{
    if (len <= 0)
        return;
    float m = src[0];
    for (int i = 1; i < len; ++i)
        m = src[i] < m ? src[i] : m;
    *min = m;
}

void ippsMax_32f (const float* src, int len, float* max)
{
    if (len <= 0)
        return;
    float m = src[0];
    for (int i = 1; i < len; ++i)
        m = src[i] > m ? src[i] : m;
    *max = m;
}

void ippsMinMax_32f (const float* src, int len, float* min, float* max)
{
    ippsMin_32f (src, len, min);
    ippsMax_32f (src, len, max);
}

void ippsMaxAbs_32f (const float* src, int len, float* maxAbs)
{
    if (len <= 0)
        return;
    float m = 0.0f;
    for (int i = 0; i < len; ++i)
    {
        const float a = std::fabs (src[i]);
        m = a > m ? a : m;
    }
    *maxAbs = m;
}

void ippsMaxIndx_32f (const float* src, int len, float* max, int* index)
{
    if (len <= 0)
        return;
    float m = src[0];
    int at = 0;
    for (int i = 1; i < len; ++i)
    {
        if (src[i] > m)
        {
            m = src[i];
            at = i;
        }
    }
    *max = m;
    *index = at;
}

void ippsSum_32f (const float* src, int len, float* sum)
{
    if (len <= 0)
    {
        *sum = 0.0f;
        return;
    }
    double s = 0.0;
    for (int i = 0; i < len; ++i)
        s += src[i];
    *sum = (float) s;
}

void ippsMinEvery_32f_I (const float* src, float* srcDst, int len)
{
    for (int i = 0; i < len; ++i)
        srcDst[i] = src[i] < srcDst[i] ? src[i] : srcDst[i];
}

void ippsMaxEvery_32f_I (const float* src, float* srcDst, int len)
{
    for (int i = 0; i < len; ++i)
        srcDst[i] = src[i] > srcDst[i] ? src[i] : srcDst[i];
}

void ippsAbs_32f (const float* src, float* dst, int len)
{
    for (int i = 0; i < len; ++i)
        dst[i] = std::fabs (src[i]);
}

void ippsAbs_32f_I (float* srcDst, int len) { ippsAbs_32f (srcDst, srcDst, len); }

void ippsSqr_32f (const float* src, float* dst, int len)
{
    for (int i = 0; i < len; ++i)
        dst[i] = src[i] * src[i];
}

void ippsSqr_32f_I (float* srcDst, int len) { ippsSqr_32f (srcDst, srcDst, len); }

void ippsSqrt_32f (const float* src, float* dst, int len)
{
    for (int i = 0; i < len; ++i)
        dst[i] = std::sqrt (src[i]);
}

void ippsSqrt_32f_I (float* srcDst, int len) { ippsSqrt_32f (srcDst, srcDst, len); }

void ippsExp_32f (const float* src, float* dst, int len)
{
    for (int i = 0; i < len; ++i)
        dst[i] = FastMath::exp (src[i]);
}

void ippsLn_32f (const float* src, float* dst, int len)
{
    for (int i = 0; i < len; ++i)
        dst[i] = FastMath::log (src[i]);
}

void ippsLog10_32f (const float* src, float* dst, int len)
{
    for (int i = 0; i < len; ++i)
        dst[i] = FastMath::log (src[i]) * 0.434294481903251828f;
}

void ippsSin_32f (const float* src, float* dst, int len)
{
    for (int i = 0; i < len; ++i)
        dst[i] = std::sin (src[i]);
}

void ippsCos_32f (const float* src, float* dst, int len)
{
    for (int i = 0; i < len; ++i)
        dst[i] = std::cos (src[i]);
}

void ippsAtan_32f (const float* src, float* dst, int len)
{
    for (int i = 0; i < len; ++i)
        dst[i] = std::atan (src[i]);
}

void ippsTanh_32f (const float* src, float* dst, int len)
{
    for (int i = 0; i < len; ++i)
        dst[i] = std::tanh (src[i]);
}

void ippsTrunc_32f (const float* src, float* dst, int len)
{
    for (int i = 0; i < len; ++i)
        dst[i] = std::trunc (src[i]);
}

void ippsRound_32f (const float* src, float* dst, int len)
{
    for (int i = 0; i < len; ++i)
        dst[i] = std::round (src[i]);
}

void ippsFloor_32f (const float* src, float* dst, int len)
{
    for (int i = 0; i < len; ++i)
        dst[i] = std::floor (src[i]);
}

void ippsCeil_32f (const float* src, float* dst, int len)
{
    for (int i = 0; i < len; ++i)
        dst[i] = std::ceil (src[i]);
}

void ippsFrac_32f (const float* src, float* dst, int len)
{
    for (int i = 0; i < len; ++i)
        dst[i] = src[i] - std::trunc (src[i]);
}

void ippsPow_32f (const float* a, const float* b, float* dst, int len)
{
    for (int i = 0; i < len; ++i)
        dst[i] = std::pow (a[i], b[i]);
}

void ippsPowx_32f (const float* a, float c, float* dst, int len)
{
    // Small whole exponents multiply exactly and keep the sign of negative bases.
    if (c == 1.0f)
        return ippsCopy_32f (a, dst, len);
    if (c == 2.0f)
        return ippsSqr_32f (a, dst, len);
    if (c == 3.0f)
    {
        for (int i = 0; i < len; ++i)
            dst[i] = a[i] * a[i] * a[i];
        return;
    }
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
        dst[i] = x == 0.0f ? (c > 0.0f ? 0.0f : __builtin_inff()) : viaLog;
    }
}

//==============================================================================
struct IppsIIRState_32f
{
    int numSections;
    // Per section: b0, b1, b2, a1, a2 (normalised), then the two state words.
    float* coefficients;
    float* delay;
};

namespace
{
constexpr size_t alignUp (size_t n) { return (n + 63u) & ~size_t (63u); }
}

void ippsIIRGetStateSize_BiQuad_32f (int numBq, int* bufferSize)
{
    const int sections = numBq > 0 ? numBq : 1;
    *bufferSize = (int) (alignUp (sizeof (IppsIIRState_32f)) + alignUp (sizeof (float) * 5u * (size_t) sections)
                         + alignUp (sizeof (float) * 2u * (size_t) sections));
}

void ippsIIRInit_BiQuad_32f (IppsIIRState_32f** state, const float* taps, int numBq, const float* dly, Ipp8u* buffer)
{
    const int sections = numBq > 0 ? numBq : 1;
    auto* s = new (buffer) IppsIIRState_32f();
    s->numSections = sections;
    s->coefficients = reinterpret_cast<float*> (buffer + alignUp (sizeof (IppsIIRState_32f)));
    s->delay = reinterpret_cast<float*> (buffer + alignUp (sizeof (IppsIIRState_32f))
                                         + alignUp (sizeof (float) * 5u * (size_t) sections));

    for (int k = 0; k < sections; ++k)
    {
        const float* t = taps + 6 * k;
        const float a0 = t[3] != 0.0f ? t[3] : 1.0f;
        float* c = s->coefficients + 5 * k;
        c[0] = t[0] / a0;
        c[1] = t[1] / a0;
        c[2] = t[2] / a0;
        c[3] = t[4] / a0;
        c[4] = t[5] / a0;
        s->delay[2 * k] = dly != nullptr ? dly[2 * k] : 0.0f;
        s->delay[2 * k + 1] = dly != nullptr ? dly[2 * k + 1] : 0.0f;
    }
    *state = s;
}

void ippsIIRGetDlyLine_32f (const IppsIIRState_32f* state, float* dly)
{
    std::memcpy (dly, state->delay, sizeof (float) * 2u * (size_t) state->numSections);
}

void ippsIIRSetDlyLine_32f (IppsIIRState_32f* state, const float* dly)
{
    std::memcpy (state->delay, dly, sizeof (float) * 2u * (size_t) state->numSections);
}

void ippsIIR_32f (const float* src, float* dst, int len, IppsIIRState_32f* state)
{
    if (len <= 0)
        return;

    const float* in = src;
    for (int k = 0; k < state->numSections; ++k)
    {
        const float* c = state->coefficients + 5 * k;
        const float b0 = c[0], b1 = c[1], b2 = c[2], a1 = c[3], a2 = c[4];
        float z1 = state->delay[2 * k];
        float z2 = state->delay[2 * k + 1];
        for (int i = 0; i < len; ++i)
        {
            const float x = in[i];
            const float y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            dst[i] = y;
        }
        state->delay[2 * k] = z1;
        state->delay[2 * k + 1] = z2;
        in = dst;
    }
}

void ippsIIR_32f_I (float* srcDst, int len, IppsIIRState_32f* state) { ippsIIR_32f (srcDst, srcDst, len, state); }

Ipp8u* ippsMalloc_8u (int len)
{
    const size_t bytes = alignUp ((size_t) (len > 0 ? len : 1));
    return static_cast<Ipp8u*> (std::aligned_alloc (64, bytes));
}

float* ippsMalloc_32f (int len)
{
    return reinterpret_cast<float*> (ippsMalloc_8u ((len > 0 ? len : 1) * (int) sizeof (float)));
}

void ippsFree (void* ptr) { std::free (ptr); }
