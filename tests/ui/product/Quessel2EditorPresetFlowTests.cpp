#include "Quessel2EditorPresetFlowSupport.h"

#include "platform/SafeFileWriter.h"
#include "ui/shell/ControlEditorOverlay.h"
#include "ui/framework/look/LookTestSupport.h"

#include <unistd.h>

namespace P = Quessel2ParameterIndex;

TEST_F (Quessel2EditorPresetFlows, SaveAsOverwriteLoadFavouriteAndDelete)
{
    // Save as: one new file, listed, current, in the header.
    setPlain (P::DryWet, 40.0f);
    saveAs ("My Kick");
    auto files = filesIn (presetsFolder());
    EXPECT_EQ (namesOf (files), std::vector<juce::String> { "My Kick.tvprs" });
    ASSERT_NE (library().currentPreset, nullptr);
    EXPECT_EQ (library().currentPreset->name, "MY KICK");
    EXPECT_EQ (header().presetNameButton.getButtonText(), "MY KICK");
    const auto firstSave = files["My Kick.tvprs"];

    // Overwrite with SAVE and its confirmation: the same file, new content.
    setPlain (P::DryWet, 70.0f);
    editor->timerCallback();
    EXPECT_EQ (header().presetNameButton.getButtonText(), "*MY KICK");
    press (browser().saveButton);
    press (browser().confirmDialog.confirmButton);
    editor->timerCallback();
    files = filesIn (presetsFolder());
    EXPECT_EQ (namesOf (files), std::vector<juce::String> { "My Kick.tvprs" });
    EXPECT_NE (files["My Kick.tvprs"], firstSave);
    EXPECT_EQ (header().presetNameButton.getButtonText(), "MY KICK");

    // Load a factory preset, then the saved one back.
    clickRow (rowOf ("HARD", PresetKind::Archive));
    EXPECT_EQ (library().currentPreset->name, "HARD");
    EXPECT_FALSE (browser().saveButton.isEnabled());
    EXPECT_FALSE (browser().deleteButton.isEnabled());
    clickRow (rowOf ("MY KICK", PresetKind::User));
    EXPECT_EQ (library().currentPreset->name, "MY KICK");
    EXPECT_NEAR (plain (P::DryWet), 70.0f, 0.01f);
    EXPECT_EQ (filesIn (presetsFolder()), files) << "loading changed a file";

    // A favourite star: stored at once, and the preset files stay.
    auto* item = itemAt (rowOf ("MY KICK", PresetKind::User));
    ASSERT_NE (item, nullptr);
    press (item->button);
    EXPECT_TRUE (storedFavourites().contains ("USER/MY KICK")) << storedFavourites();
    EXPECT_EQ (filesIn (presetsFolder()), files);

    // Delete with its confirmation: the file is gone; the header and the state still describe
    // the sound that plays, now no stored preset: its name with the modified mark.
    press (browser().deleteButton);
    press (browser().confirmDialog.confirmButton);
    editor->timerCallback();
    EXPECT_TRUE (filesIn (presetsFolder()).empty());
    EXPECT_EQ (rowOf ("MY KICK", PresetKind::User), -1);
    EXPECT_EQ (header().presetNameButton.getButtonText(), "*MY KICK");
    juce::MemoryBlock chunk;
    processor->getStateInformation (chunk);
    const auto state = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getStringAttribute ("PresetName"), "MY KICK");
    EXPECT_TRUE (state->getBoolAttribute ("HasPresetBeenModified"));
    EXPECT_FALSE (storedFavourites().contains ("MY KICK"));
    EXPECT_FALSE (alert().isVisible());
}

TEST_F (Quessel2EditorPresetFlows, EveryFailureIsToldAndChangesNothing)
{
    setPlain (P::DryWet, 40.0f);
    saveAs ("Old One");
    const auto before = filesIn (presetsFolder());
    ASSERT_EQ (namesOf (before), std::vector<juce::String> { "Old One.tvprs" });
    setPlain (P::DryWet, 60.0f);
    editor->timerCallback();

    {
        SafeFileWriter::ScopedWriteLimit nearlyFull (4096);

        // SAVE over the loaded preset.
        press (browser().saveButton);
        press (browser().confirmDialog.confirmButton);
        expectAlertSaying ("disk is full");
        EXPECT_EQ (filesIn (presetsFolder()), before);
        EXPECT_EQ (library().currentPreset->name, "OLD ONE");
        editor->timerCallback();
        EXPECT_EQ (header().presetNameButton.getButtonText(), "*OLD ONE");

        // Save as a new name.
        saveAs ("New One");
        expectAlertSaying ("disk is full");
        EXPECT_EQ (filesIn (presetsFolder()), before);
        EXPECT_EQ (rowOf ("NEW ONE", PresetKind::User), -1);

    }
    {
        // A favourite, with no room even for the small settings file: the settings stay, and
        // the star stays on while the plug-in runs, as the message says.
        SafeFileWriter::ScopedWriteLimit full (16);
        const auto storedBefore = storedFavourites();
        const int row = rowOf ("OLD ONE", PresetKind::User);
        auto* item = itemAt (row);
        ASSERT_NE (item, nullptr);
        press (item->button);
        expectAlertSaying ("kept only until the plug-in is closed");
        EXPECT_TRUE (library().currentPreset->favourite);
        EXPECT_EQ (storedFavourites(), storedBefore);
    }

    // A name too long for the file system is refused in the dialog, with the reason, before
    // anything is written.
    press (browser().saveAsButton);
    browser().saveAsDialog.nameField.setText (juce::String::repeatedString ("x", 240), juce::sendNotification);
    pumpMessages();
    EXPECT_FALSE (browser().saveAsDialog.saveButton.isEnabled());
    EXPECT_TRUE (browser().saveAsDialog.titleLabel.getText().contains ("TOO LONG")) << browser().saveAsDialog.titleLabel.getText();
    press (browser().saveAsDialog.cancelButton);

    // A preset whose file another instance deleted: clicking it says so and drops it.
    ASSERT_TRUE (presetsFolder().getChildFile ("Old One.tvprs").moveFileTo (root.getChildFile ("elsewhere.tvprs")));
    clickRow (rowOf ("HARD", PresetKind::Archive));
    clickRow (rowOf ("OLD ONE", PresetKind::User));
    expectAlertSaying ("gone");
    EXPECT_EQ (rowOf ("OLD ONE", PresetKind::User), -1);
    EXPECT_EQ (library().currentPreset->name, "HARD");

    // A read-only Presets folder (when the test's rights respect it).
    ASSERT_TRUE (root.getChildFile ("elsewhere.tvprs").moveFileTo (presetsFolder().getChildFile ("Old One.tvprs")));
    library().scanUserPresets();
    editor->refreshPresetList();
    clickRow (rowOf ("OLD ONE", PresetKind::User));
    presetsFolder().setReadOnly (true, false);
    if (::access (presetsFolder().getFullPathName().toRawUTF8(), W_OK) != 0)
    {
        press (browser().deleteButton);
        press (browser().confirmDialog.confirmButton);
        expectAlertSaying ("not writable");
        saveAs ("Another");
        expectAlertSaying ("not writable");
    }
    presetsFolder().setReadOnly (false, false);
    EXPECT_EQ (namesOf (filesIn (presetsFolder())), std::vector<juce::String> { "Old One.tvprs" });
}

// A user preset named like a factory preset: the list tells the two apart, SAVE and DELETE stay
// off for the factory one, and a state saved from the factory preset restores to it, so the
// user's file can never be overwritten with the factory sound.
TEST_F (Quessel2EditorPresetFlows, AUserPresetNamedLikeAFactoryPresetIsNeverOverwrittenByIt)
{
    setPlain (P::DryWet, 33.0f);
    saveAs ("Fold");
    const auto files = filesIn (presetsFolder());
    const int userRow = rowOf ("FOLD", PresetKind::User);
    const int factoryRow = rowOf ("FOLD", PresetKind::Archive);
    ASSERT_GE (userRow, 0);
    ASSERT_GE (factoryRow, 0);
    ASSERT_NE (itemAt (userRow), nullptr);
    EXPECT_EQ (itemAt (userRow)->libraryTag(), "USER");
    ASSERT_NE (itemAt (factoryRow), nullptr);
    EXPECT_EQ (itemAt (factoryRow)->libraryTag(), "");
    writeProductPicture (looktest::render (*editor), "browser-user-and-factory-preset-of-one-name");

    clickRow (factoryRow);
    EXPECT_EQ (library().currentPreset->kind, PresetKind::Archive);
    EXPECT_FALSE (browser().saveButton.isEnabled());
    EXPECT_FALSE (browser().deleteButton.isEnabled());
    juce::MemoryBlock chunk;
    processor->getStateInformation (chunk);

    clickRow (rowOf ("FOLD", PresetKind::User));
    EXPECT_EQ (library().currentPreset->kind, PresetKind::User);
    processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
    editor->timerCallback();
    editor->refreshPresetList();
    ASSERT_NE (library().currentPreset, nullptr);
    EXPECT_EQ (library().currentPreset->kind, PresetKind::Archive);
    EXPECT_FALSE (browser().saveButton.isEnabled());
    EXPECT_FALSE (browser().deleteButton.isEnabled());
    EXPECT_EQ (filesIn (presetsFolder()), files);
}

// Keys: Return after the value editor closed opens nothing; Escape closes whichever overlay is
// in front.
TEST_F (Quessel2EditorPresetFlows, ReturnOpensNothingAndEscapeClosesTheFrontOverlay)
{
    press (header().presetNameButton);
    ASSERT_FALSE (browser().isVisible());
    auto& about = *shellHeader (*editor).overlaysManager->aboutOverlay;

    editor->showControlEditor ({ ControlEditorItem ("DRY/WET", parameterAt (P::DryWet)) });
    auto& valueEditor = shellValueEditor (*editor);
    ASSERT_TRUE (valueEditor.isVisible());
    // A key goes to the focused component, then up its parents until one takes it. The tests
    // share one X display, so the window system may have handed the focus to another test's
    // window: then nothing here is focused and the key goes to the editor, as the product's
    // window would pass it on.
    const auto pressFromFocus = [this] (int keyCode)
    {
        auto* target = juce::Component::getCurrentlyFocusedComponent();
        if (target == nullptr)
            target = editor.get();
        for (auto* c = target; c != nullptr; c = c->getParentComponent())
            if (c->keyPressed (juce::KeyPress (keyCode)))
                break;
        pumpMessages();
    };
    // Return in the value field (where the value editor puts the focus) applies the value and
    // closes the value editor; a second Return goes wherever the focus went and must open nothing.
    valueEditor.rows.front()->valueEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages();
    pressFromFocus (juce::KeyPress::returnKey);
    EXPECT_FALSE (valueEditor.isVisible());
    EXPECT_FALSE (about.isVisible());
    EXPECT_FALSE (browser().isVisible());
    for (auto* button : std::initializer_list<juce::Button*> { &header().iconButton, &header().versionButton, &header().presetNameButton })
        EXPECT_FALSE (button->getWantsKeyboardFocus()) << button->getName();

    const auto escapeFromFocus = [&] { pressFromFocus (juce::KeyPress::escapeKey); };

    header().toggleAboutOverlay();
    ASSERT_TRUE (about.isVisible());
    escapeFromFocus();
    EXPECT_FALSE (about.isVisible());

    press (header().presetNameButton);
    ASSERT_TRUE (browser().isVisible());
    escapeFromFocus();
    EXPECT_FALSE (browser().isVisible());

    // Wherever the focus is in the editor, Escape closes only the panel in front.
    press (header().presetNameButton);
    editor->showControlEditor ({ ControlEditorItem ("DRY/WET", parameterAt (P::DryWet)) });
    ASSERT_TRUE (valueEditor.isVisible());
    ASSERT_TRUE (browser().isVisible());
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (valueEditor.isVisible());
    EXPECT_TRUE (browser().isVisible());
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (browser().isVisible());
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))) << "nothing left to close";
}

// Whichever overlay opens is in front, also the browser and the about panel opened after the
// value editor; and the alert in front of all. Pictured over the product editor.
TEST_F (Quessel2EditorPresetFlows, TheOverlayOpenedLastIsInFront)
{
    press (header().presetNameButton);
    ASSERT_FALSE (browser().isVisible());
    auto& valueEditor = shellValueEditor (*editor);
    auto& about = *shellHeader (*editor).overlaysManager->aboutOverlay;
    const auto inFront = [this] (juce::Component& over, juce::Component& under) {
        return editor->getIndexOfChildComponent (&over) > editor->getIndexOfChildComponent (&under);
    };

    editor->showControlEditor ({ ControlEditorItem ("DRY/WET", parameterAt (P::DryWet)) });
    ASSERT_TRUE (valueEditor.isVisible());
    writeProductPicture (looktest::render (*editor), "value-editor-over-the-pages");
    press (header().presetNameButton);
    ASSERT_TRUE (browser().isVisible());
    EXPECT_TRUE (inFront (browser(), valueEditor));
    EXPECT_EQ (editor->getComponentAt (editor->getWidth() / 2, editor->getHeight() / 2) == &valueEditor, false);

    for (const int height : { 400, 500, 750 })
    {
        editor->setSize (2 * height, height);
        window->setSize (2 * height, height);
        const auto picture = looktest::render (*editor);
        writeProductPicture (picture, "browser-over-value-editor-" + juce::String (height));
        // The middle of the overlay area shows the browser's list, not the value editor's rows.
        const auto* hit = editor->getComponentAt (browser().getBounds().getCentre());
        ASSERT_NE (hit, nullptr);
        EXPECT_TRUE (browser().isParentOf (hit) || hit == &browser()) << height;
    }
    editor->setSize (1000, 500);

    press (header().presetNameButton);
    editor->showControlEditor ({ ControlEditorItem ("DRY/WET", parameterAt (P::DryWet)) });
    header().toggleAboutOverlay();
    ASSERT_TRUE (about.isVisible());
    EXPECT_TRUE (inFront (about, valueEditor));

    shellHeader (*editor).overlaysManager->showAlert ("Could not save \"X\": the disk is full.");
    EXPECT_TRUE (inFront (alert(), about));
    EXPECT_TRUE (inFront (alert(), valueEditor));
    EXPECT_EQ (alert().getBounds(), browser().getBounds()) << "the alert covers the overlay area";
    writeProductPicture (looktest::render (*editor), "alert-over-about-and-value-editor");
}
