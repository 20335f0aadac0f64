#include "ShellTestSupport.h"

#include <future>
#include <latch>

using namespace shelltest;

// The browser is driven while the library's background category check is still reading the
// user presets' files and storing their categories: selecting presets (which rings their
// categories), filtering by category, searching and stepping with the header's arrows. The
// check is held at its first visit until the browser has been used, so the two overlap on any
// machine, however loaded.
TEST (PresetBrowserStress, BrowsingWhileTheCategoryCheckRuns)
{
    static constexpr int userPresets = 60;
    std::latch checkStarted { 1 };
    std::latch browsingStarted { 1 };
    std::atomic<bool> released { false };
    const auto release = [&] {
        if (! released.exchange (true))
            browsingStarted.count_down();
    };

    ShellFixture shell (500.0f, {}, true, [&] (ShellFixture& s) {
        s.beforeInit = [&] (PresetManager& manager) {
            manager.categoryCheckHook = [&] (int visit) {
                if (visit != 0)
                    return;
                checkStarted.count_down();
                browsingStarted.wait();
            };
        };
        FakePresetDelegate writer;
        auto first = startPresetManager (writer);
        for (int i = 0; i < userPresets; ++i)
            ASSERT_TRUE (first->savePreset ("User " + juce::String (i), { i % 2 == 0 ? "soft" : "hard" }));
        first->running = false;
        first.reset();
        ASSERT_EQ (s.presetsFolder().getNumberOfChildFiles (juce::File::findFiles), userPresets);
    });
    // Whatever happens below, the check is let go before the fixture waits for it.
    const std::unique_ptr<void, std::function<void (void*)>> releaseAtEnd (&shell, [&] (void*) { release(); });

    auto& browser = shell.browser();
    click (shell.header->presetNameButton);
    const auto before = snapshotFiles (shell.presetsFolder());
    ASSERT_FALSE (shell.manager->pendingTasks.empty());
    auto& check = shell.manager->pendingTasks.front();
    checkStarted.wait();

    const auto browse = [&] (int round) {
        click (*browser.categoriesSelector.buttons[(size_t) (round % 2)]);
        click (shell.header->nextButton);
        click (shell.header->nextButton);
        click (shell.header->previousButton);
        if (auto* p = shell.listed ("USER " + juce::String (round % userPresets)))
            browser.selectPreset (p);
        click (*browser.categoriesSelector.buttons[(size_t) (round % 2)]);
        type (browser.searchField, "user 1");
        clearField (browser.searchField);
    };

    // The first round runs while the check is held inside its walk over the presets; then the
    // check goes on storing categories while the browser keeps being used.
    browse (0);
    EXPECT_NE (check.wait_for (std::chrono::seconds (0)), std::future_status::ready);
    release();
    int rounds = 1;
    while (check.wait_for (std::chrono::seconds (0)) != std::future_status::ready || rounds < 3)
        browse (rounds++);
    check.wait();

    // After the check, the categories are the files' own, and the browser rings them.
    auto* p = shell.listed ("USER 3");
    ASSERT_NE (p, nullptr);
    browser.selectPreset (p);
    EXPECT_EQ (shell.manager->getPresetCategories (p), (std::vector<juce::String> { "hard" }));
    EXPECT_EQ (browser.categoriesSelector.buttons[1]->findColour (juce::TextButton::textColourOffId), juce::Colours::white);
    EXPECT_TRUE (snapshotFiles (shell.presetsFolder()) == before) << "browsing changed preset files";
}
