/*
 * Starts a preset manager on temporary folders and checks what it lists, filters, loads and
 * refuses. Most tests first write preset files with writePresetFile, then start the manager with
 * the fixture's delegate and compare the manager's public lists with the delegate's state and load
 * count. Files that should be listed have to be on disk before the start, because the lists are
 * read right after it. Two tests build the manager by hand instead, one to read pack folders and
 * one to read an archive made in memory. Categories of user and pack files are compared only once
 * the background tasks have been waited for.
 */
#include "PresetTestSupport.h"

#include "presets/FactoryResources.h"

namespace
{
// The 37 names are in mixed case and in no order; expectedFactoryList brings them into the form
// the manager shows. A change to the factory pack needs a change here and to the counts 37 and 38
// in the tests below.
const char* const factoryNames[] = {
    "Bell Boom", "Dirty Cabinet", "PAD WARMER", "FOLD", "TURNAROUND", "WUB WUB WUB", "Thinner", "BUILD-UP",
    "CARBONNADE", "LIGHT CRUNCH", "HARD", "Two Bells", "AUTO-SYNTH", "SCRATCHY", "INTERFERENCES", "8BIT MAKER",
    "SPICE THAT PERC UP", "Crispy Destruction", "MENACE", "Chaotic Fold", "Warmer", "WAVES", "MOOD", "SOUDE",
    "Disto Rythm", "RUMBLE KICK 1", "ONLY THE TOP", "NOISY STEP", "ELECTRIC", "Scratch", "CLANG", "Noise Envelope",
    "Simple Wave", "RYTHMIC FILTER", "RUMBLE KICK 2", "HARMONICS WARMER", "LIGHT BITCRUSH",
};

// Builds the list the manager should show: DEFAULT, then the factory names in upper case and in
// byte order. The sort has to follow the upper-casing: as written, "Bell Boom" sorts after
// "BUILD-UP" because 'e' is above 'U', but "BELL BOOM" sorts before it.
std::vector<juce::String> expectedFactoryList()
{
    std::vector<std::string> upper;
    for (const auto* name : factoryNames)
    {
        std::string s (name);
        // The parameter is unsigned char because std::toupper is undefined for negative values,
        // which a plain char can hold.
        std::transform (s.begin(), s.end(), s.begin(), [] (unsigned char c) { return (char) std::toupper (c); });
        upper.push_back (s);
    }
    std::sort (upper.begin(), upper.end());
    // DEFAULT stays out of the sort; sorted with the others it would land between CRISPY
    // DESTRUCTION and DIRTY CABINET.
    std::vector<juce::String> names { "DEFAULT" };
    for (const auto& s : upper)
        names.push_back (juce::String (s));
    return names;
}

// Writes a minimal preset with a DryWet value. The categories come as one comma-separated string,
// so "hard,textured" gives two string elements, and an empty string leaves the Categories key out
// altogether. Nothing is escaped, so a category must not contain characters such as & or <.
void writePresetFile (const juce::File& file, const juce::String& categories, float dryWet)
{
    // Makes missing parents too, which a path such as "Sub/hidden.tvprs" needs before its file can
    // be created.
    file.getParentDirectory().createDirectory();
    juce::String text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
    if (categories.isNotEmpty())
    {
        text << "<key>Categories</key><array>";
        for (const auto& c : juce::StringArray::fromTokens (categories, ",", ""))
            text << "<string>" << c << "</string>";
        text << "</array>";
    }
    text << "<key>DryWet</key><real>" << juce::String (dryWet) << "</real></dict></plist>\n";
    // A failed assertion returns from this helper only: the test is marked as failed, but its
    // caller carries on.
    ASSERT_TRUE (file.replaceWithText (text));
}
} // namespace

// Each test keeps its manager in a local variable, so the manager is destroyed before the delegate
// and the folders it was started with.
class PresetManagerStartup : public ::testing::Test
{
protected:
    // Returns without waiting for the category check, so a test that compares the categories of
    // user files uses startAndCheck instead.
    std::unique_ptr<PresetManager> start() { return startPresetManager (delegate); }
    // The user presets' categories come from the background check.
    std::unique_ptr<PresetManager> startAndCheck()
    {
        auto manager = start();
        waitForCategoryCheck (*manager);
        return manager;
    }

    TemporaryFolders folders;
    FakePresetDelegate delegate;
};

TEST_F (PresetManagerStartup, FreshMachineListsDefaultAndTheFactoryPack)
{
    auto manager = start();

    // Listing makes no folder: the documents folder and the user folder come with a save.
    EXPECT_FALSE (folders.root.getChildFile ("Documents").exists());
    EXPECT_EQ (presetNames (manager->presets), expectedFactoryList());
    // Fatal, because directories[3] is read further down.
    ASSERT_EQ (manager->directories.size(), 4u);
    std::vector<juce::String> directoryNames;
    for (auto* d : manager->directories)
        directoryNames.push_back (d->name);
    EXPECT_EQ (directoryNames, (std::vector<juce::String> { "ALL", "USER", "FAVOURITES", "FACTORY" }));

    auto* defaultPreset = manager->presets.front();
    EXPECT_EQ (defaultPreset->kind, PresetKind::Default);
    EXPECT_EQ (defaultPreset->directoryNames, (std::vector<juce::String> { "ALL" }));
    // DEFAULT belongs to no pack: it hangs on ALL, the first directory, and carries no other
    // directory name.
    EXPECT_EQ (defaultPreset->directory, manager->directories.front());
    EXPECT_EQ (manager->currentPreset, defaultPreset);
    // The start itself applies DEFAULT once, so later tests count their own loads from 1.
    EXPECT_EQ (delegate.loadCount, 1);
    EXPECT_TRUE (delegate.state.isEquivalentTo (manager->defaultState));

    auto* factory = manager->directories[3];
    EXPECT_EQ (factory->presets.size(), 37u);
    // Starts at 1 to step over DEFAULT, which is of another kind and is not in FACTORY.
    for (size_t i = 1; i < manager->presets.size(); ++i)
    {
        EXPECT_EQ (manager->presets[i]->kind, PresetKind::Archive);
        EXPECT_EQ (manager->presets[i]->directoryNames, (std::vector<juce::String> { "ALL", "FACTORY" }));
        EXPECT_FALSE (manager->presets[i]->categories.empty()) << manager->presets[i]->name;
    }

    EXPECT_EQ (manager->userDirectory->info.name, "User Presets");
    EXPECT_EQ (manager->userDirectory->info.description, "Your own amazing presets!");
    // The USER picture is decoded when it is first shown, once for every instance of the process.
    EXPECT_FALSE (manager->userDirectory->image.isValid());
    const auto picture = manager->userDirectory->getImage();
    EXPECT_EQ (picture.getWidth(), 480);
    EXPECT_EQ (picture.getHeight(), 480);
    FakePresetDelegate otherDelegate;
    auto other = startPresetManager (otherDelegate);
    // Compares the pixel storage, not the pixels. Copies of a juce::Image share one
    // reference-counted storage, so equality shows that the second manager got the picture already
    // decoded. The local picture keeps that storage alive, so its address cannot be reused by a
    // new one.
    EXPECT_EQ (other->userDirectory->getImage().getPixelData(), picture.getPixelData());
}

TEST_F (PresetManagerStartup, UserFilesAndRootTwins)
{
    const auto presets = folders.presetsFolder();
    const auto root = folders.userFolder();
    // The listed name is the file name in upper case without its last extension: this one becomes
    // MY PRESET, and "a.b.tvprs" below becomes A.B.
    writePresetFile (presets.getChildFile ("my preset.tvprs"), "soft", 10);
    writePresetFile (presets.getChildFile ("a.b.tvprs"), "", 20);
    // Neither this file nor the next may be listed: one lies in a subfolder of the presets folder,
    // the other has the wrong extension.
    writePresetFile (presets.getChildFile ("Sub/hidden.tvprs"), "", 30);
    writePresetFile (presets.getChildFile ("wrong.txt"), "", 30);
    // Differs only in case from "my preset.tvprs" in the presets folder, which wins: MY PRESET
    // appears once, with that file and its category "soft" rather than "hard". Other.tvprs has no
    // such twin, so it is listed from the root folder.
    writePresetFile (root.getChildFile ("My Preset.tvprs"), "hard", 40);
    writePresetFile (root.getChildFile ("Other.tvprs"), "textured", 50);
    writePresetFile (presets.getChildFile ("Bell Boom.tvprs"), "", 60);

    auto manager = startAndCheck();
    std::vector<juce::String> users;
    for (auto* p : manager->presets)
        if (p->kind == PresetKind::User)
            users.push_back (p->name);
    EXPECT_EQ (users, (std::vector<juce::String> { "A.B", "BELL BOOM", "MY PRESET", "OTHER" }));
    // 38 is DEFAULT plus the 37 factory presets, and 4 the user presets named above.
    EXPECT_EQ (manager->presets.size(), 38u + 4u);

    for (auto* p : manager->presets)
    {
        if (p->name == "MY PRESET")
        {
            EXPECT_EQ (p->categories, (std::vector<juce::String> { "soft" }));
            EXPECT_EQ (juce::File (p->file), presets.getChildFile ("my preset.tvprs"));
            EXPECT_EQ (p->directoryNames, (std::vector<juce::String> { "ALL", "USER" }));
        }
        if (p->name == "OTHER")
        {
            EXPECT_EQ (juce::File (p->file), root.getChildFile ("Other.tvprs"));
        }
    }

    // A user preset named like a factory preset is listed twice.
    EXPECT_EQ (std::count_if (manager->presets.begin(), manager->presets.end(),
                              [] (Preset* p) { return p->name == "BELL BOOM"; }),
               2);
}

TEST_F (PresetManagerStartup, LoadingAndSelecting)
{
    auto manager = start();
    // Loading null is refused and leaves the selection on DEFAULT.
    EXPECT_FALSE (manager->loadPreset (nullptr));
    EXPECT_EQ (manager->selectedPreset, manager->presets.front());

    // The current preset again: selected, not applied, no flag changes.
    manager->modified = true;
    // Both flags now hold the opposite of what an applied load leaves, which is modified false and
    // presetChanged true, as checked for "fold" below. A repeated load that went through would
    // therefore flip them.
    manager->presetChanged = false;
    EXPECT_FALSE (manager->loadPreset (manager->presets.front()));
    EXPECT_EQ (delegate.loadCount, 1);
    EXPECT_TRUE (manager->modified);
    EXPECT_FALSE (manager->presetChanged);

    // With false as the second argument the preset becomes current and selected but is not
    // applied, so the load count stays at 1. Names match whatever their case, here and for "fold"
    // and "default" below.
    ASSERT_TRUE (manager->selectPresetByName ("Bell Boom", false));
    EXPECT_EQ (manager->currentPreset->name, "BELL BOOM");
    EXPECT_EQ (manager->selectedPreset, manager->currentPreset);
    EXPECT_EQ (delegate.loadCount, 1);
    EXPECT_FALSE (manager->presetChanged);

    // An unknown name fails even when asked to apply, and the current preset stays.
    EXPECT_FALSE (manager->selectPresetByName ("No Such Preset", true));
    EXPECT_EQ (manager->currentPreset->name, "BELL BOOM");

    ASSERT_TRUE (manager->selectPresetByName ("fold", true));
    EXPECT_EQ (delegate.loadCount, 2);
    EXPECT_FALSE (manager->modified);
    EXPECT_TRUE (manager->presetChanged);
    EXPECT_EQ (manager->currentPreset->name, "FOLD");
    EXPECT_FALSE (delegate.state.isEquivalentTo (manager->defaultState));

    // "DEFAULT" applies a copy: changing the applied state leaves the default alone.
    ASSERT_TRUE (manager->selectPresetByName ("default", true));
    EXPECT_TRUE (delegate.state.isEquivalentTo (manager->defaultState));
    // juce::ValueTree handles share one tree, so if the load had handed over defaultState itself,
    // this write would show up in it and the next check would read 3 instead of 100.
    setStateValue (delegate.state, "DryWet", 3.0f);
    EXPECT_FLOAT_EQ (stateValue (manager->defaultState, "DryWet"), 100.0f);
}

// A preset file that is gone, empty, truncated or not a preset does not load: the call says so
// and the state, the current preset and the selection stay those of the last good load.
TEST_F (PresetManagerStartup, MissingOrBrokenUserFileDoesNotLoad)
{
    // The file is whole when the manager starts, so BROKEN gets into the list; what is tested is
    // the reading of the file at the moment of loading.
    const auto file = folders.presetsFolder().getChildFile ("Broken.tvprs");
    writePresetFile (file, "", 5);
    auto manager = start();
    ASSERT_TRUE (manager->selectPresetByName ("FOLD", true));
    // A deep copy, because a plain ValueTree copy would follow each change to the delegate's state
    // and the comparisons below could not fail.
    const auto foldState = delegate.state.createCopy();
    auto* fold = manager->currentPreset;
    const int loads = delegate.loadCount;

    // Ends inside the closing tag, when the value 5 is already readable: a reader that kept what
    // it had so far would apply DryWet 5.
    const juce::String truncated = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>DryWet</key><real>5</re";
    // The first four texts are not well-formed XML. The last two are, but one has no plist root
    // and the other has a plist without a dict.
    for (const juce::String& text : { juce::String(), juce::String ("<plist><dict"), truncated, juce::String ("garbage \x01\x02"),
                                     juce::String ("<html><body>not a preset</body></html>"), juce::String ("<plist><array/></plist>") })
    {
        ASSERT_TRUE (file.replaceWithText (text));
        EXPECT_FALSE (manager->selectPresetByName ("BROKEN", true)) << text;
        EXPECT_EQ (delegate.loadCount, loads) << text;
        EXPECT_TRUE (delegate.state.isEquivalentTo (foldState)) << text;
        EXPECT_EQ (manager->currentPreset, fold) << text;
        EXPECT_EQ (manager->selectedPreset, fold) << text;
    }

    ASSERT_TRUE (file.deleteFile());
    EXPECT_FALSE (manager->selectPresetByName ("BROKEN", true));
    EXPECT_TRUE (delegate.state.isEquivalentTo (foldState));

    // Made whole again, it loads.
    writePresetFile (file, "", 5);
    EXPECT_TRUE (manager->selectPresetByName ("BROKEN", true));
    EXPECT_EQ (delegate.loadCount, loads + 1);
    EXPECT_FLOAT_EQ (stateValue (delegate.state, "DryWet"), 5.0f);
}

TEST_F (PresetManagerStartup, Filters)
{
    writePresetFile (folders.presetsFolder().getChildFile ("Mine.tvprs"), "hard,textured", 5);
    writePresetFile (folders.presetsFolder().getChildFile ("Odd.tvprs"), "experimental", 5);
    auto manager = startAndCheck();

    // With no filter set, the same preset pointers come back in the same order.
    EXPECT_EQ (manager->getFilteredPresets(), manager->presets);

    manager->directoryFilter = manager->userDirectory;
    EXPECT_EQ (presetNames (manager->getFilteredPresets()), (std::vector<juce::String> { "MINE", "ODD" }));

    manager->directoryFilter = manager->directories[2];  // FAVOURITES
    // No preset has been marked as a favourite, so a directory filter can match nothing and still
    // be valid.
    EXPECT_TRUE (manager->getFilteredPresets().empty());

    manager->directoryFilter = nullptr;
    // One matching category is enough. MINE carries hard and textured and passes through hard; ODD
    // has only experimental and DEFAULT neither of the two, so both drop out.
    manager->categoryFilter = { "soft", "hard" };
    const auto filtered = manager->getFilteredPresets();
    for (auto* p : filtered)
    {
        const bool carries = std::any_of (p->categories.begin(), p->categories.end(),
                                          [] (const juce::String& c) { return c == "soft" || c == "hard"; });
        EXPECT_TRUE (carries) << p->name;
    }
    // The factory presets' categories are not spelled out in this test, so only the names whose
    // outcome is known are looked up.
    const auto names = presetNames (filtered);
    EXPECT_NE (std::find (names.begin(), names.end(), "MINE"), names.end());
    EXPECT_EQ (std::find (names.begin(), names.end(), "ODD"), names.end());
    EXPECT_EQ (std::find (names.begin(), names.end(), "DEFAULT"), names.end());

    manager->categoryFilter.clear();
    // The search matches any part of the name, across the space too: "ELL B" is found in BELL BOOM
    // but not in TWO BELLS, where an S follows. The lower-case search below has to give the same
    // result.
    manager->searchText = "ELL B";
    EXPECT_EQ (presetNames (manager->getFilteredPresets()), (std::vector<juce::String> { "BELL BOOM" }));
    manager->searchText = "ell b";
    EXPECT_EQ (presetNames (manager->getFilteredPresets()), (std::vector<juce::String> { "BELL BOOM" }));
}

TEST_F (PresetManagerStartup, PackFoldersMode)
{
    // A folder under Factory/Presets becomes a pack. The directory takes its name from the folder,
    // MY PACK, while the name in info comes from packInfo.plist, Mine.
    const auto pack = folders.root.getChildFile ("Factory/Presets/My Pack");
    writePresetFile (pack.getChildFile ("Growl.tvprs"), "hard", 12);
    ASSERT_TRUE (pack.getChildFile ("packInfo.plist")
                     .replaceWithText ("<plist><dict><key>PackName</key><string>Mine</string></dict></plist>"));

    auto manager = std::make_unique<PresetManager> ("tvprs", FactoryResources::factoryPresetArchive,
                                                    FactoryResources::factoryPresetArchiveSize, "Default",
                                                    new PresetParser());
    // Has to be set before init, which fills the lists. The archive is still passed to the
    // constructor, but in this mode none of its presets is expected in the list.
    manager->sourceMode = PresetSourceMode::PackFolders;
    // init already calls on the delegate to apply DEFAULT, so the delegate gets its manager first.
    delegate.manager = manager.get();
    manager->init (&delegate, nullptr, makeHostState (delegate.parameters));

    EXPECT_EQ (presetNames (manager->presets), (std::vector<juce::String> { "DEFAULT", "GROWL" }));
    auto* growl = manager->presets[1];
    EXPECT_EQ (growl->kind, PresetKind::PackFile);
    EXPECT_EQ (growl->directory->name, "MY PACK");
    EXPECT_EQ (growl->directory->info.name, "Mine");

    // Pack presets get their categories from the background check.
    for (auto& task : manager->pendingTasks)
        task.wait();
    EXPECT_EQ (manager->getPresetCategories (growl), (std::vector<juce::String> { "hard" }));

    ASSERT_TRUE (manager->loadPreset (growl));
    EXPECT_FLOAT_EQ (stateValue (delegate.state, "DryWet"), 12.0f);
}

TEST_F (PresetManagerStartup, ArchiveEntryBeforeItsFolderEntryJoinsThePackOfItsPath)
{
    const juce::String preset = "<plist><dict><key>DryWet</key><real>10</real></dict></plist>";
    juce::ZipFile::Builder builder;
    // The builder owns the stream and reads it only in writeToStream, so the stream is told to
    // keep a copy of the text, which may be a temporary such as the empty string of a folder
    // entry. Compression 0 stores the data as it is, and month 0 is January in juce::Time.
    auto add = [&builder] (const juce::String& name, const juce::String& contents) {
        builder.addEntry (new juce::MemoryInputStream (contents.toRawUTF8(), contents.getNumBytesAsUTF8(), true), 0, name,
                          juce::Time (2020, 0, 1, 0, 0));
    };
    add ("Presets/", {});
    add ("Presets/Late/Early Bird.tvprs", preset);  // before its folder's entry
    add ("Presets/Late/", {});
    add ("Presets/Late/Second.tvprs", preset);
    add ("Presets/Other/", {});
    add ("Presets/Late/Third.tvprs", preset);        // after another pack's folder
    juce::MemoryOutputStream zip;
    ASSERT_TRUE (builder.writeToStream (zip, nullptr));

    // The manager gets a pointer into zip, which is declared earlier and so is destroyed after it.
    PresetManager manager ("tvprs", zip.getData(), zip.getDataSize(), "Default", new Quessel2PresetParser (nullptr));
    delegate.manager = &manager;
    manager.init (&delegate, nullptr, makeHostState (delegate.parameters));

    // Looking up a missing name in the map gives an empty string, so a preset that was not listed
    // fails the comparison below like one without a directory.
    std::map<juce::String, juce::String> packOf;
    for (auto* p : manager.presets)
        if (p->kind == PresetKind::Archive)
            packOf[p->name] = p->directory != nullptr ? p->directory->name : juce::String();
    EXPECT_EQ (packOf["EARLY BIRD"], "LATE");
    EXPECT_EQ (packOf["SECOND"], "LATE");
    EXPECT_EQ (packOf["THIRD"], "LATE");

    // The folder's own entry comes after its first preset and must not open a second LATE pack.
    int latePacks = 0;
    for (auto* d : manager.directories)
        latePacks += d->name == "LATE" ? 1 : 0;
    EXPECT_EQ (latePacks, 1);
}

// A save goes through a temporary file beside the preset; a crash in between leaves that file
// behind, and it must not show up as a preset, in the Presets folder or in the old root folder.
TEST_F (PresetManagerStartup, FilesLeftByAnInterruptedSaveAreNotListed)
{
    const auto presets = folders.presetsFolder();
    writePresetFile (presets.getChildFile ("Keep Me.tvprs"), "soft", 10);

    // The names JUCE's own temporary file takes for a preset file, as a crash would leave them:
    // the first one, and the one it falls back to when that name is taken.
    juce::StringArray leftovers;
    for (const auto& folder : { presets, folders.userFolder() })
    {
        juce::File leftover;
        {
            // The inner block ends the life of the TemporaryFile before the leftover is written,
            // since its destructor deletes the file it stands for.
            const juce::TemporaryFile temporary (folder.getChildFile ("Keep Me.tvprs"));
            leftover = temporary.getFile();
        }
        writePresetFile (leftover, "soft", 20);
        // The leftover has just been written, so its name is taken and a number is added, after an
        // underscore if the name ends in a digit: "_tempabc" gives "_tempabc2" and "_tempab12"
        // gives "_tempab12_2".
        const auto second = folder.getNonexistentChildFile (leftover.getFileNameWithoutExtension(), ".tvprs", false);
        writePresetFile (second, "soft", 30);
        leftovers.add (leftover.getFileNameWithoutExtension());
        leftovers.add (second.getFileNameWithoutExtension());
    }
    // Checks the premise: should JUCE name its temporary files differently, the test fails here
    // instead of going on with names the rule does not cover.
    for (const auto& name : leftovers)
        ASSERT_TRUE (isInterruptedSaveName (name)) << name;

    auto manager = start();
    std::vector<juce::String> users;
    for (auto* p : manager->presets)
        if (p->kind == PresetKind::User)
            users.push_back (p->name);
    EXPECT_EQ (users, (std::vector<juce::String> { "KEEP ME" }));

    // A rescan after a save still leaves them out.
    ASSERT_TRUE (manager->savePreset ("Keep Me", { "hard" }));
    users.clear();
    for (auto* p : manager->presets)
        if (p->kind == PresetKind::User)
            users.push_back (p->name);
    // Saving under the same name overwrites the file, so there is still one entry and not two.
    EXPECT_EQ (users, (std::vector<juce::String> { "KEEP ME" }));
}

// The table spells out the rule: some text, "_temp", at least one lower-case hexadecimal digit,
// then optionally an underscore and a decimal number, with nothing after it. "_temp12ab" fails for
// want of text in front, "Bass_tempo" because o is not a hexadecimal digit, and "Bass_temp12_"
// because no number follows the underscore.
TEST (PresetNames, InterruptedSaveNamesAreRecognisedAndRefusedAsPresetNames)
{
    const struct
    {
        const char* name;
        bool interrupted;
    } cases[] = {
        { "Bass_temp1f2e3d4c", true },  { "Bass_temp7", true },        { "Bass_tempab12_2", true }, { "Bass_tempabc2", true },
        { "My_Bass_temp0a_15", true },  { "Bass", false },             { "Bass_temp", false },      { "_temp12ab", false },
        { "Bass_tempo", false },        { "Bass_temp12_", false },     { "Bass_tempAB12", false },  { "Bass_temp12_x", false },
        { "Temperature", false },       { "Bass temp12", false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (isInterruptedSaveName (c.name), c.interrupted) << c.name;
        // The two answers have to be opposites: a preset saved under a recognised name would be
        // left out of the list at the next scan.
        EXPECT_EQ (PresetManager::isValidPresetName (c.name), ! c.interrupted) << c.name;
    }
}
