/*
 * Writes small WAV files into temporary factory and user folders, starts a preset manager against
 * a real kernel, and reads the results back from the kernel's registry and table store. Table
 * files have to be on disk before start(), because the tests look them up in the registry as it
 * stands after that call. Selecting or loading a table changes the kernel's current index and
 * entry at once, while the samples and frame count are read after applyPendingChanges(). The cases
 * cover registry order, lookup by reference, refused files, tables stored in presets and an empty
 * library.
 */
#include "PresetTestSupport.h"

#include "engine/Quessel2DSPKernel.h"
#include "presets/Quessel2PresetManager.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
// Writes a WAV file of the given channels (all the same length) at the given bit depth.
bool writeWav (const juce::File& file, const std::vector<std::vector<float>>& channels, int bitsPerSample = 32)
{
    file.getParentDirectory().createDirectory();
    // A JUCE file output stream appends to an existing file, so an old file is removed first or
    // the new WAV data would follow the old bytes.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), 48000.0, (unsigned int) channels.size(), bitsPerSample, {}, 0));
    if (writer == nullptr)
        return false;
    // The writer owns the stream only once it has been created. Until then the unique_ptr frees it
    // on the failure path; releasing it here prevents a double delete.
    stream.release();
    std::vector<const float*> pointers;
    for (const auto& c : channels)
        pointers.push_back (c.data());
    // The first channel's length is used for all of them, so the channel list must not be empty
    // and no channel may be shorter. The writer is destroyed on return, which completes the file.
    return writer->writeFromFloatArrays (pointers.data(), (int) pointers.size(), (int) channels.front().size());
}

// Sample i is start + step * i, so the end value is not reached: 4096 samples from -1 in steps of
// 1/2048 pass 0 at index 2048 and stop just below 1.
std::vector<float> ramp (size_t length, float start, float step)
{
    std::vector<float> v (length);
    for (size_t i = 0; i < length; ++i)
        v[i] = start + step * (float) i;
    return v;
}

// A product kernel and preset manager over temporary factory and user table folders.
struct TableLibrary : ::testing::Test
{
    // Member order matters. The folder overrides are in place before anything else is built, and
    // destruction runs in reverse: the manager goes before the kernel and delegate it was given,
    // and the folders are deleted last.
    TemporaryFolders folders;
    FakePresetDelegate delegate;
    Quessel2DSPKernel kernel;
    std::unique_ptr<Quessel2PresetManager> manager;

    juce::File factoryTables() const { return folders.root.getChildFile ("Factory/Tables"); }
    juce::File userTables() const { return folders.userFolder().getChildFile ("Tables"); }

    void start()
    {
        // The delegate gets its manager pointer before init(), since its loadFavourites() returns
        // without doing anything while that pointer is null.
        manager = std::make_unique<Quessel2PresetManager>();
        delegate.manager = manager.get();
        manager->init (&delegate, &kernel, delegate.state);
        kernel.applyPendingChanges();
    }

    std::vector<std::string> registry() const
    {
        std::vector<std::string> names;
        for (const auto& entry : kernel.tableEntries)
            names.push_back (entry->category + "/" + entry->name);
        return names;
    }

    // Gives the position of the first "Category/Name" match, or -1 when there is none. loadTable()
    // refuses -1, so a missing entry shows up as a failed load.
    int indexOf (const std::string& reference) const
    {
        const auto names = registry();
        const auto found = std::find (names.begin(), names.end(), reference);
        return found == names.end() ? -1 : (int) (found - names.begin());
    }

    // The default length of 2048 is exactly one frame. A failed assertion here leaves only this
    // helper, and the calling test carries on.
    void addTable (const juce::File& file, float value = 0.5f, size_t length = 2048) { ASSERT_TRUE (writeWav (file, { std::vector<float> (length, value) })); }
};
} // namespace

// Files are added out of order so that sorting is visible. Names compare by character, so "Soft
// Clip 1" precedes "Soft.Clip" (space before dot), and the user table comes last even though
// "User" sorts before "Zeta".
TEST_F (TableLibrary, RegistryListsFactoryCategoriesThenUserTables)
{
    addTable (factoryTables().getChildFile ("Basics/Soft Clip 1.wav"));
    addTable (factoryTables().getChildFile ("Basics/Hard.wav"));
    addTable (factoryTables().getChildFile ("Analog/Warm.wav"));
    addTable (factoryTables().getChildFile ("Zeta/Last.wav"));
    addTable (factoryTables().getChildFile ("User/Factory Own.wav"));
    addTable (factoryTables().getChildFile ("Loose.wav"));                 // not in a category
    addTable (factoryTables().getChildFile ("Basics/Deeper/Nested.wav"));  // below the category level
    addTable (factoryTables().getChildFile ("Basics/Soft.Clip.wav"));
    addTable (userTables().getChildFile ("Mine.wav"));
    addTable (userTables().getChildFile ("Sub/Hidden.wav"));              // user sub-folders are ignored
    start();

    const std::vector<std::string> expected { "Analog/Warm",     "Basics/Hard",       "Basics/Soft Clip 1", "Basics/Soft.Clip",
                                              "User/Factory Own", "Zeta/Last",         "User/Mine" };
    EXPECT_EQ (registry(), expected);
    // Entries 4 and 6 share the category name "User"; only the isUser flag tells the factory
    // folder from the user's own.
    EXPECT_FALSE (kernel.tableEntries[4]->isUser);
    EXPECT_TRUE (kernel.tableEntries[6]->isUser);

    // The default preset selected at start-up loads Basics/Soft Clip 1.
    EXPECT_EQ (kernel.currentTableIndex.load(), 2);
    ASSERT_NE (kernel.currentTableEntry.load(), nullptr);
    EXPECT_EQ (kernel.currentTableEntry.load()->name, "Soft Clip 1");
}

TEST_F (TableLibrary, ReferencesSelectTablesByCategoryAndName)
{
    addTable (factoryTables().getChildFile ("Basics/Soft Clip 1.wav"), 0.1f);
    addTable (factoryTables().getChildFile ("Other/Soft Clip 1.wav"), 0.2f);
    addTable (factoryTables().getChildFile ("Basics/Hard.wav"), 0.3f);
    addTable (userTables().getChildFile ("Soft Clip 1.wav"), 0.4f);
    start();
    // Registry: Basics/Hard 0, Basics/Soft Clip 1 1, Other/Soft Clip 1 2, User/Soft Clip 1 3.

    struct Case
    {
        const char* reference;
        int expectedIndex;
    };
    const Case cases[] = {
        { "Basics/Soft Clip 1", 1 },
        { "Other/Soft Clip 1", 2 },
        { "Missing/Soft Clip 1", 3 },   // category not found: the last table of that name
        { "basics/Soft Clip 1", 3 },    // categories compare case-sensitively
        { "Soft Clip 1", 1 },           // one token: the first table of that name
        { "/Soft Clip 1", 1 },          // empty category token
        { "Basics/Hard", 0 },
    };
    for (const auto& c : cases)
    {
        // Each case starts from index 0, so a lookup that loads nothing cannot pass on the index
        // left by the previous case.
        manager->selectTable ("Hard", "Basics");
        ASSERT_EQ (kernel.currentTableIndex.load(), 0);
        const auto reference = TableReference::parse (c.reference);
        manager->selectTable (reference.name, reference.category);
        EXPECT_EQ (kernel.currentTableIndex.load(), c.expectedIndex) << c.reference;
    }

    // References that name nothing load nothing.
    manager->selectTable ("Hard", "Basics");
    for (const char* text : { "a/b/c", "", "Basics/Nothing" })
    {
        const auto reference = TableReference::parse (text);
        manager->selectTable (reference.name, reference.category);
        EXPECT_EQ (kernel.currentTableIndex.load(), 0) << text;
    }
    // The two nearest invalid indices, one below the first entry and one past the last, are
    // refused and leave the current table alone.
    EXPECT_FALSE (manager->loadTable (-1));
    EXPECT_FALSE (manager->loadTable ((int) kernel.tableEntries.size()));
    EXPECT_EQ (kernel.currentTableIndex.load(), 0);
}

TEST_F (TableLibrary, WaveFilesLoadAsWholeFramesOrAreRefused)
{
    const auto good = factoryTables().getChildFile ("A/Good.wav");
    const auto stereo = factoryTables().getChildFile ("A/Stereo.wav");
    const auto sixteen = factoryTables().getChildFile ("A/Sixteen.wav");
    const auto odd = factoryTables().getChildFile ("A/Odd.wav");
    const auto tooShort = factoryTables().getChildFile ("A/Short.wav");
    const auto tooLong = factoryTables().getChildFile ("A/Long.wav");
    const auto empty = factoryTables().getChildFile ("A/Empty.wav");
    const auto text = factoryTables().getChildFile ("A/Text.wav");
    const auto vanished = factoryTables().getChildFile ("A/Vanished.wav");

    addTable (good, 0.25f);
    // The first channel crosses 0 at sample 2048 while the second is 0.9 throughout, so that one
    // sample shows which channel was read.
    ASSERT_TRUE (writeWav (stereo, { ramp (4096, -1.0f, 1.0f / 2048.0f), std::vector<float> (4096, 0.9f) }));
    ASSERT_TRUE (writeWav (sixteen, { ramp (2048, -1.0f, 2.0f / 2048.0f) }, 16));
    // 5000 samples are two frames of 2048 plus 904 left over. The kernel's tableLength still
    // reports 5000, while the frame count is 2.
    addTable (odd, -0.5f, 5000);
    addTable (tooShort, 0.7f, 1000);
    ASSERT_TRUE (writeWav (tooLong, { ramp (2048 * 300, 0.0f, 1.0f / (2048.0f * 300.0f)) }));
    ASSERT_TRUE (empty.replaceWithText (""));
    ASSERT_TRUE (text.replaceWithText ("this is not a wave file at all, just some text"));
    // This file has to exist when start() scans the folder; it is deleted only just before its
    // load is attempted.
    addTable (vanished);
    start();

    // Loads a table and lets the kernel take it, as its next block would.
    auto load = [&] (const juce::File& file) {
        const bool loaded = manager->loadTable (indexOf ("A/" + file.getFileNameWithoutExtension().toStdString()));
        kernel.applyPendingChanges();
        return loaded;
    };
    auto current = [&] (size_t i) { return kernel.tables.currentSamples()[i]; };

    ASSERT_TRUE (load (good));
    EXPECT_EQ (current (100), 0.25f);

    ASSERT_TRUE (load (stereo));
    EXPECT_EQ (kernel.tables.currentFrameCount(), 2);
    EXPECT_NEAR (current (2048), 0.0f, 1e-6) << "the first channel, not the second";

    ASSERT_TRUE (load (sixteen));
    EXPECT_NEAR (current (0), -1.0f, 1e-4) << "16-bit samples arrive as floats";
    // Sample 1536 of the ramp is -1 + 1536 * 2 / 2048 = 0.5. The tolerance leaves room for 16-bit
    // rounding.
    EXPECT_NEAR (current (1536), 0.5f, 1e-3);

    ASSERT_TRUE (load (odd));
    EXPECT_EQ (kernel.tableLength.load(), 5000u);
    EXPECT_EQ (kernel.tables.currentFrameCount(), 2) << "904 samples belong to no frame";

    ASSERT_TRUE (load (tooLong));
    EXPECT_EQ (kernel.tables.currentFrameCount(), 256) << "cut to 256 frames";
    EXPECT_EQ (kernel.tables.currentLength(), TableStore::capacity);
    // The long table is the last successful load, so each refusal below must leave its index,
    // frame count and name in place.
    const int longIndex = kernel.currentTableIndex.load();

    for (const auto& refused : { tooShort, empty, text, vanished })
    {
        if (refused == vanished)
            vanished.deleteFile();
        EXPECT_FALSE (load (refused)) << refused.getFileName();
        EXPECT_EQ (kernel.currentTableIndex.load(), longIndex) << refused.getFileName();
        EXPECT_EQ (kernel.tables.currentFrameCount(), 256) << refused.getFileName();
        EXPECT_EQ (kernel.currentTableEntry.load()->name, "Long");
    }
}

TEST_F (TableLibrary, PresetsCarryTheirTable)
{
    addTable (factoryTables().getChildFile ("Basics/Soft Clip 1.wav"), 0.1f);
    addTable (factoryTables().getChildFile ("Basics/Hard.wav"), 0.3f);
    start();
    ASSERT_EQ (kernel.currentTableEntry.load()->name, "Soft Clip 1");

    manager->selectTable ("Hard", "Basics");
    ASSERT_TRUE (manager->savePreset ("With Table", { "bass" }));
    // Moving away from the saved table makes the next check meaningful: Hard can only return
    // through the preset.
    manager->selectTable ("Soft Clip 1", "Basics");

    ASSERT_TRUE (manager->selectPresetByName ("With Table", true));
    EXPECT_EQ (kernel.currentTableEntry.load()->name, "Hard");

    // A user preset written without "Wavetable" keeps the current table.
    const juce::File plain = folders.presetsFolder().getChildFile ("Plain.tvprs");
    const juce::String contents = plain.existsAsFile() ? plain.loadFileAsString()
                                                       : folders.presetsFolder().getChildFile ("With Table.tvprs").loadFileAsString();
    const juce::String withoutTable = contents.replace ("    <key>Wavetable</key>\r\n    <string>Basics/Hard</string>\r\n", "");
    // The removal matches exact indentation and CRLF line ends. If the saved layout changes,
    // nothing is removed and the test stops here instead of continuing with a preset that still
    // names a table.
    ASSERT_NE (withoutTable, contents);
    ASSERT_TRUE (plain.replaceWithText (withoutTable));
    // The file was written directly to disk, so the manager has to rescan before it can select the
    // preset by name.
    manager->scanUserPresets();
    // The source preset named Hard, so starting from the other table would expose a table
    // reference that survived the edit.
    manager->selectTable ("Soft Clip 1", "Basics");
    ASSERT_TRUE (manager->selectPresetByName ("Plain", true));
    EXPECT_EQ (kernel.currentTableEntry.load()->name, "Soft Clip 1");

    // The default preset always goes back to Basics/Soft Clip 1.
    manager->selectTable ("Hard", "Basics");
    ASSERT_TRUE (manager->selectPresetByName ("DEFAULT", true));
    EXPECT_EQ (kernel.currentTableEntry.load()->name, "Soft Clip 1");
}

TEST_F (TableLibrary, NoTablesKeepsTheSilentStartingTable)
{
    start();
    EXPECT_TRUE (kernel.tableEntries.empty());
    EXPECT_EQ (kernel.currentTableEntry.load(), nullptr);
    EXPECT_EQ (kernel.tables.currentFrameCount(), 1);
    // With an empty registry even index 0 is out of range.
    EXPECT_FALSE (manager->loadTable (0));
    EXPECT_EQ (kernel.tables.currentSamples()[7], 0.0f);
}
