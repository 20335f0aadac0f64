#include "ShellTestSupport.h"

#include <future>

using namespace shelltest;

// The browser is driven while the library's background category check is still reading the
// user presets' files and storing their categories: selecting presets (which rings their
// categories), filtering by category, searching and stepping with the header's arrows.
TEST (PresetBrowserStress, BrowsingWhileTheCategoryCheckRuns)
{
    static constexpr int userPresets = 60;
    ShellFixture shell (500.0f, {}, true, [] (ShellFixture& s) {
        FakePresetDelegate writer;
        auto first = startPresetManager (writer);
        for (int i = 0; i < userPresets; ++i)
            ASSERT_TRUE (first->savePreset ("User " + juce::String (i), { i % 2 == 0 ? "soft" : "hard" }));
        first->running = false;
        first.reset();
        ASSERT_EQ (s.presetsFolder().getNumberOfChildFiles (juce::File::findFiles), userPresets);
    });

    auto& browser = shell.browser();
    click (shell.header->presetNameButton);
    const auto before = snapshotFiles (shell.presetsFolder());
    ASSERT_FALSE (shell.manager->pendingTasks.empty());
    auto& check = shell.manager->pendingTasks.front();

    int rounds = 0;
    bool overlapped = false;
    const auto end = juce::Time::getMillisecondCounter() + 5000;
    while (juce::Time::getMillisecondCounter() < end)
    {
        const bool running = check.wait_for (std::chrono::seconds (0)) != std::future_status::ready;
        overlapped = overlapped || running;
        if (! running && rounds >= 3)
            break;

        click (*browser.categoriesSelector.buttons[(size_t) (rounds % 2)]);
        click (shell.header->nextButton);
        click (shell.header->nextButton);
        click (shell.header->previousButton);
        if (auto* p = shell.listed ("USER " + juce::String (rounds % userPresets)))
            browser.selectPreset (p);
        click (*browser.categoriesSelector.buttons[(size_t) (rounds % 2)]);
        type (browser.searchField, "user 1");
        clearField (browser.searchField);
        ++rounds;
    }
    EXPECT_TRUE (overlapped) << "the check ended before the browser was used";
    check.wait();

    // After the check, the categories are the files' own, and the browser rings them.
    auto* p = shell.listed ("USER 3");
    ASSERT_NE (p, nullptr);
    browser.selectPreset (p);
    EXPECT_EQ (shell.manager->getPresetCategories (p), (std::vector<juce::String> { "hard" }));
    EXPECT_EQ (browser.categoriesSelector.buttons[1]->findColour (juce::TextButton::textColourOffId), juce::Colours::white);
    EXPECT_TRUE (snapshotFiles (shell.presetsFolder()) == before) << "browsing changed preset files";
}
