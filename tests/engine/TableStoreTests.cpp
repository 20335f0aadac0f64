#include "engine/TableStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
constexpr std::uint64_t frameBytes = TableStore::frameSize * sizeof (float);
constexpr std::uint64_t curveFrameBytes = TableStore::pointsPerFrame * sizeof (float);

// A table of frames frames whose sample i of frame f is f + i / frameSize.
std::vector<float> rampTable (int frames)
{
    std::vector<float> samples ((size_t) frames * TableStore::frameSize);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (float) (i / TableStore::frameSize) + (float) (i % TableStore::frameSize) / (float) TableStore::frameSize;
    return samples;
}

// Loads a table and lets the audio side take it, as a block boundary does.
void loadAndTake (TableStore& store, const std::vector<float>& samples)
{
    ASSERT_TRUE (store.setTable (samples.data(), samples.size()));
    ASSERT_TRUE (store.takePendingTable());
}

bool plays (const TableStore& store, const std::vector<float>& samples)
{
    const auto table = store.currentTable();
    if (table.length != samples.size())
        return false;
    for (size_t i = 0; i < samples.size(); ++i)
        if (table.samples[i] != samples[i])
            return false;
    return true;
}
} // namespace

// A store holds what its tables need, not room for the largest possible table: one silent frame
// before any load, the played table and the one before it after loads, whatever their sizes,
// in either order.
TEST (TableStore, BuffersHoldWhatIsLoaded)
{
    TableStore store;
    EXPECT_EQ (store.currentLength(), TableStore::frameSize);
    EXPECT_EQ (store.currentSamples()[0], 0.0f);
    EXPECT_LE (store.bytesHeld(), frameBytes);

    struct Step
    {
        int frames;
        std::uint64_t mostBytes;  // the table played and the one before
    };
    const Step steps[] = { { 64, (64 + 1) * frameBytes }, { 1, (1 + 64) * frameBytes }, { 1, 2 * frameBytes },
                           { 8, (8 + 1) * frameBytes },  { 256, (256 + 8) * frameBytes }, { 3, (3 + 256) * frameBytes },
                           { 2, (2 + 3) * frameBytes } };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.frames);
        const auto table = rampTable (step.frames);
        loadAndTake (store, table);
        EXPECT_TRUE (plays (store, table));
        EXPECT_LE (store.bytesHeld(), step.mostBytes);
    }
}

// The display curves grow with the frames drawn; what was drawn reads back whole after each
// growth, and the storage stays within a small multiple of what the largest drawing needs
// (before any drawing, none).
TEST (TableStore, CurvesGrowWithTheFramesDrawn)
{
    TableStore store;
    const auto before = store.bytesHeld();
    EXPECT_EQ (before, frameBytes);
    std::vector<float> read (TableStore::displayCurveCapacity, -1.0f);
    EXPECT_EQ (store.readCurves (read.data(), read.size()), 1);
    EXPECT_EQ (read[0], 0.0f);

    int largest = 0;
    for (const int frames : { 1, 3, 64, 5, 256 })
    {
        largest = std::max (largest, frames);
        SCOPED_TRACE (frames);
        const auto points = (size_t) frames * TableStore::pointsPerFrame;
        std::vector<float> curves (points);
        for (size_t i = 0; i < points; ++i)
            curves[i] = (float) frames + (float) i * 0.001f;
        store.beginCurveUpdate();
        // In two pieces, as the kernel writes a few frames at a time.
        store.writeCurvePoints (0, curves.data(), (int) (points / 2));
        store.writeCurvePoints (points / 2, curves.data() + points / 2, (int) (points - points / 2));
        store.endCurveUpdate (frames);

        ASSERT_EQ (store.readCurves (read.data(), read.size()), frames);
        EXPECT_TRUE (std::equal (curves.begin(), curves.end(), read.begin()));
        // Growing at least doubles, so the newest array holds at most twice the largest drawing,
        // and the grown-out ones kept for readers hold less than the newest together.
        EXPECT_LE (store.bytesHeld() - before, 4 * (std::uint64_t) largest * curveFrameBytes);
    }
    store.beginCurveUpdate();
    store.endCurveUpdate (2);
    EXPECT_EQ (store.readCurves (read.data(), 10), 2);
}

// While the audio side fades out of the table it replaced, that table stays as it was: loads
// meanwhile go to another buffer, never wait for the fade, and the newest of them is taken once
// the kept table is released.
TEST (TableStore, AKeptTableSurvivesLoadsUntilReleased)
{
    TableStore store;
    const auto a = rampTable (2), b = rampTable (3), c = rampTable (1), d = rampTable (4);
    loadAndTake (store, a);
    ASSERT_TRUE (store.setTable (b.data(), b.size()));
    ASSERT_TRUE (store.takePendingTable (true));
    EXPECT_TRUE (plays (store, b));
    ASSERT_NE (store.leavingSamples(), nullptr);
    EXPECT_EQ (store.leavingFrameCount(), 2);

    // Two loads while the fade runs: neither blocks, neither touches the kept table, and no new
    // table is taken before the release.
    ASSERT_TRUE (store.setTable (c.data(), c.size()));
    ASSERT_TRUE (store.setTable (d.data(), d.size()));
    EXPECT_FALSE (store.takePendingTable (true));
    EXPECT_TRUE (std::equal (a.begin(), a.end(), store.leavingSamples()));
    EXPECT_TRUE (plays (store, b));

    store.releaseLeavingTable();
    EXPECT_EQ (store.leavingSamples(), nullptr);
    ASSERT_TRUE (store.takePendingTable (true));
    EXPECT_TRUE (plays (store, d));
    EXPECT_TRUE (std::equal (b.begin(), b.end(), store.leavingSamples()));
    store.releaseLeavingTable();

    // And round again, without keeping: every buffer is back in use.
    for (const auto* table : { &a, &c, &b })
        loadAndTake (store, *table);
    EXPECT_TRUE (plays (store, b));
}
