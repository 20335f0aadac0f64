#include "EditorTestSupport.h"

#include <atomic>
#include <thread>

namespace
{
class EditorStress : public EditorTest
{
};
} // namespace

// A thread automates the watched parameters and publishes display values without pause while
// the message thread opens editors, lets their timers tick, switches pages, resizes, paints and
// closes them again: the listeners only store into atomics, and closing removes them before
// anything they write to is freed.
TEST_F (EditorStress, EditorsOpenTickAndCloseWhileAThreadAutomates)
{
    using namespace TestIndex;
    std::atomic<bool> running { true };
    std::atomic<int> rounds { 0 };
    std::thread automation ([&] {
        auto& kernel = processor->testKernel();
        int i = 0;
        while (running.load())
        {
            const float phase = (float) (i % 100) / 100.0f;
            processor->setPlain (Power, (float) (i & 1));
            processor->setPlain (Mode, (float) (i % 3));
            processor->setPlain (Sync, (float) ((i >> 1) & 1));
            processor->setPlain (Mix, 100.0f * phase);
            processor->setPlain (Drive, phase);
            processor->setPlain (Shape, (float) (i % 4));
            kernel.displayValues[Drive]->store (1.0f - phase);
            kernel.displayValues[InputMeter][0].store (phase);
            kernel.displayValues[InputMeter][1].store (1.0f - phase);
            kernel.displayValues[Activity]->store (phase);
            rounds.store (++i);
        }
    });

    int ticks = 0;
    for (int cycle = 0; cycle < 6; ++cycle)
    {
        auto& e = open();
        // Each editor stays open until the automation has made rounds while it ticks, however the
        // threads are scheduled.
        const auto end = juce::Time::getMillisecondCounter() + 250;
        const int roundsAtOpen = rounds.load();
        int step = 0;
        while (juce::Time::getMillisecondCounter() < end || step < 10 || rounds.load() < roundsAtOpen + 20)
        {
            pump (5); // the editor's own timer ticks in here
            e.timerCallback();
            if (step % 4 == 0)
                e.pageSelected ((step / 4) % 2);
            if (step % 5 == 0)
                e.setSize (step % 10 == 0 ? 1500 : 800, step % 10 == 0 ? 750 : 400);
            juce::ignoreUnused (e.createComponentSnapshot (e.getLocalBounds()));
            ++step;
            ++ticks;
        }
        if (cycle < 5)
            close(); // while the thread keeps automating
    }

    // The last editor stays open while the thread stops: its next tick shows the last values
    // the listener stored.
    running = false;
    automation.join();
    EXPECT_GT (rounds.load(), 100);
    EXPECT_GE (ticks, 60);

    auto& e = *editorUnderTest;
    e.pageSelected (0);
    pump (20);
    e.timerCallback();
    const int last = rounds.load() - 1;
    const bool powered = (last & 1) != 0;
    const bool modeHolds = (last % 3) != 0;
    EXPECT_EQ (container (Drive).greyedOut, ! powered);
    EXPECT_EQ (container (Shape).greyedOut, ! (powered && modeHolds));
    const bool synced = ((last >> 1) & 1) != 0;
    EXPECT_EQ (container (HighFreq).isVisible(), synced);
    EXPECT_EQ (container (LowFreq).isVisible(), ! synced);
}
