/*
 * Checks how changed parameter values travel from whichever thread sets them to subscriber
 * callbacks. Each test subscribes lambdas that count or record, sets values, mostly from a
 * short-lived thread, and then calls deliverPending, because callbacks run from that call and not
 * from the change itself. The fixture holds the bindings in a unique_ptr so that a test can
 * destroy them early, with subscriptions still held or even from inside a callback. The last test
 * counts allocations on the changing thread instead.
 */
#include "ContainerTestSupport.h"

#include "engine/dsp/AllocationCounter.h"
#include "ui/framework/ParameterBindings.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
class ParameterBindingsTest : public ContainerTest
{
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        bindings = std::make_unique<ParameterBindings> (processor->parameters, *processor->testKernel().parameterList);
    }

    void TearDown() override
    {
        // The bindings go before the base tears down, the reverse of SetUp. Resetting an empty
        // pointer does nothing, so tests that already dropped the bindings pass through here too.
        bindings.reset();
        ContainerTest::TearDown();
    }

    // Sets the value from a thread of its own, as host automation does.
    void setFromAnotherThread (int index, float value)
    {
        // The lambda captures the arguments by reference, so the join has to come before the
        // return. It also means the change is complete when the caller goes on to deliver.
        std::thread automation ([&] { processor->setPlain (index, value); });
        automation.join();
    }

    std::unique_ptr<ParameterBindings> bindings;
};
} // namespace

TEST_F (ParameterBindingsTest, ChangesFromAnyThreadReachSubscribersOnlyWhenDeliveredWithTheLatestValueOnce)
{
    using namespace TestIndex;
    std::vector<float> heard;
    auto subscription = bindings->subscribe (Mix, [&] (float value) { heard.push_back (value); });
    ASSERT_TRUE (subscription.isActive());

    setFromAnotherThread (Mix, 20.0f);
    setFromAnotherThread (Mix, 70.0f);
    EXPECT_TRUE (heard.empty()) << "the changing thread only marks";

    bindings->deliverPending();
    ASSERT_EQ (heard.size(), 1u) << "two changes between deliveries arrive as one";
    EXPECT_FLOAT_EQ (heard[0], 70.0f);

    bindings->deliverPending();
    EXPECT_EQ (heard.size(), 1u) << "nothing changed, nothing delivered";

    // A change on the message thread takes the same road.
    processor->setPlain (Mix, 30.0f);
    EXPECT_EQ (heard.size(), 1u);
    bindings->deliverPending();
    ASSERT_EQ (heard.size(), 2u);
    EXPECT_FLOAT_EQ (heard[1], 30.0f);
}

TEST_F (ParameterBindingsTest, EveryParameterReachesItsOwnSubscribersOnly)
{
    using namespace TestIndex;
    int powerCalls = 0, modeCalls = 0, otherModeCalls = 0;
    float mode = -1.0f;
    auto power = bindings->subscribe (Power, [&] (float) { ++powerCalls; });
    auto first = bindings->subscribe (Mode, [&] (float value) { ++modeCalls; mode = value; });
    // Subscribing by name must land on the same parameter as subscribing by index, so one change
    // to Mode has to raise both Mode counters.
    auto second = bindings->subscribe (std::string ("Mode"), [&] (float) { ++otherModeCalls; });
    EXPECT_EQ (bindings->indexOf ("Mode"), (int) Mode);
    EXPECT_EQ (bindings->indexOf ("NoSuchParameter"), -1);

    setFromAnotherThread (Mode, 2.0f);
    bindings->deliverPending();
    EXPECT_EQ (powerCalls, 0);
    EXPECT_EQ (modeCalls, 1);
    EXPECT_EQ (otherModeCalls, 1);
    EXPECT_FLOAT_EQ (mode, 2.0f);
    EXPECT_FLOAT_EQ (bindings->currentValue (Mode), 2.0f);
}

TEST_F (ParameterBindingsTest, ASlotWithoutHostParameterCannotBeSubscribed)
{
    using namespace TestIndex;
    // Two entries that have no host parameter, then one index below the range and one above it:
    // all four must give an inactive subscription and a value of 0.
    for (const int index : { (int) InputMeter, (int) Activity, -1, (int) Count + 5 })
    {
        SCOPED_TRACE (index);
        EXPECT_EQ (bindings->hostParameter (index), nullptr);
        EXPECT_FALSE (bindings->subscribe (index, [] (float) {}).isActive());
        EXPECT_FLOAT_EQ (bindings->currentValue (index), 0.0f);
    }
}

TEST_F (ParameterBindingsTest, ASubscriptionUnsubscribesWhenItGoesWhicheverGoesFirst)
{
    using namespace TestIndex;
    int calls = 0;
    {
        // Ends with this scope, before any change, so its callback must never count.
        auto gone = bindings->subscribe (Power, [&] (float) { ++calls; });
    }
    auto moved = bindings->subscribe (Power, [&] (float) { ++calls; });
    // A move hands the registration over: the source turns inactive, and the callback still runs
    // once per delivery, not twice.
    ParameterBindings::Subscription kept = std::move (moved);
    EXPECT_FALSE (moved.isActive());
    EXPECT_TRUE (kept.isActive());

    setFromAnotherThread (Power, 0.0f);
    bindings->deliverPending();
    EXPECT_EQ (calls, 1) << "only the kept subscription hears";

    // The new callback adds 10, so 1 becomes 11. Had the old one stayed subscribed as well, the
    // total would be 12.
    kept = bindings->subscribe (Power, [&] (float) { calls += 10; });
    setFromAnotherThread (Power, 1.0f);
    bindings->deliverPending();
    EXPECT_EQ (calls, 11) << "assigning over a subscription ends the old one";

    // The bindings go first: the subscription outlives them and ends quietly.
    bindings.reset();
    EXPECT_FALSE (kept.isActive());
    setFromAnotherThread (Power, 0.0f);
    kept.reset();
    EXPECT_EQ (calls, 11);
}

TEST_F (ParameterBindingsTest, SubscribersMayComeAndGoWhileAChangeIsDelivered)
{
    using namespace TestIndex;
    std::vector<std::string> heard;
    // Declared ahead of the lambdas because the first callback captures them by reference and
    // resets or assigns them while it runs.
    ParameterBindings::Subscription first, second, added;
    first = bindings->subscribe (Shape, [&] (float)
                                 {
                                     heard.push_back ("first");
                                     // The callback goes on using its captures after this, so the
                                     // bindings must keep the running function alive until it
                                     // returns.
                                     first.reset();  // itself, while it runs
                                     second.reset(); // the next one in line
                                     added = bindings->subscribe (Shape, [&] (float) { heard.push_back ("added"); });
                                     // Many more, so that the list grows while it is walked.
                                     for (int i = 0; i < 32; ++i)
                                         juce::ignoreUnused (bindings->subscribe (Drive, [] (float) {}));
                                 });
    second = bindings->subscribe (Shape, [&] (float) { heard.push_back ("second"); });

    setFromAnotherThread (Shape, 3.0f);
    bindings->deliverPending();
    // A subscriber added during a delivery is still reached by it, while one removed before its
    // turn is skipped.
    EXPECT_EQ (heard, (std::vector<std::string> { "first", "added" }));

    setFromAnotherThread (Shape, 1.0f);
    bindings->deliverPending();
    EXPECT_EQ (heard, (std::vector<std::string> { "first", "added", "added" }));
}

TEST_F (ParameterBindingsTest, ASubscriberMayCloseTheBindingsItIsCalledFrom)
{
    using namespace TestIndex;
    int later = 0;
    // Destroys the object whose deliverPending is still on the call stack, so the rest of that
    // delivery cannot depend on the object's own members.
    auto closing = bindings->subscribe (Sync, [&] (float) { bindings.reset(); });
    auto after = bindings->subscribe (Sync, [&] (float) { ++later; });
    setFromAnotherThread (Sync, 1.0f);
    bindings->deliverPending();
    EXPECT_EQ (bindings, nullptr);
    EXPECT_EQ (later, 1) << "the delivery in progress finishes";
    setFromAnotherThread (Sync, 0.0f);
}

// The changing thread stores and marks: nothing allocated, whatever the number of subscribers.
TEST_F (ParameterBindingsTest, MarkingAChangeAllocatesNothing)
{
    using namespace TestIndex;
    std::vector<ParameterBindings::Subscription> subscriptions;
    for (int i = 0; i < 8; ++i)
        subscriptions.push_back (bindings->subscribe (Drive, [] (float) {}));
    // Looked up before the thread starts, so that only the value changes fall within the count.
    auto& host = processor->host (Drive);
    // Starts at -1 so that the final check for 0 cannot pass unless the thread really stored a
    // count.
    long allocations = -1;
    std::thread automation ([&] {
        ScopedAllocationCounter counter;
        // The values cycle through 0.0 to 0.9, so each call sets a value different from the one
        // before.
        for (int i = 0; i < 50; ++i)
            host.setValueNotifyingHost ((float) (i % 10) / 10.0f);
        allocations = counter.count();
    });
    automation.join();
    EXPECT_EQ (allocations, 0);
}
