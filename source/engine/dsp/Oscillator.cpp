/*
 * Turns a phase, taken from the caller's buffer or written there by the oscillator's own phasor,
 * into a waveform in the same buffer. Sine and cosine go straight to one vectorised pass and
 * return early; the other periodic shapes are first shifted by their phase offset, then computed
 * directly or read from shared band-limited tables, while noise overwrites the phase. The tables
 * have to be fetched in prepare, since process only tests the pointer it left.
 */
#include "engine/dsp/Oscillator.h"
#include "engine/dsp/VectorLevel.h"

#include "engine/dsp/FastMath.h"
#include "engine/dsp/TableWaveshaper.h"

namespace QandelDSP
{
namespace
{
// Fills rows 0...kRows-1 with the partial sums of the given harmonic terms, each row normalised.
template <typename Term>
void buildTable (std::vector<float>& table, Term term)
{
    constexpr int rows = BandLimitedTables::kRows;
    constexpr int length = BandLimitedTables::kRowLength;
    const double twoPi = 6.283185307179586;

    std::vector<double> sine ((size_t) length);
    for (int i = 0; i < length; ++i)
        sine[(size_t) i] = std::sin (twoPi * i / length);

    // Carried from row to row, so row k adds just harmonic k to what row k-1 held. Row 0 is never
    // written and stays silent.
    std::vector<double> sum ((size_t) length, 0.0);
    table.assign ((size_t) BandLimitedTables::kLength, 0.0f);
    for (int k = 1; k < rows; ++k)
    {
        const double weight = term (k);
        // Harmonic k at sample i is the base sine at k * i wrapped to the row: k = 3, i = 400
        // reads entry 1200 % 1024 = 176. A zero weight adds nothing, so that row repeats the one
        // before.
        if (weight != 0.0)
            for (int i = 0; i < length; ++i)
                sum[(size_t) i] += weight * sine[(size_t) (((std::int64_t) k * i) % length)];

        double peak = 0.0;
        for (double v : sum)
            peak = std::max (peak, std::abs (v));
        float* row = table.data() + (size_t) k * length;
        for (int i = 0; i < length; ++i)
            row[i] = peak > 0.0 ? (float) (sum[(size_t) i] / peak) : 0.0f;
    }
}
} // namespace

// buffer[i] = sin (2 pi (buffer[i] + offset) + quadrants pi / 2). The reduction of the angle
// to a cycle is exact, so the offset needs no separate wrap.
TARVEL_VECTORISED (void, sineOfPhases, (float* buffer, int n, float offset, int quadrants), (buffer, n, offset, quadrants))
{
    for (int i = 0; i < n; ++i)
        buffer[i] = FastMath::sinOfTurnsShifted (buffer[i] + offset, quadrants);
}

namespace
{
// Unlike the sine, the shapes below compare and scale the phase itself, so a shifted phase must be
// brought back into one cycle first.
TARVEL_VECTORISED (void, wrapWithOffset, (float* buffer, int n, float offset), (buffer, n, offset))
{
    for (int i = 0; i < n; ++i)
        buffer[i] = FastMath::wrapTurns (buffer[i] + offset);
}

// The waveforms computed straight from the phase, in place.
TARVEL_VECTORISED (void, waveOfPhases, (float* buffer, int n, int waveform), (buffer, n, waveform))
{
    // Phases 0, 0.25 and 0.5 give 1, 0 and -1 for the triangle, and -1, -0.5 and 0 for the saw. An
    // unlisted waveform leaves the buffer as it was.
    switch (waveform)
    {
        case OscillatorWaveform::Triangle:
            for (int i = 0; i < n; ++i)
                buffer[i] = 1.0f - 4.0f * std::min (buffer[i], 1.0f - buffer[i]);
            break;
        case OscillatorWaveform::Saw:
            for (int i = 0; i < n; ++i)
                buffer[i] = 2.0f * buffer[i] - 1.0f;
            break;
        case OscillatorWaveform::Square:
            for (int i = 0; i < n; ++i)
                buffer[i] = buffer[i] < 0.5f ? -1.0f : (buffer[i] > 0.5f ? 1.0f : 0.5f);
            break;
        case OscillatorWaveform::InverseSaw:
            for (int i = 0; i < n; ++i)
                buffer[i] = 1.0f - 2.0f * buffer[i];
            break;
        default:
            break;
    }
}
} // namespace

const BandLimitedTables& BandLimitedTables::get()
{
    static const BandLimitedTables tables = []
    {
        BandLimitedTables t;
        buildTable (t.saw, [] (int n) { return 1.0 / n; });
        // Odd harmonics only, with alternating signs: 1, -1/9, 1/25 and so on.
        buildTable (t.triangle, [] (int n)
                    {
                        if (n % 2 == 0)
                            return 0.0;
                        const double sign = ((n - 1) / 2) % 2 == 0 ? 1.0 : -1.0;
                        return sign / ((double) n * n);
                    });
        return t;
    }();
    return tables;
}

Oscillator::Oscillator()
    : work1 (makeWorkBuffer()), work2 (makeWorkBuffer()), work3 (makeWorkBuffer()), work4 (makeWorkBuffer()), work5 (makeWorkBuffer()),
      work6 (makeWorkBuffer())
{
}

void Oscillator::prepare (int channels, double rate)
{
    ProcessBlock::prepare (channels, rate);
    phasor.prepare (channels, rate);
    noise.prepare (channels, rate);
    if (bandLimited)
        tables = &BandLimitedTables::get();
}

void Oscillator::reset()
{
    phasor.reset();
    noise.reset();
}

void Oscillator::readBandLimited (const std::vector<float>& table, const float* phases, float* out, int n, const OscillatorParameters& p)
{
    // All positions are computed before out is written, so out may be the same buffer as phases.
    float* positions = work2.data();
    for (int i = 0; i < n; ++i)
    {
        const double f = (double) p.frequency.at (i);
        // The highest harmonic that stays within 22050 Hz, rounded down to an even row: 4000 Hz
        // gives 5.5, then 5, then row 4. Zero or negative frequencies take the top row, and the
        // cap keeps the conversion to int in range.
        const double r = f > 0.0 ? std::min (std::trunc (22050.0 / f), 1.0e6) : 1.0e6;
        const int row = std::clamp ((int) r & ~1, 0, BandLimitedTables::kRows - 1);
        positions[i] = (float) row * BandLimitedTables::kRowLength + 1.0f + BandLimitedTables::kRowLength * phases[i];
    }
    lookupLinear (positions, table.data(), BandLimitedTables::kLength, out, n);
}

void Oscillator::process (float* buffer, int numSamples, int channel, const OscillatorParameters& p)
{
    const int n = limitLength (numSamples);
    if (n == 0)
        return;

    // With a given phase the channel is not used, but the table reads still take the frequency to
    // choose their rows.
    if (! p.phaseGiven)
    {
        if (channel < 0 || (size_t) channel >= phasor.phases.size())
            return;
        phasor.process (buffer, n, channel, PhasorParameters { p.channelOffsets, nullptr, nullptr, nullptr, p.frequency });
    }

    float sineOffset = 0.0f;
    int quadrants = 0;
    if (sineOfPhase (sineOffset, quadrants))
    {
        sineOfPhases (buffer, n, sineOffset, quadrants);
        return;
    }

    const int w = waveform;
    // Waveform is a plain int that may lie outside the array; it then gets no offset and ends as
    // silence in the switch.
    const float o = w >= 0 && (size_t) w < phaseOffsets.size() ? phaseOffsets[(size_t) w] : 0.0f;

    if (o > 0.0f)
        wrapWithOffset (buffer, n, o);

    // If bandLimited is switched on after prepare, the pointer can still be null; the direct
    // shapes are used until the next prepare.
    const bool useTables = bandLimited && tables != nullptr;

    switch (w)
    {
        case OscillatorWaveform::Triangle:
            if (useTables)
                readBandLimited (tables->triangle, buffer, buffer, n, p);
            else
                waveOfPhases (buffer, n, w);
            break;
        case OscillatorWaveform::Saw:
            if (useTables)
                readBandLimited (tables->saw, buffer, buffer, n, p);
            else
                waveOfPhases (buffer, n, w);
            break;
        case OscillatorWaveform::Square:
            // A square is the difference of two saws half a cycle apart. The shifted phases are
            // taken first, because the second read replaces the buffer's phases with its result.
            if (useTables)
            {
                float* shifted = work1.data();
                for (int i = 0; i < n; ++i)
                    shifted[i] = DspMath::wrapUnit (buffer[i] + 0.5f);
                readBandLimited (tables->saw, shifted, work3.data(), n, p);
                readBandLimited (tables->saw, buffer, buffer, n, p);
                for (int i = 0; i < n; ++i)
                    buffer[i] -= work3[(size_t) i];
            }
            else
            {
                waveOfPhases (buffer, n, w);
            }
            break;
        case OscillatorWaveform::Noise:
            noise.fill (buffer, n);
            break;
        // Has no table, so it is computed directly even when bandLimited is set.
        case OscillatorWaveform::InverseSaw:
            waveOfPhases (buffer, n, w);
            break;
        default:
            std::fill (buffer, buffer + n, 0.0f);
            break;
    }
}
} // namespace QandelDSP
