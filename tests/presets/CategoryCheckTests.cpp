#include "PresetTestSupport.h"
#include "support/ThreadCpuClock.h"

#include <latch>
#include <mutex>
#include <optional>
#include <thread>

namespace
{
Preset* checkedPreset (PresetManager& manager, const juce::String& name)
{
    for (auto* p : manager.presets)
        if (p->name == name && p->kind == PresetKind::User)
            return p;
    return nullptr;
}
} // namespace

// The background category check: it visits the listed presets in list order, pauses after each
// visit, stops when the manager asks it to, reads every file off the caller's thread and hands
// what it found to the list as it goes; and a large list is freed in time proportional to it.
class CategoryCheck : public UserPresetFolderTest
{
protected:

    std::unique_ptr<PresetManager> makeManager()
    {
        auto manager = std::make_unique<PresetManager> ("tvprs", FactoryResources::factoryPresetArchive,
                                                        FactoryResources::factoryPresetArchiveSize, "Default",
                                                        new Quessel2PresetParser (nullptr));
        delegate.manager = manager.get();
        return manager;
    }

    void start (PresetManager& manager) { manager.init (&delegate, nullptr, makeHostState (delegate.parameters)); }

    FakePresetDelegate delegate;
};

TEST_F (CategoryCheck, VisitsInListOrderPausingAfterEachAndStopsWhenAsked)
{
    for (const char* name : { "Zed", "alpha", "Mid" })
        writePreset (name, "hard");

    struct Case
    {
        const char* what;
        std::optional<int> stopAtPause;  // the pause during which the manager asks it to stop
    };
    for (const auto& c : { Case { "walks the whole list", std::nullopt }, Case { "stops after the third visit", 3 } })
    {
        SCOPED_TRACE (c.what);
        testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        auto manager = makeManager();
        auto* raw = manager.get();
        std::mutex eventsLock;
        std::vector<juce::String> events;
        const auto record = [&] (const juce::String& event)
        {
            const std::lock_guard<std::mutex> hold (eventsLock);
            events.push_back (event);
        };
        int pauses = 0;
        manager->categoryCheckHook = [&] (int visit) { record ("visit " + juce::String (visit)); };
        manager->backgroundSleep = [&] (int ms)
        {
            record ("pause " + juce::String (ms));
            if (c.stopAtPause && ++pauses == *c.stopAtPause)
                raw->running = false;
        };
        manager->sharedLibrary->readObserver = [&] (const juce::String& path) { record ("read " + juce::File (path).getFileName()); };
        start (*manager);
        const auto listedAtStart = presetNames (manager->presets);
        waitForCategoryCheck (*manager);
        const auto output = juce::String (testing::internal::GetCapturedStdout());
        testing::internal::CaptureStdout();

        // Each listed preset in list order ("DEFAULT", then by name: the user files among the
        // factory presets), its file read when it has one, then a pause of 4 ms.
        std::vector<juce::String> expected;
        const int visits = c.stopAtPause ? *c.stopAtPause : (int) listedAtStart.size();
        for (int i = 0; i < visits; ++i)
        {
            expected.push_back ("visit " + juce::String (i));
            const auto* preset = manager->presets[(size_t) i];
            if (preset->kind == PresetKind::User)
                expected.push_back ("read " + juce::File (preset->file).getFileName());
            expected.push_back ("pause 4");
        }
        EXPECT_EQ (events, expected);
        EXPECT_EQ (output, "finished checking categories\n");
        if (! c.stopAtPause)
        {
            EXPECT_EQ (manager->getPresetCategories (checkedPreset (*manager, "MID")), (std::vector<juce::String> { "hard" }));
        }
    }
}

TEST_F (CategoryCheck, HandsEachFoundCategoryToTheListAsItGoes)
{
    writePreset ("Growl", "hard");
    writePreset ("Whisper", "soft");
    auto manager = makeManager();
    // The check waits before each visit until the test has looked at the list.
    std::vector<std::unique_ptr<std::latch>> gates;
    for (int i = 0; i < 64; ++i)
        gates.push_back (std::make_unique<std::latch> (1));
    std::vector<std::unique_ptr<std::latch>> reached;
    for (int i = 0; i < 64; ++i)
        reached.push_back (std::make_unique<std::latch> (1));
    manager->categoryCheckHook = [&] (int visit)
    {
        reached[(size_t) visit]->count_down();
        gates[(size_t) visit]->wait();
    };
    manager->backgroundSleep = [] (int) {};
    start (*manager);
    const auto order = manager->presets;
    auto* growl = checkedPreset (*manager, "GROWL");
    auto* whisper = checkedPreset (*manager, "WHISPER");
    ASSERT_NE (growl, nullptr);
    const auto at = [&order] (const Preset* p) { return (size_t) (std::find (order.begin(), order.end(), p) - order.begin()); };
    ASSERT_LT (at (growl), at (whisper));

    for (size_t visit = 0; visit < order.size(); ++visit)
    {
        reached[visit]->wait();
        // Before visit n, the check has found what the presets before it hold, and no more.
        EXPECT_EQ (manager->getPresetCategories (growl).empty(), visit <= at (growl)) << visit;
        EXPECT_EQ (manager->getPresetCategories (whisper).empty(), visit <= at (whisper)) << visit;
        if (visit == at (growl) + 1)
        {
            EXPECT_TRUE (manager->categoriesFound.exchange (false));
        }
        gates[visit]->count_down();
    }
    waitForCategoryCheck (*manager);
    EXPECT_EQ (manager->getPresetCategories (whisper), (std::vector<juce::String> { "soft" }));
}

// Freeing a list, or rebuilding it, takes time in proportion to its length: each preset used
// to search its directory's list as it left.
TEST_F (CategoryCheck, ALargeListIsFreedAndRebuiltInLinearTime)
{
    constexpr int count = 60000;
    for (const bool rescan : { false, true })
    {
        SCOPED_TRACE (rescan ? "rescan" : "free");
        auto manager = makeManager();
        start (*manager);
        waitForCategoryCheck (*manager);
        for (int i = 0; i < count; ++i)
            manager->presets.push_back (Preset::createUserPreset (folders.presetsFolder().getChildFile (juce::String (i) + ".tvprs").getFullPathName(),
                                                                  "P" + juce::String (i), manager->userDirectory, {}));
        // A quadratic walk of 60,000 takes seconds; the linear one a few milliseconds.
        const auto before = ThreadCpuClock::now();
        if (rescan)
            manager->scanUserPresets();
        else
            manager.reset();
        EXPECT_LT (ThreadCpuClock::now() - before, std::chrono::milliseconds (300));
        if (rescan)
        {
            EXPECT_TRUE (manager->userDirectory->presets.empty());
        }
    }
}
