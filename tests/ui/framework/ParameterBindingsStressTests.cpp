#include "EditorTestSupport.h"

#include <atomic>
#include <thread>
#include <vector>

namespace
{
class ParameterBindingsStress : public EditorTest
{
};
} // namespace

// A thread automates without pause while the message thread opens editors, subscribes views to
// their bindings and drops them again, delivers, and closes each editor with some subscriptions
// still held (they end after the bindings they came from). The changing thread only marks; every
// subscriber runs on the message thread; the last value set is the last one delivered.
TEST_F (ParameterBindingsStress, EditorsOpenAndCloseAndViewsComeAndGoWhileAThreadAutomates)
{
    using namespace TestIndex;
    const std::vector<int> automated { Drive, Power, Mode, Flags, Shape, Mix, Sync };
    std::atomic<bool> running { true };
    std::atomic<int> rounds { 0 };
    std::thread automation ([&] {
        int i = 0;
        while (running.load())
        {
            for (const int index : automated)
            {
                auto& host = processor->host (index);
                host.setValueNotifyingHost ((float) ((i + index) % 11) / 10.0f);
            }
            rounds.store (++i);
        }
    });

    const auto messageThread = std::this_thread::get_id();
    std::atomic<int> offThreadCalls { 0 };
    int delivered = 0;
    std::vector<ParameterBindings::Subscription> outliving;
    for (int cycle = 0; cycle < 8; ++cycle)
    {
        auto& e = open();
        std::vector<ParameterBindings::Subscription> views;
        const int roundsAtOpen = rounds.load();
        for (int step = 0; step < 40 || rounds.load() < roundsAtOpen + 20; ++step)
        {
            const int index = automated[(std::size_t) step % automated.size()];
            views.push_back (e.bindings->subscribe (index, [&] (float)
                                                    {
                                                        if (std::this_thread::get_id() != messageThread)
                                                            ++offThreadCalls;
                                                        ++delivered;
                                                    }));
            if (step % 3 == 0)
                views.erase (views.begin()); // a view closes
            if (step % 7 == 0 && ! views.empty())
            {
                outliving.push_back (std::move (views.back()));
                views.pop_back();
            }
            e.timerCallback();
            if (step % 10 == 0)
                e.pageSelected ((step / 10) % 2);
            pump (1);
        }
        close(); // while the thread keeps automating; views and outliving still hold subscriptions
        views.clear();
    }
    outliving.clear();

    // The last editor's bindings deliver the last value the thread set.
    auto& e = open();
    float last = -1.0f;
    auto mix = e.bindings->subscribe (Mix, [&] (float value) { last = value; });
    running = false;
    automation.join();
    processor->setPlain (Mix, 12.0f);
    e.timerCallback();

    EXPECT_EQ (offThreadCalls.load(), 0);
    EXPECT_GT (delivered, 0);
    EXPECT_GT (rounds.load(), 100);
    EXPECT_FLOAT_EQ (last, 12.0f);
}
