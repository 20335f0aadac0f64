#include "Quessel2EditorTestSupport.h"
#include "support/ShellParts.h"
#include "../../presets/PresetTestSupport.h"

#include "presets/PresetManager.h"
#include "ui/shell/PluginHeader.h"

#include <mutex>
#include <thread>

// The product's editor over a library that grows while it is open: opening the browser reads
// no preset file on the message thread, and what the background work finds (new presets, their
// categories) reaches the list on the editor's ticks.
class Quessel2EditorLibrary : public Quessel2EditorTest
{
protected:
    void SetUp() override
    {
        Quessel2EditorTest::SetUp();
        // The folder a user has who saved before: starting the plug-in makes none.
        ASSERT_TRUE (presetsFolder().createDirectory());
        open (1000, 500);
        waitForCategoryCheck (library());
        // From here on the background work reads without pausing, and every read is recorded
        // with the thread that made it.
        library().backgroundSleep = [] (int) {};
        library().sharedLibrary->readObserver = [this] (const juce::String& path)
        {
            const std::lock_guard<std::mutex> hold (readsLock);
            reads.push_back ({ std::this_thread::get_id(), path });
        };
    }

    void TearDown() override
    {
        library().sharedLibrary->readObserver = nullptr;
        Quessel2EditorTest::TearDown();
    }

    PresetManager& library() { return *editor->presetManager; }
    PluginHeader& header() { return shellHeader (*editor); }
    juce::File presetsFolder() const { return root.getChildFile ("Documents/QANDEL/QANDEL Tarvel/Presets"); }

    void writePreset (const juce::String& name, const juce::String& category) { writeCategoryPreset (presetsFolder(), name, category); }

    int readsOnThisThread()
    {
        const std::lock_guard<std::mutex> hold (readsLock);
        return (int) std::count_if (reads.begin(), reads.end(), [] (const auto& read) { return read.first == std::this_thread::get_id(); });
    }

    std::vector<juce::String> shownNames()
    {
        std::vector<juce::String> names;
        for (const auto* row : header().presetBrowser->presetModel.rows)
            names.push_back (row->name);
        return names;
    }

    bool shows (const juce::String& name)
    {
        const auto names = shownNames();
        return std::find (names.begin(), names.end(), name) != names.end();
    }

    std::mutex readsLock;
    std::vector<std::pair<std::thread::id, juce::String>> reads;
};

TEST_F (Quessel2EditorLibrary, OpeningTheBrowserReadsNoPresetFileOnTheMessageThread)
{
    constexpr int count = 300;
    for (int i = 0; i < count; ++i)
        writePreset ("Arrived " + juce::String (i).paddedLeft ('0', 3), i % 2 == 0 ? "soft" : "hard");

    header().togglePresetBrowser();
    tick();
    EXPECT_EQ (readsOnThisThread(), 0);

    // The presets found in the background reach the list on the next tick, with the categories
    // read there.
    waitForCategoryCheck (library());
    tick();
    EXPECT_EQ (readsOnThisThread(), 0);
    {
        const std::lock_guard<std::mutex> hold (readsLock);
        EXPECT_EQ ((int) reads.size(), count);
    }
    EXPECT_EQ (shownNames().size(), 38u + count);
    EXPECT_TRUE (shows ("ARRIVED 007"));
    const auto presets = library().getFilteredPresets();
    const auto arrived = std::find_if (presets.begin(), presets.end(), [] (const Preset* p) { return p->name == "ARRIVED 007"; });
    ASSERT_NE (arrived, presets.end());
    EXPECT_EQ (library().getPresetCategories (*arrived), (std::vector<juce::String> { "hard" }));
}

TEST_F (Quessel2EditorLibrary, CategoriesFoundInTheBackgroundShowInTheFilteredList)
{
    writePreset ("Changing", "soft");
    header().togglePresetBrowser();
    waitForCategoryCheck (library());
    tick();
    ASSERT_TRUE (shows ("CHANGING"));

    // Only the "HARD" presets listed.
    auto& hard = *header().presetBrowser->categoriesSelector.buttons[1];
    ASSERT_EQ (hard.getButtonText(), "HARD");
    hard.triggerClick();
    pump();
    ASSERT_FALSE (shows ("CHANGING"));

    // Another process makes it a hard preset; the browser opened again finds that in the
    // background, and the list shows it within a few ticks, without any other change.
    writePreset ("Changing", "hard");
    header().togglePresetBrowser();
    header().togglePresetBrowser();
    waitForCategoryCheck (library());
    // Nothing else asks for the list to be shown again (the processor's deferred sort may have).
    library().listChanged = false;
    for (int i = 0; i < Editor::ticksBetweenCategoryRefreshes && ! shows ("CHANGING"); ++i)
        tick();
    EXPECT_TRUE (shows ("CHANGING"));
    EXPECT_EQ (readsOnThisThread(), 0);
}
