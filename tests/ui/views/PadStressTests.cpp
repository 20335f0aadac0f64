#include "PadViewTestSupport.h"

#include "engine/dsp/RangeConverters.h"
#include "ui/views/ViewContainerBuilder.h"
#include "ui/views/XYControlView.h"

#include <atomic>
#include <thread>

namespace
{
class PadStress : public PadViewTest
{
};
} // namespace

// Automation and the kernel's publishing run on another thread while the message thread
// refreshes, drags and paints every pad: the listeners hand positions and flags over through
// atomics, and a hold change waits for the message thread.
TEST_F (PadStress, AutomationAndDisplaySlotsWhilePadsRefreshDragAndPaint)
{
    using namespace PadIndex;
    struct Spec
    {
        int kind, parameter;
        std::vector<int> extras;
    };
    const Spec specs[] = { { ContainerKind::XYControl, PadX, { PadY } },
                           { ContainerKind::Filter, Cutoff, { Resonance } },
                           { ContainerKind::XYMidi, PadX, { PadY, Hold } },
                           { ContainerKind::TimeStopXYControl, PadX, { PadY, Freeze } } };
    ViewContainerBuilder builder;
    std::vector<std::unique_ptr<UIContainer>> containers;
    for (const auto& s : specs)
    {
        std::vector<ParameterBase*> extras;
        for (int i : s.extras)
            extras.push_back (pads->entryAt (i));
        containers.emplace_back (builder.build (pads->entryAt (s.parameter), "stress", s.kind, extras, {}, {}));
        ASSERT_NE (containers.back(), nullptr);
        placePad (*containers.back(), 150, 120, 10.0f + 160.0f * (float) (containers.size() - 1));
    }

    std::atomic<bool> running { true };
    std::atomic<int> rounds { 0 };
    std::thread automation ([&] {
        int i = 0;
        while (running.load())
        {
            const float phase = (float) (i % 100) / 100.0f;
            pads->setPlain (PadX, phase);
            pads->setPlain (PadY, 20.0f * phase - 10.0f);
            pads->setPlain (Cutoff, 20.0f + 10000.0f * phase);
            pads->setPlain (Resonance, 48.0f * phase - 24.0f);
            pads->setPlain (Hold, (float) ((i >> 3) & 1));
            pads->setPlain (Freeze, (float) (i & 1));
            pads->slot (Cutoff)->store (100.0f + 5000.0f * phase);
            pads->slot (Resonance)->store (12.0f * phase);
            pads->slot (PadX)->store (phase);
            rounds.store (++i);
        }
    });

    // The views go on ticking until the automation has made its rounds among the ticks, however
    // the threads are scheduled.
    const auto end = juce::Time::getMillisecondCounter() + 1500;
    int ticks = 0;
    while (juce::Time::getMillisecondCounter() < end || ticks < 20 || rounds.load() <= 100)
    {
        deliver();
        for (auto& c : containers)
        {
            auto* view = c->getChildComponent (c->getNumChildComponents() > 1 ? 1 : 0);
            for (auto* child : c->getChildren())
                if (dynamic_cast<XYControlView*> (child) != nullptr)
                    view = child;
            const auto mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
            if (ticks % 4 == 0)
                view->mouseDown (mouseEvent (*view, { 10.0f + (float) (ticks % 50), 20.0f }, mods));
            else if (ticks % 4 == 3)
                view->mouseUp (mouseEvent (*view, { 30.0f, 20.0f }, mods));
            else
                view->mouseDrag (mouseEvent (*view, { (float) (ticks % 80), (float) (ticks % 60) }, mods));
            c->refresh();
            renderComponent (*c);
        }
        pump (1);
        ++ticks;
    }
    running = false;
    automation.join();
    EXPECT_GT (rounds.load(), 100);

    // Quiet again: the plain pad's stored position is the last automated x.
    pads->setPlain (PadX, 0.3f);
    deliver();
    auto* plain = dynamic_cast<XYControlContainer<XYControlView>*> (containers[0].get());
    ASSERT_NE (plain, nullptr);
    EXPECT_FLOAT_EQ (plain->view->xPosition, 0.3f);
    containers.clear();
}
