// The engine must sound the same however the host cuts the audio into blocks, with every
// modulator on: whatever it decides once per stretch of samples (filter designs, the follower's
// measuring window, the LFOs' and the sequencer's block values) it decides on a grid of its own,
// counted from the last reset, never from where a host block starts.

#include "engine/Quessel2DSPKernel.h"
#include "support/ModulationDestinations.h"
#include "engine/DSPKernel.h"
#include "support/MusicMaterial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace P = Quessel2ParameterIndex;

namespace
{
constexpr double rate = MusicMaterial::sampleRate;
constexpr int fourSeconds = (int) (4.0 * rate);

enum class Modulator
{
    Envelope,
    Lfo1,
    Lfo2,
    Sequencer
};

struct Routing
{
    Modulator modulator;
    const char* destination;
    // Where the other LFO goes when the destination is that LFO's rate (it is on then): its phase
    // sums every difference in its rate, so the smallest one in the modulating LFO is heard.
    const char* thenTo = nullptr;
    // This LFO's amount into the other one's rate; from about 30 on it drives that rate into its
    // lower limit (and higher, into its upper one) for stretches of cells.
    float rateAmount = 20.0f;
};

std::string nameOf (const Routing& r)
{
    const char* names[] = { "envelope", "LFO 1", "LFO 2", "sequencer" };
    return std::string (names[(int) r.modulator]) + " -> " + r.destination + (r.thenTo != nullptr ? std::string (" -> ") + r.thenTo : "")
           + (r.thenTo != nullptr ? ", rate amount " + std::to_string ((int) r.rateAmount) : "");
}

// A kernel with its own table, as the product starts, run the way the processor runs it: blocks
// longer than the kernel's buffers go in pieces with the transport moved on.
struct Rig
{
    explicit Rig (double sampleRate = rate) : kernel (std::make_unique<Quessel2DSPKernel>())
    {
        kernel->sampleRate = sampleRate;
        kernel->numChannels = 2;
        kernel->rampSamples = 0;
        kernel->prepare();
        for (int c = 0; c < 2; ++c)
        {
            in[c].assign (DSPKernel::maximumBlockSize, 0.0f);
            out[c].assign (DSPKernel::maximumBlockSize, 0.0f);
            inPointers[c] = in[c].data();
            outPointers[c] = out[c].data();
        }
        kernel->inputBusChannels = { inPointers };
        kernel->outputBusChannels = { outPointers };

        // Four frames of 2048 samples, each a softer or harder saturation curve, so that the
        // position and the fold are heard.
        std::vector<float> table (4 * 2048);
        for (int f = 0; f < 4; ++f)
            for (int i = 0; i < 2048; ++i)
            {
                const double x = -1.0 + 2.0 * i / 2047.0, drive = 1.0 + 2.0 * f;
                table[(size_t) (f * 2048 + i)] = (float) (std::tanh (drive * x) / std::tanh (drive));
            }
        kernel->setTable (table.data(), table.size());
        kernel->applyPendingChanges();
    }

    void set (int index, float value) { kernel->setParameter (index, value, 0); }

    void route (const Routing& r, float amount)
    {
        switch (r.modulator)
        {
            case Modulator::Envelope:
                set (P::EnvelopeFollowerState, 1.0f);
                set (P::EnvelopeFollowerDestination1, (float) destinationOf (*kernel->envelopeList, r.destination));
                set (P::EnvelopeFollowerAmount1, amount);
                break;
            case Modulator::Lfo1:
            case Modulator::Lfo2:
            {
                const int l = r.modulator == Modulator::Lfo1 ? 0 : 1;
                const int base = l == 0 ? P::Lfo1State : P::Lfo2State;
                set (base, 1.0f);
                set (base + (P::Lfo1FreeRate - P::Lfo1State), l == 0 ? 0.7f : 2.3f);
                set (base + (P::Lfo1Waveform - P::Lfo1State), l == 0 ? 0.0f : 1.0f); // sine, triangle
                EXPECT_GE (destinationOf (*kernel->stageLists[(size_t) l], r.destination), 0) << "no such destination";
                set (base + (P::Lfo1Destination1 - P::Lfo1State), (float) destinationOf (*kernel->stageLists[(size_t) l], r.destination));
                set (base + (P::Lfo1Amount1 - P::Lfo1State), r.thenTo != nullptr ? r.rateAmount : amount);
                if (r.thenTo != nullptr)
                {
                    // The other LFO, its rate moved by this one (with an amount of 20 as the
                    // benchmark's set-up moves it); the amount given goes where the other LFO goes.
                    const int other = l == 0 ? P::Lfo2State : P::Lfo1State;
                    set (other, 1.0f);
                    set (other + (P::Lfo1FreeRate - P::Lfo1State), 2.0f);
                    set (other + (P::Lfo1Destination1 - P::Lfo1State),
                         (float) destinationOf (*kernel->stageLists[(size_t) (1 - l)], r.thenTo));
                    set (other + (P::Lfo1Amount1 - P::Lfo1State), amount);
                }
                break;
            }
            case Modulator::Sequencer:
                set (P::SequencerState, 1.0f);
                set (P::SequencerResolution, 8.0f); // sixteenths
                set (P::SequencerLength, 16.0f);
                set (P::SequencerSmooth, 3.0f);
                for (int k = 0; k < 16; ++k)
                {
                    set (P::SequencerStep01Value + 2 * k, (float) ((k * 7) % 16) / 15.0f);
                    set (P::SequencerStep01Curve + 2 * k, (float) (k % 5));
                }
                set (P::SequencerDestination1, (float) destinationOf (*kernel->stageLists[ModulatorStage::Sequencer], r.destination));
                set (P::SequencerAmount1, amount);
                break;
        }
    }

    // Renders the input in host blocks of the given size on a playing transport at 120 BPM; the
    // first block firstBlock samples long when that is given.
    MusicMaterial::Stereo render (const MusicMaterial::Stereo& input, int hostBlock, int firstBlock = 0)
    {
        const int length = (int) input[0].size();
        MusicMaterial::Stereo result { std::vector<float> ((size_t) length), std::vector<float> ((size_t) length) };
        kernel->transport.bpm = MusicMaterial::bpm;
        kernel->transport.isPlaying = true;
        for (int start = 0, block = 0; start < length; start += block)
        {
            block = std::min (start == 0 && firstBlock > 0 ? firstBlock : hostBlock, length - start);
            kernel->transport.timeInSamples = start;
            kernel->transport.ppqPosition = (double) start / kernel->sampleRate * MusicMaterial::bpm / 60.0;
            for (int piece = 0; piece < block; piece += DSPKernel::maximumBlockSize)
            {
                const int n = std::min (DSPKernel::maximumBlockSize, block - piece);
                if (piece > 0)
                {
                    kernel->transport.timeInSamples += DSPKernel::maximumBlockSize;
                    kernel->transport.ppqPosition += (double) DSPKernel::maximumBlockSize / kernel->sampleRate * MusicMaterial::bpm / 60.0;
                }
                for (int c = 0; c < 2; ++c)
                    std::copy_n (input[(size_t) c].begin() + start + piece, n, in[c].begin());
                kernel->process (n, 0, 0);
                for (int c = 0; c < 2; ++c)
                    std::copy_n (out[c].begin(), n, result[(size_t) c].begin() + start + piece);
            }
        }
        return result;
    }

    std::unique_ptr<Quessel2DSPKernel> kernel;
    std::vector<float> in[2], out[2];
    float* inPointers[2] {};
    float* outPointers[2] {};
};

// RMS of the difference against the RMS of the reference, in dB.
double differenceDb (const MusicMaterial::Stereo& a, const MusicMaterial::Stereo& reference)
{
    double difference = 0.0, signal = 0.0;
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < reference[c].size(); ++i)
        {
            const double d = (double) a[c][i] - (double) reference[c][i];
            difference += d * d;
            signal += (double) reference[c][i] * (double) reference[c][i];
        }
    return 10.0 * std::log10 (std::max (difference, 1.0e-300) / std::max (signal, 1.0e-300));
}

const std::vector<Routing>& routings()
{
    static const std::vector<Routing> table {
        { Modulator::Envelope, "OutputGain" },         { Modulator::Envelope, "WaveshaperFold" },
        { Modulator::Lfo1, "Filter1Freq" },            { Modulator::Lfo1, "WaveshaperFold" },
        { Modulator::Lfo1, "WaveshaperPosition" },     { Modulator::Lfo2, "Filter2Freq" },
        { Modulator::Lfo2, "WaveshaperFold" },         { Modulator::Lfo2, "WaveshaperPosition" },
        { Modulator::Sequencer, "OutputGain" },        { Modulator::Sequencer, "Filter1Freq" },
        { Modulator::Lfo2, "Lfo1FreeRate", "Filter1Freq" },
    };
    return table;
}

void setUpChain (Rig& rig)
{
    // Both filters in the chain, far enough into the material's range to be heard moving.
    rig.set (P::Filter1State, 1.0f);
    rig.set (P::Filter1Freq, 300.0f);
    rig.set (P::Filter1Res, 6.0f);
    rig.set (P::Filter2State, 2.0f);
    rig.set (P::Filter2Freq, 2500.0f);
    rig.set (P::Filter2Res, 6.0f);
    rig.set (P::WaveshaperFold, 30.0f);
    rig.set (P::WaveshaperPosition, 40.0f);
    rig.set (P::OutputGain, -6.0f);
}
} // namespace

// Settings given with a ramp before the first block (as a host restoring a project after
// preparing sends them) glide from the defaults the product starts with, and sound the same
// however long the first host block is. A smoother used to start its first ramp from 0, a value
// the parameter never had: for a frequency a note far below its range, read as it was where
// nothing modulated the frequency and brought into range where a modulator did (about -56 dB with
// a first block of one or two samples, against blocks of 512). And a ramp's values went on from
// where each block began, so their rounding followed the blocks (about -85 dB once the shaper had
// it, with both filter 1's frequency and resonance ramping).
TEST (Quessel2DSPKernelBlockSize, RampsSetBeforeTheFirstBlockStartFromTheDefaults)
{
    const auto rampedRig = []
    {
        auto rig = std::make_unique<Rig>();
        rig->kernel->rampSamples = 959;
        setUpChain (*rig);
        rig->route ({ Modulator::Lfo2, "Filter2Freq" }, 60.0f);
        return rig;
    };

    {
        Quessel2DSPKernel untouched;
        const auto rig = rampedRig();
        for (const int index : { (int) P::Filter1Freq, (int) P::Filter2Freq, (int) P::OutputGain, (int) P::WaveshaperPosition, (int) P::Lfo2Amount1 })
        {
            const ParameterSmoother* ramping = rig->kernel->parameterList->getParameter (index)->value->smoother.get();
            const ParameterSmoother* fresh = untouched.parameterList->getParameter (index)->value->smoother.get();
            ASSERT_TRUE (ramping != nullptr && fresh != nullptr) << "parameter " << index << " is smoothed";
            EXPECT_EQ (ramping->getCurrentValue(), fresh->getTarget()) << "parameter " << index << " ramps from its default";
        }
    }

    const auto input = MusicMaterial::bassWithDrums ((int) rate / 2);
    const auto reference = rampedRig()->render (input, 512);
    for (const int firstBlock : { 1, 2, 17 })
        EXPECT_LT (differenceDb (rampedRig()->render (input, 512, firstBlock), reference), -120.0) << "a first block of " << firstBlock;
}

namespace
{
// The chain with one routing (the envelope's deeper, as it moves less), rendered in host blocks.
MusicMaterial::Stereo renderRouted (const Routing& routing, const MusicMaterial::Stereo& input, int hostBlock)
{
    Rig rig;
    setUpChain (rig);
    rig.route (routing, routing.modulator == Modulator::Envelope ? 70.0f : 60.0f);
    return rig.render (input, hostBlock);
}
} // namespace

TEST (Quessel2DSPKernelBlockSize, EveryModulatedRenderMatchesAtEveryHostBlockSize)
{
    const auto input = MusicMaterial::bassWithDrums (fourSeconds);
    for (const Routing& routing : routings())
    {
        SCOPED_TRACE (nameOf (routing));
        const auto renderAt = [&] (int hostBlock) { return renderRouted (routing, input, hostBlock); };
        const auto reference = renderAt (512);
        for (const int hostBlock : { 1, 17, 64, 4096, 8192 })
            EXPECT_LT (differenceDb (renderAt (hostBlock), reference), -90.0) << "host blocks of " << hostBlock;
    }
}

// Everything the engine decides once per stretch of samples it decides on its own grid, the DC
// blocker's groups included, so the routings of the modulators that run on their own give the
// very bits of blocks of 512 at every host block size. (The sequencer follows the song position
// the host gives at each block's start, which can move a level by one unit in its last place; the
// test above holds it to -90 dB.)
TEST (Quessel2DSPKernelBlockSize, FreeRunningModulatorsGiveTheBitsOfBlocksOf512)
{
    const auto input = MusicMaterial::bassWithDrums ((int) rate);
    for (const Routing& routing : routings())
    {
        if (routing.modulator == Modulator::Sequencer)
            continue;
        SCOPED_TRACE (nameOf (routing));
        const auto renderAt = [&] (int hostBlock) { return renderRouted (routing, input, hostBlock); };
        const auto reference = renderAt (512);
        for (const int hostBlock : { 1, 17, 64, 8192 })
        {
            const auto rendered = renderAt (hostBlock);
            for (size_t c = 0; c < 2; ++c)
                ASSERT_EQ (0, std::memcmp (rendered[c].data(), reference[c].data(), sizeof (float) * reference[c].size()))
                    << "host blocks of " << hostBlock << ", channel " << c;
        }
    }
}

namespace
{
// LFO 2 into LFO 1's rate at amounts that hold that rate at its limits for stretches of cells,
// LFO 1 moving Filter 1: each host block size against blocks of 512.
void expectHeldRatesMatchAt (std::initializer_list<int> hostBlocks)
{
    const auto input = MusicMaterial::bassWithDrums (fourSeconds);
    for (const float rateAmount : { 30.0f, 45.0f, 70.0f, 100.0f })
    {
        const Routing routing { Modulator::Lfo2, "Lfo1FreeRate", "Filter1Freq", rateAmount };
        SCOPED_TRACE (nameOf (routing));
        const auto renderAt = [&] (int hostBlock)
        {
            Rig rig;
            setUpChain (rig);
            rig.route (routing, 60.0f);
            rig.set (P::Lfo1FreeRate, 0.7f);
            return rig.render (input, hostBlock);
        };
        const auto reference = renderAt (512);
        for (const int hostBlock : hostBlocks)
            EXPECT_LT (differenceDb (renderAt (hostBlock), reference), -90.0) << "host blocks of " << hostBlock;
    }
}
} // namespace

// With a larger amount into the other LFO's rate, that rate is held at its lower limit (from 30
// on, with the other LFO at 0.7 Hz) and at its upper one (from 70 on) for stretches of grid cells
// while it moves in others: whether the phase of a cell runs as a ramp or as a running sum is
// decided per cell, the same in host blocks that hold one cell or many.
TEST (Quessel2DSPKernelBlockSize, LfoRateHeldAtItsLimitsMatchesInBlocksOfWholeCells)
{
    expectHeldRatesMatchAt ({ 64, 128, 4096, 8192 });
}

// The same in host blocks that end inside cells: a call that ends while the rate is held cannot
// tell whether the rest of the cell moves, so it runs a ramp where one call holding the whole cell
// runs a running sum. At the lowest rate the increment is a few units of the phase's last place;
// a sum rounded to the phase every sample ran several per cent slower than the ramp, and the
// filter the LFO moves was heard some -60 dB apart.
TEST (Quessel2DSPKernelBlockSize, LfoRateHeldAtItsLimitsMatchesInBlocksThatCutCells)
{
    expectHeldRatesMatchAt ({ 1, 17 });
}

// The follower measures a window and then moves towards what it measured: a burst out of silence
// moves the gain it drives only once the burst has begun, and at most one measuring window
// (64 samples) after, however the host cuts the audio.
TEST (Quessel2DSPKernelBlockSize, FollowerMovesTheGainOnlyAfterTheBurstBegins)
{
    for (const int burstStart : { 48000, 48037 })
    {
        for (const int hostBlock : { 1, 16, 17, 64, 512, 4096, 8192 })
        {
            SCOPED_TRACE ("burst at sample " + std::to_string (burstStart) + ", host blocks of " + std::to_string (hostBlock));
            const int length = burstStart + 9000;
            MusicMaterial::Stereo input { std::vector<float> ((size_t) length), std::vector<float> ((size_t) length) };
            for (int i = burstStart; i < length; ++i)
                input[0][(size_t) i] = input[1][(size_t) i] = 0.8f * (float) std::sin (MusicMaterial::twoPi * 200.0 * (i - burstStart) / rate);

            Rig rig;
            rig.set (P::EnvelopeFollowerAttack, 20.0f);
            rig.set (P::EnvelopeFollowerRelease, 200.0f);
            rig.route ({ Modulator::Envelope, "OutputGain" }, 70.0f);

            // The gain the chain applied to each sample: the output gain's buffer of each block.
            std::vector<float> gain;
            gain.reserve ((size_t) length);
            rig.kernel->transport.isPlaying = true;
            for (int start = 0; start < length; start += hostBlock)
            {
                // A long host block reaches the kernel in pieces, as the processor sends it.
                const int block = std::min (hostBlock, length - start);
                for (int piece = 0; piece < block; piece += DSPKernel::maximumBlockSize)
                {
                    const int n = std::min (DSPKernel::maximumBlockSize, block - piece);
                    for (int c = 0; c < 2; ++c)
                        std::copy_n (input[(size_t) c].begin() + start + piece, n, rig.in[c].begin());
                    rig.kernel->process (n, 0, 0);
                    const float* b = rig.kernel->bufferList->readBuffer (0, P::OutputGain);
                    gain.insert (gain.end(), b, b + n);
                }
            }

            const auto moved = std::find_if (gain.begin(), gain.end(), [] (float g) { return g != 0.0f; });
            ASSERT_NE (moved, gain.end()) << "the burst never moved the gain";
            // The window after the one the burst begins in starts its line from where the envelope
            // stands: the gain moves from that window's second sample on.
            const auto first = (int) (moved - gain.begin());
            const int nextWindow = (burstStart / 64 + 1) * 64;
            EXPECT_GE (first, burstStart) << "the gain moved before the burst";
            EXPECT_LE (first, nextWindow + 1) << "the gain moved more than one window late";
        }
    }
}

// The DC blocker's corner stays where it is at 48 kHz: bass at 20 Hz keeps the same level at
// every sample rate.
TEST (Quessel2DSPKernelBlockSize, DcBlockerKeepsTwentyHertzAtEverySampleRate)
{
    EXPECT_EQ (QandelDSP::DCBlocker::coefficientFor (48000.0), 0.999f) << "at 48 kHz the blocker sounds as it always has";

    const auto twentyHertzGainDb = [] (double sampleRate)
    {
        Rig rig (sampleRate);
        rig.set (P::DCBlockerState, 1.0f);
        rig.set (P::HardClipState, 0.0f);
        const int total = (int) (3.0 * sampleRate);
        const int measured = total - (int) sampleRate; // the last second: twenty whole cycles
        double in = 0.0, out = 0.0;
        for (int start = 0; start < total; start += 512)
        {
            const int n = std::min (512, total - start);
            for (int i = 0; i < n; ++i)
                rig.in[0][(size_t) i] = rig.in[1][(size_t) i]
                    = 0.5f * (float) std::sin (MusicMaterial::twoPi * 20.0 * (double) (start + i) / sampleRate);
            rig.kernel->process (n, 0, 0);
            for (int i = 0; i < n; ++i)
                if (start + i >= measured)
                {
                    in += (double) rig.in[0][(size_t) i] * rig.in[0][(size_t) i];
                    out += (double) rig.out[0][(size_t) i] * rig.out[0][(size_t) i];
                }
        }
        return 10.0 * std::log10 (out / in);
    };

    const double at48 = twentyHertzGainDb (48000.0);
    EXPECT_GT (at48, -3.0) << "20 Hz passes at 48 kHz";
    for (const double sampleRate : { 44100.0, 96000.0, 192000.0 })
        EXPECT_NEAR (twentyHertzGainDb (sampleRate), at48, 0.2) << sampleRate << " Hz";
}

// A sequencer at rest stands on the step of the song position the host reports and sends that
// step's level from the first block on, whatever it holds; an edit of that step is heard at once.
TEST (Quessel2DSPKernelBlockSize, StoppedSequencerSendsItsStepsLevel)
{
    struct Case
    {
        const char* name;
        double ppq;
        std::vector<float> levels; // repeated over the 16 steps
    };
    const std::vector<Case> cases {
        { "no transport, steps alternating 1 and 0", 0.0, { 1.0f, 0.0f } },
        { "no transport, all steps 0", 0.0, { 0.0f } },
        { "no transport, all steps 0.5", 0.0, { 0.5f } },
        { "no transport, all steps 1", 0.0, { 1.0f } },
        { "stopped at beat 2.5 (step 10), steps alternating 1 and 0", 2.5, { 1.0f, 0.0f } },
        { "stopped at beat 7.3 (step 13), rising steps", 7.3, { 0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f } },
    };
    for (const auto& c : cases)
    {
        for (const int hostBlock : { 17, 64, 4096 })
        {
            SCOPED_TRACE (std::string (c.name) + ", host blocks of " + std::to_string (hostBlock));
            Rig rig;
            rig.set (P::SequencerState, 1.0f);
            rig.set (P::SequencerResolution, 8.0f); // sixteenths: four steps a beat
            rig.set (P::SequencerLength, 16.0f);
            rig.set (P::SequencerSmooth, 0.0f);
            for (int k = 0; k < 16; ++k)
            {
                rig.set (P::SequencerStep01Value + 2 * k, c.levels[(size_t) k % c.levels.size()]);
                rig.set (P::SequencerStep01Curve + 2 * k, (float) CurveType::Hold);
            }
            rig.set (P::SequencerDestination1, (float) destinationOf (*rig.kernel->stageLists[ModulatorStage::Sequencer], "OutputGain"));
            rig.set (P::SequencerAmount1, 100.0f);
            rig.kernel->transport.isPlaying = false;
            rig.kernel->transport.ppqPosition = c.ppq;

            const int step = (int) std::floor (c.ppq * 4.0) % 16;
            const float level = c.levels[(size_t) step % c.levels.size()];
            const auto expectSteadyAt = [&] (float expected, const char* when)
            {
                for (int block = 0; block < 3; ++block)
                {
                    // A long host block reaches the kernel in pieces, as the processor sends it
                    // (the transport is stopped: nothing to move on).
                    for (int piece = 0; piece < hostBlock; piece += DSPKernel::maximumBlockSize)
                    {
                        const int n = std::min (DSPKernel::maximumBlockSize, hostBlock - piece);
                        rig.kernel->process (n, 0, 0);
                        for (int i = 0; i < n; ++i)
                            ASSERT_NEAR (rig.kernel->sequencerOutput[(size_t) i], 2.0f * expected - 1.0f, 1.0e-6f)
                                << when << ": block " << block << ", sample " << piece + i;
                    }
                }
            };
            expectSteadyAt (level, "from the start");

            // The step's level edited while the host stands still.
            rig.set (P::SequencerStep01Value + 2 * step, 0.25f);
            expectSteadyAt (0.25f, "after the edit");
        }
    }
}

// The LFOs' sines are computed exactly only now and then within a grid cell and turned on from
// there (see Phasor), within 1e-6 of exact sines. Against exact sines throughout, in the same host
// blocks, the chain sounds within -90 dB for every LFO routing, in free and synced modes, and with
// one LFO moving the other's rate (a phase summed one sample after the other), or, where the chain
// is so sensitive to its modulation that float rounding alone is heard above that (a resonant
// filter swept down to a few hertz; a rate that sums every difference into the phase), no further
// off than exact sines with the LFOs' amounts moved by one part in a million.
TEST (Quessel2DSPKernelBlockSize, TurnedLfoSinesSoundWithinMinus90dBOfExactSines)
{
    const auto input = MusicMaterial::bassWithDrums (fourSeconds);
    struct Case
    {
        Routing routing;
        bool synced;
        bool rateModulated; // the other LFO moves this one's rate
    };
    std::vector<Case> cases;
    for (const Routing& routing : routings())
        if (routing.modulator == Modulator::Lfo1 || routing.modulator == Modulator::Lfo2)
            cases.push_back ({ routing, false, false });
    cases.push_back ({ { Modulator::Lfo1, "Filter1Freq" }, true, false });
    cases.push_back ({ { Modulator::Lfo1, "Filter1Freq" }, false, true });

    for (const Case& c : cases)
    {
        SCOPED_TRACE (nameOf (c.routing) + (c.synced ? ", synced" : "") + (c.rateModulated ? ", rate moved by the other LFO" : ""));
        // scale multiplies both LFOs' amounts.
        const auto renderAt = [&] (int hostBlock, bool turn, float scale)
        {
            Rig rig;
            setUpChain (rig);
            rig.route (c.routing, 60.0f * scale);
            const int l = c.routing.modulator == Modulator::Lfo1 ? 0 : 1;
            const int base = l == 0 ? P::Lfo1State : P::Lfo2State;
            rig.set (base + (P::Lfo1Waveform - P::Lfo1State), 0.0f); // sine
            if (c.synced)
                rig.set (base + (P::Lfo1SyncMode - P::Lfo1State), 1.0f);
            if (c.rateModulated)
            {
                const int other = 1 - l;
                const int otherBase = other == 0 ? P::Lfo1State : P::Lfo2State;
                rig.set (otherBase, 1.0f);
                rig.set (otherBase + (P::Lfo1FreeRate - P::Lfo1State), 3.1f);
                rig.set (otherBase + (P::Lfo1Destination1 - P::Lfo1State),
                         (float) destinationOf (*rig.kernel->stageLists[(size_t) other], l == 0 ? "Lfo1FreeRate" : "Lfo2FreeRate"));
                rig.set (otherBase + (P::Lfo1Amount1 - P::Lfo1State), 40.0f * scale);
            }
            for (const auto& lfo : rig.kernel->lfos)
                lfo->phasor.turnSines = lfo->beatPhasor.turnSines = turn;
            return rig.render (input, hostBlock);
        };
        const double sensitivity = differenceDb (renderAt (512, false, 1.0f + 1.0e-6f), renderAt (512, false, 1.0f));
        const double limit = std::max (-90.0, sensitivity);
        for (const int hostBlock : { 17, 512 })
            EXPECT_LT (differenceDb (renderAt (hostBlock, true, 1.0f), renderAt (hostBlock, false, 1.0f)), limit)
                << "host blocks of " << hostBlock << "; the amounts moved by 1e-6 give " << sensitivity << " dB";
    }
}
