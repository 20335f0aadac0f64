/*
 * Runs a writer thread against the message thread to exercise the hand-over of values from
 * parameters and kernel slots to a dozen containers. The test builds and places the containers
 * first, then starts the writer, which sweeps host parameters and display slots while the test
 * body delivers, refreshes and paints. Two atomics tie the threads together: one stops the writer,
 * the other counts its finished rounds. After the join a last delivery must leave the radio on the
 * writer's final value.
 */
#include "ContainerTestSupport.h"

#include "ui/views/ViewContainerBuilder.h"
#include "ui/framework/LEDContainer.h"
#include "ui/framework/PeakMeterContainer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
class ContainerStress : public ContainerTest
{
};
} // namespace

// Host automation and the kernel's publishing run on another thread while the message thread
// refreshes and paints every container: the listeners only hand values over, and the message
// thread takes them, so nothing is read half-written.
TEST_F (ContainerStress, AutomationAndPublishingWhileTheEditorRefreshesAndPaints)
{
    using namespace TestIndex;
    struct Spec
    {
        int kind, parameter;
        std::vector<int> extras;
        std::vector<std::string> items;
    };
    const Spec specs[] = {
        { ContainerKind::Slider, Mix, {}, {} },
        { ContainerKind::DoubleSlider, LowFreq, { HighFreq }, {} },
        { ContainerKind::Knob, Drive, { Activity }, {} },
        { ContainerKind::WaveformKnob, Drive, {}, { "shape" } },
        { ContainerKind::OnOff, Power, {}, {} },
        { ContainerKind::OnOffGroup, Power, { Sync }, {} },
        { ContainerKind::BitFlagsGroup, Flags, {}, { "1", "2", "4" } },
        { ContainerKind::SimpleButton, Power, {}, {} },
        { ContainerKind::Radio, Mode, {}, {} },
        { ContainerKind::PeakMeter, InputMeter, {}, {} },
        { ContainerKind::LED, Activity, {}, {} },
        { ContainerKind::DropdownList, Shape, {}, {} },
    };

    ViewContainerBuilder builder;
    std::vector<std::unique_ptr<UIContainer>> containers;
    for (const auto& s : specs)
    {
        // The indices become entry pointers only here, because the entries belong to the processor
        // the fixture makes for each test.
        std::vector<ParameterBase*> extras;
        for (int i : s.extras)
            extras.push_back (processor->entryAt (i));
        containers.emplace_back (builder.build (processor->entryAt (s.parameter), "stress", s.kind, extras, s.items, {}));
        ASSERT_NE (containers.back(), nullptr);
        // Only a stereo meter reads its second slot, so this brings both channels under the
        // writer.
        if (auto* meter = dynamic_cast<PeakMeterContainer*> (containers.back().get()))
            meter->view->stereo = true;
        // A decaying lamp takes the value out of its slot, so here both threads write to the same
        // atomic.
        if (auto* led = dynamic_cast<LEDContainer*> (containers.back().get()))
            led->view->decaying = true;
        // The size is read after the container was added, so counting starts at 1: the first goes
        // to column 1 of row 0 (x 140, y 10), the sixth to column 0 of row 1 (x 10, y 140).
        place (*containers.back(), 120, 120, 10.0f + 130.0f * (float) (containers.size() % 6), 10.0f + 130.0f * (float) (containers.size() / 6));
    }

    std::atomic<bool> running { true };
    std::atomic<int> rounds { 0 };
    std::thread audio ([&] {
        auto& kernel = processor->testKernel();
        int i = 0;
        while (running.load())
        {
            // Climbs from 0 to 0.99 and starts again every 100 rounds, so more than 100 rounds
            // cover the whole sweep.
            const float phase = (float) (i % 100) / 100.0f;
            processor->setPlain (Mix, 100.0f * phase);
            processor->setPlain (Drive, phase);
            processor->setPlain (Power, (float) (i & 1));
            // Uses the second bit of the round, so Power and Sync pass through all four
            // combinations: round 2 gives Power 0 and Sync 1.
            processor->setPlain (Sync, (float) ((i >> 1) & 1));
            processor->setPlain (Flags, (float) (i % 8));
            processor->setPlain (Mode, (float) (i % 3));
            processor->setPlain (Shape, (float) (i % 4));
            processor->setPlain (LowFreq, 20.0f + 500.0f * phase);
            // Stays at 2000 or more while LowFreq stays below 520, so the two ends of the double
            // slider never cross.
            processor->setPlain (HighFreq, 2000.0f + 10000.0f * phase);
            kernel.displayValues[Drive]->store (1.0f - phase);
            kernel.modulatedFlags[Drive]->store ((std::uint8_t) (i & 1));
            kernel.displayValues[Mix]->store (phase);
            kernel.displayValues[InputMeter][0].store (100.0f * phase);
            kernel.displayValues[InputMeter][1].store (100.0f - 100.0f * phase);
            kernel.displayValues[Activity]->store (phase);
            ++i;
            // Stored after the round's writes, so the count covers finished rounds only.
            rounds.store (i);
        }
    });

    // The containers go on ticking until the writer has made its rounds among the ticks, however
    // the threads are scheduled.
    const auto end = juce::Time::getMillisecondCounter() + 1500;
    int ticks = 0;
    while (juce::Time::getMillisecondCounter() < end || ticks < 20 || rounds.load() <= 100)
    {
        for (auto& c : containers)
        {
            deliver();
            c->refresh();
            renderComponent (*c);
        }
        pump (1);
        ++ticks;
    }
    running = false;
    audio.join();
    EXPECT_GT (rounds.load(), 100);
    EXPECT_GE (ticks, 20);

    // Once the other thread is quiet the next tick shows its last values.
    pump (20);
    deliver();
    for (auto& c : containers)
        c->refresh();
    // The count is one more than the last round's index. With 101 rounds the last is 100, Mode was
    // set to 100 % 3 = 1, and the button expected to be on is child 2.
    const int last = rounds.load() - 1;
    auto* radio = dynamic_cast<juce::Button*> (containers[8]->getChildComponent (1 + last % 3));
    ASSERT_NE (radio, nullptr);
    EXPECT_TRUE (radio->getToggleState());
    containers.clear();
}
