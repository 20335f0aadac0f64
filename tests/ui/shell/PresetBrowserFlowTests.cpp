/*
 * Drives the preset browser as a user would, through clicks, typed text and keys, and compares the
 * result with the manager, the test editor's counters and the files on disk. Each test starts with
 * two user presets beside the factory ones, an open browser and a snapshot of the whole folder
 * tree. Most tests end in expectOnlyChanged(), which compares the tree with that snapshot, so a
 * stray write fails even when the interface looks right. Tests about persistence take down the
 * header and the manager and start a new manager on the same folders.
 */
#include "platform/UntrustedXml.h"
#include "ShellTestSupport.h"

#include <set>

using namespace shelltest;

namespace
{
struct PresetBrowserFlow : ::testing::Test
{
    // The snapshot comes last: the two presets and whatever opening the browser writes belong to
    // the starting state and do not count as changes.
    void SetUp() override
    {
        shell = std::make_unique<ShellFixture>();
        shell->addUserPreset ("My Bass", { "soft", "utils" });
        shell->addUserPreset ("Other Lead", { "hard" });
        openBrowser();
        before = snapshotFiles (shell->folders.root);
    }

    void TearDown() override { shell.reset(); }

    void openBrowser()
    {
        // The name button toggles the browser, so a click while it is open would close it.
        if (! shell->browser().isVisible())
            click (shell->header->presetNameButton);
        ASSERT_TRUE (shell->browser().isVisible());
    }

    // Takes the name as the list shows it, in capitals: the preset saved as "My Bass" is selected
    // as "MY BASS". Checking the manager afterwards proves that the click loaded the preset and
    // did not merely highlight a row.
    void selectByClick (const juce::String& name)
    {
        const int row = shell->presetRow (name);
        ASSERT_GE (row, 0) << name << " is not listed";
        clickRow (shell->browser().presetList, row);
        ASSERT_NE (shell->manager->currentPreset, nullptr);
        ASSERT_EQ (shell->manager->currentPreset->name, name);
    }

    // Everything on disk is as it was, except the named files of the Presets folder.
    void expectOnlyChanged (std::set<juce::String> changedPresetFiles)
    {
        // The names in the set are allowed to be new, altered or gone, but nothing here demands
        // that they are. A test that expects a write must check the file itself. This first pass
        // finds new and altered files, the second finds removed ones.
        const auto after = snapshotFiles (shell->folders.root);
        const auto presetsPath = shell->presetsFolder().getRelativePathFrom (shell->folders.root);
        for (const auto& [path, content] : after)
        {
            const auto name = juce::File (shell->folders.root.getChildFile (path)).getFileName();
            if (changedPresetFiles.count (name) > 0)
            {
                EXPECT_TRUE (path.startsWith (presetsPath)) << path << " written outside the Presets folder";
                continue;
            }
            const auto found = before.find (path);
            if (path.endsWith (".settings") || path.endsWith (".settings.lock"))
                continue;  // favourites live there, written under the lock file beside them
            // Must come before the content check, which reads through the iterator and would be
            // invalid for a path that the snapshot lacks.
            ASSERT_NE (found, before.end()) << "unexpected new file " << path;
            EXPECT_TRUE (found->second == content) << path << " changed";
        }
        // Settings files get no exemption in this pass: their content may change, but one that was
        // there before must still exist.
        for (const auto& [path, content] : before)
        {
            const auto name = juce::File (shell->folders.root.getChildFile (path)).getFileName();
            if (changedPresetFiles.count (name) == 0)
            {
                EXPECT_TRUE (after.count (path) == 1) << path << " was removed";
            }
        }
    }

    std::unique_ptr<ShellFixture> shell;
    // The tree at the end of SetUp(), with paths relative to the root folder as keys and whole
    // file contents as values.
    std::map<juce::String, juce::MemoryBlock> before;
};
} // namespace

TEST_F (PresetBrowserFlow, DirectoriesSearchAndCategoriesFilterTheList)
{
    auto& browser = shell->browser();
    const auto all = shell->listedNames();
    // With only two user presets added, more than 30 names means that the factory presets were
    // found. Without them the filter checks below would prove little.
    ASSERT_GT (all.size(), 30u);

    clickRow (browser.directoryList, shell->directoryRow (DirectoryKind::User));
    EXPECT_EQ (shell->listedNames(), (std::vector<juce::String> { "MY BASS", "OTHER LEAD" }));

    clickRow (browser.directoryList, shell->directoryRow (DirectoryKind::Pack));
    const auto factory = shell->listedNames();
    EXPECT_GT (factory.size(), 30u);
    // The counterpart of the user directory above: the factory directory must leave user presets
    // out.
    EXPECT_EQ (std::count (factory.begin(), factory.end(), "MY BASS"), 0);

    clickRow (browser.directoryList, shell->directoryRow (DirectoryKind::All));
    EXPECT_EQ (shell->listedNames(), all);

    // Typing narrows the list on every edit; clearing the field brings everything back.
    browser.searchField.setText ({}, juce::dontSendNotification);
    type (browser.searchField, "bas");
    EXPECT_EQ (shell->listedNames(), (std::vector<juce::String> { "MY BASS" }));
    // Typing adds to what the field holds, so the search is now "basx", which matches nothing.
    type (browser.searchField, "x");
    EXPECT_TRUE (shell->listedNames().empty());
    clearField (browser.searchField);
    EXPECT_EQ (shell->listedNames(), all);

    // "HARD" on: only presets carrying that category; off again: all.
    auto& hard = *browser.categoriesSelector.buttons[1];
    ASSERT_EQ (hard.getButtonText(), "HARD");
    click (hard);
    // The button shows capitals, while the filter and the preset files use the lower-case form.
    EXPECT_EQ (shell->manager->categoryFilter, (std::vector<juce::String> { "hard" }));
    const auto filtered = shell->listedNames();
    // A shorter list shows that the filter removes something. The loop below shows that every row
    // left really carries the category, so neither check is enough alone.
    EXPECT_LT (filtered.size(), all.size());
    EXPECT_EQ (std::count (filtered.begin(), filtered.end(), "OTHER LEAD"), 1);
    EXPECT_EQ (std::count (filtered.begin(), filtered.end(), "MY BASS"), 0);
    for (auto* p : shell->browser().presetModel.rows)
    {
        const auto categories = shell->manager->getPresetCategories (static_cast<Preset*> (p));
        EXPECT_NE (std::find (categories.begin(), categories.end(), "hard"), categories.end()) << p->name;
    }
    click (hard);
    EXPECT_EQ (shell->listedNames(), all);

    // Browsing and filtering must leave the disk untouched.
    expectOnlyChanged ({});
}

TEST_F (PresetBrowserFlow, AClickLoadsThePresetAndTheHeaderShowsItsNameAndEdits)
{
    selectByClick ("MY BASS");
    EXPECT_EQ (shell->header->presetNameButton.getButtonText(), "MY BASS");
    EXPECT_TRUE (shell->browser().saveButton.isEnabled());
    EXPECT_TRUE (shell->browser().deleteButton.isEnabled());

    // Its categories are ringed in white, the filter is untouched.
    auto& buttons = shell->browser().categoriesSelector.buttons;
    for (auto& b : buttons)
    {
        // The preset was created with "soft" and "utils", so exactly those two buttons get the
        // white colour. Toggle state means "filter by this category" and has to stay off, or
        // loading a preset would shorten the list.
        const bool own = b->getButtonText() == "SOFT" || b->getButtonText() == "UTILS";
        EXPECT_EQ (b->findColour (juce::TextButton::textColourOffId), own ? juce::Colours::white : juce::Colours::transparentBlack)
            << b->getButtonText();
        EXPECT_FALSE (b->getToggleState());
    }

    // An edit marks the name.
    shell->manager->markModified();
    // The name is read only after a tick of the test editor, so the mark may follow an edit with
    // that delay.
    shell->testEditor->tick();
    EXPECT_EQ (shell->header->presetNameButton.getButtonText(), "*MY BASS");

    // A factory preset: no overwrite or delete.
    const auto factoryRow = shell->presetRow ("WAVES");
    ASSERT_GE (factoryRow, 0);
    clickRow (shell->browser().presetList, factoryRow);
    EXPECT_EQ (shell->manager->currentPreset->name, "WAVES");
    EXPECT_FALSE (shell->browser().saveButton.isEnabled());
    EXPECT_FALSE (shell->browser().deleteButton.isEnabled());
    expectOnlyChanged ({});
}

TEST_F (PresetBrowserFlow, FavouritesAreMarkedWithoutLoadingAndPersistThroughANewManager)
{
    const int loadsBefore = shell->testEditor->loads;
    const int row = shell->presetRow ("WAVES");
    // A list box keeps components only for rows in view, so without scrolling the lookup below
    // could return null for a row further down.
    shell->browser().presetList.scrollToEnsureRowIsOnscreen (row);
    auto* item = dynamic_cast<BrowserListBoxItem*> (shell->browser().presetList.getComponentForRowNumber (row));
    ASSERT_NE (item, nullptr);
    click (item->button);
    EXPECT_TRUE (shell->listed ("WAVES")->favourite);
    EXPECT_EQ (shell->testEditor->loads, loadsBefore) << "a star click must not load the preset";

    // The FAVOURITES directory lists it.
    clickRow (shell->browser().directoryList, shell->directoryRow (DirectoryKind::Favourites));
    EXPECT_EQ (shell->listedNames(), (std::vector<juce::String> { "WAVES" }));

    // A new manager in the same home reads it back.
    shell->header.reset();
    // The header goes before the manager it works with. The new manager then has only the files to
    // learn from, so a favourite held just in memory would be lost here.
    shell->stopManager();
    shell->startManager();
    auto* waves = [&]() -> Preset* {
        for (auto* p : shell->manager->presets)
            if (p->name == "WAVES")
                return p;
        // Null when the preset is missing, which the assertion below reports before the flag is
        // read.
        return nullptr;
    }();
    ASSERT_NE (waves, nullptr);
    EXPECT_TRUE (waves->favourite);
}

TEST_F (PresetBrowserFlow, UnfavouritingFromTheFavouritesDirectoryPersists)
{
    // Set and saved directly instead of through a star click, so this test depends only on the
    // removal it is about.
    shell->listed ("MY BASS")->setFavourite (true);
    shell->manager->saveFavourites();
    clickRow (shell->browser().directoryList, shell->directoryRow (DirectoryKind::Favourites));
    ASSERT_EQ (shell->listedNames(), (std::vector<juce::String> { "MY BASS" }));

    auto* item = dynamic_cast<BrowserListBoxItem*> (shell->browser().presetList.getComponentForRowNumber (0));
    ASSERT_NE (item, nullptr);
    ASSERT_TRUE (item->button.getToggleState());
    // The click takes the row out of the very list it sits in, so the item is not used again
    // afterwards.
    click (item->button);
    EXPECT_TRUE (shell->listedNames().empty());

    shell->header.reset();
    shell->stopManager();
    shell->startManager();
    // Looks at every preset, so a favourite that landed on another name would fail too.
    for (auto* p : shell->manager->presets)
        EXPECT_FALSE (p->favourite) << p->name;
    // Leaving the favourites must not delete the preset itself.
    EXPECT_TRUE (shell->presetFile ("My Bass").existsAsFile());
}

TEST_F (PresetBrowserFlow, SaveAsWritesANewPresetWithItsCategoriesAndSelectsIt)
{
    selectByClick ("OTHER LEAD");
    auto& browser = shell->browser();
    click (browser.saveAsButton);
    auto& dialog = browser.saveAsDialog;
    ASSERT_TRUE (dialog.isVisible());
    EXPECT_EQ (dialog.nameField.getText(), "OTHER LEAD") << "proposed from the selected preset";
    EXPECT_EQ (dialog.categoriesSelector.selectedCategories, (std::vector<juce::String> { "hard" }));

    clearField (dialog.nameField);
    EXPECT_FALSE (dialog.saveButton.isEnabled());
    // Return is a second way to submit, so it has to refuse an empty name just as the disabled
    // button does.
    pressKey (dialog.nameField, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (dialog.isVisible()) << "an empty name is not submitted";

    type (dialog.nameField, "Night Drive");
    click (*dialog.categoriesSelector.buttons[4]);  // "RYTHMIC"
    // The new category joins the one proposed from the selected preset instead of replacing it.
    // This also confirms that button 4 is the expected one.
    EXPECT_EQ (dialog.categoriesSelector.selectedCategories, (std::vector<juce::String> { "hard", "rythmic" }));
    pressKey (dialog.nameField, juce::KeyPress (juce::KeyPress::returnKey));

    EXPECT_FALSE (dialog.isVisible());
    // The file keeps the spelling as typed, "Night Drive.tvprs", while the list and the manager
    // show "NIGHT DRIVE".
    const auto file = shell->presetFile ("Night Drive");
    ASSERT_TRUE (file.existsAsFile());
    // Read back from disk, so this proves what was written and not just what the manager
    // remembers.
    const auto document = UntrustedXml::parseFile (file);
    EXPECT_EQ (PresetParser::readCategories (document.get()), (std::vector<juce::String> { "hard", "rythmic" }));
    ASSERT_NE (shell->manager->currentPreset, nullptr);
    EXPECT_EQ (shell->manager->currentPreset->name, "NIGHT DRIVE");
    // The list has grown by one row, so the row is looked up afresh instead of being compared with
    // an earlier index.
    EXPECT_EQ (browser.presetList.getLastRowSelected(), shell->presetRow ("NIGHT DRIVE"));
    EXPECT_TRUE (browser.saveButton.isEnabled());
    expectOnlyChanged ({ "Night Drive.tvprs" });
}

TEST_F (PresetBrowserFlow, OverwritingAskesFirstAndEscapeOrCancelKeepsTheFile)
{
    selectByClick ("MY BASS");
    // Change the state so an overwrite would show in the file.
    setStateValue (shell->host.state, "DryWet", 37.0f);
    auto& browser = shell->browser();
    auto& confirm = browser.confirmDialog;

    click (browser.saveButton);
    ASSERT_TRUE (confirm.isVisible());
    EXPECT_EQ (confirm.messageLabel.getText(), "Are your sure you want to overwrite this preset?");
    EXPECT_EQ (confirm.confirmButton.getButtonText(), "SAVE");
    pressKey (confirm.confirmButton, juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (confirm.isVisible());
    click (browser.saveButton);
    click (confirm.cancelButton);
    EXPECT_FALSE (confirm.isVisible());
    // Covers both ways out, Escape and "CANCEL". The changed DryWet value would show in the file
    // if either of them had saved.
    expectOnlyChanged ({});
    EXPECT_EQ (shell->testEditor->saves, 0);

    // Return on the focused confirm button overwrites, under the same name and categories.
    click (browser.saveButton);
    pressKey (confirm.confirmButton, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_FALSE (confirm.isVisible());
    EXPECT_EQ (shell->testEditor->saves, 1);
    juce::XmlDocument document (shell->presetFile ("My Bass"));
    const auto xml = document.getDocumentElement();
    ASSERT_NE (xml, nullptr);
    // The 37 set above is written without decimals, so finding it proves that the file holds the
    // current state and not the old one.
    EXPECT_TRUE (xml->toString().contains ("<real>37</real>"));
    const auto again = UntrustedXml::parseFile (shell->presetFile ("My Bass"));
    // Overwriting never asks for categories, so the preset's own have to be carried over.
    EXPECT_EQ (PresetParser::readCategories (again.get()), (std::vector<juce::String> { "soft", "utils" }));
    expectOnlyChanged ({ "My Bass.tvprs" });
}

TEST_F (PresetBrowserFlow, DeletingAsksFirstAndAfterwardsNothingCanBeSavedOver)
{
    selectByClick ("OTHER LEAD");
    auto& browser = shell->browser();
    auto& confirm = browser.confirmDialog;

    click (browser.deleteButton);
    ASSERT_TRUE (confirm.isVisible());
    EXPECT_EQ (confirm.messageLabel.getText(), "Are you sure you want to delete this preset?");
    click (confirm.cancelButton);
    // Asking alone must not delete: the file is still there after the cancel.
    EXPECT_TRUE (shell->presetFile ("Other Lead").existsAsFile());

    click (browser.deleteButton);
    click (confirm.confirmButton);
    EXPECT_EQ (shell->testEditor->deletes, 1);
    EXPECT_FALSE (shell->presetFile ("Other Lead").existsAsFile());
    EXPECT_TRUE (shell->presetFile ("My Bass").existsAsFile());
    const auto remaining = shell->listedNames();
    EXPECT_EQ (std::count (remaining.begin(), remaining.end(), "OTHER LEAD"), 0);
    EXPECT_EQ (browser.presetList.getNumSelectedRows(), 0);

    // Nothing is current now: "SAVE" and "DELETE" are off, and a save request writes nothing.
    EXPECT_FALSE (browser.saveButton.isEnabled());
    EXPECT_FALSE (browser.deleteButton.isEnabled());
    browser.saveButton.triggerClick();
    // triggerClick() delivers its click through the message loop, so without this pump the next
    // check would pass before the click had any chance to act.
    pump();
    EXPECT_FALSE (confirm.isVisible());
    // Calls the header directly, past the disabled buttons, so its own handling of "no current
    // preset" is tested. A save in that state must not turn into a "save as" either.
    shell->header->saveRequested();
    shell->header->deleteRequested();
    EXPECT_EQ (shell->testEditor->saveAses, 0);
    expectOnlyChanged ({ "Other Lead.tvprs" });
}

TEST_F (PresetBrowserFlow, AConfirmationIsWithdrawnWhenTheHeaderSelectsAnotherPreset)
{
    selectByClick ("MY BASS");
    auto& browser = shell->browser();
    click (browser.deleteButton);
    ASSERT_TRUE (browser.confirmDialog.isVisible());

    // The arrow changes the current preset while the question about "MY BASS" is still open. If
    // the dialog stayed, a later confirm could hit a preset the user was never asked about.
    click (shell->header->nextButton);
    EXPECT_NE (shell->manager->currentPreset->name, "MY BASS");
    EXPECT_FALSE (browser.confirmDialog.isVisible()) << "the dialog was about another preset";

    // Even a confirm that arrives late acts on nothing.
    browser.confirmed (ConfirmDialogMode::Delete);
    EXPECT_TRUE (shell->presetFile ("My Bass").existsAsFile());
    // The count covers the newly selected preset as well, which a late confirm could otherwise
    // have deleted.
    EXPECT_EQ (shell->testEditor->deletes, 0);
    expectOnlyChanged ({});
}

TEST_F (PresetBrowserFlow, NamesThePresetLibraryRefusesKeepSaveDisabledWithTheReason)
{
    auto& browser = shell->browser();
    click (browser.saveAsButton);
    auto& dialog = browser.saveAsDialog;
    // Path separators of both kinds, including a step out of the folder, then a name of blanks
    // only, a leading dot and a control character.
    const char* refused[] = { "../Escape", "a/b", "back\\slash", "   ", ".hidden", "tab\there" };
    for (const auto* name : refused)
    {
        clearField (dialog.nameField);
        type (dialog.nameField, juce::String::fromUTF8 (name));
        EXPECT_FALSE (dialog.saveButton.isEnabled()) << name;
        // The title line doubles as the place for the reason, so any text other than the normal
        // title counts as one.
        EXPECT_NE (dialog.titleLabel.getText(), "Save preset as...") << name << ": no reason shown";
        pressKey (dialog.nameField, juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_TRUE (dialog.isVisible()) << name;
    }
    clearField (dialog.nameField);
    type (dialog.nameField, "Fine Name");
    // A refusal must not stick: a good name enables the button again and brings the normal title
    // back.
    EXPECT_TRUE (dialog.saveButton.isEnabled());
    EXPECT_EQ (dialog.titleLabel.getText(), "Save preset as...");
    click (dialog.cancelButton);
    EXPECT_EQ (shell->testEditor->saveAses, 0);
    expectOnlyChanged ({});
}

TEST_F (PresetBrowserFlow, SavingAsTheNameOfAnExistingUserPresetAsksBeforeOverwriting)
{
    selectByClick ("OTHER LEAD");
    // A value unlike the stored one, so the file shows whether the overwrite took place.
    setStateValue (shell->host.state, "DryWet", 12.0f);
    auto& browser = shell->browser();
    auto& dialog = browser.saveAsDialog;
    auto& confirm = browser.confirmDialog;

    click (browser.saveAsButton);
    clearField (dialog.nameField);
    type (dialog.nameField, "my bass");  // another case of an existing name
    click (dialog.saveButton);
    ASSERT_TRUE (confirm.isVisible());
    EXPECT_EQ (confirm.messageLabel.getText(), "Are your sure you want to overwrite this preset?");
    click (confirm.cancelButton);
    expectOnlyChanged ({});

    // The first opening proposed the selected preset's name. After a cancelled overwrite the
    // user's own text has to come back instead.
    click (browser.saveAsButton);
    EXPECT_EQ (dialog.nameField.getText(), "my bass") << "the typed name is kept";
    click (dialog.saveButton);
    click (confirm.confirmButton);
    EXPECT_EQ (shell->testEditor->saveAses, 1);
    juce::XmlDocument document (shell->presetFile ("My Bass"));
    const auto xml = document.getDocumentElement();
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->toString().contains ("<real>12</real>"));
    // "my bass" went into the existing "My Bass.tvprs". A second file under the typed spelling
    // would be reported here as unexpected.
    expectOnlyChanged ({ "My Bass.tvprs" });
}

TEST_F (PresetBrowserFlow, PreviousAndNextWalkTheFilteredListAndWrap)
{
    auto& browser = shell->browser();
    clickRow (browser.directoryList, shell->directoryRow (DirectoryKind::User));
    ASSERT_EQ (shell->listedNames(), (std::vector<juce::String> { "MY BASS", "OTHER LEAD" }));

    // Nothing of this list selected: "next" takes the first row, "previous" the last.
    click (shell->header->nextButton);
    EXPECT_EQ (shell->manager->currentPreset->name, "MY BASS");
    click (shell->header->nextButton);
    EXPECT_EQ (shell->manager->currentPreset->name, "OTHER LEAD");
    click (shell->header->nextButton);
    EXPECT_EQ (shell->manager->currentPreset->name, "MY BASS");
    click (shell->header->previousButton);
    EXPECT_EQ (shell->manager->currentPreset->name, "OTHER LEAD");
    EXPECT_EQ (shell->header->presetNameButton.getButtonText(), "OTHER LEAD");

    // Filtered down to one: the arrows keep it and load nothing again.
    type (browser.searchField, "lead");
    ASSERT_EQ (shell->listedNames(), (std::vector<juce::String> { "OTHER LEAD" }));
    // Taken after the search, so only loads caused by the arrows count. With one row left, both
    // directions lead to the preset already loaded, and loading it again would discard the user's
    // edits.
    const int loads = shell->testEditor->loads;
    click (shell->header->nextButton);
    click (shell->header->previousButton);
    EXPECT_EQ (shell->testEditor->loads, loads);
    EXPECT_EQ (shell->manager->currentPreset->name, "OTHER LEAD");
    expectOnlyChanged ({});
}
