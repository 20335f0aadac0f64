#include "PresetTestSupport.h"

#include "platform/SafeFileWriter.h"
#include "platform/SettingsStore.h"
#include "support/ReadOnlyFolder.h"

#include <unistd.h>

namespace
{
juce::MemoryBlock bytesOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

juce::MemoryBlock contentOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        names.add (entry.getFile().getFileName());
    names.sort (false);
    return names;
}

Preset* findPreset (PresetManager& manager, const juce::String& name, int kind)
{
    for (auto* p : manager.presets)
        if (p->name == name && p->kind == kind)
            return p;
    return nullptr;
}

} // namespace

// A write that fails part-way, as on a disk that fills up, at every point of the file: the old
// file stays byte for byte, no temporary file is left, and the failure is said in words.
TEST (SafeFileWriter, AWriteThatFailsPartWayLeavesTheOldFileWhole)
{
    TemporaryFolders folders;
    const auto folder = folders.root.getChildFile ("target");
    ASSERT_TRUE (folder.createDirectory());
    const auto target = folder.getChildFile ("Old One.tvprs");
    const auto old = bytesOf ("<old>" + juce::String::repeatedString ("0123456789", 500) + "</old>");
    ASSERT_TRUE (target.replaceWithData (old.getData(), old.getSize()));
    const auto replacement = bytesOf ("<new>" + juce::String::repeatedString ("abcdefghij", 700) + "</new>");

    for (const juce::int64 limit : { (juce::int64) 0, (juce::int64) 1, (juce::int64) 4096, (juce::int64) replacement.getSize() - 1 })
    {
        SafeFileWriter::ScopedWriteLimit full (limit);
        const auto result = SafeFileWriter::write (target, replacement);
        EXPECT_TRUE (result.failed()) << limit;
        EXPECT_TRUE (result.getErrorMessage().contains ("Old One.tvprs")) << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().contains ("disk is full")) << result.getErrorMessage();
        EXPECT_EQ (contentOf (target), old) << limit;
        EXPECT_EQ (namesIn (folder), juce::StringArray ("Old One.tvprs")) << "a temporary file was left at " << limit;
    }

    // With room for the whole file it replaces the old one.
    {
        SafeFileWriter::ScopedWriteLimit roomEnough ((juce::int64) replacement.getSize());
        EXPECT_TRUE (SafeFileWriter::write (target, replacement).wasOk());
    }
    EXPECT_EQ (contentOf (target), replacement);
    EXPECT_EQ (namesIn (folder), juce::StringArray ("Old One.tvprs"));

    // A reader that refuses what was written stops the write just the same.
    const auto refused = SafeFileWriter::write (target, old, [] (const juce::MemoryBlock&) { return juce::Result::fail ("not a preset"); });
    EXPECT_TRUE (refused.failed());
    EXPECT_TRUE (refused.getErrorMessage().contains ("not a preset"));
    EXPECT_EQ (contentOf (target), replacement);
    EXPECT_EQ (namesIn (folder), juce::StringArray ("Old One.tvprs"));
}

class SafePresetSaving : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manager = startPresetManager (delegate);
        setStateValue (delegate.state, "DryWet", 37.0f);
        ASSERT_TRUE (manager->savePreset ("Old One", { "soft" }));
        ASSERT_TRUE (manager->selectUserPresetByName ("Old One", true));
        original = contentOf (oldFile());
        ASSERT_GT (original.getSize(), 4096u);
        setStateValue (delegate.state, "DryWet", 81.0f);
        manager->markModified();
    }

    juce::File oldFile() const { return folders.presetsFolder().getChildFile ("Old One.tvprs"); }

    TemporaryFolders folders;
    FakePresetDelegate delegate;
    std::unique_ptr<PresetManager> manager;
    juce::MemoryBlock original;
};

// SAVE over the loaded preset and Save As with a disk that fills up after 4 KB: the old preset
// is whole and still loads, nothing new is listed, and the failure is returned in words.
TEST_F (SafePresetSaving, ANearlyFullDiskLosesNoPreset)
{
    {
        SafeFileWriter::ScopedWriteLimit nearlyFull (4096);
        const auto overwrite = manager->savePreset ("Old One", { "soft" });
        EXPECT_TRUE (overwrite.failed());
        EXPECT_TRUE (overwrite.getErrorMessage().contains ("disk is full")) << overwrite.getErrorMessage();
        const auto saveAs = manager->savePreset ("New One", { "hard" });
        EXPECT_TRUE (saveAs.failed());
    }
    EXPECT_EQ (contentOf (oldFile()), original);
    EXPECT_EQ (namesIn (folders.presetsFolder()), juce::StringArray ("Old One.tvprs"));
    EXPECT_EQ (findPreset (*manager, "NEW ONE", PresetKind::User), nullptr);
    ASSERT_NE (manager->currentPreset, nullptr);
    EXPECT_EQ (manager->currentPreset->name, "OLD ONE");
    EXPECT_TRUE (manager->isModified());
    EXPECT_EQ (manager->getCurrentPresetName(), "OLD ONE");

    // The kept preset still loads its own sound.
    ASSERT_TRUE (manager->selectPresetByName ("Default", true));
    ASSERT_TRUE (manager->selectUserPresetByName ("Old One", true));
    EXPECT_EQ (stateValue (delegate.state, "DryWet"), 37.0f);
}

// Names the file system cannot hold, counted in bytes with the temporary name a save writes
// first, are refused before anything is written; the longest allowed name saves and lists.
TEST_F (SafePresetSaving, NamesTooLongForAFileAreRefusedWithTheReason)
{
    struct Case
    {
        juce::String name;
        bool fits;
    };
    const juce::String e (juce::CharPointer_UTF8 ("\xc3\xa9"));
    const Case cases[] = {
        { juce::String::repeatedString ("a", 240), false },
        { juce::String::repeatedString (e, 200), false },
        { juce::String::repeatedString ("b", PresetManager::maximumNameBytes + 1), false },
        { juce::String::repeatedString (e, PresetManager::maximumNameBytes / 2 + 1), false },
        { juce::String::repeatedString ("c", PresetManager::maximumNameBytes), true },
        { juce::String::repeatedString (e, PresetManager::maximumNameBytes / 2), true },
    };
    for (const auto& c : cases)
    {
        const auto before = namesIn (folders.presetsFolder());
        const auto result = manager->savePreset (c.name, {});
        EXPECT_EQ (result.wasOk(), c.fits) << c.name.length() << " " << result.getErrorMessage();
        if (c.fits)
        {
            EXPECT_NE (findPreset (*manager, upperCaseName (c.name), PresetKind::User), nullptr);
            continue;
        }
        EXPECT_FALSE (PresetManager::isValidPresetName (c.name));
        EXPECT_TRUE (result.getErrorMessage().isNotEmpty());
        EXPECT_EQ (namesIn (folders.presetsFolder()), before);
    }
}

// A folder the user cannot write to: save, save-as and delete each fail in words, and every
// file stays.
TEST_F (SafePresetSaving, AReadOnlyFolderFailsInWords)
{
    ReadOnlyFolder readOnly (folders.presetsFolder());
    if (! readOnly.active)
        GTEST_SKIP() << "neither the folder's permissions nor its immutable flag stop this test writing";

    const auto overwrite = manager->savePreset ("Old One", {});
    const auto saveAs = manager->savePreset ("Another", {});
    const auto removal = manager->deletePreset (manager->currentPreset);
    readOnly.release();

    for (const auto* result : { &overwrite, &saveAs, &removal })
    {
        EXPECT_TRUE (result->failed());
        EXPECT_TRUE (result->getErrorMessage().contains ("not writable")) << result->getErrorMessage();
    }
    EXPECT_EQ (contentOf (oldFile()), original);
    EXPECT_EQ (namesIn (folders.presetsFolder()), juce::StringArray ("Old One.tvprs"));
    ASSERT_NE (manager->currentPreset, nullptr);
    EXPECT_EQ (manager->currentPreset->name, "OLD ONE");
}

// Deleting the preset that is playing: the state keeps its name with the modified mark, since
// the sound is no longer stored anywhere, and a restore of that state says the same.
TEST_F (SafePresetSaving, DeletingTheCurrentPresetLeavesAnHonestState)
{
    manager->modified = false;
    ASSERT_TRUE (manager->deletePreset (manager->currentPreset));
    EXPECT_EQ (manager->currentPreset, nullptr);
    EXPECT_EQ (manager->getCurrentPresetName(), "OLD ONE");
    EXPECT_TRUE (manager->isModified());
    EXPECT_EQ (manager->getShownPresetName(), "OLD ONE");

    juce::ValueTree state ("Parameters");
    manager->addStateExtras (state);
    EXPECT_FALSE (state.hasProperty (PresetLibrary::propertyName)) << "the sound belongs to no library now";
}

// A preset deleted by another instance or outside the product: loading it says so and takes it
// off the list.
TEST_F (SafePresetSaving, AVanishedPresetIsReportedAndDropped)
{
    ASSERT_TRUE (manager->savePreset ("Gone Soon", {}));
    auto* gone = findPreset (*manager, "GONE SOON", PresetKind::User);
    ASSERT_NE (gone, nullptr);
    ASSERT_TRUE (folders.presetsFolder().getChildFile ("Gone Soon.tvprs").deleteFile());

    EXPECT_FALSE (manager->loadPreset (gone));
    const auto message = manager->explainLoadFailure (gone);
    EXPECT_TRUE (message.contains ("GONE SOON")) << message;
    EXPECT_TRUE (message.contains ("gone")) << message;
    EXPECT_EQ (findPreset (*manager, "GONE SOON", PresetKind::User), nullptr);
    ASSERT_NE (manager->currentPreset, nullptr);
    EXPECT_EQ (manager->currentPreset->name, "OLD ONE");
}

// A user preset named like a factory preset: the state records which one was current, a
// restore selects that one, and a state from before the library was kept selects the factory
// preset, which can never be saved over.
TEST_F (SafePresetSaving, FactoryAndUserPresetsOfOneNameStayApart)
{
    setStateValue (delegate.state, "DryWet", 12.0f);
    ASSERT_TRUE (manager->savePreset ("Fold", {}));
    auto* user = findPreset (*manager, "FOLD", PresetKind::User);
    auto* factory = findPreset (*manager, "FOLD", PresetKind::Archive);
    ASSERT_NE (user, nullptr);
    ASSERT_NE (factory, nullptr);

    const auto stateOf = [this] (Preset* preset) {
        EXPECT_TRUE (manager->loadPreset (preset));
        juce::ValueTree state ("Parameters");
        manager->addStateExtras (state);
        state.setProperty ("PresetName", manager->getCurrentPresetName(), nullptr);
        state.setProperty ("HasPresetBeenModified", false, nullptr);
        return state.createXml();
    };
    const auto factoryState = stateOf (factory);
    const auto userState = stateOf (findPreset (*manager, "FOLD", PresetKind::User));
    EXPECT_EQ (factoryState->getStringAttribute (PresetLibrary::propertyName), PresetLibrary::factory);
    EXPECT_EQ (userState->getStringAttribute (PresetLibrary::propertyName), PresetLibrary::user);

    auto oldState = std::make_unique<juce::XmlElement> (*userState);
    oldState->removeAttribute (PresetLibrary::propertyName);

    struct Case
    {
        const juce::XmlElement* state;
        int kind;
    };
    for (const auto& c : { Case { factoryState.get(), PresetKind::Archive }, Case { userState.get(), PresetKind::User },
                           Case { oldState.get(), PresetKind::Archive } })
    {
        ASSERT_TRUE (manager->selectPresetByName ("Default", false));
        manager->restoreStateExtras (*c.state);
        ASSERT_NE (manager->currentPreset, nullptr);
        EXPECT_EQ (manager->currentPreset->name, "FOLD");
        EXPECT_EQ (manager->currentPreset->kind, c.kind) << c.state->getStringAttribute (PresetLibrary::propertyName);
    }
}

// Two instances share the favourites: each writes its own change into what is stored now,
// under the lock, so neither drops the other's mark; a favourite that cannot be written is
// reported, and stays shown for as long as the instance runs.
TEST_F (SafePresetSaving, FavouritesOfTwoInstancesAreMergedAndFailuresReported)
{
    FakePresetDelegate otherDelegate;
    auto other = startPresetManager (otherDelegate);

    findPreset (*manager, "OLD ONE", PresetKind::User)->setFavourite (true);
    EXPECT_TRUE (manager->saveFavourites().wasOk());
    findPreset (*other, "FOLD", PresetKind::Archive)->setFavourite (true);
    EXPECT_TRUE (other->saveFavourites().wasOk());

    juce::PropertiesFile settings (FolderProvider::getSettingsFile(), FolderProvider::getSettingsOptions());
    EXPECT_EQ (settings.getValue ("favorites"), juce::String ("USER/OLD ONE\n*FACTORY*/FOLD\n").replace ("*FACTORY*", findPreset (*manager, "FOLD", PresetKind::Archive)->directory->name));
    // The writer saw the other's mark too.
    EXPECT_TRUE (findPreset (*other, "OLD ONE", PresetKind::User)->favourite);

    // Un-marking in one instance removes only that mark.
    findPreset (*manager, "OLD ONE", PresetKind::User)->setFavourite (false);
    EXPECT_TRUE (manager->saveFavourites().wasOk());
    settings.reload();
    EXPECT_FALSE (settings.getValue ("favorites").contains ("OLD ONE"));
    EXPECT_TRUE (settings.getValue ("favorites").contains ("/FOLD"));

    // A disk that is full: the stored favourites stay, and the mark lives on in memory.
    const auto stored = contentOf (FolderProvider::getSettingsFile());
    auto* hard = findPreset (*manager, "HARD", PresetKind::Archive);
    ASSERT_NE (hard, nullptr);
    hard->setFavourite (true);
    {
        SafeFileWriter::ScopedWriteLimit full (10);
        const auto result = manager->saveFavourites();
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains ("favourites")) << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().contains ("kept only until the plug-in is closed")) << result.getErrorMessage();
    }
    EXPECT_TRUE (findPreset (*manager, "HARD", PresetKind::Archive)->favourite);
    EXPECT_EQ (contentOf (FolderProvider::getSettingsFile()), stored);
    other->running = false;
}

// While another instance holds the settings' lock, a write waits for it and then fails in words
// rather than writing past it.
TEST (SettingsStore, AWriteWaitsForTheLockAndFailsWhenItIsHeld)
{
    TemporaryFolders folders;
    const auto settings = FolderProvider::getSettingsFile();
    ASSERT_TRUE (SettingsStore::update (settings, [] (juce::StringPairArray& v) { v.set ("favorites", "A/B\n"); }).wasOk());
    const auto stored = contentOf (FolderProvider::getSettingsFile());
    {
        const ScopedFileLock held (SettingsStore::lockFileFor (FolderProvider::getSettingsFile()));
        ASSERT_TRUE (held.isLocked());
        const auto result = SettingsStore::update (settings, [] (juce::StringPairArray& v) { v.set ("favorites", "C/D\n"); });
        EXPECT_TRUE (result.failed());
    }
    EXPECT_EQ (contentOf (FolderProvider::getSettingsFile()), stored);

    // What the store writes, JUCE's own settings file reads.
    juce::PropertiesFile reader (FolderProvider::getSettingsFile(), FolderProvider::getSettingsOptions());
    EXPECT_EQ (reader.getValue ("favorites"), "A/B\n");
}
