#include "engine/KernelTestFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace P = Quessel2ParameterIndex;

// The audio thread plays with a modulated fold and flips the fold mode while a loader hands over
// tables and an editor's timer refreshes and reads the curves: run under ThreadSanitizer, a
// drawing that meets a table load or a reader shows up as a report. Every table is one constant
// (its number) in all of its frames, and table t has 1 + t % 8 frames, so a set of curves read
// whole is t everywhere with t's frame count; a torn read mixes two tables.
TEST (Quessel2DSPKernelDisplayStress, RefreshesMeetTableLoadsAndBlocks)
{
    KernelHarness h;
    h.fillInput (sineSignal, 512);
    h.set (P::Lfo1State, 1.0f);
    h.set (P::Lfo1FreeRate, 7.0f);
    h.set (P::Lfo1Destination1, 3.0f); // WaveshaperFold
    h.set (P::Lfo1Amount1, 90.0f);
    h.run (64);

    const auto framesOf = [] (int table) { return 1 + table % 8; };
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 }, loaded { 0 };

    std::thread audio ([&] {
        while (running)
        {
            h.run (blocks % 3 == 0 ? 512 : 64);
            ++blocks;
        }
    });
    std::thread loader ([&] {
        std::vector<float> table;
        for (int t = 1; t <= 60; ++t)
        {
            table.assign ((size_t) framesOf (t) * 2048, (float) t);
            EXPECT_TRUE (h.kernel->setTable (table.data(), table.size()));
            ++loaded;
            std::this_thread::yield();
        }
    });

    std::vector<float> curves (TableStore::displayCurveCapacity);
    int refreshes = 0, drawings = 0, tornReads = 0;
    while (loaded < 60 || refreshes < 200)
    {
        drawings += h.kernel->refreshTableDisplay() ? 1 : 0;
        ++refreshes;
        const int frames = h.kernel->tables.readCurves (curves.data(), curves.size());
        const float first = curves[0];
        const int table = (int) std::lround (first);
        bool whole = std::isfinite (first);
        if (whole && table >= 1)
        {
            whole = frames == framesOf (table);
            for (int i = 0; whole && i < frames * TableStore::pointsPerFrame; ++i)
                whole = std::abs (curves[(size_t) i] - (float) table) < 1.0e-4f;
        }
        tornReads += whole ? 0 : 1;
        if (refreshes % 3 == 0)
            h.set (P::FoldMode, (float) (refreshes % 2));
        std::this_thread::yield();
    }
    loader.join();
    while (blocks < 100)
        std::this_thread::yield();
    running = false;
    audio.join();

    EXPECT_EQ (tornReads, 0);
    EXPECT_GT (drawings, 0);
    EXPECT_LE (drawings, refreshes);

    // Once everything has settled the curves show the last table. A table waits while a fade or a
    // fold-mode measurement from the last switches still runs (together well under a second), so a
    // second of audio passes first.
    for (int i = 0; i < 1000; ++i)
        h.run (64);
    h.kernel->refreshTableDisplay();
    EXPECT_EQ (h.kernel->tables.readCurves (curves.data(), curves.size()), framesOf (60));
    EXPECT_NEAR (curves[(size_t) framesOf (60) * 400 - 1], 60.0f, 1.0e-4f);
}
