#include "platform/UntrustedXml.h"
#include "PresetTestSupport.h"

#include "platform/UntrustedXml.h"

#include "presets/FactoryResources.h"

#include <set>
#include <thread>

// The category check runs on its worker while the message thread saves, deletes, rescans,
// filters and sorts: the ThreadSanitizer build must see no race, and no preset the check still
// visits may be freed under it.
TEST (PresetManagerStress, CategoryCheckWhileSavingAndDeleting)
{
    TemporaryFolders folders;
    folders.presetsFolder().createDirectory();
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE (folders.presetsFolder()
                         .getChildFile ("Seed " + juce::String (i) + ".tvprs")
                         .replaceWithText ("<plist><dict><key>Categories</key><array><string>soft</string></array></dict></plist>"));

    for (int round = 0; round < 3; ++round)
    {
        FakePresetDelegate delegate;
        PresetManager manager ("tvprs", FactoryResources::factoryPresetArchive, FactoryResources::factoryPresetArchiveSize,
                               "Default", new Quessel2PresetParser (nullptr));
        delegate.manager = &manager;
        testing::internal::CaptureStdout();
        manager.init (&delegate, nullptr, makeHostState (delegate.parameters));

        // A second thread stands in for the audio thread's deferred sort.
        std::atomic<bool> done { false };
        std::thread sorter ([&] {
            while (! done)
            {
                manager.needsSort = true;
                manager.performDeferredSort();
                std::this_thread::yield();
            }
        });

        std::set<juce::String> expectedFiles;
        for (int i = 0; i < 40; ++i)
            expectedFiles.insert ("Seed " + juce::String (i) + ".tvprs");
        for (int i = 0; i < 25; ++i)
        {
            const auto name = "Stress " + juce::String (i % 5);
            ASSERT_TRUE (manager.savePreset (name, { i % 2 == 0 ? "hard" : "soft" }));
            expectedFiles.insert (name + ".tvprs");
            manager.categoryFilter = { "hard" };
            for (auto* p : manager.getFilteredPresets())
                EXPECT_FALSE (manager.getPresetCategories (p).empty());
            manager.categoryFilter.clear();
            if (i % 3 == 0)
            {
                ASSERT_TRUE (manager.selectPresetByName (name, true));
                ASSERT_TRUE (manager.deletePreset (manager.currentPreset));
                expectedFiles.erase (name + ".tvprs");
            }
        }
        done = true;
        sorter.join();
        for (auto& task : manager.pendingTasks)
            task.wait();
        EXPECT_EQ (juce::String (testing::internal::GetCapturedStdout()), "finished checking categories\n");

        // What was saved and not deleted is on disk, nothing else; and once the check is done
        // every user preset carries the categories its file holds now, not an older version's.
        std::set<juce::String> files;
        for (const auto& entry : juce::RangedDirectoryIterator (folders.presetsFolder(), false, "*", juce::File::findFiles))
            files.insert (entry.getFile().getFileName());
        EXPECT_EQ (files, expectedFiles) << round;
        int users = 0;
        for (auto* preset : manager.presets)
        {
            if (preset->kind != PresetKind::User)
                continue;
            ++users;
            const auto document = UntrustedXml::parseFile (juce::File (preset->file));
            EXPECT_EQ (manager.getPresetCategories (preset), PresetParser::readCategories (document.get())) << preset->name;
        }
        EXPECT_EQ (users, (int) expectedFiles.size()) << round;
    }
}
