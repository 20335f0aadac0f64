/*
 * Turns a frequency, a resonance and a gain into the five coefficients of a second-order section,
 * either one design at a time or up to eight side by side. Both routes clamp the frequency, take
 * its tangent K, turn decibels into the factors Q and V, and put these into the same template, so
 * a lane and a single design go through the same operations. The shelves have formulas of their
 * own in the single route, and the eight-lane route hands them back to it. Designing also changes
 * the object's coefficients and its small caches, so two threads must not design with one object
 * at once. The sample rate has to be set before a design, since each one reads it.
 */
#include "engine/dsp/BiquadCoefficients.h"
#include "engine/dsp/VectorLevel.h"

#include "engine/dsp/BiquadDesignBatch.h"
#include "engine/dsp/DesignTangent.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <cmath>

// The lanes' arithmetic is inlined into each compiled version of its caller, so no vector crosses
// a call between code built for different instruction sets.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
using DesignTangent::pi;

// The shelves need the square root of 2V, which rationalDesign does not work out, so they are kept
// away from it.
bool isShelf (int type) noexcept
{
    return type == BiquadFilterType::LowShelf || type == BiquadFilterType::HighShelf;
}

// The types whose coefficients are rational in K, Q and V alone (all but the shelves), for one
// design (T = float) or one design per lane (a vector of floats), with the same operations either way.
template <typename T>
[[gnu::always_inline]] inline void rationalDesign (int type, bool boost, T K, T Q, T V, T& a1, T& a2, T& b0, T& b1, T& b2) noexcept
{
    const T K2 = K * K;
    const T KQ = K / Q;

    switch (type)
    {
        case BiquadFilterType::LowPass:
        case BiquadFilterType::HighPass:
        case BiquadFilterType::BandPass:
        case BiquadFilterType::Notch:
        case BiquadFilterType::AllPass:
        {
            // n divides everything by the section's a0. With K = 1 and Q = 1 it is 1/3, giving a1
            // = 0 and a2 = 1/3; the low-pass then has b = 1/3, 2/3, 1/3, and its gain at 0 Hz is
            // (4/3) / (4/3) = 1.
            const T n = 1.0f / (1.0f + KQ + K2);
            a1 = 2.0f * (K2 - 1.0f) * n;
            a2 = (1.0f - KQ + K2) * n;
            if (type == BiquadFilterType::LowPass)
            {
                b0 = K2 * n;
                b1 = 2.0f * b0;
                b2 = b0;
            }
            else if (type == BiquadFilterType::HighPass)
            {
                b0 = n;
                b1 = -2.0f * n;
                b2 = n;
            }
            else if (type == BiquadFilterType::BandPass)
            {
                b0 = KQ * n;
                b1 = T {};
                b2 = -b0;
            }
            else if (type == BiquadFilterType::Notch)
            {
                b0 = (1.0f + K2) * n;
                b1 = 2.0f * (K2 - 1.0f) * n;
                b2 = b0;
            }
            else
            {
                // An all-pass has its denominator's coefficients in reverse order as numerator,
                // which keeps the gain at 1 for every frequency.
                b0 = (1.0f - KQ + K2) * n;
                b1 = 2.0f * (K2 - 1.0f) * n;
                // Adding to T {} spreads the number over all lanes when T is a vector, where a
                // plain float could not be assigned.
                b2 = T {} + 1.0f;
                a1 = b1;
                a2 = b0;
            }
            break;
        }

        case BiquadFilterType::Bell:
        {
            // V is at least 1 and multiplies the KQ term above the line for a boost, below it for
            // a cut, so a cut is the exact inverse of the same boost. With K = Q = 1 and V = 2 the
            // gain at the centre is (4/3 - 0) / (1 - 1/3) = 2 for the boost and (3/4 - 1/4) / (1 -
            // 0) = 1/2 for the cut.
            if (boost)
            {
                const T n = 1.0f / (1.0f + KQ + K2);
                b0 = (1.0f + V * KQ + K2) * n;
                b1 = 2.0f * (K2 - 1.0f) * n;
                b2 = (1.0f - V * KQ + K2) * n;
                a1 = b1;
                a2 = (1.0f - KQ + K2) * n;
            }
            else
            {
                const T n = 1.0f / (1.0f + V * KQ + K2);
                b0 = (1.0f + KQ + K2) * n;
                b1 = 2.0f * (K2 - 1.0f) * n;
                a1 = b1;
                b2 = (1.0f - KQ + K2) * n;
                a2 = (1.0f - V * KQ + K2) * n;
            }
            break;
        }

        default:
            break;
    }
}
} // namespace

double BiquadCoefficients::piOverRate() noexcept
{
    // The valid flag makes the first call compute even if the rate has the same bits as the stored
    // initial 0. Comparing bits also lets a NaN rate match itself.
    if (! piOverRateValid || std::bit_cast<std::uint32_t> (sampleRate) != std::bit_cast<std::uint32_t> (rateOfPiOverRate))
    {
        rateOfPiOverRate = sampleRate;
        piOverRateValid = true;
        piOverRateValue = pi / (double) sampleRate;
    }
    return piOverRateValue;
}

// Remembers one value only, so alternating between two levels takes the power each time. 0 dB
// gives 1 and 20 dB gives 10.
float BiquadCoefficients::DecibelFactor::of (float dB) noexcept
{
    // Compared as bits, so that -0 and NaN are worked out as they come.
    if (! valid || std::bit_cast<std::uint32_t> (dB) != std::bit_cast<std::uint32_t> (decibels))
    {
        decibels = dB;
        factor = std::pow (10.0f, dB / 20.0f);
        valid = true;
    }
    return factor;
}

void BiquadCoefficients::compute (float frequency, float resonance, float gain, int type)
{
    if (type < BiquadFilterType::LowPass || type > BiquadFilterType::AllPass)
        return;

    // At 44100 Hz the limit is 21609 Hz, where the tangent is about 31.8; at half the rate it
    // would have no finite value.
    const double nyquistLimit = kMaxFrequencyRatio * (double) sampleRate;
    const double f = std::clamp ((double) frequency, 0.0, nyquistLimit);

    const float K = DesignTangent::ofFrequency (f, (double) sampleRate, piOverRate());
    const float Q = qFactor.of (resonance);
    const float d = type == BiquadFilterType::Bell ? gain : resonance;
    // V comes from the magnitude and the sign only picks the formula: -6 dB gives V of about 2
    // with boost false. At 0 dB V is 1, and a bell's numerator equals its denominator, so the
    // signal passes unchanged.
    const float V = vFactor.of (std::abs (d));
    const bool boost = d >= 0.0f;

    if (! isShelf (type))
    {
        rationalDesign (type, boost, K, Q, V, a1, a2, b0, b1, b2);
        return;
    }

    const float K2 = K * K;
    switch (type)
    {
        case BiquadFilterType::LowShelf:
        {
            // The roots are taken in double and rounded to float once; working in float throughout
            // could change the last bits of the coefficients.
            const float s2K = (float) (std::sqrt (2.0) * (double) K);
            const float s2VK = (float) (std::sqrt (2.0 * (double) V) * (double) K);
            // The boost has gain V at 0 Hz (4 V K2 over 4 K2) and 1 at Nyquist; the cut swaps
            // numerator and denominator for 1/V.
            if (boost)
            {
                const float n = 1.0f / (1.0f + s2K + K2);
                b0 = (1.0f + s2VK + V * K2) * n;
                b1 = 2.0f * (V * K2 - 1.0f) * n;
                b2 = (1.0f - s2VK + V * K2) * n;
                a1 = 2.0f * (K2 - 1.0f) * n;
                a2 = (1.0f - s2K + K2) * n;
            }
            else
            {
                const float n = 1.0f / (1.0f + s2VK + V * K2);
                b0 = (1.0f + s2K + K2) * n;
                b1 = 2.0f * (K2 - 1.0f) * n;
                b2 = (1.0f - s2K + K2) * n;
                a1 = 2.0f * (V * K2 - 1.0f) * n;
                a2 = (1.0f - s2VK + V * K2) * n;
            }
            break;
        }

        case BiquadFilterType::HighShelf:
        {
            const float s2K = (float) (std::sqrt (2.0) * (double) K);
            const float s2VK = (float) (std::sqrt (2.0 * (double) V) * (double) K);
            // The mirror image of the low shelf: gain 1 at 0 Hz and V at Nyquist.
            if (boost)
            {
                const float n = 1.0f / (1.0f + s2K + K2);
                b0 = (V + s2VK + K2) * n;
                b1 = 2.0f * (K2 - V) * n;
                b2 = (V - s2VK + K2) * n;
                a1 = 2.0f * (K2 - 1.0f) * n;
                a2 = (1.0f - s2K + K2) * n;
            }
            else
            {
                // Here a0 starts with V rather than 1, so V belongs in the divisor too.
                const float n = 1.0f / (V + s2VK + K2);
                b0 = (1.0f + s2K + K2) * n;
                b1 = 2.0f * (K2 - 1.0f) * n;
                b2 = (1.0f - s2K + K2) * n;
                a1 = 2.0f * (K2 - V) * n;
                a2 = (V - s2VK + K2) * n;
            }
            break;
        }

        default:
            break;
    }
}

TARVEL_VECTORISED_MEMBER (void, BiquadCoefficients, computeLanes, (const float* frequency, const float* resonance, const float* gain,
                          int type, int count, BiquadDesignBatch::Coefficients& out), (frequency, resonance, gain, type, count, out))
{
    using Vec8 = double __attribute__ ((vector_size (64)));
    using Vec8f = float __attribute__ ((vector_size (32)));
    constexpr int lanes = BiquadDesignBatch::kLanes;
    // Designs past the eighth are dropped, so a caller with more must split them. With no designs
    // or an unknown type, out keeps what it held.
    count = std::clamp (count, 0, lanes);
    if (count == 0 || type < BiquadFilterType::LowPass || type > BiquadFilterType::AllPass)
        return;

    // The lanes past count repeat the first one, so that every lane computes something harmless.
    alignas (32) float f[lanes], q[lanes], v[lanes], resonances[lanes], dBs[lanes];
    for (int i = 0; i < lanes; ++i)
    {
        // With three designs, lanes 3 to 7 copy design 0, so the padding cannot upset the
        // comparisons below.
        const int k = i < count ? i : 0;
        f[i] = frequency[k];
        resonances[i] = resonance[k];
        dBs[i] = type == BiquadFilterType::Bell ? gain[k] : resonance[k];
    }
    const bool boost = dBs[0] >= 0.0f;
    bool oneFormula = ! isShelf (type), oneResonance = true, oneGain = true;
    for (int i = 0; i < lanes; ++i)
    {
        // One call of rationalDesign takes a single boost flag for all lanes, so bells at +3 and
        // -3 dB cannot share it. A NaN counts as a cut, as in compute.
        oneFormula = oneFormula && (dBs[i] >= 0.0f) == boost;
        oneResonance = oneResonance && std::bit_cast<std::uint32_t> (resonances[i]) == std::bit_cast<std::uint32_t> (resonances[0]);
        // Signs are dropped because V depends on the magnitude alone.
        oneGain = oneGain && std::bit_cast<std::uint32_t> (std::abs (dBs[i])) == std::bit_cast<std::uint32_t> (std::abs (dBs[0]));
    }
    if (! oneFormula)
    {
        // Designs that do not share one formula are made one by one.
        for (int j = 0; j < count; ++j)
        {
            compute (frequency[j], resonance[j], gain[j], type);
            out.b0[j] = b0;
            out.b1[j] = b1;
            out.b2[j] = b2;
            out.a1[j] = a1;
            out.a2[j] = a2;
        }
        return;
    }
    // A swept filter usually keeps its resonance and gain across a block.
    for (int i = 0; i < lanes; ++i)
    {
        q[i] = oneResonance && i > 0 ? q[0] : qFactor.of (resonances[i]);
        v[i] = oneGain && i > 0 ? v[0] : vFactor.of (std::abs (dBs[i]));
    }

    // The argument of the tangent as compute forms it (std::clamp's comparisons included).
    Vec8f frequencies;
    std::memcpy (&frequencies, f, sizeof (frequencies));
    Vec8 x = __builtin_convertvector (frequencies, Vec8);
    const Vec8 zero {}, limit = zero + kMaxFrequencyRatio * (double) sampleRate;
    x = x < zero ? zero : (limit < x ? limit : x);

    // The tangent as DesignTangent::ofFrequency takes it, in every lane.
    const Vec8 argument = x * piOverRate();
    const Vec8 r = DesignTangent::approximate (argument);
    // Rounding keeps order, so if both ends of the margin round to the same float, every value
    // between them does too and K is settled. Otherwise the lane is worked out exactly.
    const Vec8 margin = r * DesignTangent::kRelativeMargin;
    const Vec8f below = __builtin_convertvector (r - margin, Vec8f), above = __builtin_convertvector (r + margin, Vec8f);
    Vec8f K = __builtin_convertvector (r, Vec8f);
    using Vec8i = std::int32_t __attribute__ ((vector_size (32)));
    using Vec8l = std::int64_t __attribute__ ((vector_size (64)));
    const Vec8l inRange = (argument >= zero) & (argument <= zero + DesignTangent::kMaxArgument);
    // Comparisons give -1 or 0 per lane, which survive the narrowing to 32 bits. A NaN fails them
    // and so counts as unsure.
    const Vec8i unsure = ~(below == above) | ~__builtin_convertvector (inRange, Vec8i);
    // Eight 32-bit flags read as four words let one test skip the loop when no lane is in doubt.
    std::uint64_t words[4];
    std::memcpy (words, &unsure, sizeof (words));
    if ((words[0] | words[1] | words[2] | words[3]) != 0)
        for (int i = 0; i < lanes; ++i)
            if (unsure[i] != 0)
                K[i] = DesignTangent::exactly (x[i], (double) sampleRate);

    // Every type that comes here has a rational design (the shelves were made one by one above);
    // the zeros only spare the compiler proving that.
    Vec8f Q, V, A1 {}, A2 {}, B0 {}, B1 {}, B2 {};
    std::memcpy (&Q, q, sizeof (Q));
    std::memcpy (&V, v, sizeof (V));
    rationalDesign (type, boost, K, Q, V, A1, A2, B0, B1, B2);
    // All eight lanes are written whatever count is, so out needs room for eight in each array.
    std::memcpy (out.a1, &A1, sizeof (A1));
    std::memcpy (out.a2, &A2, sizeof (A2));
    std::memcpy (out.b0, &B0, sizeof (B0));
    std::memcpy (out.b1, &B1, sizeof (B1));
    std::memcpy (out.b2, &B2, sizeof (B2));

    // As if compute had made the designs in turn.
    a1 = out.a1[count - 1];
    // The last real design is in lane count - 1; with three designs that is lane 2, while lane 7
    // holds a copy of the first.
    a2 = out.a2[count - 1];
    b0 = out.b0[count - 1];
    b1 = out.b1[count - 1];
    b2 = out.b2[count - 1];
}
