#include "engine/dsp/Lfo2.h"
#include "engine/dsp/VectorLevel.h"

#include <bit>
#include <cstdint>

namespace QandelDSP
{
namespace
{
// Limits to -1...1, with NaN read as 0: what x == x ? std::clamp (x, -1.0f, 1.0f) : 0.0f gives,
// told from the bits. A magnitude above 1 (infinities included) keeps only its sign, a NaN (a
// magnitude above infinity's) becomes +0; the rest pass unchanged. Float compares and selects
// vectorise into twice the instructions.
[[gnu::always_inline]] inline float limited (float x) noexcept
{
    const auto bits = std::bit_cast<std::int32_t> (x);
    const std::int32_t magnitude = bits & 0x7fffffff;
    const std::int32_t one = 0x3f800000, infinity = 0x7f800000;
    const std::int32_t limitedBits = magnitude > one ? (bits & (std::int32_t) 0x80000000) | one : bits;
    // All ones for a NaN: the difference is negative only then (an arithmetic shift, as C++20 has it).
    const std::int32_t isNaN = (infinity - magnitude) >> 31;
    return std::bit_cast<float> (limitedBits & ~isNaN);
}

// x = limited (x * amount + bias), with only the buffers that are present, in one pass of n
// samples: an int, or a length the passes are compiled for.
template <typename Length>
[[gnu::always_inline]] inline void scaleOffsetAndLimitOf (float* x, Length n, const float* amount, const float* bias) noexcept
{
    if (amount != nullptr && bias != nullptr)
        for (int i = 0; i < n; ++i)
            x[i] = limited (x[i] * amount[i] + bias[i]);
    else if (amount != nullptr)
        for (int i = 0; i < n; ++i)
            x[i] = limited (x[i] * amount[i]);
    else if (bias != nullptr)
        for (int i = 0; i < n; ++i)
            x[i] = limited (x[i] + bias[i]);
    else
        for (int i = 0; i < n; ++i)
            x[i] = limited (x[i]);
}

TARVEL_VECTORISED (void, scaleOffsetAndLimit, (float* x, int n, const float* amount, const float* bias), (x, n, amount, bias))
{
    DspMath::withCellLength (n, [=] (auto length) __attribute__ ((always_inline)) { scaleOffsetAndLimitOf (x, length, amount, bias); });
}
} // namespace

Lfo2::Lfo2()
    : syncRates { 256.0f, 128.0f, 64.0f, 32.0f, 16.0f, 8.0f, 4.0f, 2.0f, 1.0f, 0.5f, 0.375f, 1.0f / 3.0f,
                  1.0f / 3.0f, 0.25f, 0.1875f, 1.0f / 6.0f, 0.125f, 1.0f / 12.0f, 0.0625f, 1.0f / 24.0f, 0.03125f, 0.015625f,
                  0.0078125f, 0.00390625f }
{
    // With these offsets Cosine reads sin(2 pi p) and the triangle starts at 0 rising.
    oscillator.phaseOffsets = { 0.75f, 0.75f, 0.75f, 0.0f, 0.5f, 0.0f, 0.0f };
}

void Lfo2::prepare (int channels, double rate)
{
    ProcessBlock::prepare (channels, rate);
    phasor.prepare (channels, rate);
    beatPhasor.prepare (channels, rate);
    oscillator.prepare (channels, rate);
    randomOscillator.prepare (channels, rate);
    smooth.prepare (channels, rate);
    filter.prepare (channels, rate);
}

void Lfo2::reset()
{
    rateKnown = false;
    phasor.reset();
    beatPhasor.reset();
    oscillator.reset();
    randomOscillator.reset();
    smooth.reset();
    filter.reset();
}

float Lfo2::quantiseSyncRate (float bars) const noexcept
{
    const float sixtyFourths = bars * 64.0f;
    if (allowTriplets || sixtyFourths == std::floor (sixtyFourths))
        return bars;
    for (const float rate : syncRates)
        if (rate < bars)
            return rate;
    return bars;
}

void Lfo2::process (float* buffer, int numSamples, int channel, const Lfo2Parameters& p)
{
    const int n = limitLength (numSamples);
    if (n == 0)
        return;

    const int cell = (int) std::clamp<std::uint64_t> (blockSize, 1, kMaxBlockSamples);
    const bool cut = onGrid && p.trigger == nullptr && p.channelOffsets == nullptr;
    const double beatStart = beatPhasor.beatPosition;
    const int start = cut ? gridPosition : -1;

    // The phasors cut the block into cells themselves. Only a sync rate that moves from one cell
    // start to another within the block needs the block cut here, a cell at a time.
    bool oneRate = true;
    if (cut && (syncMode == Sync || syncMode == Beat))
    {
        const float bars = (start <= 0 || ! rateKnown) ? quantiseSyncRate (p.syncRate.at (0)) : beatPhasor.rateBars;
        const int firstCellStart = start == 0 ? cell : cell - start;
        if (! p.syncRate.hasBuffer())
            // Every cell start reads the one value (a NaN rate still differs from itself).
            oneRate = firstCellStart >= n || quantiseSyncRate (p.syncRate.value) == bars;
        else
            for (int t = firstCellStart; t < n && oneRate; t += cell)
                oneRate = quantiseSyncRate (p.syncRate.at (t)) == bars;
        if (oneRate)
        {
            beatPhasor.rateBars = bars;
            rateKnown = true;
        }
    }

    if (oneRate)
    {
        // Without the grid the rate is read at the block's start, as it always was.
        processPhases (buffer, n, channel, p, 0, start, ! cut);
    }
    else
    {
        int position = start;
        for (int at = 0; at < n;)
        {
            const int count = std::min (n - at, cell - position);
            // The song position of the piece's first sample, as the block's position and the tempo give it.
            if (at > 0)
                beatPhasor.beatPosition = beatStart + DspMath::finiteOr (beatPhasor.beatsPerSecond, 0.0) / beatPhasor.sampleRate * (double) at;
            processPhases (buffer + at, count, channel, p, at, position, position == 0 || ! rateKnown);
            at += count;
            position = (position + count) % cell;
        }
    }
    beatPhasor.beatPosition = beatStart;
    phasor.cellPosition = -1;
    beatPhasor.cellPosition = -1;

    // A smoothing time held at 0 leaves the samples as they are (the smoother returns at once).
    if (smoothEnabled && (p.smooth.hasBuffer() || p.smooth.value != 0.0f))
        smooth.process (buffer, n, channel, SmoothParameters { p.smooth });

    if (filterEnabled)
        filter.processHeld (buffer, n, channel, 1000.0f, -3.0f, 0.0f);

    scaleOffsetAndLimit (buffer, n, p.amount.hasBuffer() ? p.amount.buffer : nullptr, p.bias.hasBuffer() ? p.bias.buffer : nullptr);
}

// Inlined into process, whose usual block takes it once.
[[gnu::always_inline]] inline void Lfo2::processPhases (float* buffer, int n, int channel, const Lfo2Parameters& p, int at, int position,
                                                       bool readRate)
{
    const auto later = [at] (const ParameterInput& input) { return input.hasBuffer() ? ParameterInput::fromBuffer (input.buffer + at) : input; };
    const ParameterInput freeRate = later (p.freeRate);
    const ParameterInput timeShape = later (p.timeShape);
    const float* offset = p.timeOffset.hasBuffer() ? p.timeOffset.buffer + at : nullptr;
    const float* shape = timeShape.hasBuffer() ? timeShape.buffer : nullptr;
    phasor.cellPosition = position;
    beatPhasor.cellPosition = position;

    // The sine waveforms are taken straight from the phasor when it can give them in one pass.
    float sineOffset = 0.0f;
    int quadrants = 0;
    const bool sine = source == 0 && oscillator.sineOfPhase (sineOffset, quadrants);
    bool done = false;

    if (syncMode == Free)
    {
        const PhasorParameters phasorParameters { p.channelOffsets, offset, shape, p.trigger, freeRate };
        done = sine && phasor.processSine (buffer, n, channel, phasorParameters, sineOffset, quadrants);
        if (! done)
            phasor.process (buffer, n, channel, phasorParameters);
    }
    else if (syncMode == Sync || syncMode == Beat)
    {
        // The rate holds through a cell: it is read where one starts.
        if (readRate || ! rateKnown)
        {
            beatPhasor.rateBars = quantiseSyncRate (p.syncRate.at (at));
            rateKnown = true;
        }
        const BeatPhasorParameters phasorParameters { p.channelOffsets, offset, shape, p.trigger, syncMode == Beat };
        done = sine && beatPhasor.processSine (buffer, n, channel, phasorParameters, sineOffset, quadrants);
        if (! done)
            beatPhasor.process (buffer, n, channel, phasorParameters);
    }

    if (! done && source == 0)
        oscillator.process (buffer, n, channel, OscillatorParameters { freeRate, timeShape, p.channelOffsets, true });
    else if (! done)
        randomOscillator.process (buffer, n, channel, {});
}
} // namespace QandelDSP
