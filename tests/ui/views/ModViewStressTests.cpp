/*
 * Runs five modulation views on the message thread against one writer thread. The writer stores
 * into the firefly and attack display slots and moves random steps through their host parameters,
 * while the main loop refreshes, animates and, every tenth frame, paints. Two atomics tie them
 * together: running ends the writer, and writes counts its finished rounds.
 */
#include "ModViewTestSupport.h"

#include "ui/views/ADSRView.h"
#include "ui/views/FireflyView.h"
#include "ui/views/GranulizerView.h"
#include "ui/views/MultiOscilloscopeView.h"
#include "ui/views/StepSequencerView.h"

#include <atomic>
#include <thread>

namespace
{
class ModViewStress : public ModViewTest
{
};
} // namespace

// The audio thread publishes display values and host automation moves parameters while the
// message thread refreshes, animates and paints every view: ThreadSanitizer must see no race.
TEST_F (ModViewStress, DisplaySlotsAndAutomationFromASecondThreadWhileViewsRefreshAndPaint)
{
    std::vector<Parameter*> extras;
    for (int i = 1; i < 16; ++i)
        extras.push_back (mod->parameterAt (ModIndex::Step0 + i));
    StepSequencerContainer steps (mod->parameterAt (ModIndex::Step0), extras, "steps");
    placeMod (steps, 320, 100);
    ADSRContainer adsr (mod->parameterAt (ModIndex::Attack),
                        { mod->parameterAt (ModIndex::Decay), mod->parameterAt (ModIndex::Sustain), mod->parameterAt (ModIndex::Release) }, "env");
    placeMod (adsr, 200, 120, 10, 120);
    MultiOscilloscopeContainer scope (mod->entryAt (ModIndex::Scope), "scope");
    placeMod (scope, 200, 100, 220, 120);
    GranulizerViewContainer granulizer (mod->entryAt (ModIndex::Grains), "grains");
    placeMod (granulizer, 200, 100, 420, 120);
    FireflyViewContainer firefly (mod->entryAt (ModIndex::Firefly), "firefly");
    placeMod (firefly, 200, 120, 10, 250);

    std::atomic<bool> running { true };
    std::atomic<int> writes { 0 };
    auto* slot = mod->slot (ModIndex::Firefly);
    // The lambda holds references to locals, so the thread has to be joined before they go out of
    // scope.
    std::thread audio ([&] {
        juce::Random random (7);
        while (running.load())
        {
            // The first two slots get 0 to 1, the last two 20 to 2020. Each store is atomic only
            // by itself, so a refresh may see values from two rounds.
            for (int i = 0; i < 4; ++i)
                slot[i].store (i < 2 ? random.nextFloat() : 20.0f + random.nextFloat() * 2000.0f, std::memory_order_relaxed);
            mod->slot (ModIndex::Attack)[0].store (random.nextFloat(), std::memory_order_relaxed);
            auto& step = mod->host (ModIndex::Step0 + random.nextInt (16));
            step.setValueNotifyingHost (random.nextFloat());
            ++writes;
            std::this_thread::yield();
        }
    });

    std::vector<Grain> grains (20);
    for (int frame = 0; frame < 150; ++frame)
    {
        steps.refresh();
        adsr.refresh();
        firefly.active = (frame / 10) % 2 == 0;
        firefly.refresh();
        scope.view->advance (16);
        for (auto& g : grains)
            g.progress = (float) (frame % 30) / 30.0f;
        granulizer.grainsView->grains = grains;
        // Frames 0, 10, 20 and so on paint, and active differs from one of them to the next, so
        // both firefly states are drawn. Frame 140, the last of them, waits for a fifteenth round.
        if (frame % 10 == 0)
        {
            renderComponent (*editor);
            pump (1);
            // The writer keeps pace with the frames, however the threads are scheduled.
            while (writes.load() <= frame / 10)
                std::this_thread::yield();
        }
    }
    // Cleared before the join, which would otherwise wait for ever.
    running.store (false);
    audio.join();
    EXPECT_GT (writes.load(), 0);
    EXPECT_FALSE (firefly.labels[0]->getText().isEmpty());
}
