#include "platform/UntrustedXml.h"
#include "PresetTestSupport.h"

#include "platform/UntrustedXml.h"

#include "presets/FactoryResources.h"

#include <barrier>
#include <memory>
#include <set>
#include <thread>
#include <vector>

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

// Several instances share one library and save, overwrite, delete, browse and open the browser
// at once, each on a thread of its own, while their category checks run; they are created on
// those threads and destroyed on another. The ThreadSanitizer build must see no race, and afterwards every
// instance lists exactly the user presets that are on disk.
TEST (PresetManagerStress, SharedLibraryWhileInstancesSaveDeleteAndBrowse)
{
    TemporaryFolders folders;
    folders.presetsFolder().createDirectory();
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE (folders.presetsFolder()
                         .getChildFile ("Seed " + juce::String (i) + ".tvprs")
                         .replaceWithText ("<plist><dict><key>Categories</key><array><string>soft</string></array></dict></plist>"));

    constexpr int instances = 4;
    constexpr int rounds = 12;
    testing::internal::CaptureStdout();
    std::vector<std::unique_ptr<FakePresetDelegate>> delegates;
    std::vector<std::unique_ptr<PresetManager>> managers (instances);
    for (int t = 0; t < instances; ++t)
        delegates.push_back (std::make_unique<FakePresetDelegate>());

    // Every instance exists before any saves, and every save and delete is done before any
    // instance's list is compared with the disk.
    std::barrier created { instances };
    std::barrier finished { instances };
    std::vector<std::set<juce::String>> listedNames (instances);
    std::vector<std::thread> threads;
    for (int t = 0; t < instances; ++t)
    {
        threads.emplace_back ([&, t] {
            auto& delegate = *delegates[(size_t) t];
            auto manager = std::make_unique<PresetManager> ("tvprs", FactoryResources::factoryPresetArchive,
                                                            FactoryResources::factoryPresetArchiveSize, "Default",
                                                            new Quessel2PresetParser (nullptr));
            delegate.manager = manager.get();
            manager->init (&delegate, nullptr, makeHostState (delegate.parameters));
            created.arrive_and_wait();

            juce::String previous;
            for (int round = 0; round < rounds; ++round)
            {
                const auto name = "Thread " + juce::String (t) + " Round " + juce::String (round);
                EXPECT_TRUE (manager->savePreset (name, { round % 2 == 0 ? "hard" : "soft" }));
                // Overwritten at once, and what another instance saved is browsed and loaded.
                if (round % 3 == 0)
                {
                    EXPECT_TRUE (manager->savePreset (name, { "textured" }));
                }
                manager->categoryFilter = { round % 2 == 0 ? "hard" : "soft" };
                for (auto* preset : manager->getFilteredPresets())
                    manager->getPresetCategories (preset);
                manager->categoryFilter.clear();
                // The browser opens: the folder is compared with the list while others save.
                if (round % 4 == 1)
                    manager->refreshUserPresets();
                manager->searchText = "thread " + juce::String ((t + 1) % instances);
                const auto others = manager->getFilteredPresets();
                manager->searchText.clear();
                if (! others.empty())
                    manager->loadPreset (others.back());  // may be deleted meanwhile: then it fails
                if (previous.isNotEmpty())
                {
                    Preset* own = nullptr;
                    for (auto* preset : manager->getFilteredPresets())
                        if (preset->kind == PresetKind::User && preset->name == upperCaseName (previous))
                            own = preset;
                    EXPECT_NE (own, nullptr) << previous;
                    if (own != nullptr)
                    {
                        EXPECT_TRUE (manager->deletePreset (own));
                    }
                }
                previous = name;
            }
            finished.arrive_and_wait();

            for (auto* preset : manager->getFilteredPresets())
                if (preset->kind == PresetKind::User)
                    listedNames[(size_t) t].insert (preset->name);
            waitForCategoryCheck (*manager);
            managers[(size_t) t] = std::move (manager);  // destroyed on the test's thread
        });
    }
    for (auto& thread : threads)
        thread.join();

    std::set<juce::String> onDisk;
    for (const auto& entry : juce::RangedDirectoryIterator (folders.presetsFolder(), false, "*.tvprs", juce::File::findFiles))
        onDisk.insert (upperCaseName (entry.getFile().getFileNameWithoutExtension()));
    EXPECT_EQ (onDisk.size(), (size_t) (30 + instances));
    for (int t = 0; t < instances; ++t)
        EXPECT_EQ (listedNames[(size_t) t], onDisk) << "instance " << t;

    managers.clear();
    testing::internal::GetCapturedStdout();
}
