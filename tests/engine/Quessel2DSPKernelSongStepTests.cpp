#include "engine/KernelTestFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace P = Quessel2ParameterIndex;

namespace
{
constexpr int kStepCount = 16;

// Held steps with levels that tell the steps apart; no glide, so the output changes on the very
// sample the step does.
void holdDistinctSteps (KernelHarness& h, float resolutionIndex)
{
    h.set (P::SequencerState, 1.0f);
    h.set (P::SequencerLength, (float) kStepCount);
    h.set (P::SequencerResolution, resolutionIndex);
    h.set (P::SequencerSmooth, 0.0f);
    h.set (P::SequencerRandomness, 0.0f);
    for (int k = 0; k < kStepCount; ++k)
    {
        h.set (P::SequencerStep01Value + 2 * k, (float) k / (float) (kStepCount - 1));
        h.set (P::SequencerStep01Curve + 2 * k, (float) CurveType::Hold);
    }
}

int stepOfOutput (float bipolar) { return (int) std::lround ((bipolar + 1.0f) * 0.5f * (float) (kStepCount - 1)); }

std::int64_t floorModulo (std::int64_t a, std::int64_t b) { return ((a % b) + b) % b; }

struct Start
{
    std::string name;
    double bpm, sampleRate;
    std::int64_t startSample; // the host's sample position at the transport start
};

// The host reports each block's position in samples and the song position it derives from it, as
// hosts do: ppq = samples / rate x tempo / 60, in double precision.
double hostPpq (std::int64_t samples, double sampleRate, double bpm) { return (double) samples / sampleRate * bpm / 60.0; }
} // namespace

// Sixteenth steps must begin on their grid (the sample where the song position reaches k / 4
// beats), within a sample, wherever the transport starts (bar starts, odd places, hours into the
// song) and however the host cuts the audio into blocks. Each sample must show the song's step,
// never the one before it.
TEST (Quessel2DSPKernelSongStep, StepsBeginOnTheGridFromAnyTransportStart)
{
    std::vector<Start> starts;
    for (const int bar : { 1, 2, 3, 5, 9, 13, 17, 25, 33, 100, 257, 1001 })
        starts.push_back ({ "bar " + std::to_string (bar), 120.0, 48000.0, (std::int64_t) (bar - 1) * 96000 });
    starts.push_back ({ "two hours in, on a bar", 120.0, 48000.0, (std::int64_t) 2 * 3600 * 48000 });
    starts.push_back ({ "five hours in, mid-step", 120.0, 48000.0, (std::int64_t) 5 * 3600 * 48000 + 1234 });
    starts.push_back ({ "bar 9 at 44.1 kHz (steps of 5512.5 samples)", 120.0, 44100.0, (std::int64_t) 8 * 88200 });
    starts.push_back ({ "three hours in at 44.1 kHz", 120.0, 44100.0, (std::int64_t) 3 * 3600 * 44100 + 17 });
    starts.push_back ({ "137 BPM, bar 13", 137.0, 48000.0, (std::int64_t) std::llround (48 * 60.0 / 137.0 * 48000.0) });
    starts.push_back ({ "mid-step near the song start", 120.0, 48000.0, 3001 });
    starts.push_back ({ "in the middle of step 6", 120.0, 48000.0, 6 * 6000 + 2500 });
    starts.push_back ({ "in the middle of step 11, an hour in", 120.0, 48000.0, (std::int64_t) 3600 * 48000 + 11 * 6000 + 4321 });

    constexpr int total = 6000 * 9 + 77;
    for (const auto& start : starts)
    {
        SCOPED_TRACE (start.name);
        for (const int blockSize : { 64, 441, 512, 4096 })
        {
            SCOPED_TRACE ("blocks of " + std::to_string (blockSize));
            KernelHarness h (start.sampleRate);
            holdDistinctSteps (h, 8.0f); // "1/16": four steps a beat
            h.kernel->transport.bpm = start.bpm;
            h.kernel->transport.isPlaying = false;
            h.run (64); // stopped before the start, as a host is

            std::vector<int> shown;
            for (int done = 0; done < total; done += blockSize)
            {
                const int n = std::min (blockSize, total - done);
                h.kernel->transport.isPlaying = true;
                h.kernel->transport.timeInSamples = start.startSample + done;
                h.kernel->transport.ppqPosition = hostPpq (start.startSample + done, start.sampleRate, start.bpm);
                h.runHostBlock (n, [&] (int, int length)
                {
                    for (int i = 0; i < length; ++i)
                        shown.push_back (stepOfOutput (h.kernel->sequencerOutput[(size_t) i]));
                });
            }

            // The step of sample j is floor(4 x position), with the position taken exactly; a
            // sample next to a step start may show either side of it.
            const long double beatsPerSample = (long double) start.bpm / 60.0L / (long double) start.sampleRate;
            const long double oneSample = 4.0L * beatsPerSample * (1.0L + 1.0e-9L);
            int wrong = 0;
            for (int j = 0; j < total; ++j)
            {
                const long double at = (long double) (start.startSample + j) * beatsPerSample * 4.0L;
                bool ok = false;
                for (auto s = (std::int64_t) std::floor (at - oneSample); s <= (std::int64_t) std::floor (at + oneSample); ++s)
                    ok = ok || shown[(size_t) j] == (int) floorModulo (s, kStepCount);
                if (! ok && ++wrong <= 3)
                    ADD_FAILURE() << "sample " << j << " shows step " << shown[(size_t) j] << ", the song is at step "
                                  << floorModulo ((std::int64_t) std::floor (at), kStepCount);
            }
            EXPECT_EQ (wrong, 0) << "samples showing another step than the song's";
        }
    }
}
