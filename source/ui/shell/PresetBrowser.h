#pragma once

#include "presets/PresetObjects.h"
#include "ui/framework/look/PresetButtonLookAndFeel.h"
#include "ui/shell/BrowserDialogs.h"
#include "ui/shell/BrowserListBoxModel.h"
#include "ui/shell/CategoriesSelector.h"
#include "ui/shell/Overlay.h"
#include "ui/shell/PresetPackInfoView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// What the preset browser reports; the header implements it and forwards to the editor.
class PresetBrowserDelegate
{
public:
    virtual ~PresetBrowserDelegate() = default;

    virtual void directorySelected (PresetDirectory* directory) = 0;
    virtual void presetSelected (Preset* preset) = 0;
    virtual void saveRequested() = 0;
    // overwriting: the existing file the user agreed to write over, or none for a new file.
    virtual void saveAsRequested (juce::String name, std::vector<juce::String> categories, juce::File overwriting) = 0;
    virtual void deleteRequested() = 0;
    virtual void categoriesChanged (std::vector<juce::String> categories) = 0;
    virtual void searchTextChanged (juce::String text) = 0;
    virtual void favouritesChanged() = 0;

    // The existing user preset file a save-as under that name would write over, so that it
    // asks first, and then writes over that file and no other; none for a new file.
    // oneOfSeveral: other files have that name in other cases.
    virtual juce::File fileToOverwrite (const juce::String& name, bool& oneOfSeveral) = 0;
    // A copy of a listed preset's categories; the background category check may be writing them.
    virtual std::vector<juce::String> categoriesOf (const Preset* preset) = 0;
};

// The panel in which presets are found, loaded, marked, saved, overwritten and deleted. It
// keeps no preset data of its own: the lists come from the editor and the header, and every
// action goes to the delegate.
class PresetBrowser : public Overlay,
                      public BrowserListBoxModelDelegate,
                      public ConfirmDialogDelegate,
                      public SaveAsDialogDelegate,
                      public CategoriesSelectorDelegate
{
public:
    PresetBrowser (std::vector<juce::String> categories, bool showsPresetPackInfo);
    ~PresetBrowser() override;

    void setDirectoryList (std::vector<PresetDirectory*> directories);
    void setPresetList (std::vector<Preset*> presets);
    void selectPreset (Preset* preset);

    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void rowSelected (BrowserListBoxModel* model, PresetObject* object, int row) override;
    void favouriteToggled (PresetObject* object) override;
    void confirmed (int mode) override;
    void saveAs (juce::String name, std::vector<juce::String> categories) override;
    void categoriesChanged (std::vector<juce::String> categories) override;
    void searchTextChanged();
    void searchEscapePressed();

    // Shows the confirmation for the selected user preset ("SAVE": overwrite, "DELETE").
    void askToConfirm (int mode);

    // Declared first: it outlives every button that uses it.
    PresetButtonLookAndFeel lookAndFeel;
    CategoriesSelector categoriesSelector;
    PresetBrowserDelegate* delegate = nullptr;
    bool showsPresetPackInfo = false;
    std::vector<juce::String> categories;
    PresetPackInfoView packInfoView;
    juce::ListBox directoryList;
    juce::ListBox presetList;
    BrowserListBoxModel directoryModel;
    BrowserListBoxModel presetModel;
    juce::TextEditor searchField;
    juce::TextButton saveButton { "SAVE" };
    juce::TextButton saveAsButton { "SAVE AS..." };
    juce::TextButton deleteButton { "DELETE" };
    juce::TextButton doneButton { "DONE" };
    ConfirmDialog confirmDialog { this };
    SaveAsDialog saveAsDialog { this };

    // The preset last given to selectPreset (compared, never read: it may have been deleted),
    // and whether it was a user preset, which "SAVE" and "DELETE" act on.
    const Preset* shownPreset = nullptr;
    bool shownIsUser = false;
    // The preset an open confirmation is about, and the name, categories and file of a save-as
    // waiting for the user's go-ahead to overwrite.
    const Preset* confirmTarget = nullptr;
    juce::String pendingSaveAsName;
    std::vector<juce::String> pendingSaveAsCategories;
    juce::File pendingSaveAsFile;

private:
    // Selects a row of the preset list without reporting it: the preset is already the
    // selected one, so nothing must be loaded again.
    void selectRowQuietly (int row);
    bool selectingQuietly = false;

    // Counts the calls of selectPreset, so that a request can tell whether it selected again.
    int selectionCount = 0;

    void cancelConfirmationUnlessAbout (const Preset* preset);
    void setUserPresetActions (bool enabled);
};
