/*
 * Puts the filter graph and the curve sequencer view under load from three sides at once. One
 * thread processes audio blocks and moves the transport, another sets host parameters, and the
 * test's own thread runs 150 ticks of deliver, refresh, paint and dispatch. An atomic flag stops
 * the two extra threads, and two atomic counters hold the ticks back until both have made
 * progress. Setup is finished before the threads start, and both are joined before the play head
 * is cleared and the views are destroyed.
 */
#include "ProductViewFixture.h"

#include "ui/views/CurveSequencer.h"
#include "ui/views/DoubleFilterView.h"

#include <atomic>
#include <thread>

namespace P = Quessel2ParameterIndex;

class FilterSequencerViewsStress : public ProductViewTest
{
};

// Audio runs with every modulator on and aimed at the filters, a third thread moves filter and
// step parameters (the filter states and types too), while the message thread delivers the
// changes, hands the states and types to the graph as the product editor does, refreshes, paints
// and drags both views. Under ThreadSanitizer any unsynchronised hand-over shows up as a report.
TEST_F (FilterSequencerViewsStress, ViewsRefreshAndPaintWhileAudioAndAutomationRun)
{
    auto filterContainer = buildFilterGraph();
    auto sequencerContainer = buildSequencer();
    auto* graph = dynamic_cast<DoubleFilterContainer*> (filterContainer.get());
    auto* sequencer = dynamic_cast<CurveSequencerContainer*> (sequencerContainer.get());
    // A failed ASSERT returns from the test body. Here that is harmless, but after the threads
    // have started it would destroy a joinable std::thread, which terminates the process.
    ASSERT_NE (graph, nullptr);
    ASSERT_NE (sequencer, nullptr);
    place (*graph, 560.0f, 250.0f);
    place (*sequencer, 640.0f, 200.0f, 10.0f, 270.0f);
    sequencer->setFeedbackSlot (ContainerSupport::displaySlotOf (&kernel(), entry (P::SequencerFeedback)));

    for (int lfo : { P::Lfo1State, P::Lfo2State, P::EnvelopeFollowerState, P::SequencerState })
        setPlain (lfo, 1.0f);
    // Filter1Freq, Filter2Res and Filter2Gain are also written by the automation thread below, so
    // these three are modulated and automated at the same time.
    setDestination (P::Lfo1Destination1, "Filter1Freq");
    setDestination (P::Lfo1Destination2, "Filter2Res");
    setDestination (P::Lfo2Destination1, "Filter2Freq");
    setDestination (P::EnvelopeFollowerDestination1, "Filter1Gain");
    setDestination (P::SequencerDestination1, "Filter2Gain");
    for (int amount : { P::Lfo1Amount1, P::Lfo1Amount2, P::Lfo2Amount1, P::EnvelopeFollowerAmount1, P::SequencerAmount1 })
        setPlain (amount, 60.0f);
    setPlain (P::Filter1State, 1.0f);
    setPlain (P::Filter2State, 2.0f);
    graph->view->first.enabled = true;
    graph->view->second.enabled = true;

    processor->prepareToPlay (48000.0, 256);
    transport.position.setBpm (140.0);
    transport.position.setIsPlaying (true);
    processor->setPlayHead (&transport);

    // Both thread lambdas capture these by reference, so they must stay alive until the joins at
    // the end.
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 }, changes { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        std::int64_t position = 0;
        while (running)
        {
            fillSine (buffer, position, 0.5f, 0.05f);
            processor->processBlock (buffer, midi);
            position += 256;
            // Once the threads run, the transport is written on the audio thread alone, between
            // two calls of processBlock. The quarter-note position follows from samples, rate and
            // tempo: one block of 256 samples at 48000 Hz and 140 bpm adds 256 / 48000 * 140 / 60,
            // about 0.0124.
            transport.position.setTimeInSamples (position);
            transport.position.setPpqPosition ((double) position / 48000.0 * 140.0 / 60.0);
            ++blocks;
        }
    });
    std::thread automation ([&] {
        for (int i = 0; running; ++i)
        {
            auto set = [this] (int index, float normalised) { host (index).setValueNotifyingHost (normalised); };
            // The cycle lengths 97, 31, 17, 11, 5, 7 and 3 are different primes, so the parameters
            // keep meeting in new combinations. Dividing by the length less one makes the values
            // run from 0 to exactly 1.
            set (P::Filter1Freq, (float) (i % 97) / 96.0f);
            set (P::Filter2Res, (float) (i % 31) / 30.0f);
            set (P::Filter2Gain, (float) (i % 17) / 16.0f);
            // A step's value and curve parameters are two indices apart from those of the next
            // step: i = 3 writes to the first step's index plus 6. The remainder keeps i within 16
            // steps.
            set (P::SequencerStep01Value + 2 * (i % 16), (float) (i % 11) / 10.0f);
            set (P::SequencerStep01Curve + 2 * (i % 16), (float) (i % 5) / 4.0f);
            // Off for i = 0, 7, 14 and so on, on for the six changes between.
            set (P::Filter2State, i % 7 != 0 ? 1.0f : 0.0f);
            set (P::Filter1Type, (float) (i % 3) / 2.0f);
            ++changes;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    const auto on = [this] (int index) { return ContainerSupport::roundToInt (plain (index)) != 0; };
    const auto type = [this] (int index)
    { return ContainerSupport::roundToInt (plain (index)) == 1 ? BiquadFilterType::Bell : BiquadFilterType::HighPass; };
    for (int tick = 0; tick < 150; ++tick)
    {
        deliver();
        // The graph's first filter is filter 2, its second filter 1.
        graph->view->setFilterStates (on (P::Filter2State), BiquadFilterType::LowPass, on (P::Filter1State), type (P::Filter1Type));
        graph->refresh();
        sequencer->refresh();
        {
            juce::Graphics g (image);
            // Paints the whole component tree at once on this thread, so no window is needed and
            // the paint is sure to overlap the other threads' work.
            editor->paintEntireComponent (g, false);
        }
        if (tick % 10 == 0)
        {
            auto& view = *graph->view;
            const float w = (float) view.getWidth(), h = (float) view.getHeight();
            view.mouseDown (mouseEvent (view, { 0.3f * w, 0.4f * h }, left));
            view.mouseDrag (mouseEvent (view, { 0.6f * w, 0.6f * h }, left));
            view.mouseUp (mouseEvent (view, { 0.6f * w, 0.6f * h }, left));
            auto& grid = *sequencer->grid;
            grid.mouseDown (mouseEvent (grid, { 5.0f, 10.0f }, left));
            grid.mouseDrag (mouseEvent (grid, { (float) grid.getWidth() - 5.0f, 40.0f }, left));
            grid.mouseUp (mouseEvent (grid, { (float) grid.getWidth() - 5.0f, 40.0f }, left));
        }
        // Gives queued messages 2 ms to run, since the test body itself blocks the message loop.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        // The audio and the automation keep pace with the ticks, however the threads are
        // scheduled.
        while (blocks.load() < tick / 10 || changes.load() < tick / 10)
            std::this_thread::yield();
    }
    // The flag has to fall before the joins, as both loops run until they see it.
    running = false;
    automation.join();
    audio.join();
    // The audio thread has ended by now, so nothing is reading the transport through the processor
    // while the pointer is taken away.
    processor->setPlayHead (nullptr);

    // The last tick, 149, waits for 149 / 10 = 14 blocks and 14 changes, so both counts are past
    // 10 even on a slow machine.
    EXPECT_GT (blocks.load(), 10);
    EXPECT_GT (changes.load(), 10);
    EXPECT_NE (sequencer->playheadStep, nullptr);
    // The views go while the fixture's editor and processor still exist.
    filterContainer.reset();
    sequencerContainer.reset();
}
