#include "engine/KernelTestFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace P = Quessel2ParameterIndex;

// The audio thread processes while the message thread switches the fold mode, the modulators
// and the sequencer, loads tables and reads the display: run under ThreadSanitizer, any
// unsynchronised hand-over shows up as a report.
TEST (Quessel2DSPKernelStress, MessageThreadChangesWhileBlocksRun)
{
    KernelHarness h;
    h.fillInput (sineSignal, 512);
    h.set (P::SequencerState, 1.0f);
    h.set (P::Lfo1Destination1, 5.0f);
    h.set (P::Lfo1Amount1, 50.0f);
    h.run (64);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 }, nonFiniteSamples { 0 };
    std::thread audio ([&] {
        while (running)
        {
            h.kernel->transport.isPlaying = true;
            const int length = blocks % 3 == 0 ? 512 : 64;
            h.run (length);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < length; ++i)
                    if (! std::isfinite (h.output[c][(size_t) i]))
                        ++nonFiniteSamples;
            ++blocks;
        }
    });

    std::vector<float> table (4096);
    std::vector<float> curves (TableStore::displayCurveCapacity);
    for (int i = 0; i < 400; ++i)
    {
        h.set (P::FoldMode, (float) (i % 2));
        h.set (P::Lfo1State, (float) ((i / 2) % 2));
        h.set (P::Lfo2State, (float) ((i / 3) % 2));
        h.set (P::EnvelopeFollowerState, (float) ((i / 5) % 2));
        h.set (P::SequencerStep01Value + 2 * (i % 16), (float) (i % 7) / 7.0f);
        h.set (P::SequencerStep01Curve + 2 * (i % 16), (float) (i % 5));
        h.set (P::Filter1State, (float) (i % 3));
        h.set (P::WaveshaperFold, (float) (i % 100) - 50.0f);
        if (i % 20 == 0)
        {
            for (size_t s = 0; s < table.size(); ++s)
                table[s] = std::sin ((float) s * 0.001f * (float) (i + 1));
            h.kernel->setTable (table.data(), table.size());
        }
        // The curves are those of a whole table: the identity table has one frame, the tables
        // set here two.
        const int frames = h.kernel->tables.readCurves (curves.data(), curves.size());
        EXPECT_TRUE (frames == 1 || frames == 2) << frames;
        EXPECT_TRUE (std::all_of (curves.begin(), curves.begin() + frames * TableStore::pointsPerFrame,
                                  [] (float v) { return std::isfinite (v); }));
        (void) h.display (P::OutputMeter);
        (void) h.display (P::SequencerFeedback, 1);
        std::this_thread::yield();
    }

    while (blocks < 50)
        std::this_thread::yield();
    running = false;
    audio.join();
    EXPECT_EQ (nonFiniteSamples.load(), 0);

    // What the message thread handed over last is what the kernel uses: the last table, whole,
    // and the last values of the switches. A table waits while a fade or a fold-mode measurement
    // from the last switches still runs (together well under a second), so a second of audio
    // passes first.
    for (int i = 0; i < 1000; ++i)
        h.run (64);
    ASSERT_EQ (h.kernel->tables.currentLength(), (std::uint64_t) table.size());
    EXPECT_TRUE (std::equal (table.begin(), table.end(), h.kernel->tables.currentSamples()));
    EXPECT_EQ (h.kernel->getParameterValue (P::FoldMode), 1.0f);
    EXPECT_EQ (h.kernel->getParameterValue (P::Lfo1State), 1.0f);
    EXPECT_EQ (h.kernel->getParameterValue (P::Filter1State), 0.0f);
}
