#include "LocalHttpServer.h"

#include "ui/shell/UpdateCheck.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
void pumpMessagesUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}

// Background checks must be over before a test ends, so that none outlives its server.
void waitForChecks()
{
    pumpMessagesUntil ([] { return UpdateCheck::runningChecks() == 0; }, 10000);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}
} // namespace

TEST (UpdateCheckVersion, RepliesAreComparedNumberByNumberWithTheOwnVersion)
{
    struct Case
    {
        const char* reply;
        bool newer;
    };
    const Case cases[] = {
        { "1.2.1", true },    { "1.3.0", true },   { "1.10.0", true },   { "2.0.0", true },
        { "1.2.0", false },   { "1.1.9", false },  { "0.9.9", false },   { "-1.2.0", false },
        { "1,2,1", true },    { "1.2.1\n", true }, { "  1.3.0", true },  { "v1.3.0", false },
        { "1.3", true },      { "1.2", false },    { "", false },        { "<html>error</html>", false },
        { "1.2.0.9", false }, { "1.2.0beta", false }, { "99999999999999999999", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (UpdateCheck::isNewerVersion (c.reply, "1.2.0"), c.newer) << "reply \"" << c.reply << "\"";
}

TEST (UpdateCheckVersion, ParsingStopsAtTheFirstNumberThatCannotBeRead)
{
    struct Case
    {
        const char* text;
        int major, minor, patch;
    };
    const Case cases[] = {
        { "1.2.3", 1, 2, 3 }, { "1.x.3", 1, 0, 0 }, { "7", 7, 0, 0 }, { "a.b.c", 0, 0, 0 }, { "4-5-6 trailing", 4, 5, 6 },
    };
    for (const auto& c : cases)
    {
        int major = -9, minor = -9, patch = -9;
        UpdateCheck::parseVersionTriple (major, minor, patch, c.text);
        EXPECT_EQ (major, c.major) << c.text;
        EXPECT_EQ (minor, c.minor) << c.text;
        EXPECT_EQ (patch, c.patch) << c.text;
    }
}

TEST (UpdateCheckVersion, AddressesCarryTheProductIdentifier)
{
    EXPECT_EQ (UpdateCheck::makeRequestUrl ("http://127.0.0.1:5/", "qndltarvel").toString (true),
               "http://127.0.0.1:5/LICENSES/version.php?product_identifier=qndltarvel");
    EXPECT_EQ (UpdateCheck::makeInstallPageUrl ("https://maker.test", "qndltarvel").toString (true),
               "https://maker.test/install/?products=qndltarvel");
}

TEST (UpdateCheckServer, AnswersOfTheLocalServerDecideTheNotice)
{
    struct Case
    {
        const char* body;
        bool newer;
    };
    const Case cases[] = { { "1.3.0", true }, { "1.2.0", false }, { "1.1.0", false }, { "Not Found\n<p>garbage", false } };
    for (const auto& c : cases)
    {
        LocalHttpServer server (c.body);
        ASSERT_TRUE (server.isListening());
        EXPECT_EQ (UpdateCheck::isNewerVersionAvailable (server.address(), "qndltarvel", 2000), c.newer) << c.body;
        EXPECT_EQ (server.requestCount(), 1);
        EXPECT_EQ (server.lastRequestLine(), "GET /LICENSES/version.php?product_identifier=qndltarvel HTTP/1.1");
    }
}

TEST (UpdateCheckServer, ASilentServerOrNoServerIsNoNewVersionWithinTheTimeout)
{
    {
        LocalHttpServer server ("1.9.9", true);
        ASSERT_TRUE (server.isListening());
        const auto start = juce::Time::getMillisecondCounterHiRes();
        EXPECT_FALSE (UpdateCheck::isNewerVersionAvailable (server.address(), "qndltarvel", 1000));
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 6000.0);
    }
    // A port that nobody listens on any more.
    juce::String closedAddress;
    {
        LocalHttpServer server ("1.9.9");
        closedAddress = server.address();
    }
    EXPECT_FALSE (UpdateCheck::isNewerVersionAvailable (closedAddress, "qndltarvel", 1000));
}

TEST (UpdateCheckServer, WithoutAnAddressNothingIsRequested)
{
    EXPECT_TRUE (UpdateCheck::configuredServer().isEmpty()) << "the default build must not ask anyone";
    EXPECT_FALSE (UpdateCheck::isNewerVersionAvailable ({}, "qndltarvel", 1000));
    juce::Component owner;
    bool called = false;
    EXPECT_FALSE (UpdateCheck::checkInBackground ("  ", "qndltarvel", &owner, [&] (bool) { called = true; }));
    EXPECT_EQ (UpdateCheck::runningChecks(), 0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (called);
}

TEST (UpdateCheckServer, TheBackgroundCheckNeverBlocksAndAnswersOnlyALivingOwner)
{
    // A silent server, which holds the connection without a byte until it goes: starting the
    // check must return while the check still waits for it. A start that waited for the answer
    // would come back only after the whole minute of the timeout, with the check over.
    {
        auto server = std::make_unique<LocalHttpServer> ("1.9.9", true);
        juce::Component owner;
        int calls = 0;
        bool answer = true;
        ASSERT_TRUE (UpdateCheck::checkInBackground (server->address(), "qndltarvel", &owner,
                                                     [&] (bool newer) { ++calls; answer = newer; }, 60000));
        EXPECT_EQ (UpdateCheck::runningChecks(), 1);
        EXPECT_EQ (calls, 0);
        // The server goes, closing the connection unanswered: no newer version.
        server.reset();
        waitForChecks();
        EXPECT_EQ (calls, 1);
        EXPECT_FALSE (answer);
    }
    // A newer version, answered on the message thread.
    {
        LocalHttpServer server ("1.2.1");
        juce::Component owner;
        bool answer = false, onMessageThread = false;
        ASSERT_TRUE (UpdateCheck::checkInBackground (server.address(), "qndltarvel", &owner, [&] (bool newer) {
            answer = newer;
            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        }));
        waitForChecks();
        EXPECT_TRUE (answer);
        EXPECT_TRUE (onMessageThread);
    }
    // The owner goes away before the answer arrives: nothing is called.
    {
        LocalHttpServer server ("1.2.1");
        bool called = false;
        auto owner = std::make_unique<juce::Component>();
        ASSERT_TRUE (UpdateCheck::checkInBackground (server.address(), "qndltarvel", owner.get(), [&] (bool) { called = true; }));
        owner.reset();
        waitForChecks();
        EXPECT_FALSE (called);
        EXPECT_EQ (server.requestCount(), 1);
    }
}

// Several checks at once, some of whose owners go away while their threads are still asking:
// only the living owners hear back, each once, on the message thread.
// Keeps the calling thread, and the threads it starts meanwhile, on one processor core. There a
// started thread often runs to its end before the thread that started it goes on, which is the
// order that hurts a launcher still holding on to what the new thread owns.
struct OneCoreOnly
{
    OneCoreOnly()
    {
        pinned = sched_getaffinity (0, sizeof (saved), &saved) == 0;
        if (! pinned)
            return;
        cpu_set_t one;
        CPU_ZERO (&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET (cpu, &saved))
            {
                CPU_SET (cpu, &one);
                break;
            }
        pinned = sched_setaffinity (0, sizeof (one), &one) == 0;
    }
    ~OneCoreOnly()
    {
        if (pinned)
            sched_setaffinity (0, sizeof (saved), &saved);
    }

    cpu_set_t saved {};
    bool pinned = false;
};

TEST (UpdateCheckStress, OwnersComeAndGoWhileChecksRun)
{
    const OneCoreOnly oneCore;
    ASSERT_TRUE (oneCore.pinned);
    LocalHttpServer server ("1.4.0");
    ASSERT_TRUE (server.isListening());
    constexpr int checks = 6;
    std::vector<std::unique_ptr<juce::Component>> owners;
    std::vector<int> calls (checks, 0);
    for (int i = 0; i < checks; ++i)
    {
        owners.push_back (std::make_unique<juce::Component>());
        ASSERT_TRUE (UpdateCheck::checkInBackground (server.address(), "qndltarvel", owners.back().get(),
                                                     [&calls, i] (bool newer) { calls[(size_t) i] += newer ? 1 : 100; }));
    }
    for (int i = 0; i < checks; i += 2)
        owners[(size_t) i].reset();
    waitForChecks();
    for (int i = 0; i < checks; ++i)
        EXPECT_EQ (calls[(size_t) i], i % 2 == 0 ? 0 : 1) << i;
    EXPECT_EQ (server.requestCount(), checks);
}
