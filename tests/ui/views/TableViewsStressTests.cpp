/*
 * Runs a processor's audio, a parameter automation loop and the drawing of two views at the same
 * time, to exercise the state they share. The test body acts as the message thread and starts the
 * other two as plain threads, which poll one atomic flag to know when to stop. A block counter
 * ties the view loop to the audio loop, so neither finishes without the other having worked. Once
 * both threads are joined, the output and the last drawn curve are checked.
 */
#include "TableViewsTestSupport.h"
#include "support/ModulationDestinations.h"

#include "ui/views/SimpleCurveView.h"
#include "ui/views/TableWaveshaperView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
} // namespace

// Adds nothing to the fixture, but gives the stress test a suite name of its own, so a gtest
// filter can select or leave it out.
class TableViewsStress : public TableViewsTest
{
};

// The audio thread plays with every modulator on (the LFOs on the fold and the time shape, the
// envelope follower on the position, the sequencer on the dry/wet) while the message thread
// refreshes and paints both views, drags on the table window, flips 2D/3D and loads tables, and
// a host automation thread moves the fold, the fold mode, the position and the time shape.
// Under ThreadSanitizer every hand-over between them is checked.
TEST_F (TableViewsStress, ViewsRefreshAndPaintWhileAudioAndAutomationRun)
{
    auto& k = kernel();
    setPlain (P::Lfo1State, 1.0f);
    setPlain (P::Lfo1FreeRate, 6.0f);
    // Each destination is looked up by name in the list belonging to its own modulator, so the
    // list has to change along with the modulator being set.
    setPlain (P::Lfo1Destination1, (float) destinationOf (*k.stageLists[0], "WaveshaperFold"));
    setPlain (P::Lfo1Amount1, 70.0f);
    setPlain (P::Lfo2State, 1.0f);
    setPlain (P::Lfo2FreeRate, 2.0f);
    setPlain (P::Lfo2Destination1, (float) destinationOf (*k.stageLists[1], "Lfo1TimeShape"));
    setPlain (P::Lfo2Amount1, 60.0f);
    setPlain (P::EnvelopeFollowerState, 1.0f);
    setPlain (P::EnvelopeFollowerDestination1, (float) destinationOf (*k.envelopeList, "WaveshaperPosition"));
    setPlain (P::EnvelopeFollowerAmount1, 50.0f);
    setPlain (P::SequencerState, 1.0f);
    setPlain (P::SequencerDestination1, (float) destinationOf (*k.stageLists[3], "DryWet"));
    setPlain (P::SequencerAmount1, 30.0f);

    auto table = std::make_unique<TableWaveshaperViewContainer> (parameterAt (P::WaveshaperPosition), parameterAt (P::WaveshaperFold),
                                                                 parameterAt (P::FoldMode), "Position");
    place (*table, 300.0f, 200.0f);
    table->setTableDisplay (&k);
    table->setViewModeFlag (&k.tableViewMode);
    auto curve = std::make_unique<SimpleCurveContainer> (parameterAt (P::Lfo1TimeShape), "Time shape",
                                                         dynamic_cast<ParameterUI*> (k.parameterList->byIndex[(size_t) P::Lfo1Meter]), nullptr);
    place (*curve, 200.0f, 150.0f, 320.0f, 10.0f);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 }, nonFinite { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        while (running)
        {
            // The start offset keeps the sine continuous from block to block: block 3 begins at
            // sample 768. Widening before the multiplication keeps the product out of int range
            // limits.
            fillSine (buffer, (std::int64_t) 256 * blocks.load(), 0.5f, 0.05f);
            processor->processBlock (buffer, midi);
            if (! std::isfinite (buffer.getSample (0, 100)))
                ++nonFinite;
            ++blocks;
        }
    });
    std::thread automation ([&] {
        for (int i = 0; running; ++i)
        {
            // The fold sweeps from -100 to 99, the position jumps in sevens modulo 100, and the
            // time shape stays within 0.9 of zero. The fold mode flips every 25 rounds.
            setPlain (P::WaveshaperFold, (float) (i % 200) - 100.0f);
            setPlain (P::WaveshaperPosition, (float) ((i * 7) % 100));
            setPlain (P::Lfo1TimeShape, 0.9f * std::sin (0.1f * (float) i));
            if (i % 25 == 0)
                setPlain (P::FoldMode, (float) ((i / 25) % 2));
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    const int tables = (int) k.tableEntries.size();
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    auto& window = *table->window;
    for (int tick = 0; tick < 150; ++tick)
    {
        table->refresh();
        curve->refresh();
        renderComponent (*table);
        renderComponent (*curve);
        if (tick % 10 == 0)
            table->viewModeButton->setToggleState (! table->viewModeButton->getToggleState(), juce::sendNotificationSync);
        // Loads happen at ticks 5, 35, 65, 95 and 125. The check on tables also guards the modulo
        // in the call against a zero divisor.
        if (tick % 30 == 5 && tables > 0)
            processor->loadTable (tick % tables);
        if (tick % 20 == 7)
        {
            // The drag writes the same position and fold that the automation thread is writing, so
            // both parameters have two competing writers.
            window.mouseDown (mouseEvent (window, { 10.0f, 10.0f }, left));
            window.mouseDrag (mouseEvent (window, { (float) window.getWidth() / 2.0f, (float) window.getHeight() / 3.0f }, left));
            window.mouseUp (mouseEvent (window, { 10.0f, 10.0f }, left));
        }
        pump (1);
        // Keep the audio thread busy alongside the message thread.
        while (blocks.load() < tick)
            std::this_thread::yield();
    }
    // The flag must be cleared before the joins, or both loops would run on and the joins never
    // return. A fatal assertion placed between the thread starts and the joins would leave the
    // body with joinable threads, which ends the whole process.
    running = false;
    audio.join();
    automation.join();

    EXPECT_EQ (nonFinite.load(), 0);
    // The view loop's last tick waits for at least 149 blocks, so this bound holds whenever that
    // loop completes.
    EXPECT_GT (blocks.load(), 100);
    // With both threads gone, this refresh and paint leave a settled path to measure.
    table->refresh();
    renderComponent (*table);
    const auto bounds = window.positionPath.getBounds();
    EXPECT_GE (bounds.getY(), 0.0f);
    EXPECT_LE (bounds.getBottom(), (float) window.getHeight());
}
