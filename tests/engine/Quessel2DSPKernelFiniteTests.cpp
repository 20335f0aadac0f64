#include "KernelTestFixture.h"
#include "support/ModulationDestinations.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace P = Quessel2ParameterIndex;

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float largest = std::numeric_limits<float>::max();

// Every module on and routed, as the kernel benchmark runs it: the envelope follower moves the
// fold and the filter, so a non-finite input reaches the modulation as well as the audio.
void switchEverythingOn (KernelHarness& h, bool hardClip)
{
    auto& k = *h.kernel;
    h.set (P::Filter1State, 1.0f);
    h.set (P::Filter1Type, 1.0f);
    h.set (P::Filter1Freq, 800.0f);
    h.set (P::Filter1Res, 10.0f);
    h.set (P::Filter2State, 2.0f);
    h.set (P::Filter2Freq, 5000.0f);
    h.set (P::WaveshaperPosition, 40.0f);
    h.set (P::WaveshaperFold, 30.0f);
    h.set (P::InputGain, 6.0f);
    h.set (P::DryWet, 80.0f);
    h.set (P::HardClipState, hardClip ? 1.0f : 0.0f);
    h.set (P::Lfo1State, 1.0f);
    h.set (P::Lfo1Destination1, (float) destinationOf (*k.stageLists[0], "Filter1Freq"));
    h.set (P::Lfo1Amount1, 30.0f);
    h.set (P::Lfo2State, 1.0f);
    h.set (P::Lfo2Destination1, (float) destinationOf (*k.stageLists[1], "Filter2Freq"));
    h.set (P::Lfo2Amount1, -30.0f);
    h.set (P::EnvelopeFollowerState, 1.0f);
    h.set (P::EnvelopeFollowerDestination1, (float) destinationOf (*k.envelopeList, "WaveshaperFold"));
    h.set (P::EnvelopeFollowerAmount1, 50.0f);
    h.set (P::EnvelopeFollowerDestination2, (float) destinationOf (*k.envelopeList, "Filter1Freq"));
    h.set (P::EnvelopeFollowerAmount2, 50.0f);
    h.set (P::SequencerState, 1.0f);
    h.set (P::SequencerDestination1, (float) destinationOf (*k.stageLists[3], "DryWet"));
    h.set (P::SequencerAmount1, 30.0f);
    k.transport.isPlaying = true;
    k.transport.bpm = 120.0;
}

bool allFinite (const KernelHarness& h, int n)
{
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            if (! std::isfinite (h.output[c][(size_t) i]))
                return false;
    return true;
}

float largestMagnitude (const KernelHarness& h, int n)
{
    float m = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            m = std::max (m, std::fabs (h.output[c][(size_t) i]));
    return m;
}

void fillSine (KernelHarness& h, int n, int offset) { h.fillInput (sineSignal, n, offset); }
} // namespace

// A block of hostile input may be lost, but its output is finite, and the chain (filters, DC
// blocker, envelope follower, modulation) is back to finite sound by the next block.
TEST (Quessel2DSPKernelFinite, NonFiniteOrHugeInputGivesFiniteOutputAndTheChainRecovers)
{
    struct Hostile
    {
        const char* name;
        void (*spoil) (KernelHarness&, int n);
    };
    const Hostile cases[] {
        { "one NaN", [] (KernelHarness& h, int n) { h.input[0][(size_t) n / 2] = notANumber; } },
        { "one +inf", [] (KernelHarness& h, int) { h.input[1][3] = infinity; } },
        { "one -inf at the end", [] (KernelHarness& h, int n) { h.input[0][(size_t) n - 1] = -infinity; } },
        { "all NaN", [] (KernelHarness& h, int n) {
             for (int c = 0; c < 2; ++c)
                 std::fill_n (h.input[c].begin(), n, notANumber);
         } },
        { "largest floats", [] (KernelHarness& h, int n) {
             for (int c = 0; c < 2; ++c)
                 for (int i = 0; i < n; ++i)
                     h.input[c][(size_t) i] = (i & 1) != 0 ? largest : -largest;
         } },
    };

    for (const bool hardClip : { true, false })
        for (const int n : { 64, 512 })
            for (const auto& c : cases)
            {
                SCOPED_TRACE (testing::Message() << c.name << ", block " << n << (hardClip ? ", clipped" : ", not clipped"));
                KernelHarness h;
                switchEverythingOn (h, hardClip);
                int offset = 0;
                for (int b = 0; b < 8; ++b, offset += n)
                {
                    fillSine (h, n, offset);
                    h.run (n);
                }

                fillSine (h, n, offset);
                c.spoil (h, n);
                h.run (n);
                offset += n;
                EXPECT_TRUE (allFinite (h, n)) << "the hostile block";

                // The next block is finite; the one after sounds again.
                for (int b = 0; b < 2; ++b, offset += n)
                {
                    fillSine (h, n, offset);
                    h.run (n);
                    ASSERT_TRUE (allFinite (h, n)) << "block " << b << " after";
                }
                EXPECT_GT (largestMagnitude (h, n), 1.0e-3f);
            }
}

// The set-parameter operation ignores values that are not numbers; the largest finite ones are
// clamped into range and keep the output finite.
TEST (Quessel2DSPKernelFinite, ParameterValuesThatAreNotFiniteAreIgnoredAndExtremesStayFinite)
{
    for (const float value : { notANumber, infinity, -infinity, largest, -largest })
    {
        SCOPED_TRACE (value);
        KernelHarness h;
        switchEverythingOn (h, false);
        int offset = 0;
        for (int b = 0; b < 4; ++b, offset += 256)
        {
            fillSine (h, 256, offset);
            h.run (256);
        }

        for (const auto* parameter : h.kernel->parameterList->registered)
        {
            const int index = parameter->index;
            const float before = h.kernel->parameterAt (index).value->get();
            h.set (index, value);
            const float after = h.kernel->parameterAt (index).value->get();
            ASSERT_TRUE (std::isfinite (after)) << "parameter " << index;
            if (! std::isfinite (value))
            {
                ASSERT_EQ (after, before) << "parameter " << index;
            }
        }
        for (int b = 0; b < 8; ++b, offset += 256)
        {
            fillSine (h, 256, offset);
            h.run (256);
            ASSERT_TRUE (allFinite (h, 256)) << "block " << b;
        }
    }
}

// Table samples are finite once loaded, but may be as large as a float goes; with no hard clip,
// full output gain and both filters the output still stays finite.
TEST (Quessel2DSPKernelFinite, AHugeTableKeepsTheOutputFinite)
{
    KernelHarness h;
    switchEverythingOn (h, false);
    h.set (P::OutputGain, largest);
    h.set (P::InputGain, largest);
    h.set (P::Filter1Res, largest);
    h.set (P::Filter1Gain, largest);
    std::vector<float> table (2048 * 4);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = (i & 1) != 0 ? largest : -largest;
    h.setTable (table);

    int offset = 0;
    for (int b = 0; b < 16; ++b, offset += 128)
    {
        fillSine (h, 128, offset);
        h.run (128);
        ASSERT_TRUE (allFinite (h, 128)) << "block " << b;
    }
}

// State that has become non-finite by whatever road (here set directly): the block that finds it
// gives finite output, and the chain sounds again by the next one.
TEST (Quessel2DSPKernelFinite, NonFiniteStateRecoversWithinABlock)
{
    struct Poison
    {
        const char* name;
        void (*spoil) (Quessel2DSPKernel&);
    };
    const Poison cases[] {
        { "envelope follower", [] (Quessel2DSPKernel& k) { k.envelopeFollower->envelope[0] = notANumber; } },
        { "DC blocker input", [] (Quessel2DSPKernel& k) { k.dcBlocker->x1[0] = infinity; } },
        { "DC blocker output", [] (Quessel2DSPKernel& k) { k.dcBlocker->y1[1] = notANumber; } },
        { "everything", [] (Quessel2DSPKernel& k) {
             k.envelopeFollower->envelope[0] = infinity;
             k.dcBlocker->x1[0] = k.dcBlocker->y1[0] = k.dcBlocker->x1[1] = k.dcBlocker->y1[1] = notANumber;
         } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KernelHarness h;
        switchEverythingOn (h, false);
        int offset = 0;
        for (int b = 0; b < 8; ++b, offset += 256)
        {
            fillSine (h, 256, offset);
            h.run (256);
        }
        c.spoil (*h.kernel);
        for (int b = 0; b < 2; ++b, offset += 256)
        {
            fillSine (h, 256, offset);
            h.run (256);
            ASSERT_TRUE (allFinite (h, 256)) << "block " << b;
        }
        EXPECT_GT (largestMagnitude (h, 256), 1.0e-3f);
    }
}

// Whether an editor is open (the output meter measuring or only writing, which decides how the
// last passes are run) never changes a bit of the output, nor the state the next block starts
// from: clip on and off, DC blocker on and off, one channel and two, an output apart from the
// input or the input itself (hosts process in place), loud, huge and NaN samples, uneven blocks.
TEST (Quessel2DSPKernelFinite, TheOutputIsTheSameWithAnEditorOpenOrClosed)
{
    struct Case
    {
        bool hardClip, dcBlocker, inPlace;
        int channels;
    };
    const Case cases[] = {
        { true, true, false, 2 },  { false, true, false, 2 }, { true, true, true, 2 },  { false, true, true, 1 },
        { true, true, false, 1 },  { true, false, false, 2 }, { false, false, true, 2 },
    };
    const int lengths[] = { 64, 17, 100, 1, 7, 8, 512, 64, 33 };
    constexpr int hostileBlock = 3;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.hardClip ? "clipped" : "not clipped") << (c.dcBlocker ? ", DC blocker" : "")
                                         << (c.inPlace ? ", in place" : "") << ", " << c.channels << " channel(s)");
        KernelHarness open (48000.0, c.channels), closed (48000.0, c.channels);
        closed.kernel->publishDisplay = false;
        for (auto* h : { &open, &closed })
        {
            switchEverythingOn (*h, c.hardClip);
            // Loud enough that the clip has work to do.
            h->set (P::InputGain, 12.0f);
            h->set (P::DCBlockerState, c.dcBlocker ? 1.0f : 0.0f);
            if (c.inPlace)
                h->kernel->outputBusChannels = h->kernel->inputBusChannels;
        }

        int offset = 0, block = 0;
        for (const int n : lengths)
        {
            for (auto* h : { &open, &closed })
            {
                fillSine (*h, n, offset);
                if (block == hostileBlock)
                    for (int i = 0; i < n; ++i)
                        h->input[0][(size_t) i] = i % 5 == 2 ? notANumber : ((i & 1) != 0 ? largest : -largest);
                h->run (n);
            }
            for (int ch = 0; ch < c.channels; ++ch)
            {
                const auto& a = c.inPlace ? open.input[ch] : open.output[ch];
                const auto& b = c.inPlace ? closed.input[ch] : closed.output[ch];
                int differing = 0;
                for (int i = 0; i < n; ++i)
                    differing += std::bit_cast<std::uint32_t> (a[(size_t) i]) != std::bit_cast<std::uint32_t> (b[(size_t) i]) ? 1 : 0;
                EXPECT_EQ (differing, 0) << "block " << block << " of " << n << ", channel " << ch;
            }
            offset += n;
            ++block;
        }
    }
}
