/*
 * Runs a preset manager against temporary folders and checks what saving, deleting and marking
 * favourites leave on disk, in the settings file and in the manager's list. The tests start a
 * manager through startPresetManager, or construct one and call init themselves when a lock or
 * hook must be in place first. The delegate's state holds the parameter values: savePreset writes
 * them out, and selecting a preset loads a file's values back in. Favourites are stored as text
 * under one settings key, which the tests read through a freshly opened PropertiesFile so that
 * they see what reached the disk.
 */
#include "PresetTestSupport.h"

#include "presets/FactoryResources.h"

#include <unistd.h>

#include <iostream>
#include <thread>

namespace
{

// The name is compared exactly and the list holds names in upper case, so "My Bass" must be looked
// up as "MY BASS". The kind is needed because a user preset and a factory preset may share a name.
// Gives null when nothing matches; look a preset up again after a deletion instead of keeping the
// old pointer.
Preset* findPreset (PresetManager& manager, const juce::String& name, int kind)
{
    for (auto* p : manager.presets)
        if (p->name == name && p->kind == kind)
            return p;
    return nullptr;
}

// Every file below a folder, as relative paths.
juce::StringArray filesBelow (const juce::File& folder)
{
    juce::StringArray files;
    // The walk goes into subfolders but counts files alone, so a folder that an operation creates
    // does not show up in a before and after comparison.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        files.add (entry.getFile().getRelativePathFrom (folder));
    // Directory iteration promises no order; sorting lets two listings be compared directly.
    files.sort (false);
    return files;
}
} // namespace

class PresetManagerSaving : public ::testing::Test
{
protected:
    // Fixture members outlive the locals of a test body, so a manager destroyed at the end of a
    // test still has its folders and its delegate.
    TemporaryFolders folders;
    FakePresetDelegate delegate;
};

// The file keeps the case the user typed, while the list shows the name in upper case and the
// category "Soft" becomes "soft" in both places.
TEST_F (PresetManagerSaving, SaveWritesListsAndOverwrites)
{
    auto manager = startPresetManager (delegate);
    setStateValue (delegate.state, "DryWet", 42.0f);

    ASSERT_TRUE (manager->savePreset ("My Bass", { "Soft" }));
    const auto file = folders.presetsFolder().getChildFile ("My Bass.tvprs");
    ASSERT_TRUE (file.existsAsFile());
    const auto text = file.loadFileAsString();
    // The expected text spans lines on purpose: it also fixes the CRLF line ends and the
    // indentation, and shows 42.0f written as 42.
    EXPECT_TRUE (text.contains ("<key>Categories</key>\r\n    <array>\r\n      <string>soft</string>"));
    EXPECT_TRUE (text.contains ("<key>DryWet</key>\r\n    <real>42</real>"));

    auto* saved = findPreset (*manager, "MY BASS", PresetKind::User);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->categories, (std::vector<juce::String> { "soft" }));

    // Saving again, in another case, overwrites the same file, and removes a root twin.
    const auto twin = folders.userFolder().getChildFile ("My Bass.tvprs");
    ASSERT_TRUE (twin.replaceWithText ("<plist/>"));
    setStateValue (delegate.state, "DryWet", 17.0f);
    ASSERT_TRUE (manager->savePreset ("MY BASS", { "hard" }));
    // Comparing the whole listing also proves that no "MY BASS.tvprs" and no temporary file was
    // left beside the first one.
    EXPECT_EQ (filesBelow (folders.presetsFolder()), juce::StringArray ("My Bass.tvprs"));
    EXPECT_FALSE (twin.exists());
    EXPECT_TRUE (file.loadFileAsString().contains ("<real>17</real>"));

    ASSERT_TRUE (manager->selectPresetByName ("My Bass", true));
    EXPECT_FLOAT_EQ (stateValue (delegate.state, "DryWet"), 17.0f);
}

// A name means the preset file of that name in any case, letters beyond ASCII and the
// extension included, as the list shows names; never a folder, nor a file whose name only begins
// the same.
TEST_F (PresetManagerSaving, NamesFindTheirFileWhateverItsCase)
{
    // The manager starts before the files exist, so the names below have to be matched against the
    // folder itself, not against the list read at start-up.
    auto manager = startPresetManager (delegate);
    const auto folder = folders.presetsFolder();
    ASSERT_TRUE (folder.createDirectory());
    // The literal is split after the UTF-8 bytes because a hex escape takes in every hex digit
    // that follows, and the "be" of "ber" would count as such.
    for (const char* name : { "\xc3\xbc" "ber Bass.tvprs", "Lead.TVPRS", "My Bass 2.tvprs", "Notes.txt" })
        ASSERT_TRUE (folder.getChildFile (juce::String::fromUTF8 (name)).replaceWithText ("<plist/>")) << name;
    ASSERT_TRUE (folder.getChildFile ("Pad.tvprs").createDirectory());
    // A link to a preset file is found under its own name: "LINKED" gives linked.tvprs, not the
    // Lead.TVPRS it points to.
    ASSERT_EQ (::symlink (folder.getChildFile ("Lead.TVPRS").getFullPathName().toRawUTF8(),
                          folder.getChildFile ("linked.tvprs").getFullPathName().toRawUTF8()), 0);

    // Each pair is the name asked for and the file expected. Where no preset file matches, the
    // answer is the name as given plus the extension, so "Notes" passes over Notes.txt and gives
    // Notes.tvprs.
    const std::pair<juce::String, juce::String> cases[] = {
        { juce::String::fromUTF8 ("\xc3\x9c" "BER BASS"), juce::String::fromUTF8 ("\xc3\xbc" "ber Bass.tvprs") },
        { "lead", "Lead.TVPRS" },
        { "LINKED", "linked.tvprs" },
        { "My Bass", "My Bass.tvprs" },   // not listed yet: a new file
        { "MY BASS 2", "My Bass 2.tvprs" },
        { "Pad", "Pad.tvprs" },           // the folder is in the way: the save says so
        { "Notes", "Notes.tvprs" },
    };
    for (const auto& [name, fileName] : cases)
        EXPECT_EQ (manager->getUserPresetFile (name), folder.getChildFile (fileName)) << name;
}

// Names that are blank, hold a path separator or control character, or begin with a dot get an
// empty juce::File from getUserPresetFile and false from savePreset.
TEST_F (PresetManagerSaving, UnsafeNamesAreRefusedAndWriteNothing)
{
    auto manager = startPresetManager (delegate);
    // The listing starts at the temporary root, above the user's folder, so a file written outside
    // the presets folder by a name such as "../escape" would be noticed.
    const auto before = filesBelow (folders.root);

    const juce::String names[] = { "", "   ", "../escape", "a/b", "a\\b", "..", ".hidden", "tab\there", "bell\x07" };
    for (const auto& name : names)
    {
        EXPECT_FALSE (manager->savePreset (name, {})) << name;
        EXPECT_EQ (manager->getUserPresetFile (name), juce::File()) << name;
    }
    // A name the file system refuses (too long) fails at the write and leaves nothing behind.
    EXPECT_FALSE (manager->savePreset (juce::String::repeatedString ("x", 300), {}));
    // 300 letters exceed the 255 bytes that common file systems allow for one name. The equal
    // listing shows that this failed write left no partial file either.
    EXPECT_EQ (filesBelow (folders.root), before);
    EXPECT_FALSE (folders.root.getChildFile ("Documents/QANDEL/QANDEL Tarvel/escape.tvprs").exists());
}

// The twin may go only once the new file is written; removing it first would cost the user the
// remaining copy whenever the write fails.
TEST_F (PresetManagerSaving, FailedWriteReportsFalseAndKeepsTheTwin)
{
    auto manager = startPresetManager (delegate);
    // A folder where the preset file would go cannot be written over.
    ASSERT_TRUE (folders.presetsFolder().getChildFile ("Blocked.tvprs").createDirectory());
    const auto twin = folders.userFolder().getChildFile ("Blocked.tvprs");
    ASSERT_TRUE (twin.replaceWithText ("<plist/>"));

    EXPECT_FALSE (manager->savePreset ("Blocked", {}));
    EXPECT_TRUE (twin.existsAsFile());
    EXPECT_TRUE (folders.presetsFolder().getChildFile ("Blocked.tvprs").isDirectory());
}

// Deleting has to clear four places: the preset's file, its twin in the user folder, the manager's
// list and pointers, and the stored favourites.
TEST_F (PresetManagerSaving, DeleteRemovesOwnFileAndTwinAndRewritesFavourites)
{
    auto manager = startPresetManager (delegate);
    ASSERT_TRUE (manager->savePreset ("My Bass", {}));
    // The twin is spelt in lower case to show that it is matched whatever its case.
    const auto twin = folders.userFolder().getChildFile ("my bass.tvprs");
    ASSERT_TRUE (twin.replaceWithText ("<plist/>"));

    auto* preset = findPreset (*manager, "MY BASS", PresetKind::User);
    ASSERT_NE (preset, nullptr);
    preset->setFavourite (true);
    // A second favourite that stays shows that the rewrite drops the deleted preset's line and
    // keeps the others.
    findPreset (*manager, "BELL BOOM", PresetKind::Archive)->setFavourite (true);
    manager->saveFavourites();

    ASSERT_TRUE (manager->selectPresetByName ("MY BASS", true));
    // The preset passed in is the one the manager currently points to, so both currentPreset and
    // selectedPreset must be null afterwards instead of pointing at a removed preset.
    ASSERT_TRUE (manager->deletePreset (manager->currentPreset));
    EXPECT_FALSE (folders.presetsFolder().getChildFile ("My Bass.tvprs").exists());
    EXPECT_FALSE (twin.exists());
    EXPECT_EQ (findPreset (*manager, "MY BASS", PresetKind::User), nullptr);
    EXPECT_EQ (manager->currentPreset, nullptr);
    EXPECT_EQ (manager->selectedPreset, nullptr);

    juce::PropertiesFile settings (FolderProvider::getSettingsFile(), FolderProvider::getSettingsOptions());
    EXPECT_EQ (settings.getValue ("favorites"), "FACTORY/BELL BOOM\n");

    // Nothing left to delete.
    Preset ghost ("MY BASS", nullptr, {}, {});
    // A preset whose files are already gone reports false, and so does a null pointer.
    EXPECT_FALSE (manager->deletePreset (&ghost));
    EXPECT_FALSE (manager->deletePreset (nullptr));
}

// User presets are also listed from the user folder itself. The file is written before the manager
// starts so that the start-up scan finds it, and deletion must work without a copy in the presets
// folder.
TEST_F (PresetManagerSaving, RootOnlyUserPresetCanBeDeleted)
{
    const auto rootFile = folders.userFolder().getChildFile ("Old Style.tvprs");
    folders.userFolder().createDirectory();
    ASSERT_TRUE (rootFile.replaceWithText ("<plist><dict></dict></plist>"));
    auto manager = startPresetManager (delegate);

    auto* preset = findPreset (*manager, "OLD STYLE", PresetKind::User);
    ASSERT_NE (preset, nullptr);
    ASSERT_TRUE (manager->deletePreset (preset));
    EXPECT_FALSE (rootFile.exists());
    EXPECT_EQ (findPreset (*manager, "OLD STYLE", PresetKind::User), nullptr);
}

TEST_F (PresetManagerSaving, FavouritesTextParsing)
{
    auto manager = startPresetManager (delegate);
    ASSERT_TRUE (manager->savePreset ("My Bass", {}));
    auto* bass = findPreset (*manager, "MY BASS", PresetKind::User);
    auto* bell = findPreset (*manager, "BELL BOOM", PresetKind::Archive);

    // Lines have the form DIRECTORY/NAME. "bogus" has no slash and "A/B/C" matches no preset; both
    // are skipped without affecting the valid line.
    manager->loadFavourites ("USER/MY BASS\nbogus\nA/B/C\n");
    EXPECT_TRUE (bass->favourite);
    EXPECT_FALSE (bell->favourite);
    // Marking a favourite also adds the preset to the FAVOURITES directory, after those it already
    // belongs to.
    EXPECT_EQ (bass->directoryNames, (std::vector<juce::String> { "ALL", "USER", "FAVOURITES" }));

    // Loading replaces the earlier marks. My Bass is a user preset, so the line that puts it under
    // FACTORY does not match and its mark is cleared; the last line counts without a newline at
    // its end.
    manager->loadFavourites ("FACTORY/MY BASS\nFACTORY/BELL BOOM");
    EXPECT_FALSE (bass->favourite);
    EXPECT_TRUE (bell->favourite);

    // Empty text is valid and clears every mark.
    manager->loadFavourites ({});
    EXPECT_TRUE (std::none_of (manager->presets.begin(), manager->presets.end(), [] (Preset* p) { return p->favourite; }));
}

TEST_F (PresetManagerSaving, FavouritesTravelBetweenInstancesThroughTheSettingsFile)
{
    {
        // The scope ends the first manager, then its delegate, before the settings are read and
        // the second instance starts.
        FakePresetDelegate first;
        auto manager = startPresetManager (first);
        ASSERT_TRUE (manager->savePreset ("My Bass", {}));
        findPreset (*manager, "MY BASS", PresetKind::User)->setFavourite (true);
        findPreset (*manager, "BELL BOOM", PresetKind::Archive)->setFavourite (true);
        manager->saveFavourites();
    }

    juce::PropertiesFile settings (FolderProvider::getSettingsFile(), FolderProvider::getSettingsOptions());
    // The lines do not follow the order of marking: MY BASS was marked first but is stored second.
    EXPECT_EQ (settings.getValue ("favorites"), "FACTORY/BELL BOOM\nUSER/MY BASS\n");

    FakePresetDelegate second;
    auto manager = startPresetManager (second);
    std::vector<juce::String> favourites;
    for (auto* p : manager->presets)
        if (p->favourite)
            favourites.push_back (p->directory->name + "/" + p->name);
    EXPECT_EQ (favourites, (std::vector<juce::String> { "FACTORY/BELL BOOM", "USER/MY BASS" }));
    // The directory at index 2 is the favourites one, so filtering by it must give just the two
    // marked presets.
    manager->directoryFilter = manager->directories[2];
    EXPECT_EQ (presetNames (manager->getFilteredPresets()), (std::vector<juce::String> { "BELL BOOM", "MY BASS" }));
}

namespace
{
// A manager whose list lock a test can hold: the background category check starts by taking a
// snapshot of the list under that lock, so holding it keeps the check from starting.
struct LockablePresetManager : PresetManager
{
    using PresetManager::PresetManager;
    // Returns the mutex itself, not a copy, so the test and the check compete for the same lock.
    // It is recursive, so the thread holding it can still call into code that locks it again.
    std::recursive_mutex& lock() { return listLock; }
};
} // namespace

TEST_F (PresetManagerSaving, CategoryCheckSeesALaterChangeAndReportsOnce)
{
    const auto file = folders.presetsFolder().getChildFile ("Zz Late.tvprs");
    folders.presetsFolder().createDirectory();
    ASSERT_TRUE (file.replaceWithText ("<plist><dict><key>Categories</key><array><string>soft</string></array></dict></plist>"));

    testing::internal::CaptureStdout();
    // Built by hand because the lock must be taken between construction and init, which starts the
    // background check.
    auto manager = std::make_unique<LockablePresetManager> ("tvprs", FactoryResources::factoryPresetArchive,
                                                            FactoryResources::factoryPresetArchiveSize, "Default",
                                                            new Quessel2PresetParser (nullptr));
    delegate.manager = manager.get();
    {
        // The file changes after the list was read at start-up and before the check reads it,
        // however the threads are scheduled.
        const std::lock_guard<std::recursive_mutex> hold (manager->lock());
        manager->init (&delegate, nullptr, makeHostState (delegate.parameters));
        ASSERT_TRUE (file.replaceWithText ("<plist><dict><key>Categories</key><array><string>hard</string>"
                                           "<string>sequence</string></array></dict></plist>"));
    }
    // Waiting comes after the lock is released; inside the block above it would deadlock, as the
    // check needs that lock. It also makes sure the check has printed before the output is
    // collected.
    for (auto& task : manager->pendingTasks)
        task.wait();
    const auto output = juce::String (testing::internal::GetCapturedStdout());

    auto* late = findPreset (*manager, "ZZ LATE", PresetKind::User);
    ASSERT_NE (late, nullptr);
    EXPECT_EQ (manager->getPresetCategories (late), (std::vector<juce::String> { "hard", "sequence" }));
    // The whole output is compared, so a second report or any other line fails the test.
    EXPECT_EQ (output, "finished checking categories\n");
}

TEST_F (PresetManagerSaving, DestroyingStopsTheCheckEarly)
{
    // The check is held at its third visit until the destructor has asked it to stop: it then
    // ends after that visit, however slow or loaded the machine, instead of walking on.
    std::atomic<int> visits { 0 };
    // Atomic because the hook sets it on the check's thread while the test's thread polls it.
    std::atomic<bool> reachedThird { false };
    testing::internal::CaptureStdout();
    auto manager = std::make_unique<PresetManager> ("tvprs", FactoryResources::factoryPresetArchive,
                                                    FactoryResources::factoryPresetArchiveSize, "Default",
                                                    new Quessel2PresetParser (nullptr));
    // The hook needs a plain pointer: unique_ptr::reset clears the smart pointer before it runs
    // the destructor, so reading through manager during destruction would find null.
    auto* raw = manager.get();
    // Set before init, which starts the check that calls it. Visits count from 0, so visit 2 is
    // the third.
    manager->categoryCheckHook = [&visits, &reachedThird, raw] (int visit) {
        ++visits;
        if (visit != 2)
            return;
        reachedThird = true;
        // Holds the check here until the destructor sets running to false.
        while (raw->running.load())
            std::this_thread::yield();
    };
    delegate.manager = manager.get();
    manager->init (&delegate, nullptr, makeHostState (delegate.parameters));
    // Read now because the manager is gone by the time it is compared. More than 30 presets means
    // that a check stopping after 3 visits really ended early.
    const auto listed = (int) manager->presets.size();
    // Without this wait the destructor could stop the check before its third visit, and the count
    // would vary with the scheduling.
    while (! reachedThird.load())
        std::this_thread::yield();

    manager.reset();
    // The closing line is printed even when the check is cut short.
    EXPECT_EQ (juce::String (testing::internal::GetCapturedStdout()), "finished checking categories\n");
    EXPECT_EQ (visits.load(), 3) << "the check went on after it was asked to stop";
    EXPECT_GT (listed, 30);
}

TEST_F (PresetManagerSaving, FavouriteLinesSplitPlainlyAtTheFirstSlash)
{
    auto manager = startPresetManager (delegate);
    ASSERT_TRUE (manager->savePreset ("My \"Big", {}));
    ASSERT_TRUE (manager->savePreset ("Lead", {}));
    auto* quoted = findPreset (*manager, "MY \"BIG", PresetKind::User);
    auto* lead = findPreset (*manager, "LEAD", PresetKind::User);
    auto* bell = findPreset (*manager, "BELL BOOM", PresetKind::Archive);
    ASSERT_NE (quoted, nullptr);

    // A quote no longer joins the lines after it.
    manager->loadFavourites ("USER/MY \"BIG\nUSER/LEAD\nFACTORY/BELL BOOM\n");
    EXPECT_TRUE (quoted->favourite);
    EXPECT_TRUE (lead->favourite);
    EXPECT_TRUE (bell->favourite);

    // Marked by the user, stored, and read back.
    manager->loadFavourites ({});
    for (auto* preset : { quoted, lead, bell })
        preset->setFavourite (true);
    manager->saveFavourites();
    juce::PropertiesFile settings (FolderProvider::getSettingsFile(), FolderProvider::getSettingsOptions());
    const auto written = settings.getValue ("favorites");
    // Clearing first makes sure that the marks tested next come from the stored text and not from
    // the setFavourite calls.
    manager->loadFavourites ({});
    manager->loadFavourites (written);
    EXPECT_TRUE (quoted->favourite && lead->favourite && bell->favourite) << written;
}

TEST_F (PresetManagerSaving, AnInstanceSavesOnlyFavouritesItChanged)
{
    // Opens the file anew on each call, so it returns what is stored now and not values cached
    // earlier.
    auto readSettings = [] {
        juce::PropertiesFile settings (FolderProvider::getSettingsFile(), FolderProvider::getSettingsOptions());
        return settings.getValue ("favorites");
    };

    FakePresetDelegate firstDelegate, secondDelegate;
    // Both managers start before anything is marked, so neither has the other's later change in
    // its own list.
    auto first = startPresetManager (firstDelegate);
    auto second = startPresetManager (secondDelegate);

    // The second instance marks a favourite; the first, which changed nothing, closes later.
    findPreset (*second, "BELL BOOM", PresetKind::Archive)->setFavourite (true);
    second->saveFavourites();
    // Writing its own empty set here would erase the mark the second instance has just stored.
    first->saveFavouritesIfChanged();
    EXPECT_EQ (readSettings(), "FACTORY/BELL BOOM\n");

    // A change of its own is saved, merged into what the other instance stored, not over it.
    findPreset (*first, "DEFAULT", PresetKind::Default)->setFavourite (true);
    first->saveFavouritesIfChanged();
    // BELL BOOM stays although the first instance never marked it, and its own entry is added
    // after it. The default preset is stored under ALL.
    EXPECT_EQ (readSettings(), "FACTORY/BELL BOOM\nALL/DEFAULT\n");
}

TEST_F (PresetManagerSaving, SavingUnderAFactoryNameSelectsTheUsersPreset)
{
    auto manager = startPresetManager (delegate);
    setStateValue (delegate.state, "DryWet", 42.0f);
    ASSERT_TRUE (manager->savePreset ("Bell Boom", { "bass" }));
    // Sorts the list now, so the lookup and the order comparison below work on a sorted list
    // holding two presets named BELL BOOM.
    manager->performDeferredSort();

    // The name alone fits two presets; this call has to pick the user's, which the check of the
    // kind confirms.
    ASSERT_TRUE (manager->selectUserPresetByName ("Bell Boom", true));
    ASSERT_NE (manager->currentPreset, nullptr);
    EXPECT_EQ (manager->currentPreset->kind, PresetKind::User);
    EXPECT_FLOAT_EQ (stateValue (delegate.state, "DryWet"), 42.0f) << "the user's sound, not the factory preset";

    // Presets of one name keep a fixed order whatever order the list was built in.
    std::vector<Preset*> shuffled = manager->presets;
    // A stable sort leaves elements that compare equal in the order they came in. If presetLess
    // treated the two BELL BOOM presets as equal, the reversed list would end with them swapped,
    // so equal results show that it tells them apart.
    std::reverse (shuffled.begin(), shuffled.end());
    std::stable_sort (shuffled.begin(), shuffled.end(), presetLess);
    std::vector<Preset*> sorted = manager->presets;
    std::stable_sort (sorted.begin(), sorted.end(), presetLess);
    EXPECT_EQ (shuffled, sorted);
}
