#include "engine/KernelTestFixture.h"

#include <gtest/gtest.h>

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
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        while (running)
        {
            h.kernel->transport.isPlaying = true;
            h.run (blocks % 3 == 0 ? 512 : 64);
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
        const int frames = h.kernel->tables.readCurves (curves.data(), curves.size());
        EXPECT_GE (frames, 1);
        (void) h.display (P::OutputMeter);
        (void) h.display (P::SequencerFeedback, 1);
        std::this_thread::yield();
    }

    while (blocks < 50)
        std::this_thread::yield();
    running = false;
    audio.join();

    for (int i = 0; i < 64; ++i)
        EXPECT_TRUE (std::isfinite (h.output[0][(size_t) i]));
}
