#include "engine/KernelTestFixture.h"
#include "support/ModulationDestinations.h"
#include "engine/dsp/RandomGenerator.h"
#include "engine/dsp/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace P = Quessel2ParameterIndex;

namespace
{
float constantHalf (int, int) { return 0.5f; }
float loudSine (int, int i) { return 0.9f * std::sin (0.05f * (float) i); }

double dbToGain (double dB) { return std::pow (10.0, dB / 20.0); }

// Position of a parameter ID in a modulator's destination list.
} // namespace

TEST (Quessel2DSPKernel, ConstructionAppliesEveryDefault)
{
    Quessel2DSPKernel kernel;
    EXPECT_EQ (kernel.filterStage->getSlot (1).placement, BiFilterStage::Off);
    EXPECT_EQ (kernel.filterStage->getSlot (2).placement, BiFilterStage::Off);
    EXPECT_TRUE (kernel.dcBlockerEnabled);
    EXPECT_TRUE (kernel.hardClipEnabled);
    EXPECT_TRUE (kernel.bipolarFold);
    EXPECT_FALSE (kernel.lfoOutputs[0].enabled);
    EXPECT_FALSE (kernel.lfoOutputs[1].enabled);
    EXPECT_FALSE (kernel.envelopeEnabled);
    for (const auto& r : kernel.lfoRoutings)
        EXPECT_EQ (r.destination, 0);
    for (const auto& r : kernel.sequencerRoutings)
        EXPECT_EQ (r.destination, 0);
    EXPECT_FALSE (kernel.sequencerStage->enabled);
    EXPECT_EQ (kernel.sequencerStage->sequencer.stepCount, 8);
    for (const auto& step : kernel.sequencerStage->sequencer.steps)
        EXPECT_EQ (step.level, 0.5f);
    EXPECT_EQ (kernel.tables.currentLength(), 2048u);
    EXPECT_EQ (kernel.tables.currentFrameCount(), 1);
    EXPECT_TRUE (kernel.tableDisplayChanged);
    EXPECT_TRUE (kernel.defaultsApplied);
    // The smoothed defaults are reached without a ramp, before any block: the mix is at its
    // default of 100 already, and not ramping there from 0.
    const ParameterSmoother& mix = *kernel.parameterList->getParameter (P::DryWet)->value->smoother;
    EXPECT_EQ (mix.getCurrentValue(), 100.0f);
    EXPECT_EQ (mix.remaining, 0u);
}

TEST (Quessel2DSPKernel, DryZeroPassesTheInputExactly)
{
    KernelHarness h;
    h.set (P::DryWet, 0.0f);
    h.set (P::DCBlockerState, 0.0f);
    h.set (P::HardClipState, 0.0f);
    h.set (P::InputGain, 12.0f);
    h.fillInput (loudSine, 512);
    h.run (512);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (h.output[c][(size_t) i], h.input[c][(size_t) i]) << c << " " << i;
}

TEST (Quessel2DSPKernel, DcBlockerDecaysAConstantByItsPole)
{
    KernelHarness h;
    h.set (P::DryWet, 0.0f);
    h.set (P::HardClipState, 0.0f);
    h.fillInput (constantHalf, 256);
    double expected = 0.5;
    for (int block = 0; block < 3; ++block)
    {
        h.run (256);
        for (int i = 0; i < 256; ++i)
        {
            ASSERT_NEAR (h.output[0][(size_t) i], expected, 1e-5) << "block " << block << " sample " << i;
            expected *= (double) 0.999f;
        }
    }
}

TEST (Quessel2DSPKernel, HardClipBoundsTheOutput)
{
    KernelHarness h;
    h.set (P::DCBlockerState, 0.0f);
    h.set (P::OutputGain, 12.0f);
    h.fillInput (loudSine, 1024);
    h.run (1024);
    float peak = 0.0f;
    for (int i = 0; i < 1024; ++i)
    {
        ASSERT_LE (std::fabs (h.output[0][(size_t) i]), 1.0f);
        peak = std::max (peak, std::fabs (h.output[0][(size_t) i]));
    }
    EXPECT_EQ (peak, 1.0f);

    h.set (P::HardClipState, 0.0f);
    h.run (1024);
    float unclipped = 0.0f;
    for (int i = 0; i < 1024; ++i)
        unclipped = std::max (unclipped, std::fabs (h.output[0][(size_t) i]));
    EXPECT_GT (unclipped, 3.0f);  // 0.9 x 4 (+12 dB) after the transparent shaper
}

TEST (Quessel2DSPKernel, GainsAndMetersFollowTheirDecibels)
{
    KernelHarness h;
    h.set (P::DCBlockerState, 0.0f);
    h.set (P::HardClipState, 0.0f);
    h.set (P::InputGain, -6.0f);
    h.set (P::OutputGain, 3.0f);
    h.fillInput (sineSignal, 2048);
    h.run (2048);

    const double gain = dbToGain (-6.0) * dbToGain (3.0);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 2048; ++i)
            ASSERT_NEAR (h.output[c][(size_t) i], h.input[c][(size_t) i] * gain, 2e-4) << c << " " << i;

    // Meters read dB + 100 of the last 1024 samples: the input meter after the input gain.
    for (int c = 0; c < 2; ++c)
    {
        double inPeak = 0.0, outPeak = 0.0;
        for (int i = 1024; i < 2048; ++i)
        {
            inPeak = std::max (inPeak, std::fabs ((double) h.input[c][(size_t) i]) * dbToGain (-6.0));
            outPeak = std::max (outPeak, std::fabs ((double) h.output[c][(size_t) i]));
        }
        EXPECT_NEAR (h.display (P::InputMeter, c), 20.0 * std::log10 (inPeak) + 100.0, 1e-3);
        EXPECT_NEAR (h.display (P::OutputMeter, c), 20.0 * std::log10 (outPeak) + 100.0, 1e-3);
    }
}

// A caller may hand the kernel more samples than its work buffers hold: the kernel goes through
// them in pieces, as the processor would send them, and leaves the caller's transport as it was.
TEST (Quessel2DSPKernel, ABlockLongerThanTheWorkBuffersSoundsAsItsPieces)
{
    constexpr int length = 2 * DSPKernel::maximumBlockSize + 333;
    static_assert (length <= KernelHarness::maxBlock);
    const auto prepared = []
    {
        auto h = std::make_unique<KernelHarness>();
        h->set (P::Lfo1State, 1.0f);
        h->set (P::Lfo1Waveform, 1.0f);
        h->set (P::Lfo1SyncMode, 2.0f); // locked to the song position
        h->set (P::Lfo1Destination1, (float) destinationOf (*h->kernel->stageLists[0], "Filter1Freq"));
        h->set (P::Lfo1Amount1, 80.0f);
        h->set (P::Filter1State, 1.0f);
        h->set (P::SequencerState, 1.0f);
        h->set (P::SequencerDestination1, (float) destinationOf (*h->kernel->stageLists[ModulatorStage::Sequencer], "OutputGain"));
        h->set (P::SequencerAmount1, 60.0f);
        h->kernel->transport.bpm = 137.0;
        h->kernel->transport.isPlaying = true;
        h->kernel->transport.timeInSamples = 12345;
        h->kernel->transport.ppqPosition = 12345.0 / 48000.0 * 137.0 / 60.0;
        h->fillInput (loudSine, length);
        return h;
    };

    auto whole = prepared();
    const TransportState before = whole->kernel->transport;
    whole->run (length);
    auto pieces = prepared();
    pieces->runHostBlock (length, [] (int, int) {});

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            ASSERT_EQ (whole->output[c][(size_t) i], pieces->output[c][(size_t) i]) << "channel " << c << ", sample " << i;
    EXPECT_EQ (whole->kernel->transport.timeInSamples, before.timeInSamples);
    EXPECT_EQ (whole->kernel->transport.ppqPosition, before.ppqPosition);
}

TEST (Quessel2DSPKernel, FilterPlacementDecidesWhereTheFilterRuns)
{
    // A sign table: the shaper turns everything into +-1, so filtering before or after it gives
    // clearly different signals.
    std::vector<float> sign (2048);
    for (int i = 0; i < 2048; ++i)
        sign[(size_t) i] = i < 1024 ? -1.0f : 1.0f;

    auto render = [&] (int placement, float mix) {
        KernelHarness h;
        h.setTable (sign);
        h.set (P::DCBlockerState, 0.0f);
        h.set (P::HardClipState, 0.0f);
        h.set (P::Filter2State, (float) placement);  // low-pass
        h.set (P::Filter2Freq, 300.0f);
        h.set (P::Filter2Mix, mix);
        h.fillInput (loudSine, 2048);
        h.run (2048);
        return h.output[0];
    };

    const auto off = render (0, 100.0f);
    const auto pre = render (1, 100.0f);
    const auto post = render (2, 100.0f);
    const auto postHalf = render (2, 50.0f);

    // Off: the bare shaper output, +-1 but at the few samples next to a zero crossing.
    // Pre: the filter runs before the shaper, so the output is still made of +-1.
    auto onRails = [] (const std::vector<float>& v) {
        int count = 0;
        for (int i = 0; i < 2048; ++i)
            count += std::fabs (v[(size_t) i]) == 1.0f ? 1 : 0;
        return count;
    };
    EXPECT_GT (onRails (off), 2030);
    EXPECT_GT (onRails (pre), 2030);
    // Post: the low-pass smooths the square wave, leaving values between the rails.
    int between = 0;
    for (int i = 0; i < 2048; ++i)
        between += std::fabs (post[(size_t) i]) < 0.99f ? 1 : 0;
    EXPECT_GT (between, 200);
    // A 50 % mix is the linear crossfade of the bare and the filtered signal.
    for (int i = 0; i < 2048; ++i)
        ASSERT_NEAR (postHalf[(size_t) i], 0.5f * off[(size_t) i] + 0.5f * post[(size_t) i], 1e-5) << i;
}

TEST (Quessel2DSPKernel, EnvelopeFollowerListensToChannelZeroBeforeTheInputGain)
{
    auto envelopeAfter = [] (float (*signal) (int, int), float inputGain) {
        KernelHarness h;
        h.set (P::EnvelopeFollowerState, 1.0f);
        h.set (P::EnvelopeFollowerAttack, 1.0f);
        h.set (P::InputGain, inputGain);
        h.fillInput (signal, 512);
        for (int b = 0; b < 40; ++b)
            h.run (512);
        return 1.0f - h.display (P::EnvelopeFollowerMeter);
    };

    const auto leftOnly = [] (int c, int i) { return c == 0 ? 0.8f * std::sin (0.05f * (float) i) : 0.0f; };
    const auto rightOnly = [] (int c, int i) { return c == 1 ? 0.8f * std::sin (0.05f * (float) i) : 0.0f; };

    EXPECT_NEAR (envelopeAfter (leftOnly, 0.0f), 0.8f, 0.02f);
    EXPECT_NEAR (envelopeAfter (leftOnly, -12.0f), 0.8f, 0.02f) << "measured before the input gain";
    EXPECT_NEAR (envelopeAfter (rightOnly, 0.0f), 0.0f, 1e-6) << "channel 1 is not measured";
}

TEST (Quessel2DSPKernel, LfoRoutedToDryWetMovesTheMix)
{
    KernelHarness h;
    h.set (P::DryWet, 50.0f);
    h.set (P::Lfo1State, 1.0f);
    h.set (P::Lfo1Waveform, 4.0f);  // square
    h.set (P::Lfo1FreeRate, 0.5f);
    h.set (P::Lfo1Destination1, (float) destinationOf (*h.kernel->stageLists[0], "DryWet"));
    h.set (P::Lfo1Amount1, 100.0f);
    h.fillInput (sineSignal, 64);
    for (int b = 0; b < 10; ++b)  // past the LFO's smoothing: a square at 0.5 Hz sits at +-1
        h.run (64);

    const float lfo = h.kernel->lfoOutputs[0].displayValue;
    EXPECT_NEAR (std::fabs (lfo), 1.0f, 0.05f);
    const float expected = std::clamp (50.0f + 100.0f * lfo, 0.0f, 100.0f);
    EXPECT_NEAR (h.display (P::DryWet), expected / 100.0f, 0.02f);  // published normalised
    EXPECT_NEAR (h.display (P::Lfo1Meter), lfo, 1e-6);
    EXPECT_EQ (h.kernel->modulatedFlags[P::DryWet]->load(), 1) << "the editor shows DryWet as modulated";
    EXPECT_EQ (h.kernel->modulatedFlags[P::OutputGain]->load(), 0);

    // Turned off while audio runs, the LFO's output fades out over the switch's fade, then stops.
    h.set (P::Lfo1State, 0.0f);
    h.run (64);
    EXPECT_GT (std::fabs (h.display (P::Lfo1Meter)), 0.5f) << "the fade out has begun, not ended";
    for (int done = 64; done < h.kernel->switchFadeLength; done += 64)
        h.run (64);
    EXPECT_FALSE (h.kernel->lfoOutputs[0].enabled);
    h.run (64);
    EXPECT_EQ (h.display (P::Lfo1Meter), 0.0f);
    EXPECT_NEAR (h.display (P::DryWet), 0.5f, 1e-6) << "an LFO that is off leaves its destination alone";
}

// A modulator whose output is silent through a block moves none of its destinations; one that
// starts silent and then sounds within the block moves every destination it is routed to.
TEST (Quessel2DSPKernel, SilentModulatorLeavesItsDestinationsAndASoundingOneMovesThemAll)
{
    KernelHarness h;
    h.set (P::DryWet, 40.0f);
    h.set (P::OutputGain, -6.0f);
    h.set (P::EnvelopeFollowerState, 1.0f);
    h.set (P::EnvelopeFollowerAttack, 1.0f);
    h.set (P::EnvelopeFollowerDestination1, (float) destinationOf (*h.kernel->envelopeList, "DryWet"));
    h.set (P::EnvelopeFollowerAmount1, 50.0f);
    h.set (P::EnvelopeFollowerDestination2, (float) destinationOf (*h.kernel->envelopeList, "OutputGain"));
    h.set (P::EnvelopeFollowerAmount2, 50.0f);
    constexpr int n = 256;
    const auto bufferOf = [&h] (int index) { return h.kernel->bufferList->readBuffer (0, index); };

    h.run (n);  // silent input
    for (const auto& [index, own] : { std::pair { P::DryWet, 40.0f }, std::pair { P::OutputGain, -6.0f } })
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (bufferOf (index)[i], own) << index << " sample " << i;
    EXPECT_NEAR (h.display (P::DryWet), 0.4f, 1e-6);

    // The envelope starts the block at silence and rises: the first sample is still the
    // parameter's own value, the later ones move.
    h.fillInput (sineSignal, n);
    h.run (n);
    ASSERT_EQ (h.kernel->envelopeBuffer[0], 0.0f);
    for (const auto& [index, own] : { std::pair { P::DryWet, 40.0f }, std::pair { P::OutputGain, -6.0f } })
    {
        EXPECT_EQ (bufferOf (index)[0], own) << index;
        EXPECT_GT (bufferOf (index)[n - 1], own) << index << ": a sounding modulator moves every destination";
    }
}

TEST (Quessel2DSPKernel, LfoRoutedToFilterFrequencyMovesTheFilter)
{
    KernelHarness h;
    h.set (P::Filter1Freq, 100.0f);
    h.set (P::Lfo1State, 1.0f);
    h.set (P::Lfo1Waveform, 4.0f);
    h.set (P::Lfo1FreeRate, 0.5f);
    h.set (P::Lfo1Destination1, (float) destinationOf (*h.kernel->stageLists[0], "Filter1Freq"));
    h.set (P::Lfo1Amount1, 50.0f);
    for (int b = 0; b < 10; ++b)
        h.run (64);

    // Half the normalised range up or down; the frequency publishes its plain value in Hz.
    const float lfo = h.kernel->lfoOutputs[0].displayValue;
    EXPECT_NEAR (std::fabs (lfo), 1.0f, 0.05f);
    const double lo = std::log (20.0), hi = std::log (20000.0);
    const double normalised = std::clamp ((std::log (100.0) - lo) / (hi - lo) + 0.5 * lfo, 0.0, 1.0);
    EXPECT_NEAR (h.display (P::Filter1Freq), std::exp (lo + normalised * (hi - lo)), 2.0);
}

TEST (Quessel2DSPKernel, SecondLfoChangesTheFirstLfosRateInTheSameBlock)
{
    auto firstLfoBlock = [] (float amount) {
        KernelHarness h;
        h.set (P::Lfo1State, 1.0f);
        h.set (P::Lfo1Waveform, 2.0f);  // saw: its slope shows the rate
        h.set (P::Lfo1FreeRate, 1.0f);
        h.set (P::Lfo2State, 1.0f);
        h.set (P::Lfo2Waveform, 4.0f);
        h.set (P::Lfo2FreeRate, 0.5f);
        h.set (P::Lfo2Destination1, (float) destinationOf (*h.kernel->stageLists[1], "Lfo1FreeRate"));
        h.set (P::Lfo2Amount1, amount);
        std::vector<float> output;
        h.runHostBlock (2048, [&] (int, int length)
                        { output.insert (output.end(), h.kernel->lfoOutputs[0].output.begin(), h.kernel->lfoOutputs[0].output.begin() + length); });
        return output;
    };
    const auto still = firstLfoBlock (0.0f);
    const auto moved = firstLfoBlock (100.0f);
    double difference = 0.0;
    for (int i = 0; i < 2048; ++i)
        difference = std::max (difference, (double) std::fabs (still[(size_t) i] - moved[(size_t) i]));
    EXPECT_GT (difference, 0.05) << "LFO 2 runs before LFO 1, so LFO 1 follows its new rate at once";
}

// An LFO that starts to follow the tempo (switched on, or from the free rate to a tempo mode)
// reads the tempo and the song position of the very block it starts in, though they moved while
// it was free or off.
TEST (Quessel2DSPKernel, AnLfoThatTurnsToTheTempoReadsItInItsFirstBlock)
{
    struct Case
    {
        const char* what;
        float stateBefore, modeBefore, modeAfter;
    };
    const Case cases[] = {
        { "free, then synced", 1.0f, 0.0f, 1.0f },
        { "free, then locked to the song", 1.0f, 0.0f, 2.0f },
        { "off and synced, then on", 0.0f, 1.0f, 1.0f },
    };
    for (const Case& c : cases)
        for (int l = 0; l < 2; ++l)
        {
            SCOPED_TRACE (std::string (c.what) + ", LFO " + std::to_string (l + 1));
            KernelHarness h;
            const int state = l == 0 ? P::Lfo1State : P::Lfo2State;
            const int mode = l == 0 ? P::Lfo1SyncMode : P::Lfo2SyncMode;
            h.set (state, c.stateBefore);
            h.set (mode, c.modeBefore);
            auto& transport = h.kernel->transport;
            transport.isPlaying = true;
            transport.bpm = 120.0;
            for (int b = 0; b < 4; ++b)
            {
                transport.ppqPosition = 0.25 * b;
                h.run (64);
            }

            transport.bpm = 93.0;
            transport.ppqPosition = 17.5;
            h.set (state, 1.0f);
            h.set (mode, c.modeAfter);
            h.run (64);
            const auto& beat = h.kernel->lfos[(size_t) l]->beatPhasor;
            EXPECT_EQ (beat.beatsPerSecond, 93.0 / 60.0);
            EXPECT_EQ (beat.beatPosition, 17.5);
            EXPECT_TRUE (beat.playing);
        }
}

TEST (Quessel2DSPKernel, SequencerFollowsItsStepsWithARunningTransport)
{
    KernelHarness h (48000.0);
    h.set (P::SequencerState, 1.0f);
    h.set (P::SequencerLength, 2.0f);
    h.set (P::SequencerResolution, 5.0f);  // 1/4: one step per beat
    h.set (P::SequencerStep01Value, 1.0f);
    h.set (P::SequencerStep01Curve, 0.0f);  // hold
    h.set (P::SequencerStep02Value, 0.0f);
    h.set (P::SequencerStep02Curve, 0.0f);

    auto& transport = h.kernel->transport;
    transport.bpm = 120.0;
    transport.isPlaying = true;
    const int block = 480;
    std::vector<float> output;
    float feedbackPosition = -1.0f, feedbackLevel = -1.0f;
    for (int b = 0; b < 200; ++b)  // 96000 samples: four beats at 120 BPM
    {
        transport.ppqPosition = (double) (b * block) / 48000.0 * 2.0;
        h.run (block);
        output.insert (output.end(), h.kernel->sequencerOutput.begin(), h.kernel->sequencerOutput.begin() + block);
        if (b == 189)  // the block ends at beat 3.8: step index 1, 80 % through it
        {
            feedbackPosition = h.display (P::SequencerFeedback, 0);
            feedbackLevel = h.display (P::SequencerFeedback, 1);
        }
    }
    // One beat is 24000 samples; the glide at a step change lasts 1 ms. Check the middles.
    EXPECT_NEAR (output[12000], 1.0f, 1e-4);
    EXPECT_NEAR (output[36000], -1.0f, 1e-4);
    EXPECT_NEAR (output[60000], 1.0f, 1e-4);
    EXPECT_NEAR (output[84000], -1.0f, 1e-4);
    EXPECT_NEAR (feedbackPosition, 1.8f, 1e-3);
    EXPECT_NEAR (feedbackLevel, 0.0f, 1e-4);  // the level of step 2, before the bipolar mapping
}

TEST (Quessel2DSPKernel, MonoLayoutRunsOneChannel)
{
    KernelHarness h (44100.0, 1);
    h.set (P::DryWet, 0.0f);
    h.set (P::DCBlockerState, 0.0f);
    h.output[1].assign (4096, 7.0f);
    h.fillInput (sineSignal, 256);
    h.run (256);
    EXPECT_EQ (h.output[0][10], h.input[0][10]);
    EXPECT_EQ (h.output[1][10], 7.0f) << "the second channel pointer is never written";
}

TEST (Quessel2DSPKernel, TableDisplayFollowsTablesAndFoldMode)
{
    KernelHarness h;
    std::vector<float> frames (10240);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = (float) (i / 2048) * 0.1f;  // frame f holds the constant 0.1 f
    h.setTable (frames);
    EXPECT_EQ (h.kernel->tables.currentFrameCount(), 5);

    std::vector<float> curves (TableStore::displayCurveCapacity);
    EXPECT_EQ (h.kernel->readTableDisplay (curves.data(), curves.size()), 5);
    EXPECT_EQ (h.kernel->tables.getCurveFrameCount(), 5);
    for (int f = 0; f < 5; ++f)
        EXPECT_NEAR (curves[(size_t) (f * 400 + 123)], 0.1f * (float) f, 1e-6);

    std::vector<float> shortTable (3000, 0.25f);
    h.setTable (shortTable);
    EXPECT_EQ (h.kernel->tables.currentFrameCount(), 1);

    // A linear table shows the fold: bipolar evaluates it over -1...1, unipolar over 0...1.
    h.setTable (KernelHarness::identityTable());
    h.set (P::WaveshaperFold, 0.0f);
    h.run (64);
    h.kernel->readTableDisplay (curves.data(), curves.size());
    EXPECT_NEAR (curves[0], -1.0f, 1e-4);
    EXPECT_NEAR (curves[200], 0.0f, 2e-3);
    h.kernel->foldDisplayChanged = false;
    h.set (P::FoldMode, 1.0f);
    h.run (64);
    EXPECT_FALSE (h.kernel->bipolarFold);
    EXPECT_TRUE (h.kernel->foldDisplayChanged);
    h.kernel->readTableDisplay (curves.data(), curves.size());
    EXPECT_NEAR (curves[200], 0.0f, 2e-3) << "unipolar: input 0.5 reads the middle of the table";
}

namespace
{
// A table of 256 frames, each a different bent line, so that every frame's curve shows the fold.
std::vector<float> bentFrames()
{
    std::vector<float> table (TableStore::capacity);
    for (size_t i = 0; i < table.size(); ++i)
    {
        const float x = -1.0f + 2.0f * (float) (i % 2048) / 2047.0f;
        const float bend = (float) (i / 2048) / 255.0f;
        table[i] = x + bend * 0.5f * std::sin (3.0f * x);
    }
    return table;
}
} // namespace

// With a fold that a modulator moves every block and no editor asking for the curves, the
// audio thread draws nothing: the work per block is one comparison, however long the table.
TEST (Quessel2DSPKernel, AModulatedFoldDrawsNoCurvesUntilARefresh)
{
    KernelHarness h;
    h.setTable (bentFrames());
    h.set (P::Lfo1State, 1.0f);
    h.set (P::Lfo1FreeRate, 5.0f);
    h.set (P::Lfo1Destination1, 3.0f); // WaveshaperFold
    h.set (P::Lfo1Amount1, 80.0f);
    h.fillInput (sineSignal, 256);
    ASSERT_TRUE (h.kernel->publishDisplay.load()) << "publishing, as with an editor open";

    const auto drawings = [&] { return h.kernel->displayCurveDrawings.load(); };
    const std::uint64_t before = drawings();
    std::set<float> folds;
    for (int block = 0; block < 400; ++block)
    {
        h.run (block % 2 == 0 ? 64 : 256);
        folds.insert (h.kernel->publishedFold.load());
    }
    EXPECT_GT (folds.size(), 100u) << "the fold moved from block to block";
    EXPECT_EQ (drawings(), before);
    EXPECT_TRUE (h.kernel->displayCurvesStale.load());

    // An editor's timer: one drawing per tick at most, none while nothing changed.
    EXPECT_TRUE (h.kernel->refreshTableDisplay());
    EXPECT_EQ (drawings(), before + 1);
    EXPECT_FALSE (h.kernel->refreshTableDisplay());
    EXPECT_EQ (drawings(), before + 1);
    for (int block = 0; block < 10; ++block)
        h.run (256);
    EXPECT_TRUE (h.kernel->refreshTableDisplay());
    EXPECT_EQ (drawings(), before + 2);
}

// Whatever the fold, the fold mode and the table went through, the curves read after a refresh
// are the ones a kernel made afresh with the final settings draws: the fold of the last block,
// for the table the audio thread plays.
TEST (Quessel2DSPKernel, CurvesAfterARefreshAreThoseOfTheCurrentSettings)
{
    struct Case
    {
        const char* name;
        float foldMode;
        bool refreshOnTheWay;
        bool newTableLast;
    };
    const Case cases[] = {
        { "bipolar, never refreshed on the way", 0.0f, false, false },
        { "bipolar, refreshed on the way", 0.0f, true, false },
        { "unipolar, refreshed on the way", 1.0f, true, false },
        { "a new table after the last refresh", 0.0f, true, true },
    };
    const std::vector<float> table = bentFrames();
    std::vector<float> otherTable (table.rbegin(), table.rend());
    otherTable.resize (7 * 2048);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KernelHarness moved;
        moved.setTable (table);
        moved.set (P::FoldMode, c.foldMode);
        float lastPlainFold = 0.0f;
        for (int block = 0; block < 50; ++block)
        {
            lastPlainFold = (float) ((block * 37) % 200) - 100.0f;
            moved.set (P::WaveshaperFold, lastPlainFold);
            moved.run (64);
            if (c.refreshOnTheWay && block % 7 == 0)
                moved.kernel->refreshTableDisplay();
        }
        if (c.newTableLast)
        {
            moved.setTable (otherTable);
            moved.run (64);
        }
        const float lastFold = moved.kernel->bufferList->readBuffer (0, P::WaveshaperFold)[0];

        KernelHarness fresh;
        fresh.setTable (c.newTableLast ? otherTable : table);
        fresh.set (P::FoldMode, c.foldMode);
        fresh.set (P::WaveshaperFold, lastPlainFold);
        fresh.run (64);

        std::vector<float> got (TableStore::displayCurveCapacity, -7.0f), want (TableStore::displayCurveCapacity, -7.0f);
        const int frames = moved.kernel->readTableDisplay (got.data(), got.size());
        EXPECT_EQ (fresh.kernel->readTableDisplay (want.data(), want.size()), frames);
        EXPECT_EQ (frames, c.newTableLast ? 7 : 256);
        EXPECT_EQ (moved.kernel->displayFold.load(), lastFold);
        for (size_t i = 0; i < (size_t) frames * TableStore::pointsPerFrame; ++i)
            ASSERT_EQ (got[i], want[i]) << "point " << i;
    }
}

TEST (Quessel2DSPKernel, RandomisationFollowsTheProductRules)
{
    Quessel2DSPKernel kernel;
    RandomGenerator::seed (99);
    bool sawLfoOn = false, sawLfoOff = false;
    for (int run = 0; run < 300; ++run)
    {
        std::map<int, float> chosen;
        for (auto* p : kernel.parameterList->registered)
        {
            const float proposal = p->minimum + (p->maximum - p->minimum) * 0.5f;
            chosen[p->index] = kernel.randomiseValue (chosen, p->index, proposal);
        }
        EXPECT_EQ (chosen[P::InputGain], 0.0f);
        EXPECT_EQ (chosen[P::DCBlockerState], 1.0f);
        EXPECT_EQ (chosen[P::HardClipState], 1.0f);
        EXPECT_GE (chosen[P::DryWet], 30.0f);
        EXPECT_LE (chosen[P::DryWet], 100.0f);
        const float length = chosen[P::SequencerLength];
        EXPECT_TRUE (length == 2 || length == 4 || length == 8 || length == 16) << length;
        EXPECT_GE (chosen[P::Filter1Freq], 20.0f);
        EXPECT_LE (chosen[P::Filter1Freq], 1520.0f);
        EXPECT_GE (chosen[P::Filter2Freq], 800.0f);
        EXPECT_LE (chosen[P::Filter2Freq], 15800.0f);
        for (int index : { (int) P::Filter1Res, (int) P::Filter2Res })
            EXPECT_LE (std::fabs (chosen[index]), 10.0f);
        for (int index : { (int) P::Filter1Gain, (int) P::Filter2Gain })
            EXPECT_LE (std::fabs (chosen[index]), 12.0f);
        EXPECT_LE (chosen[P::OutputGain], 0.0f);
        EXPECT_GE (chosen[P::OutputGain], -45.0f);
        for (int index : { (int) P::Filter1State, (int) P::Filter2Type })
            EXPECT_TRUE (chosen[index] == 0 || chosen[index] == 1 || chosen[index] == 2);
        for (int index : { (int) P::Lfo1Destination1, (int) P::EnvelopeFollowerDestination2 })
        {
            const float proposal = kernel.parameterAt (index).maximum * 0.5f;
            const float d = chosen[index];
            EXPECT_TRUE (d == 0.0f || d == 11.0f || d == 19.0f || d == proposal) << d;
        }
        sawLfoOn |= chosen[P::Lfo1State] == 1.0f;
        sawLfoOff |= chosen[P::Lfo1State] == 0.0f;
    }
    EXPECT_TRUE (sawLfoOn && sawLfoOff);
}

TEST (Quessel2DSPKernel, ProcessingAllocatesNothing)
{
    KernelHarness h;
    h.set (P::Filter1State, 1.0f);
    h.set (P::Filter2State, 2.0f);
    h.set (P::Lfo1State, 1.0f);
    h.set (P::Lfo2State, 1.0f);
    h.set (P::Lfo2SyncMode, 1.0f);
    h.set (P::EnvelopeFollowerState, 1.0f);
    h.set (P::SequencerState, 1.0f);
    h.set (P::Lfo1Destination1, 6.0f);
    h.set (P::Lfo1Amount1, 40.0f);
    h.set (P::SequencerDestination1, 15.0f);
    h.set (P::SequencerAmount1, 30.0f);
    h.fillInput (sineSignal, 512);
    h.run (512);

    ScopedAllocationCounter counter;
    for (int b = 0; b < 8; ++b)
    {
        h.kernel->transport.isPlaying = true;
        h.kernel->transport.ppqPosition += 0.02;
        h.run (b % 2 == 0 ? 512 : 64);
    }
    h.set (P::FoldMode, 1.0f);
    h.run (64);
    EXPECT_EQ (counter.count(), 0);
}

// A routing keeps what it worked out from its destination between blocks: a destination chosen
// while the modulator runs takes over through the switch's fade (both move meanwhile), and the
// one it left holds its own values again, whichever way it moves.
TEST (Quessel2DSPKernel, ANewDestinationTakesOverThroughTheSwitchFade)
{
    KernelHarness h;
    h.set (P::DryWet, 50.0f);
    h.set (P::OutputGain, -6.0f);
    h.set (P::Lfo1State, 1.0f);
    h.set (P::Lfo1Waveform, 4.0f); // square
    h.set (P::Lfo1FreeRate, 0.5f);
    h.set (P::Lfo1Amount1, 40.0f);
    h.fillInput (sineSignal, 64);
    const auto moved = [&h] (int index)
    {
        const ParameterBuffer& entry = *h.kernel->bufferList->entries[(size_t) index];
        const float* read = h.kernel->bufferList->readBuffer (0, index);
        return read != entry.source && ! std::equal (read, read + 64, entry.source);
    };
    for (int b = 0; b < 10; ++b) // past the LFO's smoothing: a square at 0.5 Hz sits at +-1
        h.run (64);
    const char* const destinations[] = { "DryWet", "OutputGain", "DryWet", "None", "OutputGain" };
    const char* before = "None";
    for (const char* id : destinations)
    {
        h.set (P::Lfo1Destination1, (float) destinationOf (*h.kernel->stageLists[0], id));
        // Through the fade both the destination left and the new one move.
        for (int done = 0; done < h.kernel->switchFadeLength; done += 64)
        {
            h.run (64);
            for (const char* moving : { "DryWet", "OutputGain" })
                EXPECT_EQ (moved (std::string (moving) == "DryWet" ? P::DryWet : P::OutputGain),
                           std::string (id) == moving || std::string (before) == moving)
                    << id << " from " << before << ", fading at " << done << ", " << moving;
        }
        before = id;
        for (int b = 0; b < 3; ++b)
        {
            h.run (64);
            EXPECT_EQ (moved (P::DryWet), std::string (id) == "DryWet") << id << ", block " << b;
            EXPECT_EQ (moved (P::OutputGain), std::string (id) == "OutputGain") << id << ", block " << b;
        }
    }
}
