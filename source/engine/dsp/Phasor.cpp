#include "engine/dsp/Phasor.h"
#include "engine/dsp/VectorLevel.h"

#include "engine/dsp/FastMath.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace
{
// A non-finite rate stands for 0 Hz, so it cannot poison the running phase.
inline float finiteRate (float rate) noexcept { return rate - rate == 0.0f ? rate : 0.0f; }

// increments[i] = the finite rate times scale. Returns whether every finite rate equals the
// first one: the rates are compared rather than the increments, since two different rates can
// round to the same increment and must still be summed one by one.
// n is an int, or a length the pass is compiled for.
template <typename Length>
[[gnu::always_inline]] inline bool incrementsOfRates (const float* rates, float* increments, Length n, float scale) noexcept
{
    const float first = finiteRate (rates[0]);
    int differing = 0;
    for (int i = 0; i < n; ++i)
    {
        const float rate = finiteRate (rates[i]);
        differing |= rate != first ? 1 : 0;
        increments[i] = rate * scale;
    }
    return differing == 0;
}

TARVEL_VECTORISED (bool, incrementsOf, (const float* rates, float* increments, int n, float scale), (rates, increments, n, scale))
{
    return DspMath::withCellLength (n, [=] (auto length) __attribute__ ((always_inline))
                                    { return incrementsOfRates (rates, increments, length, scale); });
}

// Whether every finite rate equals the first one, as incrementsOf finds it; a moving rate is
// told after a sample or two.
bool holdsOneRate (const float* rates, int n) noexcept
{
    const float first = finiteRate (rates[0]);
    for (int i = 1; i < n; ++i)
        if (finiteRate (rates[i]) != first)
            return false;
    return true;
}

// A ramp's phase k samples after its start: start + increment * k in double, rounded to float
// once. The product is exact, and so is a running sum of the increment kept in double (see
// sumPhases): the two give the same bits.
[[gnu::always_inline]] inline float rampPhase (float start, float increment, int k) noexcept
{
    return (float) ((double) start + (double) increment * (double) k);
}

// The phase a cell leaves to the next one: its start plus the sum of all its increments (a ramp's
// step times the cell's length), rounded once, as its own phases are, and wrapped.
inline float cellEnd (float start, double sum) noexcept
{
    return DspMath::finiteOr (DspMath::wrapUnit ((float) ((double) start + sum)), 0.0f);
}

// out[i] = the ramp's phase at sample first + i.
TARVEL_VECTORISED (void, rampFrom, (float* out, int n, float start, float increment, int first), (out, n, start, increment, first))
{
    for (int i = 0; i < n; ++i)
        out[i] = rampPhase (start, increment, first + i);
}

// A running sum's phases for the increments incrementAt (i): off the grid (sum null) summed on in
// float from start, out[i] = value, then value += increment; on the grid the cell's first phase
// (start) plus the sum of the cell's increments before the sample, kept in double and carried on
// in *sum (see PhasorBase::SumStart), rounded once as rampPhase rounds. Returns the value after
// the last of the n > 0 samples: its phase plus its increment.
template <typename IncrementAt>
[[gnu::always_inline]] inline float sumPhases (float* out, int n, float start, double* sum, IncrementAt incrementAt) noexcept
{
    if (sum == nullptr)
    {
        float value = start;
        for (int i = 0; i < n; ++i)
        {
            out[i] = value;
            value += incrementAt (i);
        }
        return value;
    }
    double cellSum = *sum;
    for (int i = 0; i < n; ++i)
    {
        out[i] = (float) ((double) start + cellSum);
        cellSum += (double) incrementAt (i);
    }
    *sum = cellSum;
    return out[n - 1] + incrementAt (n - 1);
}

TARVEL_VECTORISED (bool, allEqualTo, (const float* values, int n, float value), (values, n, value))
{
    int differing = 0;
    for (int i = 0; i < n; ++i)
        differing |= values[i] != value ? 1 : 0;
    return differing == 0;
}

// A wrapped phase, with a non-finite one read as phase 0.
[[gnu::always_inline]] inline float wrappedPhase (float x) noexcept
{
    const float wrapped = FastMath::wrapTurns (x);
    return wrapped == wrapped ? wrapped : 0.0f;
}

// x = wrappedPhase (x + offset + channelOffset), adding only the offsets that are present, in
// that order.
TARVEL_VECTORISED (void, offsetAndWrap, (float* x, int n, const float* offset, const float* channelOffset), (x, n, offset, channelOffset))
{
    if (offset != nullptr && channelOffset != nullptr)
        for (int i = 0; i < n; ++i)
            x[i] = wrappedPhase ((x[i] + offset[i]) + channelOffset[i]);
    else if (offset != nullptr || channelOffset != nullptr)
    {
        const float* added = offset != nullptr ? offset : channelOffset;
        for (int i = 0; i < n; ++i)
            x[i] = wrappedPhase (x[i] + added[i]);
    }
    else
        for (int i = 0; i < n; ++i)
            x[i] = wrappedPhase (x[i]);
}

// Which offsets a wrap adds: none, one buffer, or the time offset and then the channel offset.
enum OffsetKind
{
    noOffsets,
    oneOffset,
    bothOffsets
};

// x[i] = sin (2 pi (wrappedPhase (phaseOf (i) + offsets) + sineOffset) + quadrants pi / 2), with
// the operations of offsetAndWrap followed by those of sineOfPhases, so the bits are theirs. A
// wrapped phase lies within a turn of 0, so with a sine offset in range (see sineOffsetInRange) the
// sum needs none of the sine's checks for infinities and huge values.
template <int kind, typename PhaseOf>
[[gnu::always_inline]] inline void phasesToSines (float* x, int n, PhaseOf phaseOf, const float* a, const float* b, float sineOffset,
                                                  int quadrants) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        float phase = phaseOf (i);
        if constexpr (kind == bothOffsets)
            phase = (phase + a[i]) + b[i];
        else if constexpr (kind == oneOffset)
            phase = phase + a[i];
        x[i] = FastMath::sinOfTurnsShiftedInRange (wrappedPhase (phase) + sineOffset, quadrants);
    }
}

// The phases already in x turned into sines.
template <int kind>
[[gnu::always_inline]] inline void wrapToSines (float* x, int n, const float* a, const float* b, float sineOffset, int quadrants) noexcept
{
    phasesToSines<kind> (x, n, [x] (int i) { return x[i]; }, a, b, sineOffset, quadrants);
}

// A turn of 2 pi radians.
constexpr float kTwoPi = 6.28318530717958648f;

// The sines of phases near the anchor's: with s and c the sine and cosine of the anchor's phase
// (wrapped, with the sine's offset and quadrants), a phase p within an eighth of a turn of the
// anchor has the sine s cos d + c sin d for d = 2 pi (p - anchor). Returns false when a phase lies
// further off (or is not finite) or one of the offsets present is not 0; their samples then want
// the exact sines.
template <int kind>
[[gnu::always_inline]] inline bool allNearAnchor (const float* x, int n, const float* a, const float* b, float anchor) noexcept
{
    int far = 0;
    for (int i = 0; i < n; ++i)
    {
        far |= std::fabs (x[i] - anchor) <= 0.125f ? 0 : 1;
        if constexpr (kind != noOffsets)
            far |= a[i] != 0.0f ? 1 : 0;
        if constexpr (kind == bothOffsets)
            far |= b[i] != 0.0f ? 1 : 0;
    }
    return far == 0;
}

[[gnu::always_inline]] inline float turnedSine (float phase, float anchor, float s, float c) noexcept
{
    float sd, cd;
    FastMath::sinAndCosOfSmallAngle ((phase - anchor) * kTwoPi, sd, cd);
    return s * cd + c * sd;
}

// The phases already in x turned into sines: turned from the anchor's (see allNearAnchor) where
// a phase lies near it and its offsets are 0, exact (as wrapToSines gives them) elsewhere. Each
// sample's choice and value depend on that sample alone.
template <int kind>
[[gnu::always_inline]] inline void turnOrWrapToSines (float* x, int n, const float* a, const float* b, float anchor, float s, float c,
                                                      float sineOffset, int quadrants) noexcept
{
    if (allNearAnchor<kind> (x, n, a, b, anchor))
    {
        for (int i = 0; i < n; ++i)
            x[i] = turnedSine (x[i], anchor, s, c);
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        float phase = x[i];
        bool near = std::fabs (phase - anchor) <= 0.125f;
        const float turned = turnedSine (phase, anchor, s, c);
        if constexpr (kind == bothOffsets)
        {
            near = near && a[i] == 0.0f && b[i] == 0.0f;
            phase = (phase + a[i]) + b[i];
        }
        else if constexpr (kind == oneOffset)
        {
            near = near && a[i] == 0.0f;
            phase = phase + a[i];
        }
        const float exact = FastMath::sinOfTurnsShiftedInRange (wrappedPhase (phase) + sineOffset, quadrants);
        x[i] = near ? turned : exact;
    }
}

// The ramp's phases (as rampFrom gives them) turned into sines in the same pass.
template <int kind>
[[gnu::always_inline]] inline void rampToSines (float* x, int n, float start, float increment, int first, const float* a, const float* b,
                                                float sineOffset, int quadrants) noexcept
{
    phasesToSines<kind> (x, n, [start, increment, first] (int i) { return rampPhase (start, increment, first + i); }, a, b, sineOffset,
                         quadrants);
}

// The running sum of the increments, one sample after the other, turned into sines a chunk
// behind it: the sum is a chain of dependent additions that leaves the vector units idle, so the
// sines of one chunk are computed while the next chunk is summed. (Reading a chunk back right
// after its scalar stores would stall the vector loads until those stores retire, chunk after
// chunk.) Returns the value after the last sample. Off the grid (cellSum null) the phases are the
// sum from start in float; on the grid they are start plus the cell's sum carried on in *cellSum,
// as sumPhases gives them.
// With turn, the sines are turned from the anchor's where they can be (see turnOrWrapToSines).
template <int kind>
[[gnu::always_inline]] inline float runningSumToSines (float* x, int n, float start, double* cellSum, const float* increments, const float* a,
                                                       const float* b, float sineOffset, int quadrants, bool turn, float anchor) noexcept
{
    const float anchorTurns = wrappedPhase (anchor) + sineOffset;
    const float s = turn ? FastMath::sinOfTurnsShiftedInRange (anchorTurns, quadrants) : 0.0f;
    const float c = turn ? FastMath::sinOfTurnsShiftedInRange (anchorTurns, quadrants + 1) : 0.0f;
    constexpr int chunk = 32;
    float value = start;
    const double startInDouble = start;
    double summed = cellSum != nullptr ? *cellSum : 0.0;
    // On the grid the chain of additions only notes each sample's sum, here (two chunks, taken by
    // turns); the phases are rounded from them in vectors afterwards, out of the chain's way.
    double sums[2 * chunk];
    const auto sum = [&] (int from, int to) __attribute__ ((always_inline))
    {
        // Unrolled, the loop's own counting stops outweighing the one addition a sample.
        if (cellSum != nullptr)
        {
            double* noted = sums + (from & chunk);
            // The increments are widened in vectors first, which leaves the chain a load and an
            // addition a sample.
            double steps[chunk];
            for (int i = from; i < to; ++i)
                steps[i - from] = (double) increments[i];
#pragma GCC unroll 4
            for (int i = from; i < to; ++i)
            {
                noted[i - from] = summed;
                summed += steps[i - from];
            }
            return;
        }
#pragma GCC unroll 4
        for (int i = from; i < to; ++i)
        {
            x[i] = value;
            value += increments[i];
        }
    };
    // The phases of a chunk (or of what is left, in up to two) from their sums: start plus the sum,
    // rounded once, as sumPhases gives them. Off the grid the sum wrote them already.
    const auto round = [&] (int from, int count) __attribute__ ((always_inline))
    {
        if (cellSum == nullptr)
            return;
        for (int to = from + count; from < to; from += chunk)
        {
            const double* noted = sums + (from & chunk);
            const int part = std::min (chunk, to - from);
            for (int i = 0; i < part; ++i)
                x[from + i] = (float) (startInDouble + noted[i]);
        }
    };
    const auto sines = [&] (int from, int count) __attribute__ ((always_inline))
    {
        const float* af = a + (kind != noOffsets ? from : 0);
        const float* bf = b + (kind == bothOffsets ? from : 0);
        if (turn)
            turnOrWrapToSines<kind> (x + from, count, af, bf, anchor, s, c, sineOffset, quadrants);
        else
            wrapToSines<kind> (x + from, count, af, bf, sineOffset, quadrants);
    };

    int done = std::min (chunk, n);
    sum (0, done);
    int from = 0;
    for (; done + chunk <= n; from += chunk)
    {
        sum (done, done + chunk);
        done += chunk;
        round (from, chunk);
        sines (from, chunk);
    }
    sum (done, n);
    round (from, n - from);
    // The value after the last sample: its phase plus its increment.
    const float after = cellSum != nullptr ? x[n - 1] + increments[n - 1] : value;
    if (cellSum != nullptr)
        *cellSum = summed;
    sines (from, n - from);
    return after;
}

// The pointer moved on by `by` samples, or null.
inline const float* later (const float* p, int by) noexcept { return p != nullptr ? p + by : nullptr; }

// Offsets this small keep the sum of a wrapped phase and the offset below 2^23 turns.
bool sineOffsetInRange (float sineOffset) noexcept { return sineOffset > -4194304.0f && sineOffset < 4194304.0f; }

TARVEL_VECTORISED (void, rampSines, (float* x, int n, float start, float increment, int first, int kind, const float* a, const float* b,
                   float sineOffset, int quadrants), (x, n, start, increment, first, kind, a, b, sineOffset, quadrants))
{
    if (kind == bothOffsets)
        rampToSines<bothOffsets> (x, n, start, increment, first, a, b, sineOffset, quadrants);
    else if (kind == oneOffset)
        rampToSines<oneOffset> (x, n, start, increment, first, a, b, sineOffset, quadrants);
    else
        rampToSines<noOffsets> (x, n, start, increment, first, a, b, sineOffset, quadrants);
}

// The sine of a ramp as rampToSines<noOffsets> gives it, computed exactly only where each stride
// of the cell starts and turned on from there: sin (t + d) = sin t cos d + cos t sin d, with cos d
// and sin d of the ramp's k-th step after the stride's start in cosines[k] and sines[k]. Every
// sample depends only on its cell's start, the increment and its place in the cell, however calls
// cut the cell. stride is at most 64.
// This is the way for a time offset a: the samples whose offset is not 0 get their exact sines, as
// rampToSines<oneOffset> gives them, and those whose offset is 0 the turned sine, as without an
// offset, so an offset of zeros gives the bits of no offset at all. Without an offset
// rampCellsTurnedSines takes a cell's strides together.
[[gnu::always_inline]] inline void rampToTurnedSines (float* x, int n, float start, float increment, int first, int stride, const float* cosines,
                                                      const float* sines, const float* a, float sineOffset, int quadrants) noexcept
{
    int position = first;
    for (int i = 0; i < n;)
    {
        const int from = position - position % stride;
        const int count = std::min (n - i, from + stride - position);
        const float turns = wrappedPhase (rampPhase (start, increment, from)) + sineOffset;
        const float s = FastMath::sinOfTurnsShiftedInRange (turns, quadrants);
        const float c = FastMath::sinOfTurnsShiftedInRange (turns, quadrants + 1);
        const float* cosineSteps = cosines + (position - from);
        const float* sineSteps = sines + (position - from);
        float* out = x + i;
        rampToSines<oneOffset> (out, count, start, increment, position, a + i, nullptr, sineOffset, quadrants);
        for (int k = 0; k < count; ++k)
            out[k] = a[i + k] == 0.0f ? s * cosineSteps[k] + c * sineSteps[k] : out[k];
        i += count;
        position += count;
    }
}

// out[k] = s cosineSteps[k] + c sineSteps[k]: the sine with cosine c turned on by the steps. The
// steps are the phasor's own tables, never the output, which spares the loop its overlap checks.
[[gnu::always_inline]] inline void turnOn (float* __restrict out, int n, float s, float c, const float* __restrict cosineSteps,
                                           const float* __restrict sineSteps) noexcept
{
    for (int k = 0; k < n; ++k)
        out[k] = s * cosineSteps[k] + c * sineSteps[k];
}

// rampCellsSines for a ramp without offsets whose sines are turned (stride above 0), with the same
// bits: the cells and strides are walked first, noting where each stride's piece lies and the
// phase its sines start from; the first sines of up to kPieces pieces are then computed side by
// side in vectors, and each piece turned on from them. (One stride after the other, each stride's
// two sines, its division and its loops' set-up cost four times its 64 samples' turning.)
[[gnu::always_inline]] inline float rampCellsTurnedSines (float* x, int n, float start, float increment, int first, int cell, float sineOffset,
                                                          int quadrants, float* anchor, int stride, const float* cosines, const float* sines) noexcept
{
    constexpr int kPieces = 64;
    float phases[kPieces], s[kPieces], c[kPieces];
    int at[kPieces], step[kPieces], length[kPieces];
    int pieces = 0;
    const auto turnPieces = [&] () __attribute__ ((always_inline))
    {
        // The pieces' first phases are wrapped here, in vectors, rather than one by one as noted.
        for (int j = 0; j < pieces; ++j)
        {
            const float turns = wrappedPhase (phases[j]) + sineOffset;
            s[j] = FastMath::sinOfTurnsShiftedInRange (turns, quadrants);
            c[j] = FastMath::sinOfTurnsShiftedInRange (turns, quadrants + 1);
        }
        // A piece that is a whole stride of 64 (a grid cell of a slow LFO) has a length the loop is
        // compiled for: whole vectors, without the set-up and the leftovers of one found at run time.
        for (int j = 0; j < pieces; ++j)
            if (length[j] == 64)
                turnOn (x + at[j], 64, s[j], c[j], cosines, sines);
            else
                turnOn (x + at[j], length[j], s[j], c[j], cosines + step[j], sines + step[j]);
        pieces = 0;
    };

    // A call of one whole cell of a single stride (a slow LFO's usual block): its one piece, as
    // the walk below notes and turns it.
    if (first == 0 && n == 64 && cell == 64 && stride == 64)
    {
        const float turns = wrappedPhase (rampPhase (start, increment, 0)) + sineOffset;
        turnOn (x, 64, FastMath::sinOfTurnsShiftedInRange (turns, quadrants), FastMath::sinOfTurnsShiftedInRange (turns, quadrants + 1), cosines,
                sines);
        *anchor = start;
        return cellEnd (start, (double) increment * (double) cell);
    }

    // Strides are powers of two (8 ... 64).
    const int strideMask = stride - 1;
    float value = start;
    int position = first;
    for (int i = 0; i < n;)
    {
        const int count = std::min (n - i, cell - position);
        // The cell's samples i ... i + count - 1 at position ... in it, stride by stride.
        for (int done = 0, p = position; done < count;)
        {
            const int from = p - (p & strideMask);
            const int part = std::min (count - done, from + stride - p);
            if (pieces == kPieces)
                turnPieces();
            phases[pieces] = rampPhase (value, increment, from);
            at[pieces] = i + done;
            step[pieces] = p - from;
            length[pieces] = part;
            ++pieces;
            done += part;
            p += part;
        }
        *anchor = value;
        i += count;
        position += count;
        if (position < cell)
        {
            turnPieces();
            return rampPhase (value, increment, position);
        }
        value = cellEnd (value, (double) increment * (double) cell);
        position = 0;
    }
    turnPieces();
    return value;
}

// cosines[k] = cos (k radians) and sines[k] = sin (k radians) for k = 0 ... 63; accurate where
// k radians lies within pi / 4 of 0.
TARVEL_VECTORISED (void, turnsOfSteps, (float* cosines, float* sines, float radians), (cosines, sines, radians))
{
    for (int k = 0; k < 64; ++k)
        FastMath::sinAndCosOfSmallAngle (radians * (float) k, sines[k], cosines[k]);
}

// The ramps of consecutive grid cells turned into sines in one pass: the first cell's ramp starts
// from start at its sample first, each later one from the wrapped value after the cell before,
// as calls of one cell each would give them. Returns the value after the last sample (wrapped when
// it ends a cell) and leaves the last cell's start in anchor.
// With a stride above 0 (and no channel offset) the sines are turned on from each stride's start
// with the steps' cosines and sines (see rampToTurnedSines).
[[gnu::always_inline]] inline float rampCellsSinesOf (float* x, int n, float start, float increment, int first, int cell, int kind, const float* a,
                                                     const float* b, float sineOffset, int quadrants, float* anchor, int stride,
                                                     const float* cosines, const float* sines) noexcept
{
    if (stride > 0 && kind == noOffsets)
        return rampCellsTurnedSines (x, n, start, increment, first, cell, sineOffset, quadrants, anchor, stride, cosines, sines);
    float value = start;
    int position = first;
    for (int i = 0; i < n;)
    {
        const int count = std::min (n - i, cell - position);
        const float* ai = a != nullptr ? a + i : nullptr;
        const float* bi = b != nullptr ? b + i : nullptr;
        if (kind == bothOffsets)
            rampToSines<bothOffsets> (x + i, count, value, increment, position, ai, bi, sineOffset, quadrants);
        else if (stride > 0)
            rampToTurnedSines (x + i, count, value, increment, position, stride, cosines, sines, ai, sineOffset, quadrants);
        else if (kind == oneOffset)
            rampToSines<oneOffset> (x + i, count, value, increment, position, ai, bi, sineOffset, quadrants);
        else
            rampToSines<noOffsets> (x + i, count, value, increment, position, ai, bi, sineOffset, quadrants);
        *anchor = value;
        i += count;
        position += count;
        if (position < cell)
            return rampPhase (value, increment, position);
        value = cellEnd (value, (double) increment * (double) cell);
        position = 0;
    }
    return value;
}

// The arguments of the two functions below, handed to the version for the vector level in use as
// one reference: passed one by one, most of them would go through the stack twice on the way.
struct RampCellsCall
{
    float* x;
    int n;
    float start, increment;
    int first, cell, kind;
    const float* a;
    const float* b;
    float sineOffset;
    int quadrants;
    float* anchor;
    int stride;
    const float* cosines;
    const float* sines;
};

struct RunningSumCall
{
    float* x;
    int n;
    float value;
    double* sum;
    const float* increments;
    int kind;
    const float* a;
    const float* b;
    float sineOffset;
    int quadrants;
    bool turn;
    float anchor;
};

TARVEL_VECTORISED (float, rampCellsSines, (const RampCellsCall& c), (c))
{
    return rampCellsSinesOf (c.x, c.n, c.start, c.increment, c.first, c.cell, c.kind, c.a, c.b, c.sineOffset, c.quadrants, c.anchor, c.stride,
                             c.cosines, c.sines);
}

[[gnu::always_inline]] inline float runningSumSinesOf (float* x, int n, float value, double* sum, const float* increments, int kind,
                                                      const float* a, const float* b, float sineOffset, int quadrants, bool turn,
                                                      float anchor) noexcept
{
    if (kind == bothOffsets)
        return runningSumToSines<bothOffsets> (x, n, value, sum, increments, a, b, sineOffset, quadrants, turn, anchor);
    if (kind == oneOffset)
        return runningSumToSines<oneOffset> (x, n, value, sum, increments, a, b, sineOffset, quadrants, turn, anchor);
    return runningSumToSines<noOffsets> (x, n, value, sum, increments, a, b, sineOffset, quadrants, turn, anchor);
}

// The sines of a running sum from value, or on the grid (sum not null) of value plus the cell's
// sum so far (see sumPhases).
TARVEL_VECTORISED (float, runningSumSines, (const RunningSumCall& c), (c))
{
    return runningSumSinesOf (c.x, c.n, c.value, c.sum, c.increments, c.kind, c.a, c.b, c.sineOffset, c.quadrants, c.turn, c.anchor);
}

// Whole grid cells of a running sum, one after the other, as calls of one cell each give them:
// each cell sums its increments from 0 in double from its first phase (its anchor too), and hands
// the next one its start and sum, rounded once and wrapped. Returns the phase after the last cell
// and leaves the last cell's start and sum in lastStart and lastSum.
// first is the first cell's call: its n is the cell's length and its value the start; each cell
// gets its own sum and anchor, so first's are not read.
struct RunningSumCellsCall
{
    RunningSumCall first;
    int cells;
    float* lastStart;
    double* lastSum;
};

// The cells of c, each of length cell: c.first.n, or that as a constant the passes are compiled for.
template <typename Length>
[[gnu::always_inline]] inline float runningSumCellsSinesOf (const RunningSumCellsCall& c, Length cell) noexcept
{
    const RunningSumCall& f = c.first;
    float value = f.value;
    for (int k = 0; k < c.cells; ++k)
    {
        const int at = k * cell;
        double sum = 0.0;
        runningSumSinesOf (f.x + at, cell, value, &sum, f.increments + at, f.kind, later (f.a, at), later (f.b, at), f.sineOffset, f.quadrants,
                           f.turn, value);
        *c.lastStart = value;
        *c.lastSum = sum;
        value = cellEnd (value, sum);
    }
    return value;
}

TARVEL_VECTORISED (float, runningSumCellsSines, (const RunningSumCellsCall& c), (c))
{
    // Each pass over a cell of the owner's usual length is whole vectors.
    return DspMath::withCellLength (c.first.n, [&c] (auto length) __attribute__ ((always_inline)) { return runningSumCellsSinesOf (c, length); });
}

// Song-locked phases, wrapped in double precision so that phases far into a song keep their
// resolution.
TARVEL_VECTORISED (void, songPhases, (float* out, int n, double position, double step, double beatsPerCycle), (out, n, position, step,
                   beatsPerCycle))
{
    for (int i = 0; i < n; ++i)
        out[i] = (float) DspMath::wrapUnit ((position + step * (double) i) / beatsPerCycle);
}
} // namespace

template <typename P>
PhasorBase<P>::PhasorBase()
    : shaper (std::make_unique<Waveshaper>()), detector (std::make_unique<TriggerDetector> (0)),
      accumulator (std::vector<float> (kMaxBlockSamples, 0.0f))
{
    shaper->type = WaveshaperType::Fold;
    shaper->positiveFold = true;
}

template <typename P>
void PhasorBase<P>::prepare (int channels, double rate)
{
    ProcessBlock::prepare (channels, rate);
    sampleScale = (float) (1.0 / this->sampleRate);
    shaper->prepare (channels, rate);
    phases.resize ((size_t) std::max (channels, 0), 0.0f);
    cellStarts.resize (phases.size(), 0.0f);
    cellSteps.resize (phases.size(), std::numeric_limits<float>::quiet_NaN());
    cellSums.resize (phases.size(), 0.0);
}

template <typename P>
void PhasorBase<P>::reset()
{
    shaper->reset();
    std::fill (phases.begin(), phases.end(), 0.0f);
    std::fill (cellStarts.begin(), cellStarts.end(), 0.0f);
    std::fill (cellSteps.begin(), cellSteps.end(), std::numeric_limits<float>::quiet_NaN());
    std::fill (cellSums.begin(), cellSums.end(), 0.0);
}

template <typename P>
void PhasorBase<P>::resetPhase (int channel)
{
    if (channel >= 0 && (size_t) channel < phases.size())
    {
        phases[(size_t) channel] = 0.0f;
        cellSteps[(size_t) channel] = std::numeric_limits<float>::quiet_NaN();
    }
}

template <typename P>
typename PhasorBase<P>::RampStart PhasorBase<P>::rampStart (int channel, float increment) noexcept
{
    const float phase = phases[(size_t) channel];
    float& step = cellSteps[(size_t) channel];
    if (cellPosition <= 0)
    {
        cellStarts[(size_t) channel] = phase;
        step = increment;
        return { phase, 0, true };
    }
    if (std::bit_cast<std::uint32_t> (step) == std::bit_cast<std::uint32_t> (increment))
        return { cellStarts[(size_t) channel], cellPosition, true };
    return { phase, 0, false };
}

template <typename P>
inline typename PhasorBase<P>::SumStart PhasorBase<P>::sumStart (int channel) noexcept
{
    float& step = cellSteps[(size_t) channel];
    if (cellPosition < 0)
    {
        step = std::numeric_limits<float>::quiet_NaN();
        return { phases[(size_t) channel], nullptr };
    }
    double& sum = cellSums[(size_t) channel];
    if (cellPosition == 0)
    {
        cellStarts[(size_t) channel] = phases[(size_t) channel];
        sum = 0.0;
    }
    else if (step == step)
    {
        // The cell so far is a ramp of this step: its sum, exact in double.
        sum = (double) step * (double) cellPosition;
    }
    step = std::numeric_limits<float>::quiet_NaN();
    return { cellStarts[(size_t) channel], &sum };
}

template <typename P>
template <typename Piece>
void PhasorBase<P>::byCells (int n, bool possible, Piece&& piece)
{
    if (cellPosition < 0 || ! possible)
    {
        piece (0, n);
        return;
    }
    const int cell = (int) std::clamp<std::uint64_t> (this->blockSize, 1, kMaxBlockSamples);
    int position = cellPosition % cell;
    for (int at = 0; at < n;)
    {
        const int count = std::min (n - at, cell - position);
        cellPosition = position;
        piece (at, count);
        at += count;
        position = (position + count) % cell;
    }
    cellPosition = position;
}

template <typename P>
inline void PhasorBase<P>::finishCall (int channel, float next, int n) noexcept
{
    const bool endsCell = cellPosition < 0 || (std::uint64_t) cellPosition + (std::uint64_t) n >= this->blockSize;
    if (cellPosition < 0 || ! endsCell)
    {
        phases[(size_t) channel] = DspMath::finiteOr (endsCell ? DspMath::wrapUnit (next) : next, 0.0f);
        return;
    }
    const float step = cellSteps[(size_t) channel];
    phases[(size_t) channel] = cellEnd (cellStarts[(size_t) channel],
                                        step == step ? (double) step * (double) (cellPosition + n) : cellSums[(size_t) channel]);
}

template <typename P>
void PhasorBase<P>::setSynced (bool shouldRestartAtTriggers)
{
    synced = shouldRestartAtTriggers;
}

template <typename P>
void PhasorBase<P>::accumulateConstant (float* out, int n, int channel, float rate)
{
    const float increment = (float) ((double) DspMath::finiteOr (rate, 0.0f) / this->sampleRate);
    const RampStart start = rampStart (channel, increment);
    if (start.ramp)
        rampFrom (out, n, start.value, increment, start.first);
    else
    {
        const SumStart sum = sumStart (channel);
        sumPhases (out, n, sum.value, sum.sum, [increment] (int) { return increment; });
    }
    finishCall (channel, out[n - 1] + increment, n);
}

template <typename P>
template <typename Segment>
float PhasorBase<P>::accumulateSegments (int n, int channel, const float* trigger, Segment&& segment)
{
    const float phase = phases[(size_t) channel];
    if (! synced || trigger == nullptr)
        return segment (0, n, phase);

    const auto& positions = detector->detect (trigger, n);
    float value = trigger[0] > 0.0f ? 0.0f : phase;
    int from = 0;
    for (const auto position : positions)
    {
        const int to = (int) position;
        segment (from, to, value);
        value = 0.0f;
        from = to;
    }
    return segment (from, n, value);
}

template <typename P>
void PhasorBase<P>::accumulateUniform (float* out, int n, int channel, float rate, float lastRate, const float* trigger)
{
    const float scale = sampleScale;
    const float increment = finiteRate (rate) * scale;

    if (synced && trigger != nullptr)
    {
        // Each segment is a ramp from its start value; the value after it continues the ramp.
        sumStart (channel);
        accumulateSegments (n, channel, trigger, [&] (int from, int to, float value)
                            {
                                rampFrom (out + from, to - from, value, increment, 0);
                                return to > from ? out[to - 1] + increment : value;
                            });
    }
    else
    {
        const RampStart start = rampStart (channel, increment);
        if (start.ramp)
            rampFrom (out, n, start.value, increment, start.first);
        else
        {
            const SumStart sum = sumStart (channel);
            sumPhases (out, n, sum.value, sum.sum, [increment] (int) { return increment; });
        }
    }

    finishCall (channel, out[n - 1] + finiteRate (lastRate) * scale, n);
}

template <typename P>
void PhasorBase<P>::accumulateBuffer (float* out, int n, int channel, const float* rateInput, const float* trigger)
{
    // rateInput may be out: the increments go to the work buffer first.
    float* increments = accumulator.data();
    const float scale = sampleScale;
    if (incrementsOf (rateInput, increments, n, scale))
    {
        accumulateUniform (out, n, channel, rateInput[0], rateInput[n - 1], trigger);
        return;
    }

    // A running sum, one sample after the other: the order of the additions is part of the result.
    const SumStart start = sumStart (channel);
    if (! (synced && trigger != nullptr))
        sumPhases (out, n, start.value, start.sum, [increments] (int i) { return increments[i]; });
    else
        accumulateSegments (n, channel, trigger, [&] (int from, int to, float value)
                            {
                                return to > from ? sumPhases (out + from, to - from, value, nullptr, [&] (int i) { return increments[from + i]; })
                                                 : value;
                            });

    finishCall (channel, out[n - 1] + increments[n - 1], n);
}

template <typename P>
bool PhasorBase<P>::shapeLeavesPhases (const float* shape, int n) const noexcept
{
    // The fold passes its input through when its amount is 0 throughout the block (and nothing
    // else is switched on in it).
    return shaper->type == WaveshaperType::Fold && ! shaper->addRipple && ! shaper->highPass && shape[0] == 0.0f
           && shape[n - 1] == 0.0f && allEqualTo (shape, n, 0.0f);
}

template <typename P>
bool PhasorBase<P>::onlyWrapsPhases (const P& p, int n) const noexcept
{
    return ! (synced && p.trigger != nullptr) && (p.shape == nullptr || shapeLeavesPhases (p.shape, n));
}

namespace
{
struct WrapOffsets
{
    int kind;
    const float* a;
    const float* b;
};

// The offsets in the order offsetAndWrap adds them.
WrapOffsets wrapOffsetsOf (const float* offset, const float* channelOffset) noexcept
{
    if (offset != nullptr && channelOffset != nullptr)
        return { bothOffsets, offset, channelOffset };
    if (offset != nullptr || channelOffset != nullptr)
        return { oneOffset, offset != nullptr ? offset : channelOffset, nullptr };
    return { noOffsets, nullptr, nullptr };
}
} // namespace

template <typename P>
int PhasorBase<P>::turningStride (float increment) noexcept
{
    if (! turnSines)
        return 0;
    // An increment held from call to call keeps its stride with its steps.
    if (std::bit_cast<std::uint32_t> (stepIncrement) == std::bit_cast<std::uint32_t> (increment))
        return stepStride;
    // The steps within a stride stay within an eighth of a turn (pi / 4), where their cosines and
    // sines are accurate; a stride shorter than 8 would cost more than the exact sines.
    const float perSample = std::fabs (increment);
    for (int stride = 64; stride >= 8; stride /= 2)
        if (perSample * (float) stride <= 0.125f)
        {
            turnsOfSteps (stepCosines.data(), stepSines.data(), increment * kTwoPi);
            stepIncrement = increment;
            stepStride = stride;
            return stride;
        }
    return 0;
}

// Inlined into the sine passes, whose usual call ends here.
template <typename P>
[[gnu::always_inline]] inline bool PhasorBase<P>::rampCells (float* out, int n, int channel, float increment, const float* offset,
                                                             const float* channelOffset, float sineOffset, int quadrants)
{
    if (cellPosition < 0)
        return false;
    const int cell = (int) std::clamp<std::uint64_t> (this->blockSize, 1, kMaxBlockSamples);
    cellPosition %= cell;
    const RampStart start = rampStart (channel, increment);
    if (! start.ramp)
        return false;
    const auto offsets = wrapOffsetsOf (offset, channelOffset);
    float anchor = start.value;
    const float next = rampCellsSines ({ out, n, start.value, increment, start.first, cell, offsets.kind, offsets.a, offsets.b, sineOffset,
                                         quadrants, &anchor, turningStride (increment), stepCosines.data(), stepSines.data() });
    const int end = (int) (((std::int64_t) cellPosition + n) % cell);
    phases[(size_t) channel] = DspMath::finiteOr (next, 0.0f);
    if (end != 0)
    {
        cellStarts[(size_t) channel] = anchor;
        cellSteps[(size_t) channel] = increment;
    }
    cellPosition = end;
    return true;
}

template <typename P>
void PhasorBase<P>::uniformSines (float* out, int n, int channel, float rate, float lastRate, const float* offset, const float* channelOffset,
                                  float sineOffset, int quadrants)
{
    const float scale = sampleScale;
    const float increment = finiteRate (rate) * scale;
    const auto offsets = wrapOffsetsOf (offset, channelOffset);
    const RampStart start = rampStart (channel, increment);
    if (! start.ramp)
    {
        std::fill (accumulator.begin(), accumulator.begin() + n, increment);
        const SumStart sum = sumStart (channel);
        finishCall (channel,
                    runningSumSines ({ out, n, sum.value, sum.sum, accumulator.data(), offsets.kind, offsets.a, offsets.b, sineOffset, quadrants,
                                       turnsSums(), cellStarts[(size_t) channel] }),
                    n);
        return;
    }
    const float last = rampPhase (start.value, increment, start.first + n - 1);
    rampSines (out, n, start.value, increment, start.first, offsets.kind, offsets.a, offsets.b, sineOffset, quadrants);
    finishCall (channel, last + finiteRate (lastRate) * scale, n);
}

template <typename P>
void PhasorBase<P>::postProcess (float* buffer, int numSamples, int channel, const P& p)
{
    const int n = std::clamp (numSamples, 0, kMaxBlockSamples);
    if (n == 0)
        return;

    const float* channelOffset = p.channelOffsets != nullptr ? p.channelOffsets[channel] : nullptr;

    // Wrapping twice gives what wrapping once gives, so a shape that changes nothing is left out
    // together with the wrap before it.
    if (p.shape == nullptr || shapeLeavesPhases (p.shape, n))
    {
        offsetAndWrap (buffer, n, p.offset, channelOffset);
        return;
    }

    if (p.offset != nullptr)
        for (int i = 0; i < n; ++i)
            buffer[i] += p.offset[i];

    if (channelOffset != nullptr)
        for (int i = 0; i < n; ++i)
            buffer[i] += channelOffset[i];

    for (int i = 0; i < n; ++i)
        buffer[i] = DspMath::wrapUnit (buffer[i]);
    shaper->process (buffer, n, channel, WaveshaperParameters { ParameterInput::fromBuffer (p.shape), {}, {}, {} });

    // A non-finite offset or shape reads as phase 0.
    offsetAndWrap (buffer, n, nullptr, nullptr);
}

template class PhasorBase<PhasorParameters>;
template class PhasorBase<BeatPhasorParameters>;

void Phasor::process (float* buffer, int numSamples, int channel, const PhasorParameters& p)
{
    const int n = limitLength (numSamples);
    if (n == 0 || channel < 0 || (size_t) channel >= phases.size())
        return;

    byCells (n, cellsPossible (p.trigger, p.channelOffsets), [&] (int at, int count)
             {
                 if (p.rate.hasBuffer())
                     accumulateBuffer (buffer + at, count, channel, p.rate.buffer + at, later (p.trigger, at));
                 else
                     accumulateConstant (buffer + at, count, channel, p.rate.value);
             });

    postProcess (buffer, n, channel, p);
}

bool Phasor::processSine (float* buffer, int numSamples, int channel, const PhasorParameters& p, float sineOffset, int quadrants)
{
    const int n = limitLength (numSamples);
    if (n == 0 || channel < 0 || (size_t) channel >= phases.size() || ! sineOffsetInRange (sineOffset) || ! onlyWrapsPhases (p, n))
        return false;

    const float* channelOffset = p.channelOffsets != nullptr ? p.channelOffsets[channel] : nullptr;
    const bool cells = cellsPossible (p.trigger, p.channelOffsets);
    if (! p.rate.hasBuffer())
    {
        // What accumulateConstant gives.
        const float increment = (float) ((double) DspMath::finiteOr (p.rate.value, 0.0f) / sampleRate);
        if (cells && rampCells (buffer, n, channel, increment, p.offset, channelOffset, sineOffset, quadrants))
            return true;
        byCells (n, cells, [&] (int at, int count)
                 {
                     const auto offsets = wrapOffsetsOf (later (p.offset, at), later (channelOffset, at));
                     float* out = buffer + at;
                     const RampStart start = rampStart (channel, increment);
                     if (! start.ramp)
                     {
                         std::fill (accumulator.begin(), accumulator.begin() + count, increment);
                         const SumStart sum = sumStart (channel);
                         finishCall (channel,
                                     runningSumSines ({ out, count, sum.value, sum.sum, accumulator.data(), offsets.kind, offsets.a, offsets.b,
                                                        sineOffset, quadrants, turnsSums(), cellStarts[(size_t) channel] }),
                                     count);
                         return;
                     }
                     const float last = rampPhase (start.value, increment, start.first + count - 1);
                     rampSines (out, count, start.value, increment, start.first, offsets.kind, offsets.a, offsets.b, sineOffset, quadrants);
                     finishCall (channel, last + increment, count);
                 });
        return true;
    }

    const float* rates = p.rate.buffer;
    float* increments = accumulator.data();
    if (incrementsOf (rates, increments, n, sampleScale))
    {
        if (cells && rampCells (buffer, n, channel, finiteRate (rates[0]) * sampleScale, p.offset, channelOffset, sineOffset, quadrants))
            return true;
        byCells (n, cells, [&] (int at, int count)
                 {
                     uniformSines (buffer + at, count, channel, rates[at], rates[at + count - 1], later (p.offset, at), later (channelOffset, at),
                                   sineOffset, quadrants);
                 });
        return true;
    }

    // The rate moves somewhere in the call, but a cell of it may still hold one rate throughout
    // (a rate held at one of its limits): such a cell is a ramp with turned sines, as it is when a
    // call holds just that cell. At the lowest rates a running sum's increments are a few units of
    // the phase's last place, rounded alike every sample, so it runs measurably slower than the
    // ramp: the choice is made per cell, never per call, or the phase would depend on how long the
    // calls are.
    const auto piece = [&] (int at, int count, bool holds)
    {
        if (holds)
        {
            if (rampCells (buffer + at, count, channel, increments[at], later (p.offset, at), later (channelOffset, at), sineOffset, quadrants))
                return;
            uniformSines (buffer + at, count, channel, rates[at], rates[at + count - 1], later (p.offset, at), later (channelOffset, at),
                          sineOffset, quadrants);
            return;
        }
        const auto offsets = wrapOffsetsOf (later (p.offset, at), later (channelOffset, at));
        const SumStart sum = sumStart (channel);
        const float value = runningSumSines ({ buffer + at, count, sum.value, sum.sum, increments + at, offsets.kind, offsets.a, offsets.b,
                                               sineOffset, quadrants, turnsSums(), cellStarts[(size_t) channel] });
        finishCall (channel, value, count);
    };
    // As byCells with piece, but a run of whole cells whose rate moves goes through in one pass
    // (the usual block of a rate another modulator moves, or a call of just such a cell).
    const int cell = (int) std::clamp<std::uint64_t> (blockSize, 1, kMaxBlockSamples);
    if (! cells || cellPosition < 0)
    {
        byCells (n, cells, [&] (int at, int count) { piece (at, count, cells && holdsOneRate (rates + at, count)); });
        return true;
    }
    int position = cellPosition % cell;
    for (int at = 0; at < n;)
    {
        const int count = std::min (n - at, cell - position);
        // A cell that is the whole call (the usual call of one cell) moves: incrementsOf found it so.
        const bool holds = count != n && holdsOneRate (rates + at, count);
        int run = 0;
        if (! holds && position == 0 && count == cell)
            for (run = 1; at + (run + 1) * cell <= n && ! holdsOneRate (rates + at + run * cell, cell);)
                ++run;
        // (A cell cut short by the longest call, one of more samples than that, is no whole cell.)
        if (run >= 1 && (std::uint64_t) cell == blockSize)
        {
            const auto offsets = wrapOffsetsOf (later (p.offset, at), nullptr);
            cellPosition = 0;
            phases[(size_t) channel] = runningSumCellsSines ({ { buffer + at, cell, phases[(size_t) channel], nullptr, increments + at, offsets.kind,
                                                                 offsets.a, offsets.b, sineOffset, quadrants, turnSines, 0.0f },
                                                               run, &cellStarts[(size_t) channel], &cellSums[(size_t) channel] });
            cellSteps[(size_t) channel] = std::numeric_limits<float>::quiet_NaN();
            at += run * cell;
            continue;
        }
        cellPosition = position;
        piece (at, count, holds);
        at += count;
        position = (position + count) % cell;
    }
    cellPosition = position;
    return true;
}

BeatPhasor::Cycle BeatPhasor::cycle() const noexcept
{
    Cycle c;
    c.beatsPerCycle = (double) beatsPerBar * (double) rateBars;
    c.valid = std::isfinite (c.beatsPerCycle) && c.beatsPerCycle > 0.0;
    c.rate = c.valid ? (float) (DspMath::finiteOr (beatsPerSecond, 0.0) / c.beatsPerCycle) : 0.0f;
    return c;
}

bool BeatPhasor::processSine (float* buffer, int numSamples, int channel, const BeatPhasorParameters& p, float sineOffset, int quadrants)
{
    const int n = limitLength (numSamples);
    if (n == 0 || channel < 0 || (size_t) channel >= phases.size() || ! sineOffsetInRange (sineOffset) || ! onlyWrapsPhases (p, n))
        return false;

    const Cycle c = cycle();
    if (p.beatLocked && playing && c.valid)
        return false;

    const float rate = c.rate;
    const float* channelOffset = p.channelOffsets != nullptr ? p.channelOffsets[channel] : nullptr;
    if (cellsPossible (p.trigger, p.channelOffsets)
        && rampCells (buffer, n, channel, finiteRate (rate) * sampleScale, p.offset, channelOffset, sineOffset, quadrants))
        return true;
    byCells (n, cellsPossible (p.trigger, p.channelOffsets), [&] (int at, int count)
             { uniformSines (buffer + at, count, channel, rate, rate, later (p.offset, at), later (channelOffset, at), sineOffset, quadrants); });
    return true;
}

void BeatPhasor::process (float* buffer, int numSamples, int channel, const BeatPhasorParameters& p)
{
    const int n = limitLength (numSamples);
    if (n == 0 || channel < 0 || (size_t) channel >= phases.size())
        return;

    const Cycle c = cycle();
    if (p.beatLocked && playing && c.valid)
    {
        songPhases (buffer, n, DspMath::finiteOr (beatPosition, 0.0), DspMath::finiteOr (beatsPerSecond, 0.0) / sampleRate, c.beatsPerCycle);
    }
    else
    {
        const float rate = c.rate;
        byCells (n, cellsPossible (p.trigger, p.channelOffsets), [&] (int at, int count)
                 { accumulateUniform (buffer + at, count, channel, rate, rate, later (p.trigger, at)); });
    }

    postProcess (buffer, n, channel, p);
}
