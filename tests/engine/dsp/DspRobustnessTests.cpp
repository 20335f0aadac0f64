/*
 * Drives one chain of DSP blocks with awkward block sizes, tempos, resolutions and NaN, and checks
 * that the outputs and the state kept between blocks stay finite. Tests fill the parameter buffers
 * with setParameters, call run for a block, then inspect the result with stateFinite and
 * allFinite. State carries over from one run to the next, so a later run shows whether an earlier
 * one did lasting damage. The last two tests count heap allocations: one expects none while the
 * chain runs, the other proves that the counter notices them.
 */
#include "TransportFixtures.h"
#include "AllocationCounter.h"

#include "engine/dsp/BiFilterStage.h"
#include "engine/dsp/DCBlocker.h"
#include "engine/dsp/EnvelopeFollower.h"
#include "engine/dsp/Lfo2.h"
#include "engine/dsp/PeakMeter.h"
#include "engine/dsp/SequencerStage.h"
#include "engine/dsp/TableWaveshaper.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <limits>
#include <vector>

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// An empty range counts as finite.
bool allFinite (const float* data, int n)
{
    for (int i = 0; i < n; ++i)
        if (! std::isfinite (data[i]))
            return false;
    return true;
}

// Checks the whole vector, so after a short block it also covers the samples that the block did
// not reach.
bool allFinite (const std::vector<float>& v) { return allFinite (v.data(), (int) v.size()); }

// Every block the product chain runs, prepared as the kernel prepares them, with parameter
// buffers that the tests fill with normal or hostile values.
struct Chain
{
    // The buffers are members with initialisers, so they already have their full size when the
    // last line here fills them.
    Chain()
    {
        gain.prepare (1, 48000.0);
        envelope.prepare (1, 48000.0);
        dcBlocker.prepare (1, 48000.0);
        filters.prepare (1, 48000.0);
        filters.setTwoStages();
        filters.setPlacement (1, 1.0f);
        filters.setPlacement (2, 2.0f);
        table.assign (4 * 2048, 0.0f);
        for (size_t i = 0; i < table.size(); ++i)
            table[i] = (float) std::sin (0.01 * (double) i);
        // The shaper holds a plain pointer into table, so the vector must be filled first and not
        // resized afterwards, and a copied Chain would still point at the original's samples. The
        // 8192 samples make 4 frames of 2048.
        shaper.table = table.data();
        shaper.frameCount = 4;
        shaper.prepare (1, 48000.0);
        for (auto* lfo : { &lfo1, &lfo2 })
        {
            lfo->smoothEnabled = true;
            lfo->filterEnabled = true;
            lfo->prepare (1, 48000.0);
        }
        // Only lfo2 runs from the beat phasor, while lfo1 keeps its default mode, so one run
        // covers both kinds of phase.
        lfo2.syncMode = QandelDSP::Lfo2::Beat;
        lfo2.source = 1;
        lfo2.beatPhasor.playing = true;
        sequencer.prepare (48000.0);
        sequencer.kind = 1;
        sequencer.mode = 1;
        sequencer.enabled = true;
        sequencer.sequencer.restart();
        setParameters (1000.0f, 4.0f);
    }

    // The comparison of value with itself is false only for NaN. A value of 1000 therefore gives
    // frequency 1000, notes 60, parameters 0.5 and percentages 50, while NaN fills all four with
    // NaN. The resolution is set separately.
    void setParameters (float value, float resolution)
    {
        std::fill (frequencyHz.begin(), frequencyHz.end(), value);
        std::fill (notes.begin(), notes.end(), value == value ? 60.0f : kNaN);
        std::fill (parameter.begin(), parameter.end(), value == value ? 0.5f : kNaN);
        std::fill (percent.begin(), percent.end(), value == value ? 50.0f : kNaN);
        std::fill (resolutionBuffer.begin(), resolutionBuffer.end(), resolution);
    }

    // Runs every block over signal; returns the outputs of the modulators and the chain.
    void run (std::vector<float>& signal, int n, const TransportState& transport)
    {
        // Takes the vector by reference, so the pointer leads to the member buffer and not to a
        // temporary copy.
        const auto buffer = [] (const std::vector<float>& b) { return ParameterInput::fromBuffer (b.data()); };

        sequencer.setTransport (transport, transport.isPlaying);
        sequencer.processCurves (sequencerOut.data(), n, resolutionBuffer.data(), parameter.data());

        // The follower overwrites its input, so it gets a copy. The copy is made before the gain
        // changes signal, so the follower sees the raw input.
        std::copy (signal.begin(), signal.begin() + n, envelopeOut.begin());
        envelope.process (envelopeOut.data(), n, 0, { buffer (percent), buffer (percent), ParameterInput::constant (1.0f), buffer (parameter) });

        QandelDSP::Lfo2Parameters p;
        p.freeRate = buffer (frequencyHz);
        p.syncRate = buffer (parameter);
        p.timeOffset = buffer (parameter);
        p.timeShape = buffer (parameter);
        p.smooth = buffer (percent);
        // Tempo becomes beats per second, so 120 bpm gives 2. Zero, negative and NaN tempos pass
        // through unchecked, which lets the tests reach the phasor with them.
        lfo2.beatPhasor.beatsPerSecond = transport.bpm / 60.0;
        lfo2.beatPhasor.beatPosition = transport.ppqPosition;
        lfo2.process (lfo2Out.data(), n, 0, p);
        lfo1.process (lfo1Out.data(), n, 0, p);

        gain.process (signal.data(), n, { buffer (parameter) });
        meter.process (signal.data(), n, 0);
        const FilterSlotBuffers slot { notes.data(), parameter.data(), parameter.data(), percent.data() };
        // The shaper sits between the two filter passes, and all of them work in place on signal.
        filters.processPre (signal.data(), n, 0, slot, slot);
        shaper.process (signal.data(), n, 0, { buffer (parameter), buffer (parameter), false });
        filters.processPost (signal.data(), n, 0, slot, slot);
        dcBlocker.process (signal.data(), n, 0, { 0.999f });
    }

    // Filter state is not read here; damage there shows only in the samples of signal.
    bool stateFinite() const
    {
        return std::isfinite (envelope.envelope[0]) && std::isfinite (dcBlocker.x1[0]) && std::isfinite (dcBlocker.y1[0])
               && std::isfinite (lfo1.phasor.phases[0]) && std::isfinite (lfo2.beatPhasor.phases[0]) && std::isfinite (lfo1.smooth.previous[0])
               && std::isfinite (lfo2.smooth.previous[0]) && std::isfinite (meter.levels[0]) && std::isfinite (sequencer.sequencer.lastOutput)
               && std::isfinite (sequencer.sequencer.stepPhase) && std::isfinite (sequencer.sequencer.position)
               && std::isfinite (sequencer.clock.position);
    }

    Gain gain;
    PeakMeter meter;
    EnvelopeFollower envelope;
    QandelDSP::DCBlocker dcBlocker;
    BiFilterStage filters;
    std::vector<float> table;
    TableWaveshaper shaper;
    QandelDSP::Lfo2 lfo1, lfo2;
    CurveSequencerStage sequencer;

    // Every buffer holds 4096 samples and run does not check n, so 4096 is the largest block it
    // may be given.
    std::vector<float> frequencyHz = std::vector<float> (4096), notes = std::vector<float> (4096), parameter = std::vector<float> (4096),
                       percent = std::vector<float> (4096), resolutionBuffer = std::vector<float> (4096);
    // These start as zeros, so they can be checked whole even if no block has filled them.
    std::vector<float> sequencerOut = std::vector<float> (4096), envelopeOut = std::vector<float> (4096), lfo1Out = std::vector<float> (4096),
                       lfo2Out = std::vector<float> (4096);
};

} // namespace

// One chain and one signal serve all the cases, so each starts from the state and the processed
// samples that the case before it left.
TEST (DspRobustness, EmptyAndFullBlocksOffResolutionAndZeroTempoStayFinite)
{
    Chain chain;
    std::vector<float> signal (4096);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = (float) std::sin (0.05 * (double) i);

    struct Case
    {
        int n;
        double bpm;
        float resolution;
    };
    for (const auto& c : { Case { 4096, 120.0, 4.0f }, Case { 0, 120.0, 4.0f }, Case { 4096, 120.0, 0.0f }, Case { 4096, 0.0, 4.0f },
                           Case { 1, -10.0, 4.0f }, Case { 4096, 120.0, 1000.0f } })
    {
        chain.setParameters (1000.0f, c.resolution);
        const auto phaseBefore = chain.lfo1.phasor.phases[0];
        const auto envelopeBefore = chain.envelope.envelope[0];
        const int stepBefore = chain.sequencer.sequencer.currentStep;
        chain.run (signal, c.n, playingTransport (c.bpm, 8.0));
        EXPECT_TRUE (chain.stateFinite()) << c.n << " " << c.bpm << " " << c.resolution;
        EXPECT_TRUE (allFinite (signal)) << c.n;
        EXPECT_TRUE (allFinite (chain.sequencerOut) && allFinite (chain.envelopeOut) && allFinite (chain.lfo1Out) && allFinite (chain.lfo2Out));
        // An empty block must leave phase and envelope exactly as they were, hence the comparison
        // without tolerance.
        if (c.n == 0)
        {
            EXPECT_EQ (chain.lfo1.phasor.phases[0], phaseBefore);
            EXPECT_EQ (chain.envelope.envelope[0], envelopeBefore);
        }
        // Without a resolution or a forward tempo the sequencer has to hold its step. This applies
        // to the third, fourth and fifth cases, the last of them at -10 bpm.
        if (c.resolution == 0.0f || c.bpm <= 0.0)
        {
            EXPECT_EQ (chain.sequencer.sequencer.currentStep, stepBefore);
        }
    }
}

TEST (DspRobustness, NaNParametersAndInputDoNotPoisonTheState)
{
    Chain chain;
    std::vector<float> signal (4096, 0.25f);
    chain.run (signal, 4096, playingTransport (120.0, 1.0));

    // NaN in every parameter buffer: outputs and state stay finite.
    chain.setParameters (kNaN, kNaN);
    std::fill (signal.begin(), signal.end(), 0.25f);
    // The transport carries NaN too, so it also reaches the beat rate and beat position.
    chain.run (signal, 4096, playingTransport (kNaN, kNaN));
    EXPECT_TRUE (chain.stateFinite());
    EXPECT_TRUE (allFinite (chain.sequencerOut) && allFinite (chain.lfo1Out) && allFinite (chain.lfo2Out) && allFinite (chain.envelopeOut));

    // NaN in the signal: the state recovers, so the next block is finite again.
    chain.setParameters (1000.0f, 4.0f);
    // The parameters are ordinary again by now, so NaN enters through the signal alone.
    std::fill (signal.begin(), signal.end(), kNaN);
    chain.run (signal, 4096, playingTransport (120.0, 3.0));
    EXPECT_TRUE (chain.stateFinite());
    EXPECT_TRUE (allFinite (chain.envelopeOut));
    std::fill (signal.begin(), signal.end(), 0.25f);
    chain.run (signal, 4096, playingTransport (120.0, 5.0));
    EXPECT_TRUE (chain.stateFinite());
    // The input was refilled with 0.25, so a NaN here could only come from state kept inside a
    // block.
    EXPECT_TRUE (allFinite (signal));
}

TEST (DspRobustness, ProcessingAllocatesNothing)
{
    Chain chain;
    chain.lfo1.phasor.setSynced (true);
    std::vector<float> signal (4096);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = (float) std::sin (0.05 * (double) i);
    std::vector<float> frequencies (4096);
    for (size_t i = 0; i < frequencies.size(); ++i)
        frequencies[i] = 300.0f + (float) i;

    // Declared after the chain and the vectors, so that their own allocations are not counted.
    ScopedAllocationCounter counter;
    for (int block = 0; block < 8; ++block)
    {
        chain.run (signal, block % 2 == 0 ? 4096 : 64, playingTransport (120.0, block * 0.5));
        // Cycles through types 0, 1 and 2 inside the counted scope, so changing the type must not
        // allocate either.
        chain.filters.setFilterType (1, block % 3);
    }
    EXPECT_EQ (counter.count(), 0);
}

// Without this check, a counter that missed allocations would let the test above pass for nothing.
TEST (AllocationCounter, CountsAllocationsOnThisThread)
{
    ScopedAllocationCounter counter;
    auto* value = new int (3);
    // Over-aligned new goes through a separate operator, which the counter has to cover as well.
    auto* aligned = new (std::align_val_t (64)) float[16];
    std::vector<float> v (10);
    // Clang may leave out an allocation whose memory nothing reads: the pointers escape here.
    [[maybe_unused]] static void* volatile escaped = nullptr;
    escaped = value;
    escaped = aligned;
    escaped = v.data();
    // One each for the int, the aligned array and the vector's storage.
    EXPECT_EQ (counter.count(), 3);
    delete value;
    ::operator delete[] (aligned, std::align_val_t (64));

    if (ScopedAllocationCounter::countsMalloc)
    {
        // What JUCE's own buffers use.
        void* block = std::malloc (16);
        asm volatile ("" : : "g"(block) : "memory");  // kept, not folded away with its free
        block = std::realloc (block, 4096);
        asm volatile ("" : : "g"(block) : "memory");
        std::free (block);
        juce::HeapBlock<float> heap (64);
        asm volatile ("" : : "g"(heap.get()) : "memory");
        // The earlier 3 plus malloc, realloc and the HeapBlock make 6; the releases in between
        // neither add to the count nor lower it.
        EXPECT_EQ (counter.count(), 6);
    }
}
