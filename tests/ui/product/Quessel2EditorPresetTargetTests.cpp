#include "Quessel2EditorPresetFlowSupport.h"

#include "presets/WavFileBuilder.h"
#include "presets/Quessel2PresetManager.h"
#include "ui/framework/look/LookTestSupport.h"
#include "support/ReadOnlyFolder.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

namespace P = Quessel2ParameterIndex;

// SAVE, DELETE and the header's arrows act on the very file a row lists, in folders the way real
// homes leave them: names that differ only in case, links, odd names, files that cannot be read.
class Quessel2EditorPresetTargets : public Quessel2EditorPresetFlows
{
protected:
    juce::File userFolder() const { return root.getChildFile ("Documents/QANDEL/QANDEL Tarvel"); }

    // A preset file holding DryWet at the given value, written through the editor's save-as and
    // then renamed to fileName, so that the folder holds exactly what a test names.
    void writePreset (const juce::String& fileName, float dryWet)
    {
        setPlain (P::DryWet, dryWet);
        saveAs ("Builder");
        ASSERT_TRUE (presetsFolder().getChildFile ("Builder.tvprs").moveFileTo (presetsFolder().getChildFile (fileName)));
    }

    // What a user sees after files changed outside the product: the browser closed and opened.
    void reopenBrowser()
    {
        press (header().presetNameButton);
        ASSERT_FALSE (browser().isVisible());
        press (header().presetNameButton);
        ASSERT_TRUE (browser().isVisible());
        editor->timerCallback();
    }

    void rescan()
    {
        library().scanUserPresets();
        editor->refreshPresetList();
    }

    int rowOfFile (const juce::File& file)
    {
        auto& rows = browser().presetModel.rows;
        for (size_t i = 0; i < rows.size(); ++i)
            if (static_cast<Preset*> (rows[i])->kind == PresetKind::User && juce::File (rows[i]->file) == file)
                return (int) i;
        return -1;
    }

    int userRowsNamed (const juce::String& name)
    {
        int count = 0;
        for (auto* row : browser().presetModel.rows)
            count += row->name == name && static_cast<Preset*> (row)->kind == PresetKind::User ? 1 : 0;
        return count;
    }

    static juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        return data;
    }

    void confirm (juce::Button& button)
    {
        press (button);
        press (browser().confirmDialog.confirmButton);
        editor->timerCallback();
    }

    // The editor at its smallest, default and largest sizes, each written as a picture; then
    // back at the size the tests use.
    void writePicturesAtEverySize (const juce::String& namePrefix)
    {
        for (const int height : { 400, 500, 750 })
        {
            editor->setSize (2 * height, height);
            window->setSize (2 * height, height);
            writeProductPicture (looktest::render (*editor), namePrefix + juce::String (height));
        }
        editor->setSize (1000, 500);
        window->setSize (1000, 500);
    }

    void showUserDirectory()
    {
        const int row = browser().directoryModel.indexOfRow (library().userDirectory);
        ASSERT_GE (row, 0);
        browser().directoryList.selectRow (row);
        pumpMessages();
        editor->timerCallback();
    }
};

// Bass.tvprs and BASS.tvprs both list as "BASS": SAVE over the one loaded writes its own file,
// DELETE removes its own file, and the other one stays byte for byte.
TEST_F (Quessel2EditorPresetTargets, SaveAndDeleteActOnTheListedFileNotOnItsName)
{
    const auto upper = presetsFolder().getChildFile ("BASS.tvprs");
    const auto mixed = presetsFolder().getChildFile ("Bass.tvprs");
    writePreset (upper.getFileName(), 40.0f);
    writePreset (mixed.getFileName(), 70.0f);
    rescan();
    ASSERT_EQ (userRowsNamed ("BASS"), 2) << "two files, two rows";
    const auto upperBefore = bytesOf (upper);
    const auto mixedBefore = bytesOf (mixed);

    clickRow (rowOfFile (mixed));
    ASSERT_NE (library().currentPreset, nullptr);
    ASSERT_EQ (juce::File (library().currentPreset->file), mixed);
    EXPECT_NEAR (plain (P::DryWet), 70.0f, 0.01f);

    setPlain (P::DryWet, 55.0f);
    editor->timerCallback();
    confirm (browser().saveButton);
    EXPECT_FALSE (alert().isVisible()) << alert().getMessage();
    EXPECT_EQ (bytesOf (upper), upperBefore) << "SAVE wrote over the other file of the same name";
    EXPECT_NE (bytesOf (mixed), mixedBefore) << "SAVE did not write the loaded preset's file";
    EXPECT_EQ (userRowsNamed ("BASS"), 2);
    ASSERT_NE (library().currentPreset, nullptr);
    EXPECT_EQ (juce::File (library().currentPreset->file), mixed);
    EXPECT_EQ (header().presetNameButton.getButtonText(), "BASS");

    // The file saved reads back as what was saved: load the other one, then this one again.
    clickRow (rowOfFile (upper));
    EXPECT_NEAR (plain (P::DryWet), 40.0f, 0.01f);
    clickRow (rowOfFile (mixed));
    EXPECT_NEAR (plain (P::DryWet), 55.0f, 0.01f);

    confirm (browser().deleteButton);
    EXPECT_FALSE (alert().isVisible()) << alert().getMessage();
    EXPECT_FALSE (mixed.exists());
    EXPECT_EQ (bytesOf (upper), upperBefore) << "DELETE touched the other file of the same name";
    EXPECT_EQ (rowOfFile (mixed), -1);
    EXPECT_GE (rowOfFile (upper), 0);
}

// A Presets folder that is a link to its own parent (the user folder): the old place of user
// presets is then the Presets folder itself. Its clean-up of a same-named old file must never
// remove the file just written, nor another listed preset.
TEST_F (Quessel2EditorPresetTargets, APresetsFolderLinkedToItsParentKeepsWhatWasSaved)
{
    ASSERT_TRUE (presetsFolder().deleteRecursively());
    ASSERT_EQ (::symlink (".", presetsFolder().getFullPathName().toRawUTF8()), 0);
    rescan();

    setPlain (P::DryWet, 30.0f);
    saveAs ("Kick");
    const auto kick = userFolder().getChildFile ("Kick.tvprs");
    EXPECT_FALSE (alert().isVisible()) << alert().getMessage();
    EXPECT_TRUE (kick.existsAsFile()) << "save as removed the file it wrote";
    ASSERT_NE (library().currentPreset, nullptr);
    EXPECT_EQ (library().currentPreset->name, "KICK");

    setPlain (P::DryWet, 60.0f);
    editor->timerCallback();
    confirm (browser().saveButton);
    EXPECT_FALSE (alert().isVisible()) << alert().getMessage();
    ASSERT_TRUE (kick.existsAsFile()) << "SAVE removed the file it wrote";
    EXPECT_EQ (userRowsNamed ("KICK"), 1);

    // A second file of the same name in another case, then a delete of the first: the second stays.
    ASSERT_TRUE (kick.copyFileTo (userFolder().getChildFile ("KICK.tvprs")));
    rescan();
    ASSERT_EQ (userRowsNamed ("KICK"), 2);
    clickRow (rowOfFile (presetsFolder().getChildFile ("KICK.tvprs")));
    clickRow (rowOfFile (presetsFolder().getChildFile ("Kick.tvprs")));
    confirm (browser().deleteButton);
    EXPECT_FALSE (kick.exists());
    EXPECT_TRUE (userFolder().getChildFile ("KICK.tvprs").existsAsFile()) << "the delete's clean-up removed another preset";
}

// ▶ and ◀ step over a preset that cannot be read: the user is told once per press, and the arrow
// reaches the next preset that loads.
TEST_F (Quessel2EditorPresetTargets, TheArrowsMoveOnPastAPresetThatCannotBeRead)
{
    writePreset ("Aaa.tvprs", 20.0f);
    ASSERT_TRUE (presetsFolder().getChildFile ("Bbb.tvprs").create());
    ASSERT_TRUE (presetsFolder().getChildFile ("Bbc.tvprs").replaceWithText ("not a preset"));
    writePreset ("Ccc.tvprs", 80.0f);
    rescan();
    showUserDirectory();
    ASSERT_EQ (browser().presetModel.getNumRows(), 4);

    clickRow (rowOf ("AAA", PresetKind::User));
    ASSERT_EQ (library().currentPreset->name, "AAA");

    press (header().nextButton);
    ASSERT_NE (library().currentPreset, nullptr);
    EXPECT_EQ (library().currentPreset->name, "CCC");
    EXPECT_NEAR (plain (P::DryWet), 80.0f, 0.01f);
    EXPECT_EQ (browser().presetList.getSelectedRow(), rowOf ("CCC", PresetKind::User));
    // Told once, about the first preset that failed; a second failure in the same press does
    // not replace it.
    expectAlertSaying ("\"BBB\"");

    press (header().previousButton);
    EXPECT_EQ (library().currentPreset->name, "AAA");
    EXPECT_NEAR (plain (P::DryWet), 20.0f, 0.01f);
    expectAlertSaying ("\"BBC\"");

    // Wrapping: ◀ from the first row reaches the last, ▶ from the last the first, without a word.
    press (header().previousButton);
    EXPECT_EQ (library().currentPreset->name, "CCC");
    EXPECT_FALSE (alert().isVisible());
    press (header().nextButton);
    EXPECT_EQ (library().currentPreset->name, "AAA");
    EXPECT_FALSE (alert().isVisible());
}

// A DELETE the folder refuses is told, and SAVE and DELETE stay usable for the preset, which is
// still listed and still current. Root ignores a folder's permissions, so where they do not stop
// the test the folder is made immutable (FS_IOC_SETFLAGS), which stops root too.
TEST_F (Quessel2EditorPresetTargets, AFailedDeleteLeavesSaveAndDeleteUsable)
{
    writePreset ("Keep.tvprs", 35.0f);
    rescan();
    clickRow (rowOf ("KEEP", PresetKind::User));
    ASSERT_EQ (library().currentPreset->name, "KEEP");
    const auto file = presetsFolder().getChildFile ("Keep.tvprs");
    const auto before = bytesOf (file);

    ReadOnlyFolder locked (presetsFolder());
    if (! locked.active)
        GTEST_SKIP() << "neither permissions nor the immutable flag stop writes here";

    confirm (browser().deleteButton);
    expectAlertSaying ("not writable");
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_GE (rowOf ("KEEP", PresetKind::User), 0);
    EXPECT_TRUE (browser().saveButton.isEnabled()) << "SAVE stayed grey after the failed delete";
    EXPECT_TRUE (browser().deleteButton.isEnabled()) << "DELETE stayed grey after the failed delete";

    // Both still act, and still say why they cannot.
    confirm (browser().deleteButton);
    expectAlertSaying ("not writable");
    setPlain (P::DryWet, 75.0f);
    editor->timerCallback();
    confirm (browser().saveButton);
    expectAlertSaying ("not writable");
    EXPECT_EQ (bytesOf (file), before);

    locked.release();
    confirm (browser().deleteButton);
    EXPECT_FALSE (alert().isVisible()) << alert().getMessage();
    EXPECT_FALSE (file.exists());
    EXPECT_FALSE (browser().saveButton.isEnabled());
    EXPECT_FALSE (browser().deleteButton.isEnabled());
}

// A link that leads nowhere is no preset: it is not listed, and one whose target goes away
// after it was listed leaves the list, as the message says, also after the browser is reopened.
TEST_F (Quessel2EditorPresetTargets, ABrokenLinkIsTakenOffTheListForGood)
{
    ASSERT_EQ (::symlink ("Nowhere.tvprs", presetsFolder().getChildFile ("Dangling.tvprs").getFullPathName().toRawUTF8()), 0);
    writePreset ("Target.tvprs", 45.0f);
    ASSERT_EQ (::symlink ("Target.tvprs", presetsFolder().getChildFile ("Linked.tvprs").getFullPathName().toRawUTF8()), 0);
    reopenBrowser();
    EXPECT_EQ (rowOf ("DANGLING", PresetKind::User), -1);
    ASSERT_GE (rowOf ("LINKED", PresetKind::User), 0) << "a link to a preset is a preset";

    ASSERT_TRUE (presetsFolder().getChildFile ("Target.tvprs").moveFileTo (root.getChildFile ("away.tvprs")));
    clickRow (rowOf ("LINKED", PresetKind::User));
    expectAlertSaying ("taken off the list");
    EXPECT_EQ (rowOf ("LINKED", PresetKind::User), -1);
    reopenBrowser();
    EXPECT_EQ (rowOf ("LINKED", PresetKind::User), -1) << "the broken link came back";
    EXPECT_EQ (rowOf ("DANGLING", PresetKind::User), -1);
}

// User presets whose file names a preset name could not take ("..", bytes that are not UTF-8)
// are saved over and deleted through their own files like any other, never left at a
// confirmation that does nothing.
TEST_F (Quessel2EditorPresetTargets, PresetsWithOddFileNamesAreSavedAndDeleted)
{
    const auto dots = presetsFolder().getChildFile ("Drums..v2.tvprs");
    writePreset (dots.getFileName(), 25.0f);
    rescan();
    clickRow (rowOf ("DRUMS..V2", PresetKind::User));
    ASSERT_EQ (juce::File (library().currentPreset->file), dots);
    const auto before = bytesOf (dots);

    setPlain (P::DryWet, 65.0f);
    editor->timerCallback();
    confirm (browser().saveButton);
    EXPECT_FALSE (alert().isVisible()) << alert().getMessage();
    EXPECT_NE (bytesOf (dots), before) << "SAVE wrote nothing";
    EXPECT_EQ (header().presetNameButton.getButtonText(), "DRUMS..V2");

    confirm (browser().deleteButton);
    EXPECT_FALSE (alert().isVisible()) << alert().getMessage();
    EXPECT_FALSE (dots.exists()) << "DELETE removed nothing";

    // A name with bytes that are not UTF-8: the row acts on its file, or says why it cannot.
    const std::string rawName = presetsFolder().getFullPathName().toStdString() + "/Caf\xe9.tvprs";
    writePreset ("Plain.tvprs", 25.0f);
    ASSERT_EQ (::rename (presetsFolder().getChildFile ("Plain.tvprs").getFullPathName().toRawUTF8(), rawName.c_str()), 0);
    rescan();
    int row = -1;
    for (size_t i = 0; i < browser().presetModel.rows.size(); ++i)
        if (static_cast<Preset*> (browser().presetModel.rows[i])->kind == PresetKind::User)
            row = (int) i;
    ASSERT_GE (row, 0) << "the file is listed";
    clickRow (row);
    ASSERT_NE (library().currentPreset, nullptr);
    ASSERT_EQ (library().currentPreset->kind, PresetKind::User);
    // Read by its raw name, past any conversion of the name to text.
    const auto rawBytes = [&rawName]
    {
        std::ifstream in (rawName, std::ios::binary);
        return std::string (std::istreambuf_iterator<char> (in), {});
    };
    const auto rawBefore = rawBytes();
    ASSERT_FALSE (rawBefore.empty());
    setPlain (P::DryWet, 65.0f);
    editor->timerCallback();
    confirm (browser().saveButton);
    EXPECT_FALSE (alert().isVisible()) << alert().getMessage();
    ASSERT_EQ (::access (rawName.c_str(), F_OK), 0) << "SAVE lost the file";
    EXPECT_NE (rawBytes(), rawBefore) << "SAVE wrote nothing";
    confirm (browser().deleteButton);
    EXPECT_FALSE (alert().isVisible()) << alert().getMessage();
    EXPECT_NE (::access (rawName.c_str(), F_OK), 0) << "DELETE removed nothing";
    EXPECT_EQ (filesIn (presetsFolder()).size(), 0u) << "a save or delete made or left another file";
}

// The table drop-down and the header always show the table that plays: a user table that cannot
// be read is not shown as chosen, and a preset whose table cannot be loaded loads with the
// modified mark; both say what failed.
TEST_F (Quessel2EditorPresetTargets, ATableThatDoesNotLoadIsToldAndWhatPlaysIsShown)
{
    using namespace WavFileBuilder;
    const auto tables = userFolder().getChildFile ("Tables");
    ASSERT_TRUE (tables.createDirectory());
    const auto noChannels = riff ({ format (1, 0, 16), int16Data (std::vector<std::int16_t> (4096, 0)) });
    ASSERT_TRUE (tables.getChildFile ("No Channels.wav").replaceWithData (noChannels.data(), noChannels.size()));
    processor->getPresetManager().scanUserTables();
    window->removeChildComponent (editor.get());
    open (1000, 500);
    editor->setVisible (true);
    window->addAndMakeVisible (*editor);
    tick();

    const auto& entries = kernel().tableEntries;
    int broken = -1;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i]->name == "No Channels")
            broken = (int) i;
    ASSERT_GE (broken, 0);
    auto& dropdown = *editor->tableDropdown;
    const int playing = kernel().currentTableIndex.load();
    ASSERT_NE (playing, broken);

    dropdown.comboBox->setSelectedId (broken + 1, juce::sendNotificationSync);
    tick();
    EXPECT_EQ (kernel().currentTableIndex.load(), playing);
    EXPECT_EQ (dropdown.comboBox->getSelectedId(), playing + 1) << "the drop-down shows a table that does not play";
    EXPECT_FALSE (processor->undoManager.canUndo()) << "a choice that changed nothing left an undo step";
    expectAlertSaying ("\"No Channels\"");

    // Presets naming a table that is not installed, or a path out of the tables' folders.
    press (header().presetNameButton);
    ASSERT_TRUE (browser().isVisible());
    for (const juce::String reference : { "Basics/No Such Table", "../../../../etc/passwd", "User/No Channels" })
    {
        SCOPED_TRACE (reference);
        setPlain (P::DryWet, 50.0f);
        saveAs ("Ghost");
        const auto file = presetsFolder().getChildFile ("Ghost.tvprs");
        const auto text = file.loadFileAsString();
        const int key = text.indexOf ("<key>Wavetable</key>");
        ASSERT_GE (key, 0);
        const int from = text.indexOf (key, "<string>") + 8;
        const int to = text.indexOf (from, "</string>");
        ASSERT_TRUE (file.replaceWithText (text.replaceSection (from, to - from, reference)));
        rescan();

        clickRow (rowOf ("HARD", PresetKind::Archive));
        const int hardTable = kernel().currentTableIndex.load();
        clickRow (rowOf ("GHOST", PresetKind::User));
        ASSERT_NE (library().currentPreset, nullptr);
        EXPECT_EQ (library().currentPreset->name, "GHOST");
        EXPECT_NEAR (plain (P::DryWet), 50.0f, 0.01f) << "the rest of the preset loads";
        EXPECT_EQ (kernel().currentTableIndex.load(), hardTable);
        tick();
        EXPECT_EQ (header().presetNameButton.getButtonText(), "*GHOST") << "what plays is not what the preset holds";
        EXPECT_EQ (dropdown.comboBox->getSelectedId(), hardTable + 1);
        EXPECT_TRUE (alert().getMessage().contains (reference)) << alert().getMessage();
        if (reference.startsWith ("../"))
            writePicturesAtEverySize ("alert-table-not-loaded-");
        expectAlertSaying ("\"" + juce::String (entries[(size_t) hardTable]->name) + "\" plays instead");
        juce::MemoryBlock chunk;
        processor->getStateInformation (chunk);
        const auto state = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
        ASSERT_NE (state, nullptr);
        EXPECT_TRUE (state->getBoolAttribute ("HasPresetBeenModified"));
        EXPECT_EQ (state->getStringAttribute ("Wavetable"), TableReference::make (*entries[(size_t) hardTable]));
    }
}

// A project from another machine names a user preset missing here: the header shows that name
// with the modified mark, not the preset that happened to be loaded before.
TEST_F (Quessel2EditorPresetTargets, ARestoredPresetMissingHereKeepsItsNameInTheHeader)
{
    juce::MemoryBlock chunk;
    processor->getStateInformation (chunk);
    auto state = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    ASSERT_NE (state, nullptr);
    state->setAttribute ("PresetName", "My Lost Bass");
    state->setAttribute ("PresetLibrary", "User");
    state->setAttribute ("HasPresetBeenModified", false);
    juce::AudioProcessor::copyXmlToBinary (*state, chunk);
    processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
    editor->timerCallback();
    EXPECT_EQ (header().presetNameButton.getButtonText(), "*MY LOST BASS");
}

// The host restores a sound while the browser shows a user preset: SAVE and DELETE, confirmed,
// leave that preset's file alone (it is not what plays), and say so.
TEST_F (Quessel2EditorPresetTargets, SaveAndDeleteAfterARestoreSayWhyTheyDoNothing)
{
    writePreset ("Mine.tvprs", 35.0f);
    rescan();
    clickRow (rowOf ("MINE", PresetKind::User));
    ASSERT_EQ (library().currentPreset->name, "MINE");
    const auto file = presetsFolder().getChildFile ("Mine.tvprs");
    const auto before = bytesOf (file);

    juce::MemoryBlock chunk;
    processor->getStateInformation (chunk);
    auto state = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    ASSERT_NE (state, nullptr);
    state->setAttribute ("PresetName", "From Another Machine");
    state->setAttribute ("PresetLibrary", "User");
    juce::AudioProcessor::copyXmlToBinary (*state, chunk);
    processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
    editor->timerCallback();
    ASSERT_EQ (library().currentPreset, nullptr);

    for (auto* button : { &browser().saveButton, &browser().deleteButton })
    {
        SCOPED_TRACE (button->getButtonText());
        confirm (*button);
        expectAlertSaying ("not the one that plays");
        EXPECT_EQ (bytesOf (file), before);
    }
    EXPECT_EQ (header().presetNameButton.getButtonText(), "*FROM ANOTHER MACHINE");
}

// Presets listed from the old place of user presets (files directly in the user folder, of names
// the Presets folder does not hold): SAVE writes over the file itself and keeps it, and DELETE
// removes only it, not another listed file whose name differs only in case.
TEST_F (Quessel2EditorPresetTargets, PresetsInTheOldPlaceAreSavedAndDeletedThroughTheirOwnFiles)
{
    const auto pad = userFolder().getChildFile ("Pad.tvprs");
    const auto upperPad = userFolder().getChildFile ("PAD.tvprs");
    writePreset (pad.getFileName(), 30.0f);
    ASSERT_TRUE (presetsFolder().getChildFile (pad.getFileName()).moveFileTo (pad));
    writePreset (upperPad.getFileName(), 90.0f);
    ASSERT_TRUE (presetsFolder().getChildFile (upperPad.getFileName()).moveFileTo (upperPad));
    rescan();
    ASSERT_EQ (userRowsNamed ("PAD"), 2);
    const auto upperBefore = bytesOf (upperPad);

    clickRow (rowOfFile (pad));
    ASSERT_EQ (juce::File (library().currentPreset->file), pad);
    setPlain (P::DryWet, 65.0f);
    editor->timerCallback();
    confirm (browser().saveButton);
    EXPECT_FALSE (alert().isVisible()) << alert().getMessage();
    ASSERT_TRUE (pad.existsAsFile()) << "SAVE removed the file it wrote";
    EXPECT_EQ (bytesOf (upperPad), upperBefore);
    EXPECT_GE (rowOfFile (pad), 0);
    clickRow (rowOfFile (upperPad));
    clickRow (rowOfFile (pad));
    EXPECT_NEAR (plain (P::DryWet), 65.0f, 0.01f);

    confirm (browser().deleteButton);
    EXPECT_FALSE (alert().isVisible()) << alert().getMessage();
    EXPECT_FALSE (pad.exists());
    EXPECT_TRUE (upperPad.existsAsFile()) << "DELETE removed another listed preset of the same name";
    EXPECT_GE (rowOfFile (upperPad), 0);
}

// SAVE AS under a name that names existing files asks first, and then writes over the one file it
// asked about, whatever appears meanwhile: the file of exactly that name when there is one, else
// the one file of that name in another case that the question names, else a preset listed from
// the old place of user presets.
TEST_F (Quessel2EditorPresetTargets, SaveAsOverwritesTheOneFileItAskedAbout)
{
    const auto mixed = presetsFolder().getChildFile ("Bass.tvprs");
    const auto upper = presetsFolder().getChildFile ("BASS.tvprs");
    const auto lower = presetsFolder().getChildFile ("bass.tvprs");
    const auto pad = userFolder().getChildFile ("Pad.tvprs");
    writePreset (mixed.getFileName(), 40.0f);
    writePreset (upper.getFileName(), 70.0f);
    writePreset (pad.getFileName(), 20.0f);
    ASSERT_TRUE (presetsFolder().getChildFile (pad.getFileName()).moveFileTo (pad));
    rescan();

    const auto askToSaveAs = [this] (const juce::String& name)
    {
        press (browser().saveAsButton);
        browser().saveAsDialog.nameField.setText (name, juce::sendNotification);
        pumpMessages();
        press (browser().saveAsDialog.saveButton);
    };

    struct Case
    {
        juce::String typed;
        std::vector<juce::File> candidates; // the files the question may be about
        bool namesTheFile;
    };
    float dryWet = 45.0f;
    for (const auto& [typed, candidates, namesTheFile] : { Case { "BASS", { upper }, false },
                                                           Case { "bass", { mixed, upper }, true },
                                                           Case { "Pad", { pad }, false } })
    {
        SCOPED_TRACE (typed);
        ASSERT_FALSE (lower.exists());
        const auto before = filesIn (presetsFolder());
        const auto padBefore = bytesOf (pad);
        dryWet += 10.0f; // each save writes something new
        setPlain (P::DryWet, dryWet);
        editor->timerCallback();
        askToSaveAs (typed);
        ASSERT_TRUE (browser().confirmDialog.isVisible()) << "SAVE AS over an existing preset did not ask";
        const auto question = browser().confirmDialog.messageLabel.getText();
        juce::File asked;
        for (const auto& candidate : candidates)
            if (candidates.size() == 1 || question.contains ("\"" + candidate.getFileName() + "\""))
                asked = candidate;
        ASSERT_TRUE (asked.getFullPathName().isNotEmpty()) << "the question names none of the files: " << question;
        EXPECT_EQ (question.contains (asked.getFileName()), namesTheFile) << question;
        if (namesTheFile)
            writePicturesAtEverySize ("question-names-the-file-");

        // Another instance saves a file of exactly the typed name while the question is open.
        ASSERT_TRUE (lower.replaceWithText ("<another instance's preset/>"));
        press (browser().confirmDialog.confirmButton);
        editor->timerCallback();
        EXPECT_FALSE (alert().isVisible()) << alert().getMessage();

        EXPECT_EQ (lower.loadFileAsString(), "<another instance's preset/>") << "wrote over a file it did not ask about";
        const auto after = filesIn (presetsFolder());
        for (const auto& [name, content] : before)
        {
            if (presetsFolder().getChildFile (name) != asked)
            {
                EXPECT_TRUE (after.count (name) == 1 && after.at (name) == content) << name << " changed";
            }
        }
        EXPECT_NE (bytesOf (asked), asked == pad ? padBefore : before.at (asked.getFileName())) << "the file asked about was not written";
        EXPECT_TRUE (pad.existsAsFile());
        ASSERT_NE (library().currentPreset, nullptr);
        EXPECT_EQ (juce::File (library().currentPreset->file), asked);
        ASSERT_TRUE (lower.deleteFile());
        rescan();
    }
}
