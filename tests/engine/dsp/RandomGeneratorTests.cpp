#include "engine/dsp/RandomGenerator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST (RandomGenerator, StaysInRangeAndCoversIt)
{
    RandomGenerator::seed (1234);
    int lowest = RandomGenerator::kRandomMax, highest = 0;
    long long sum = 0;
    constexpr int draws = 200000;
    for (int i = 0; i < draws; ++i)
    {
        const int v = RandomGenerator::next();
        ASSERT_GE (v, 0);
        ASSERT_LE (v, RandomGenerator::kRandomMax);
        lowest = std::min (lowest, v);
        highest = std::max (highest, v);
        sum += v;
    }
    EXPECT_LT (lowest, 50);
    EXPECT_GT (highest, RandomGenerator::kRandomMax - 50);
    // A generator whose results were mostly at the top of the range would fail here.
    EXPECT_NEAR ((double) sum / draws, RandomGenerator::kRandomMax / 2.0, 200.0);
}

TEST (RandomGenerator, SeedRepeatsTheSequence)
{
    RandomGenerator::seed (42);
    std::vector<int> first;
    for (int i = 0; i < 16; ++i)
        first.push_back (RandomGenerator::next());
    RandomGenerator::seed (42);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (RandomGenerator::next(), first[(size_t) i]);
}

TEST (RandomGenerator, TwoThreadsDrawWithoutLosingDraws)
{
    // Each draw advances the shared state exactly once, whichever thread takes it, so two
    // threads drawing N each end where one thread drawing 2N ends.
    RandomGenerator::seed (7);
    for (int i = 0; i < 20000; ++i)
        RandomGenerator::next();
    const int expectedNext = RandomGenerator::next();

    RandomGenerator::seed (7);
    std::thread a ([] { for (int i = 0; i < 10000; ++i) RandomGenerator::next(); });
    std::thread b ([] { for (int i = 0; i < 10000; ++i) RandomGenerator::next(); });
    a.join();
    b.join();
    EXPECT_EQ (RandomGenerator::next(), expectedNext);
}
