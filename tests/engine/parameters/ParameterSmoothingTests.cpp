#include "engine/parameters/Parameter.h"
#include "engine/parameters/ParameterBufferList.h"
#include "engine/parameters/ParameterList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <atomic>
#include <limits>
#include <string>
#include <thread>

namespace
{
// Two smoothed parameters and one stepped one, with a buffer list as the kernel builds it.
struct SmoothingFixture : ::testing::Test
{
    struct List : ParameterList
    {
        List() : ParameterList (3)
        {
            registerParameter (new Parameter (0, "Level", ParameterRange (0, 10, ParameterUnit::Decimal), 0, 1));
            registerParameter (new Parameter (1, "Count", ParameterRange (-5, 5, ParameterUnit::Integer), 0, 1));
            registerParameter (new Parameter (2, "Switch", ParameterRange (0, 1, ParameterUnit::Switch, { ParameterFlags::Stepped }), 0, 0));
        }
        std::vector<int> getIndexSet() override { return { 0 }; }
    };

    List list;
    ParameterBufferList buffers { 3 };
    ParameterSmoother& level = *list.registered[0]->value->smoother;
    ParameterSmoother& count = *list.registered[1]->value->smoother;

    const float* block (int n)
    {
        list.fillBuffers ((std::uint64_t) n, &buffers);
        return buffers.getBuffer (0, 0);
    }
};
} // namespace

TEST_F (SmoothingFixture, RampCrossesBlockBoundariesAndStopsExactlyAtTarget)
{
    level.setTarget (1.0f, 100, false);
    const float* b = block (64);
    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR (b[i], 0.01 * i, 1e-5) << i;

    b = block (64);
    EXPECT_NEAR (b[0], 0.64, 1e-5);
    for (int i = 0; i < 36; ++i)
        EXPECT_NEAR (b[i], 0.64 + 0.01 * i, 1e-5) << i;
    for (int i = 36; i < 64; ++i)
        EXPECT_EQ (b[i], 1.0f) << "no overshoot after the ramp ends, at " << i;

    buffers.entries[0]->changed = false;
    b = block (64);
    EXPECT_EQ (b[0], 1.0f);
    EXPECT_EQ (level.getCurrentValue(), 1.0f);
    EXPECT_TRUE (buffers.entries[0]->changed);  // one constant fill after the ramp

    buffers.entries[0]->changed = false;
    block (64);
    EXPECT_FALSE (buffers.entries[0]->changed) << "a constant buffer is not rewritten again";

    block (32);
    EXPECT_TRUE (buffers.entries[0]->changed) << "a shorter block refills once";
    buffers.entries[0]->changed = false;
    block (32);
    EXPECT_FALSE (buffers.entries[0]->changed);
}

TEST_F (SmoothingFixture, NewTargetStartsFromTheValueReached)
{
    level.setTarget (10.0f, 100, false);
    block (50);  // reached 5
    level.setTarget (0.0f, 10, false);
    const float* b = block (10);
    EXPECT_NEAR (b[0], 5.0, 1e-4);
    EXPECT_NEAR (b[5], 2.5, 1e-4);
    EXPECT_NEAR (b[9], 0.5, 1e-4);
}

// A ramp's value at a sample is worked out from that sample's distance to the ramp's end, not
// from where the block began: blocks of any length give it the same bits.
TEST_F (SmoothingFixture, RampValuesDoNotDependOnWhereBlocksBegin)
{
    const auto rampIn = [this] (std::initializer_list<int> lengths)
    {
        list.fillBuffers (1, &buffers); // takes up any earlier request
        level.setTarget (0.0f, 0, false);
        block (1);
        level.setTarget (7.3f, 1000, false);
        std::vector<float> values;
        for (const int n : lengths)
        {
            const float* b = block (n);
            values.insert (values.end(), b, b + n);
        }
        return values;
    };
    const auto whole = rampIn ({ 1000 });
    for (const auto& lengths : { std::initializer_list<int> { 1, 999 }, { 3, 61, 512, 424 }, { 17, 17, 17, 949 }, { 500, 500 } })
    {
        const auto cut = rampIn (lengths);
        ASSERT_EQ (cut.size(), whole.size());
        for (size_t i = 0; i < whole.size(); ++i)
            ASSERT_EQ (std::bit_cast<std::uint32_t> (cut[i]), std::bit_cast<std::uint32_t> (whole[i])) << "sample " << i;
    }
}

TEST_F (SmoothingFixture, IntegerTargetsRoundHalvesAwayFromZero)
{
    count.setTarget (2.5f, 4, true);
    list.fillBuffers (8, &buffers);
    EXPECT_EQ (buffers.getBuffer (0, 1)[7], 3.0f);
    EXPECT_EQ (count.getTarget(), 2.5f);  // the unrounded target is kept

    count.setTarget (-2.5f, 4, true);
    list.fillBuffers (8, &buffers);
    EXPECT_EQ (buffers.getBuffer (0, 1)[7], -3.0f);
}

TEST_F (SmoothingFixture, ZeroRampJumpsAndRefillsTheWholeBuffer)
{
    block (64);
    level.setTarget (7.0f, 0, false);
    const float* b = block (64);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (b[i], 7.0f);
}

TEST_F (SmoothingFixture, CopiesAreRefreshedOncePerBlockAndKeepModulation)
{
    buffers.entries[0]->allocateCopies (1);
    level.setTarget (2.0f, 0, false);
    list.fillBuffers (16, &buffers);

    float* copy = buffers.getBuffer (0, 0);
    ASSERT_NE (copy, buffers.entries[0]->source);
    EXPECT_EQ (copy[3], 2.0f);
    copy[3] += 1.0f;  // modulation added by a first routing
    EXPECT_EQ (buffers.getBuffer (5, 0), copy) << "an unknown copy index falls back to copy 0";
    EXPECT_EQ (copy[3], 3.0f) << "the second request in the same block must not copy again";

    list.fillBuffers (16, &buffers);
    EXPECT_EQ (buffers.getBuffer (0, 0)[3], 2.0f) << "the next block starts from the parameter's own value";
    EXPECT_EQ (buffers.entries[0]->source[3], 2.0f);
    EXPECT_EQ (buffers.getBuffer (0, 99), nullptr);
}

// Blocks in which no smoother has anything to do are passed over; everything that could make a
// buffer stale must still reach it.
TEST_F (SmoothingFixture, IdleBlocksStillSeeNewTargetsLengthsAndBufferLists)
{
    level.setTarget (3.0f, 0, false);
    block (64);
    block (64);

    // A longer block: the constant must cover it whole.
    const float* b = block (256);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (b[i], 3.0f) << i;

    // Another buffer list is filled as well, though nothing else changed.
    ParameterBufferList other { 3 };
    list.fillBuffers (256, &other);
    ASSERT_NE (other.entries[0]->source, nullptr);
    EXPECT_EQ (other.entries[0]->source[200], 3.0f);

    // A target set during idle blocks ramps from the next block on, from another thread too.
    std::thread ([this] { level.setTarget (5.0f, 100, false); }).join();
    b = block (64);
    EXPECT_NEAR (b[10], 3.0 + 0.2, 1e-5);
    b = block (64);
    EXPECT_EQ (b[63], 5.0f);
    b = block (64);
    EXPECT_EQ (b[0], 5.0f);
}

TEST_F (SmoothingFixture, SteppedParametersHaveNoBuffer)
{
    list.registered[2]->value->set (1.0f, 500);
    EXPECT_EQ (list.registered[2]->value->get(), 1.0f);
    block (16);
    EXPECT_EQ (buffers.entries[2]->source, nullptr);
}

TEST (ParameterSmoothingStress, TargetsFromAnotherThreadWhileBlocksRun)
{
    struct List : ParameterList
    {
        List() : ParameterList (1) { registerParameter (new Parameter (0, "Level", ParameterRange (0, 1, ParameterUnit::Decimal), 0, 1)); }
        std::vector<int> getIndexSet() override { return {}; }
    } list;
    ParameterBufferList buffers (1);
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };

    std::thread message ([&] {
        // Targets start once blocks run, so that the two threads overlap however they are scheduled.
        while (blocks.load() == 0)
            std::this_thread::yield();
        for (int i = 0; i < 20000; ++i)
            list.registered[0]->value->set ((float) (i % 11) / 10.0f, (std::uint64_t) (i % 3) * 50);
        running = false;
    });

    float lowest = 0.0f, highest = 0.0f;
    while (running)
    {
        list.fillBuffers (64, &buffers);
        const float* b = buffers.getBuffer (0, 0);
        for (int i = 0; i < 64; ++i)
        {
            lowest = std::min (lowest, b[i]);
            highest = std::max (highest, b[i]);
        }
        ++blocks;
    }
    message.join();
    // Every value written lies between the targets; a torn hand-over would leave others.
    EXPECT_GE (lowest, 0.0f);
    EXPECT_LE (highest, 1.0f);

    // The last request (0.1 over 50 samples) is where the ramp ends, whatever came before it.
    list.fillBuffers (64, &buffers);
    EXPECT_FLOAT_EQ (buffers.getBuffer (0, 0)[63], 0.1f);
}

TEST_F (SmoothingFixture, ReadingGivesWhatGetBufferGivesWithoutCopying)
{
    buffers.entries[0]->allocateCopies (1);
    level.setTarget (2.0f, 0, false);
    list.fillBuffers (16, &buffers);

    // Before any request the copy still equals source: reading shows source itself.
    const float* read = buffers.readBuffer (0, 0);
    EXPECT_EQ (read, buffers.entries[0]->source);
    EXPECT_FALSE (buffers.entries[0]->copied[0]) << "reading must not refresh the copy";

    // Once requested (and modulated), reading shows the copy with the modulation.
    float* copy = buffers.getBuffer (0, 0);
    copy[3] += 1.0f;
    EXPECT_EQ (buffers.readBuffer (0, 0), copy);
    EXPECT_EQ (buffers.readBuffer (7, 0), copy) << "an unknown copy index falls back to copy 0";
    EXPECT_EQ (buffers.readBuffer (0, 0)[3], 3.0f);

    // The next block reads the parameter's own values again; entries without copies read source.
    list.fillBuffers (16, &buffers);
    EXPECT_EQ (buffers.readBuffer (0, 0)[3], 2.0f);
    EXPECT_EQ (buffers.readBuffer (0, 1), buffers.entries[1]->source);
    EXPECT_EQ (buffers.readBuffer (0, 99), nullptr);
    EXPECT_EQ (buffers.readBuffer (0, -1), nullptr);
}

// A pass that rewrites a whole block reads source and writes the copy at once; later passes in
// the block, and shorter ones, see the copy getBuffer would give.
TEST_F (SmoothingFixture, WritingHandsOutTheCopyWithWhereToReadItsValues)
{
    buffers.entries[0]->allocateCopies (1);
    level.setTarget (2.0f, 0, false);
    list.fillBuffers (16, &buffers);
    float* const copy = buffers.entries[0]->copies[0];
    copy[3] = -7.0f;  // what a stale copy might hold from an earlier block

    const float* current = nullptr;
    float* b = buffers.writeBuffer (0, 0, 16, current);
    EXPECT_EQ (b, copy);
    EXPECT_EQ (current, buffers.entries[0]->source) << "the first whole-block pass reads source";
    EXPECT_EQ (copy[3], -7.0f) << "nothing is copied for a pass that writes every value";
    for (int i = 0; i < 16; ++i)
        b[i] = current[i] + 1.0f;
    EXPECT_EQ (buffers.readBuffer (0, 0), copy);

    b = buffers.writeBuffer (0, 0, 16, current);
    EXPECT_EQ (b, copy);
    EXPECT_EQ (current, copy) << "a second pass in the block builds on the first";
    EXPECT_EQ (buffers.getBuffer (0, 0)[3], 3.0f);

    // A pass over fewer values than the block gets a refreshed copy, as from getBuffer.
    list.fillBuffers (16, &buffers);
    copy[12] = -7.0f;
    b = buffers.writeBuffer (0, 0, 8, current);
    EXPECT_EQ (b, copy);
    EXPECT_EQ (current, copy);
    EXPECT_EQ (copy[12], 2.0f);

    // Entries without copies are written where they are read; unknown indices give nothing.
    list.fillBuffers (16, &buffers);
    EXPECT_EQ (buffers.writeBuffer (0, 1, 16, current), buffers.entries[1]->source);
    EXPECT_EQ (current, buffers.entries[1]->source);
    EXPECT_EQ (buffers.writeBuffer (0, 99, 16, current), nullptr);
    EXPECT_EQ (current, nullptr);

    // No buffer holds a pass longer than the buffers: it gets none, with or without copies.
    for (const int index : { 0, 1 })
    {
        EXPECT_EQ (buffers.writeBuffer (0, index, ParameterBufferList::bufferSize + 1, current), nullptr) << index;
        EXPECT_EQ (current, nullptr) << index;
        EXPECT_NE (buffers.writeBuffer (0, index, ParameterBufferList::bufferSize, current), nullptr) << index;
    }
}

// An entry is steady exactly while its source holds one number for the whole block, and then
// knows that number, to the bit, without its source being read.
TEST_F (SmoothingFixture, SteadyEntriesHoldOneValueThroughTheBlock)
{
    const auto holdsOne = [this] (const float* b, int n)
    {
        const bool one = std::all_of (b, b + n, [b] (float v) { return v == b[0]; });
        if (one && buffers.entries[0]->steady && buffers.entries[0]->source == b)
        {
            for (int i = 0; i < n; ++i)
                EXPECT_EQ (std::bit_cast<std::uint32_t> (b[i]), std::bit_cast<std::uint32_t> (buffers.entries[0]->steadyValue)) << i;
        }
        return one;
    };

    level.setTarget (4.0f, 0, false);
    list.fillBuffers (32, &buffers);
    EXPECT_TRUE (buffers.entries[0]->steady);

    level.setTarget (5.0f, 40, false);  // a ramp that ends inside the second block
    for (int block = 0; block < 4; ++block)
    {
        list.fillBuffers (32, &buffers);
        const float* source = buffers.entries[0]->source;
        EXPECT_EQ (buffers.entries[0]->steady, holdsOne (source, 32)) << "block " << block;
        EXPECT_EQ (buffers.entries[0]->steady, block >= 2) << "block " << block;
    }

    list.fillBuffers (48, &buffers);  // a new block length refills the buffer
    EXPECT_TRUE (buffers.entries[0]->steady);
    EXPECT_TRUE (holdsOne (buffers.entries[0]->source, 48));

    level.setTarget (std::numeric_limits<float>::quiet_NaN(), 0, false);
    list.fillBuffers (48, &buffers);
    EXPECT_FALSE (buffers.entries[0]->steady) << "NaN is not one value to a scan";

    // Handing out source itself for writing (no copies) ends the promise.
    count.setTarget (2.0f, 0, true);
    list.fillBuffers (48, &buffers);
    ASSERT_TRUE (buffers.entries[1]->steady);
    EXPECT_EQ (buffers.entries[1]->steadyValue, 2.0f);
    EXPECT_EQ (buffers.entries[1]->source[47], 2.0f);
    // A target of -0 is a value of its own to the bit.
    level.setTarget (-0.0f, 0, false);
    list.fillBuffers (48, &buffers);
    ASSERT_TRUE (buffers.entries[0]->steady);
    EXPECT_TRUE (holdsOne (buffers.entries[0]->source, 48));
    EXPECT_TRUE (std::signbit (buffers.entries[0]->steadyValue));
    float* written = buffers.getBuffer (0, 1);
    ASSERT_EQ (written, buffers.entries[1]->source);
    EXPECT_FALSE (buffers.entries[1]->steady);
}

// Every entry keeps the pointer a block reads. Whatever changes its source, its copies or their
// flags (a new block, a copy filled by either request, copies made again, a list joining later, an
// entry without a source) must leave that pointer where the entry's own fields say it reads: copy 0
// once filled in this block or while there is no source, else source.
TEST_F (SmoothingFixture, TheReadPointerFollowsSourceCopiesAndFlags)
{
    ParameterBufferList other { 3 };
    const auto expectedRead = [] (const ParameterBuffer& e) -> const float*
    {
        if (! e.keepsCopies || e.copies == nullptr)
            return e.source;
        if (! e.copied[0] && e.source != nullptr)
            return e.source;
        return e.copies[0] != nullptr ? e.copies[0] : e.source;
    };
    const float* current = nullptr;
    struct Step
    {
        const char* what;
        std::function<void()> run;
    };
    const Step steps[] = {
        { "first block", [&] { list.fillBuffers (16, &buffers); } },
        { "copies made", [&] { buffers.entries[0]->allocateCopies (1); } },
        { "copy requested", [&] { buffers.getBuffer (0, 0); } },
        { "next block", [&] { list.fillBuffers (16, &buffers); } },
        { "whole block written", [&] { buffers.writeBuffer (0, 0, 16, current); } },
        { "copies made again", [&] { buffers.entries[0]->allocateCopies (2); } },
        { "second copy requested", [&] { buffers.getBuffer (1, 0); } },
        { "block after the second copy", [&] { list.fillBuffers (16, &buffers); } },
        { "part of a block written", [&] { buffers.writeBuffer (0, 0, 8, current); } },
        { "copies for an entry without source", [&] { buffers.entries[2]->allocateCopies (1); } },
        { "its copy requested", [&] { buffers.getBuffer (0, 2); } },
        { "a longer block", [&] { list.fillBuffers (32, &buffers); } },
        { "another list filled", [&] { list.fillBuffers (32, &other); } },
        { "another list's copy written", [&] { other.entries[1]->allocateCopies (1); other.writeBuffer (0, 1, 32, current); } },
        { "block after it", [&] { list.fillBuffers (32, &other); } },
    };
    level.setTarget (2.0f, 0, false);
    for (const Step& step : steps)
    {
        step.run();
        for (const ParameterBufferList* l : { &buffers, &other })
            for (int index = 0; index < 3; ++index)
            {
                const ParameterBuffer& entry = *l->entries[(size_t) index];
                EXPECT_EQ (l->readBuffer (0, index), expectedRead (entry)) << step.what << ", entry " << index << (l == &other ? " of the other list" : "");
            }
    }
}

// A pass handed the entry itself gets what a pass that names it by index gets, whatever the state
// of its copies: the same role of buffer (source, a copy or none) to write and to read from, and
// the same flags, read pointer and touched list afterwards.
TEST_F (SmoothingFixture, WritingAnEntryAtHandGivesWhatWritingByIndexGives)
{
    ParameterBufferList byIndex { 3 }, atHand { 3 };
    const auto role = [] (const ParameterBufferList& l, int index, const float* p) -> std::string
    {
        const ParameterBuffer& e = *l.entries[(size_t) index];
        if (p == nullptr)
            return "none";
        if (p == e.source)
            return "source";
        for (std::uint64_t i = 0; e.copies != nullptr && i < e.copyCount; ++i)
            if (p == e.copies[i])
                return "copy " + std::to_string (i);
        return "elsewhere";
    };
    const auto eachList = [&] (const std::function<void (ParameterBufferList&)>& f)
    {
        f (byIndex);
        f (atHand);
    };
    const auto newBlock = [&] (int n) { eachList ([&] (ParameterBufferList& l) { list.fillBuffers ((std::uint64_t) n, &l); }); };

    struct Step
    {
        const char* what;
        std::function<void()> before; // run on both lists first
        std::uint64_t copyIndex;
        int index, count;
        const char* written; // the buffer handed out, and where its values are read from
        const char* current;
    };
    const Step steps[] = {
        { "first whole-block pass", [&] { eachList ([] (ParameterBufferList& l) { l.entries[0]->allocateCopies (1); }); newBlock (16); }, 0, 0, 16, "copy 0", "source" },
        { "second pass in the block", [] {}, 0, 0, 16, "copy 0", "copy 0" },
        { "flag cleared by hand after a request", [&] { newBlock (16); eachList ([] (ParameterBufferList& l) { l.getBuffer (0, 0); l.entries[0]->copied[0] = false; }); }, 0, 0, 16, "copy 0", "source" },
        { "shorter pass", [&] { newBlock (16); }, 0, 0, 8, "copy 0", "copy 0" },
        { "entry without copies", [] {}, 0, 1, 16, "source", "source" },
        { "pass longer than the buffers", [&] { newBlock (16); }, 0, 0, ParameterBufferList::bufferSize + 1, "none", "none" },
        { "second copy", [&] { eachList ([] (ParameterBufferList& l) { l.entries[0]->allocateCopies (2); }); newBlock (16); }, 1, 0, 16, "copy 1", "source" },
        { "unknown copy index", [] {}, 5, 0, 16, "copy 0", "source" },
        { "entry with copies and no source", [&] { eachList ([] (ParameterBufferList& l) { l.entries[2]->allocateCopies (1); }); newBlock (16); }, 0, 2, 16, "copy 0", "copy 0" },
    };
    level.setTarget (2.0f, 0, false);
    for (const Step& step : steps)
    {
        step.before();
        const float* current[2] = {};
        const float* written[2] = {};
        written[0] = byIndex.writeBuffer (step.copyIndex, step.index, step.count, current[0]);
        written[1] = atHand.writeEntry (*atHand.entries[(size_t) step.index], step.copyIndex, step.count, current[1]);
        EXPECT_EQ (role (byIndex, step.index, written[0]), step.written) << step.what;
        EXPECT_EQ (role (atHand, step.index, written[1]), step.written) << step.what;
        EXPECT_EQ (role (byIndex, step.index, current[0]), step.current) << step.what;
        EXPECT_EQ (role (atHand, step.index, current[1]), step.current) << step.what;
        for (int index = 0; index < 3; ++index)
        {
            const ParameterBuffer& a = *byIndex.entries[(size_t) index];
            const ParameterBuffer& b = *atHand.entries[(size_t) index];
            EXPECT_EQ (role (byIndex, index, a.read), role (atHand, index, b.read)) << step.what << ", entry " << index;
            for (std::uint64_t i = 0; a.copied != nullptr && i < a.copyCount; ++i)
                EXPECT_EQ (a.copied[i], b.copied[i]) << step.what << ", entry " << index << " copy " << i;
        }
        const auto touchedA = byIndex.touchedIndices();
        const auto touchedB = atHand.touchedIndices();
        EXPECT_TRUE (std::equal (touchedA.begin(), touchedA.end(), touchedB.begin(), touchedB.end())) << step.what;
    }
}
