/*
 * Fills and lays out the preset panel and turns its clicks, typing and dialog answers into calls
 * of the delegate. A click on a preset goes through rowSelected to the delegate; the panel marks a
 * preset as the shown one when selectPreset is called, which sets shownPreset, shownIsUser and the
 * SAVE and DELETE buttons together. Saving over a file and deleting first open the confirmation
 * dialog. confirmTarget holds the preset shown when the question was asked, and confirmed compares
 * it with shownPreset before it acts.
 */
#include "ui/shell/PresetBrowser.h"

#include "presets/PresetManager.h"
#include "ui/framework/look/DesignFont.h"
#include "ui/shell/ShellColours.h"

#include <algorithm>
#include <utility>

PresetBrowser::PresetBrowser (std::vector<juce::String> categoryNames, bool showsPackInfo)
{
    categories = std::move (categoryNames);
    showsPresetPackInfo = showsPackInfo;
    if (showsPresetPackInfo)
        addAndMakeVisible (packInfoView);

    // Without categories the selector is not added to the panel, and resized gives its share of
    // the height to the directory list.
    if (! categories.empty())
    {
        categoriesSelector.delegate = this;
        categoriesSelector.setCategories (categories);
        saveAsDialog.categoriesSelector.setCategories (categories);
        addAndMakeVisible (categoriesSelector);
    }

    searchField.setColour (juce::TextEditor::backgroundColourId, ShellColours::raised());
    searchField.setColour (juce::TextEditor::outlineColourId, juce::Colour (Palette::background));
    searchField.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (Palette::accentBlue));
    searchField.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    searchField.setTextToShowWhenEmpty ("SEARCH...", ShellColours::mutedGrey);
    searchField.setSelectAllWhenFocused (true);
    searchField.setJustification (juce::Justification::centredLeft);
    searchField.onTextChange = [this] { searchTextChanged(); };
    searchField.onEscapeKey = [this] { searchEscapePressed(); };
    addAndMakeVisible (searchField);

    for (auto* list : { &directoryList, &presetList })
    {
        list->setColour (juce::ListBox::backgroundColourId, juce::Colour (Palette::background).withAlpha ((juce::uint8) 0xb2));
        list->getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colour (Palette::accentBlue));
        addAndMakeVisible (*list);
    }
    directoryModel.delegate = this;
    presetModel.delegate = this;
    directoryList.setModel (&directoryModel);
    presetList.setModel (&presetModel);

    // Matched to the buttons below by index, so both arrays must keep the same order: the red one
    // belongs to DELETE.
    const juce::Colour outlines[] = { juce::Colour (Palette::accentBlue), juce::Colour (Palette::accentBlue),
                                      juce::Colour (Palette::accentRed), ShellColours::mutedGrey };
    juce::TextButton* buttons[] = { &saveButton, &saveAsButton, &deleteButton, &doneButton };
    for (int i = 0; i < 4; ++i)
    {
        buttons[i]->setLookAndFeel (&lookAndFeel);
        buttons[i]->setColour (juce::TextButton::buttonColourId, ShellColours::raised());
        buttons[i]->setColour (juce::TextButton::buttonOnColourId, juce::Colour (Palette::background));
        buttons[i]->setColour (juce::TextButton::textColourOnId, outlines[i]);
        addAndMakeVisible (*buttons[i]);
    }
    // SAVE and DELETE ask before they act. SAVE AS opens its name dialog at once, because saveAs
    // asks later, and only when a file would be written over.
    saveButton.onClick = [this] { askToConfirm (ConfirmDialogMode::Overwrite); };
    deleteButton.onClick = [this] { askToConfirm (ConfirmDialogMode::Delete); };
    saveAsButton.onClick = [this] { saveAsDialog.setVisible (true); };
    doneButton.onClick = [this] { setVisible (false); };

    // No preset is shown yet, so there is nothing SAVE or DELETE could act on.
    setUserPresetActions (false);

    // Added hidden, and after the other children, so that they lie over them once shown.
    addChildComponent (confirmDialog);
    addChildComponent (saveAsDialog);
}

PresetBrowser::~PresetBrowser()
{
    for (auto* button : { &saveButton, &saveAsButton, &deleteButton, &doneButton })
        button->setLookAndFeel (nullptr);
    // The models are declared after the lists and so are destroyed before them; without this the
    // lists would still point at models that are gone.
    directoryList.setModel (nullptr);
    presetList.setModel (nullptr);
}

// SAVE AS is left out on purpose of the rule: it stays available for presets of every kind.
void PresetBrowser::setUserPresetActions (bool enabled)
{
    saveButton.setEnabled (enabled);
    deleteButton.setEnabled (enabled);
}

void PresetBrowser::setDirectoryList (std::vector<PresetDirectory*> directories)
{
    directoryModel.setRows ({ directories.begin(), directories.end() });
    directoryList.updateContent();
    presetList.updateContent();
    presetList.repaint();
}

void PresetBrowser::setPresetList (std::vector<Preset*> presets)
{
    presetModel.setRows ({ presets.begin(), presets.end() });
    directoryList.updateContent();
    presetList.updateContent();
    // The highlighted row follows the preset, not its old position in the list.
    const int shownRow = presetModel.indexOfRow (shownPreset);
    // If a search moves the shown preset from row 7 to row 2, row 2 is selected without loading it
    // again. A negative row clears the highlight.
    if (presetList.getLastRowSelected() != shownRow)
        selectRowQuietly (shownRow);
    presetList.repaint();
}

void PresetBrowser::selectRowQuietly (int row)
{
    // The list reports a selection while the call below is still running, so the flag is up when
    // rowSelected is reached. It gets its former value back on return.
    const juce::ScopedValueSetter<bool> quiet (selectingQuietly, true);
    if (row < 0)
        presetList.deselectAllRows();
    else
        presetList.selectRow (row);
}

void PresetBrowser::cancelConfirmationUnlessAbout (const Preset* preset)
{
    // A confirmation belongs to the preset it was opened for: when another one is selected
    // meanwhile (the header's arrows, a click in the list), it is withdrawn.
    if (confirmDialog.isVisible() && preset != confirmTarget)
    {
        // Hiding the dialog does not run confirmed, so the pending save-as values remain; saveAs
        // sets them anew before it opens the dialog in that mode.
        confirmDialog.setVisible (false);
        confirmTarget = nullptr;
    }
}

void PresetBrowser::selectPreset (Preset* preset)
{
    if (preset == nullptr)
        return;

    cancelConfirmationUnlessAbout (preset);
    // Counted even when the same preset is selected again, which a comparison of shownPreset
    // before and after would miss.
    ++selectionCount;

    // After a click in the list the row is already the selected one and nothing changes. After a
    // step with the header's arrows the rows differ, and the highlight is moved quietly.
    const int a = presetModel.indexOfRow (preset);
    const int b = presetList.getLastRowSelected();
    if (a != b)
        selectRowQuietly (a);

    shownPreset = preset;
    shownIsUser = preset->kind == PresetKind::User;
    setUserPresetActions (shownIsUser);

    // One copy serves both the buttons and the save-as proposal. The preset's own list is read
    // directly only when there is no delegate.
    const auto presetCategories = delegate != nullptr ? delegate->categoriesOf (preset) : preset->categories;
    for (auto& button : categoriesSelector.buttons)
    {
        // Only the button's text is put in lower case, so the categories of a preset must be in
        // lower case to match: "bass" matches a button "BASS". Every button is coloured either
        // way, which removes the marks of the previous preset.
        const auto text = button->getButtonText().toLowerCase();
        const bool listed = std::find (presetCategories.begin(), presetCategories.end(), text) != presetCategories.end();
        button->setColour (juce::TextButton::textColourOffId, listed ? juce::Colours::white : juce::Colours::transparentBlack);
    }

    if (preset->directory != nullptr)
        packInfoView.setDirectory (preset->directory);

    // The default preset makes no proposal; the save-as dialog keeps the name and categories it
    // had.
    if (preset->kind == PresetKind::Default)
        return;

    // The proposal for a copy; a name the user is typing right now is left alone.
    if (! saveAsDialog.isVisible())
    {
        saveAsDialog.nameField.setText (preset->name, juce::sendNotification);
        saveAsDialog.categoriesSelector.setSelectedCategories (presetCategories);
    }
}

// The model tells which list was clicked. The casts rely on setDirectoryList and setPresetList
// filling each model with rows of one type only.
void PresetBrowser::rowSelected (BrowserListBoxModel* model, PresetObject* object, int)
{
    if (model == &directoryModel)
    {
        presetList.deselectAllRows();
        if (delegate != nullptr)
            delegate->directorySelected (static_cast<PresetDirectory*> (object));
    }
    else if (model == &presetModel)
    {
        if (selectingQuietly)
            return;
        cancelConfirmationUnlessAbout (static_cast<Preset*> (object));
        if (delegate != nullptr)
            delegate->presetSelected (static_cast<Preset*> (object));
    }
}

void PresetBrowser::favouriteToggled (PresetObject*)
{
    if (delegate != nullptr)
        delegate->favouritesChanged();
}

void PresetBrowser::askToConfirm (int mode)
{
    if (! shownIsUser)
        return;
    confirmTarget = shownPreset;
    confirmDialog.setMode (mode);
    confirmDialog.setVisible (true);
}

void PresetBrowser::confirmed (int mode)
{
    // Taken and cleared before any return, so that a second answer for SAVE or DELETE finds no
    // target and does nothing.
    const auto* target = confirmTarget;
    confirmTarget = nullptr;
    if (delegate == nullptr)
        return;

    if (mode == ConfirmDialogMode::Delete || mode == ConfirmDialogMode::Overwrite)
    {
        // Only for the user preset the dialog was opened for, and only while it is still the
        // one shown.
        if (target == nullptr || target != shownPreset || ! shownIsUser)
            return;
        if (mode == ConfirmDialogMode::Delete)
        {
            presetList.deselectAllRows();
            // With a count of 5 before the request, 6 afterwards means selectPreset ran within it
            // and has already set the right state. Still 5 means nothing was selected, and the
            // state is cleared below.
            const auto selectionsBefore = selectionCount;
            delegate->deleteRequested();
            // Nothing is current after a delete, so nothing may be saved over until a user
            // preset is selected again. A delete that failed has selected its preset again, and
            // SAVE and DELETE stay on for it.
            if (selectionCount == selectionsBefore)
            {
                shownPreset = nullptr;
                shownIsUser = false;
                setUserPresetActions (false);
            }
        }
        else
        {
            delegate->saveRequested();
        }
    }
    else if (mode == ConfirmDialogMode::OverwriteBySaveAs)
    {
        // The members are emptied before the delegate is called, so that nothing it may set during
        // the call is wiped afterwards.
        const auto name = pendingSaveAsName;
        const auto chosen = pendingSaveAsCategories;
        const auto file = std::exchange (pendingSaveAsFile, {});
        pendingSaveAsName.clear();
        pendingSaveAsCategories.clear();
        // Unlike a delete, a save-as needs no shown preset: when none was shown at the question
        // and none is now, both pointers are null and match.
        if (target == shownPreset && PresetManager::isValidPresetName (name))
            delegate->saveAsRequested (name, chosen, file);
    }
}

void PresetBrowser::saveAs (juce::String name, std::vector<juce::String> chosen)
{
    if (delegate == nullptr || ! PresetManager::isValidPresetName (name))
        return;

    // The question is about one file, and the save writes over that file, whatever appears
    // meanwhile. When several files have the name only in other cases, the question names the
    // one it is about.
    bool oneOfSeveral = false;
    if (const auto existing = delegate->fileToOverwrite (name, oneOfSeveral); existing != juce::File())
    {
        pendingSaveAsName = name;
        pendingSaveAsCategories = std::move (chosen);
        pendingSaveAsFile = existing;
        // The question is about a file, but it is still tied to the shown preset, so that
        // selecting another one withdraws it.
        confirmTarget = shownPreset;
        confirmDialog.setMode (ConfirmDialogMode::OverwriteBySaveAs, oneOfSeveral ? existing.getFileName() : juce::String());
        confirmDialog.setVisible (true);
        return;
    }
    // The categories are still whole here, since the branch that moves them away returns. The
    // empty file stands for a new one.
    delegate->saveAsRequested (name, std::move (chosen), {});
}

void PresetBrowser::categoriesChanged (std::vector<juce::String> chosen)
{
    if (delegate != nullptr)
        delegate->categoriesChanged (std::move (chosen));
}

void PresetBrowser::searchTextChanged()
{
    if (delegate != nullptr)
        delegate->searchTextChanged (searchField.getText());
}

void PresetBrowser::searchEscapePressed()
{
    // The first Escape empties the search (and so shows the whole list again), the next one
    // closes the browser like Escape anywhere else in it.
    if (searchField.getTotalNumChars() > 0)
        searchField.setText ({}, juce::sendNotification);
    else
        close();
}

void PresetBrowser::visibilityChanged()
{
    if (! isVisible())
        return;
    // The dialogs are raised after the list so that they stay above it. A hidden dialog takes no
    // keyboard focus, so the list keeps it when none is open.
    presetList.toFront (true);
    confirmDialog.toFront (true);
    saveAsDialog.toFront (true);
}

void PresetBrowser::paint (juce::Graphics& g)
{
    g.setColour (ShellColours::darkPanel (0xe6));
    g.fillRoundedRectangle (panelBounds.toFloat(), 0.015f * (float) panelBounds.getHeight());
}

void PresetBrowser::resized()
{
    const int W = getWidth();
    const int H = getHeight();
    panelBounds = { 0, 0, W, H };

    const float m = 0.03f * (float) H;
    const float n = 0.5f * m;
    packInfoView.setBounds ((int) n, (int) n, (int) (0.3f * (float) W - m), (int) ((float) H - m));

    const int packWidth = (int) (0.3f * (float) W);
    const auto C = showsPresetPackInfo ? juce::Rectangle<int> (packWidth, 0, W - packWidth, H) : juce::Rectangle<int> (0, 0, W, H);
    const float cx = (float) C.getX(), cy = (float) C.getY(), cw = (float) C.getWidth(), ch = (float) C.getHeight();
    // The upper 89 percent holds the lists, the rest the button row: at a height of 600, U is 534
    // and the buttons are 48 high after the margins.
    const float U = 0.89f * ch;
    // The shares of the left column add up to 1: 0.57 for directories, 0.11 for the search and
    // 0.32 for categories, or 0.89 and 0.11 without categories.
    const float g = categories.empty() ? 0.89f : 0.57f;
    const float leftWidth = cw - 0.65f * cw - m;

    directoryList.setBounds ((int) (cx + n), (int) (cy + n), (int) leftWidth, (int) (g * U - n));
    presetList.setBounds ((int) (cw + cx - 0.65f * cw + n), (int) (cy + n), (int) (0.65f * cw - m), (int) (U - n));
    searchField.setBounds ((int) (cx + n), (int) (g * U + cy + n), (int) leftWidth, (int) (0.11f * U - n));
    categoriesSelector.setBounds ((int) (cx + n), (int) ((g + 0.11f) * U + cy + n), (int) leftWidth,
                                  (int) ((1.0f - (g + 0.11f)) * U - n));

    const auto& metrics = DesignMetrics::of (*this);
    const float P = (float) std::max (1.0, (double) metrics.scaled (metrics.marginUnit));
    juce::TextButton* buttons[] = { &saveButton, &saveAsButton, &deleteButton, &doneButton };
    // Multiplying before dividing keeps the rounding from adding up: a width of 702 gives left
    // edges of 0, 175, 351 and 526, where 3 times 175 would be 525.
    for (int j = 0; j < 4; ++j)
        buttons[j]->setBounds ((int) ((float) ((j * C.getWidth()) / 4) + cx + n), (int) (U + cy + n),
                               (int) ((float) (C.getWidth() / 4) - P - 0.25f * m), (int) (ch - U - m));

    confirmDialog.setBounds (0, 0, W, H);
    saveAsDialog.setBounds (0, 0, W, H);

    auto font = getDesignFont (metrics);
    font.setHeight (0.75f * 0.11f * U);
    // setFont affects only text entered from now on; the second call changes the text already in
    // the field.
    searchField.setFont (font);
    searchField.applyFontToAllText (font);

    // About ten rows fill the preset list. The lower limit keeps the height above zero while the
    // panel has no size.
    const int rowHeight = std::max (1, (int) (0.1f * U));
    directoryList.setRowHeight (rowHeight);
    presetList.setRowHeight (rowHeight);
}
