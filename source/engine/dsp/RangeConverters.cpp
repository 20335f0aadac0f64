#include "engine/dsp/RangeConverters.h"
#include "engine/dsp/VectorLevel.h"

#include "engine/dsp/FastMath.h"
#include "engine/dsp/VectorPrimitives.h"

#include <cmath>
#include <cstring>

// The eight-lane exp is inlined into each compiled version of its caller, so no vector crosses a
// call between code built for different instruction sets.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
constexpr float noteToHertzFactor = 8.175799f;
constexpr float noteToHertzExponent = 0.057762265f;
constexpr float hertzToNoteFactor = 17.31234f;
constexpr float hertzToNoteScale = 0.1223122f;
constexpr float lowestNote = -1500.0f;
constexpr float highestNote = 1499.0f;
} // namespace

float noteToFrequency (float note) noexcept
{
    if (note <= lowestNote)
        return 0.0f;
    if (note > highestNote)
        note = highestNote;
    return noteToHertzFactor * std::exp (noteToHertzExponent * note);
}

float frequencyToNote (float hertz) noexcept
{
    if (hertz <= 0.0f)
        return lowestNote;
    return hertzToNoteFactor * std::log (hertzToNoteScale * hertz);
}

// One pass each, with the vector primitives' operations in their order (so the same bits): the
// usual call converts one or a few values, where three calls cost more than the arithmetic.
TARVEL_VECTORISED (void, notesToFrequencies, (float* data, int count), (data, count))
{
    // Eight at a time with the vector form of exp, which gives every lane the scalar form's
    // bits: loops over the scalar form stay one value at a time in the wider versions.
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        FastMath::Vec8f v;
        std::memcpy (&v, data + i, sizeof (v));
        v = FastMath::exp (v * noteToHertzExponent) * noteToHertzFactor;
        std::memcpy (data + i, &v, sizeof (v));
    }
    // The rest (the usual call's one or two values) in one vector too: its lanes run side by
    // side where scalar calls would each wait out the polynomial.
    const int rest = count - i;
    if (rest > 0)
    {
        // Lane by lane up to the fixed count, so that the copies stay moves rather than calls.
        FastMath::Vec8f v {};
        for (int k = 0; k < 7; ++k)
            if (k < rest)
                v[k] = data[i + k];
        v = FastMath::exp (v * noteToHertzExponent) * noteToHertzFactor;
        for (int k = 0; k < 7; ++k)
            if (k < rest)
                data[i + k] = v[k];
    }
}

void frequenciesToNotes (float* data, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        data[i] = FastMath::log (data[i] * hertzToNoteScale) * hertzToNoteFactor;
}

void frequencyFromNormalised (float minimum, float maximum, float* data, int count) noexcept
{
    ippsThreshold_32f_I (data, count, 0.0f, ippCmpLess);
    ippsThreshold_32f_I (data, count, 1.0f, ippCmpGreater);
    const float lo = frequencyToNote (minimum);
    const float hi = frequencyToNote (maximum);
    ippsMulC_32f_I (hi - lo, data, count);
    ippsAddC_32f_I (lo, data, count);
    notesToFrequencies (data, count);
}

void frequencyToNormalised (float minimum, float maximum, float* data, int count) noexcept
{
    ippsThreshold_32f_I (data, count, minimum, ippCmpLess);
    ippsThreshold_32f_I (data, count, maximum, ippCmpGreater);
    frequenciesToNotes (data, count);
    const float lo = frequencyToNote (minimum);
    const float hi = frequencyToNote (maximum);
    ippsSubC_32f (data, lo, data, count);
    ippsDivC_32f (data, hi - lo, data, count);
}

void cubicFromNormalised (float minimum, float maximum, float* data, int count) noexcept
{
    ippsThreshold_32f_I (data, count, 0.0f, ippCmpLess);
    ippsThreshold_32f_I (data, count, 1.0f, ippCmpGreater);
    ippsPowx_32f (data, 3.0f, data, count);
    ippsMulC_32f_I (maximum - minimum, data, count);
    ippsAddC_32f_I (minimum, data, count);
}

void cubicToNormalised (float minimum, float maximum, float* data, int count) noexcept
{
    ippsThreshold_32f_I (data, count, minimum, ippCmpLess);
    ippsThreshold_32f_I (data, count, maximum, ippCmpGreater);
    ippsSubC_32f (data, minimum, data, count);
    ippsDivC_32f (data, maximum - minimum, data, count);
    ippsPowx_32f (data, 1.0f / 3.0f, data, count);
}

float cubicToNormalisedValue (float minimum, float maximum, float value) noexcept
{
    float x = value < minimum ? minimum : value;
    x = x > maximum ? maximum : x;
    x = (x - minimum) / (maximum - minimum);
    // The cube root as the vector primitive takes a fractional power.
    constexpr float third = 1.0f / 3.0f;
    return x == 0.0f ? 0.0f : FastMath::exp (third * FastMath::log (x));
}
