/*
 * Works the editor's preset browser through button presses and row selections, and gives the tests
 * the results to compare: files on disk, stored favourites, list rows and the alert. SetUp leaves
 * the browser open, so a test's first press of the preset name closes it. Row selection and saving
 * end with a timer callback by hand, so a test can check the header straight afterwards.
 */
#pragma once

#include "BrowserClicks.h"
#include "Quessel2EditorTestSupport.h"
#include "support/ShellParts.h"
#include "../shell/ShellTestSupport.h"

#include "presets/PresetManager.h"
#include "ui/shell/BrowserListBoxModel.h"
#include "ui/shell/PluginHeader.h"

#include <map>
#include <vector>

// The preset browser's flows through the product's own editor, as a user clicks them: every
// step compares the user's Presets folder file by file, and every failure is told in the alert
// while the files, the list, the header and the state stay as they were.
class Quessel2EditorPresetFlows : public Quessel2EditorInWindowTest
{
protected:
    static std::map<juce::String, juce::MemoryBlock> filesIn (const juce::File& folder) { return shelltest::snapshotFiles (folder); }

    // A std::map iterates in key order, so the names come out sorted and can be compared with a
    // literal vector.
    static std::vector<juce::String> namesOf (const std::map<juce::String, juce::MemoryBlock>& files)
    {
        std::vector<juce::String> names;
        for (const auto& [name, content] : files)
            names.push_back (name);
        return names;
    }

    void SetUp() override
    {
        Quessel2EditorInWindowTest::SetUp();
        // The folders a user has who saved before: starting the plug-in makes none.
        ASSERT_TRUE (presetsFolder().createDirectory());
        press (header().presetNameButton);
        ASSERT_TRUE (browser().isVisible());
    }

    PluginHeader& header() { return shellHeader (*editor); }
    PresetBrowser& browser() { return *shellHeader (*editor).presetBrowser; }
    PresetManager& library() { return *editor->presetManager; }
    AlertOverlay& alert() { return *shellHeader (*editor).overlaysManager->alertOverlay; }
    juce::File presetsFolder() const { return root.getChildFile ("Documents/QANDEL/QANDEL Tarvel/Presets"); }
    juce::String storedFavourites() const
    {
        // A new PropertiesFile for each call loads the file from disk, so this shows what was
        // stored, not what the editor holds in memory.
        juce::PropertiesFile settings (FolderProvider::getSettingsFile(), FolderProvider::getSettingsOptions());
        return settings.getValue ("favorites");
    }

    // Kind is compared too, since one name can have two rows: "FOLD" as a user and as a factory
    // preset. Returns -1 when neither matches.
    int rowOf (const juce::String& name, int kind)
    {
        auto& rows = browser().presetModel.rows;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i]->name == name && static_cast<Preset*> (rows[i])->kind == kind)
                return (int) i;
        return -1;
    }

    void clickRow (int row)
    {
        // A -1 from rowOf fails here, but ASSERT leaves only this helper; the test goes on.
        ASSERT_GE (row, 0);
        auto& list = browser().presetList;
        list.scrollToEnsureRowIsOnscreen (row);
        list.selectRow (row);
        pumpMessages();
        editor->timerCallback();
    }

    BrowserListBoxItem* itemAt (int row)
    {
        // A ListBox has components only for rows on screen; without scrolling the result could be
        // null.
        browser().presetList.scrollToEnsureRowIsOnscreen (row);
        return dynamic_cast<BrowserListBoxItem*> (browser().presetList.getComponentForRowNumber (row));
    }

    void saveAs (const juce::String& name)
    {
        press (browser().saveAsButton);
        ASSERT_TRUE (browser().saveAsDialog.isVisible());
        browser().saveAsDialog.nameField.setText (name, juce::sendNotification);
        pumpMessages();
        press (browser().saveAsDialog.saveButton);
        // The confirmation is optional here, so one helper serves saves with and without it.
        if (browser().confirmDialog.isVisible())
            press (browser().confirmDialog.confirmButton);
        editor->timerCallback();
    }

    void expectAlertSaying (const juce::String& words)
    {
        EXPECT_TRUE (alert().isVisible()) << "no message for a failure";
        EXPECT_TRUE (alert().getMessage().contains (words)) << alert().getMessage();
        press (alert().okButton);
        EXPECT_FALSE (alert().isVisible());
    }

};

