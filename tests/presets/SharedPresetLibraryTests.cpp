#include "PresetTestSupport.h"

#include <latch>
#include <mutex>
#include <thread>

// Every instance of the process shares what is read from the user's preset files: an instance is
// created without parsing them, each file is read once for the process and again only when it
// changes, and a save or delete in one instance shows in the others.
class SharedPresetLibraryTest : public UserPresetFolderTest
{
protected:

    static std::vector<Preset*> userPresets (PresetManager& manager)
    {
        std::vector<Preset*> users;
        for (auto* preset : manager.getFilteredPresets())
            if (preset->kind == PresetKind::User)
                users.push_back (preset);
        return users;
    }

    static Preset* listed (PresetManager& manager, const juce::String& name)
    {
        for (auto* preset : userPresets (manager))
            if (preset->name == name)
                return preset;
        return nullptr;
    }

};

TEST_F (SharedPresetLibraryTest, EachUserFileIsReadOnceForTheProcessAndAgainWhenItChanges)
{
    constexpr int files = 20;
    for (int i = 0; i < files; ++i)
        writePreset ("Mine " + juce::String (i), i % 2 == 0 ? "soft" : "hard");

    // The first instance lists the files by name; the check, held before its first visit, has
    // read none of them yet, and neither has the creation.
    std::latch release { 1 };
    FakePresetDelegate firstDelegate;
    auto first = std::make_unique<PresetManager> ("tvprs", FactoryResources::factoryPresetArchive,
                                                  FactoryResources::factoryPresetArchiveSize, "Default",
                                                  new Quessel2PresetParser (nullptr));
    first->categoryCheckHook = [&release] (int visit) {
        if (visit == 0)
            release.wait();
    };
    firstDelegate.manager = first.get();
    first->init (&firstDelegate, nullptr, makeHostState (firstDelegate.parameters));
    auto& shared = *first->sharedLibrary;
    EXPECT_EQ (shared.userFilesRead.load(), 0);
    ASSERT_EQ (userPresets (*first).size(), (size_t) files);
    for (auto* preset : userPresets (*first))
        EXPECT_TRUE (first->getPresetCategories (preset).empty()) << preset->name;

    release.count_down();
    waitForCategoryCheck (*first);
    EXPECT_EQ (shared.userFilesRead.load(), files);
    EXPECT_EQ (first->getPresetCategories (listed (*first, "MINE 3")), (std::vector<juce::String> { "hard" }));

    // A second instance gets every category at once and reads no file again.
    FakePresetDelegate secondDelegate;
    auto second = startPresetManager (secondDelegate);
    EXPECT_EQ (second->sharedLibrary.get(), &shared);
    for (auto* preset : userPresets (*second))
        EXPECT_FALSE (second->getPresetCategories (preset).empty()) << preset->name;
    waitForCategoryCheck (*second);
    EXPECT_EQ (shared.userFilesRead.load(), files);

    // Changed by another process: a rescan reads that file alone.
    writePreset ("Mine 3", "textured");
    second->scanUserPresets();
    EXPECT_EQ (shared.userFilesRead.load(), files + 1);
    EXPECT_EQ (second->getPresetCategories (listed (*second, "MINE 3")), (std::vector<juce::String> { "textured" }));
    EXPECT_EQ (second->getPresetCategories (listed (*second, "MINE 4")), (std::vector<juce::String> { "soft" }));

    // With the last instance gone, the process holds nothing of it.
    const std::weak_ptr<SharedPresetLibrary> held = first->sharedLibrary;
    first.reset();
    second.reset();
    EXPECT_TRUE (held.expired());
}

// An instance lists no folder that another instance of the process listed as it is now: it gets
// the names from the library, in the list's order. A file another process adds or removes shows
// in the next instance.
TEST_F (SharedPresetLibraryTest, InstancesShareTheListingOfAFolderUntilItChanges)
{
    for (const char* name : { "Pad", "bass", "Lead", "Arp" })
        writePreset (name, "soft");
    const auto names = [] (PresetManager& manager)
    {
        std::vector<juce::String> shown;
        for (auto* preset : userPresets (manager))
            shown.push_back (preset->name);
        return shown;
    };
    const auto inOrder = [] (PresetManager& manager)
    {
        const auto all = manager.getFilteredPresets();
        return std::is_sorted (all.begin(), all.end(), presetLess);
    };

    FakePresetDelegate firstDelegate;
    auto first = startPresetManager (firstDelegate);
    auto& shared = *first->sharedLibrary;
    const int listedFirst = shared.foldersListed.load();
    EXPECT_GT (listedFirst, 0);
    EXPECT_EQ (names (*first), (std::vector<juce::String> { "ARP", "BASS", "LEAD", "PAD" }));
    EXPECT_TRUE (inOrder (*first));

    FakePresetDelegate secondDelegate;
    auto second = startPresetManager (secondDelegate);
    EXPECT_EQ (shared.foldersListed.load(), listedFirst);
    EXPECT_EQ (names (*second), names (*first));
    EXPECT_TRUE (inOrder (*second));

    // Another process adds one preset and removes another.
    writePreset ("Chord", "hard");
    ASSERT_TRUE (folders.presetsFolder().getChildFile ("Lead.tvprs").deleteFile());
    FakePresetDelegate thirdDelegate;
    auto third = startPresetManager (thirdDelegate);
    EXPECT_EQ (shared.foldersListed.load(), listedFirst + 1);
    EXPECT_EQ (names (*third), (std::vector<juce::String> { "ARP", "BASS", "CHORD", "PAD" }));
    EXPECT_TRUE (inOrder (*third));
}

TEST_F (SharedPresetLibraryTest, SaveAndDeleteChangeTheListInPlaceAndShowInEveryInstance)
{
    for (int i = 0; i < 10; ++i)
        writePreset ("Seed " + juce::String (i), "soft");
    FakePresetDelegate savingDelegate, otherDelegate;
    auto saving = startPresetManager (savingDelegate);
    auto other = startPresetManager (otherDelegate);
    waitForCategoryCheck (*saving);
    waitForCategoryCheck (*other);
    const auto read = saving->sharedLibrary->userFilesRead.load();
    const auto before = userPresets (*saving);

    // Save As: the new preset is listed in order beside the very same objects, nothing is read.
    ASSERT_TRUE (saving->savePreset ("Fresh", { "hard" }));
    auto* fresh = listed (*saving, "FRESH");
    ASSERT_NE (fresh, nullptr);
    EXPECT_EQ (saving->getPresetCategories (fresh), (std::vector<juce::String> { "hard" }));
    auto after = userPresets (*saving);
    after.erase (std::find (after.begin(), after.end(), fresh));
    EXPECT_EQ (after, before);
    EXPECT_TRUE (std::is_sorted (saving->presets.begin(), saving->presets.end(), presetLess));
    EXPECT_EQ (saving->sharedLibrary->userFilesRead.load(), read);

    // The other instance lists it with its categories, and plays it.
    EXPECT_TRUE (other->listChanged.exchange (false));
    auto* seen = listed (*other, "FRESH");
    ASSERT_NE (seen, nullptr);
    EXPECT_EQ (other->getPresetCategories (seen), (std::vector<juce::String> { "hard" }));
    ASSERT_TRUE (other->selectUserPresetByName ("Fresh", true));

    // Overwritten: the same object carries the new categories, in both instances.
    ASSERT_TRUE (saving->savePreset ("Fresh", { "textured" }));
    EXPECT_EQ (listed (*saving, "FRESH"), fresh);
    EXPECT_EQ (saving->getPresetCategories (fresh), (std::vector<juce::String> { "textured" }));
    EXPECT_EQ (other->getPresetCategories (listed (*other, "FRESH")), (std::vector<juce::String> { "textured" }));

    // Deleted: gone from both lists; the other instance's sound plays on, stored nowhere, and
    // the object its lists may still hold stays valid.
    ASSERT_TRUE (saving->deletePreset (fresh));
    EXPECT_EQ (listed (*saving, "FRESH"), nullptr);
    EXPECT_EQ (userPresets (*saving), before);
    EXPECT_EQ (listed (*other, "FRESH"), nullptr);
    EXPECT_EQ (other->currentPreset, nullptr);
    EXPECT_TRUE (other->isModified());
    EXPECT_EQ (other->getCurrentPresetName(), "FRESH");
    EXPECT_EQ (seen->name, "FRESH");
    EXPECT_EQ (saving->sharedLibrary->userFilesRead.load(), read);
}

TEST_F (SharedPresetLibraryTest, OpeningTheBrowserListsWhatOtherProcessesChangedReadingOnlyThose)
{
    for (int i = 0; i < 10; ++i)
        writePreset ("Seed " + juce::String (i), "soft");
    FakePresetDelegate delegate;
    auto manager = startPresetManager (delegate);
    waitForCategoryCheck (*manager);
    const auto read = manager->sharedLibrary->userFilesRead.load();
    auto* kept = listed (*manager, "SEED 1");
    auto* removed = listed (*manager, "SEED 2");
    ASSERT_NE (kept, nullptr);
    ASSERT_NE (removed, nullptr);
    ASSERT_TRUE (manager->selectUserPresetByName ("Seed 2", true));

    // Another process adds one preset, changes one and deletes the one that plays.
    writePreset ("From Elsewhere", "hard");
    writePreset ("Seed 3", "textured");
    ASSERT_TRUE (folders.presetsFolder().getChildFile ("Seed 2.tvprs").deleteFile());
    manager->listChanged = false;
    std::mutex readersLock;
    std::vector<std::thread::id> readers;
    manager->sharedLibrary->readObserver = [&] (const juce::String&)
    {
        const std::lock_guard<std::mutex> hold (readersLock);
        readers.push_back (std::this_thread::get_id());
    };
    manager->refreshUserPresets();
    // The folders are listed and the files read in the background; the list takes in what was
    // found when it is next asked for.
    waitForCategoryCheck (*manager);

    EXPECT_TRUE (manager->listChanged.load());
    EXPECT_EQ (manager->sharedLibrary->userFilesRead.load(), read + 2);
    EXPECT_EQ (readers.size(), 2u);
    EXPECT_EQ (std::count (readers.begin(), readers.end(), std::this_thread::get_id()), 0) << "a file was read by the caller";
    EXPECT_EQ (manager->getPresetCategories (listed (*manager, "FROM ELSEWHERE")), (std::vector<juce::String> { "hard" }));
    EXPECT_EQ (manager->getPresetCategories (listed (*manager, "SEED 3")), (std::vector<juce::String> { "textured" }));
    EXPECT_EQ (listed (*manager, "SEED 1"), kept);
    EXPECT_EQ (listed (*manager, "SEED 2"), nullptr);
    EXPECT_EQ (manager->currentPreset, nullptr);
    EXPECT_TRUE (manager->isModified());
    EXPECT_EQ (userPresets (*manager).size(), 10u);
    EXPECT_TRUE (std::is_sorted (manager->presets.begin(), manager->presets.end(), presetLess));
}

// The USER picture is decoded only when an editor first shows it, once for every instance of
// the process: an instance without an editor holds none.
TEST_F (SharedPresetLibraryTest, TheUserPictureIsDecodedWhenFirstShownAndShared)
{
    FakePresetDelegate firstDelegate, secondDelegate;
    auto first = startPresetManager (firstDelegate);
    auto second = startPresetManager (secondDelegate);
    waitForCategoryCheck (*first);
    waitForCategoryCheck (*second);
    EXPECT_FALSE (first->userDirectory->image.isValid());
    EXPECT_FALSE (second->userDirectory->image.isValid());

    const auto shown = first->userDirectory->getImage();
    ASSERT_TRUE (shown.isValid());
    const auto expected = juce::ImageFileFormat::loadFrom (FactoryResources::userPresetsImage, FactoryResources::userPresetsImageSize);
    EXPECT_EQ (shown.getBounds(), expected.getBounds());
    EXPECT_FALSE (second->userDirectory->image.isValid());
    EXPECT_EQ (second->userDirectory->getImage().getPixelData(), shown.getPixelData());
}
