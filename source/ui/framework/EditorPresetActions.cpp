// The editor's side of the header and the preset browser: each request carried out on the preset
// manager or the processor, its result handed back to the header and the browser, and every
// failure told in the header's alert.
#include "ui/framework/Editor.h"

#include "engine/PluginProcessor.h"
#include "presets/PresetManager.h"

void Editor::selectDirectory (PresetDirectory* directory)
{
    if (presetManager == nullptr)
        return;
    presetManager->directoryFilter = directory;
    refreshPresetList();
}

void Editor::loadPreset (Preset* preset)
{
    if (presetManager == nullptr || preset == nullptr)
        return;
    if (presetManager->loadPreset (preset))
    {
        if (presetManager->selectedPreset != nullptr)
            header->selectPresetInBrowser (presetManager->selectedPreset);
        // Loaded, but not all of it as the preset asked: the header marks it modified.
        if (const auto warning = presetManager->takeLoadWarning(); warning.isNotEmpty())
            header->showAlert (warning);
        return;
    }
    if (preset == presetManager->currentPreset)
        return;
    // Nothing was loaded: say why, and take a preset whose file is gone off the list.
    const auto problem = presetManager->explainLoadFailure (preset);
    refreshPresetList();
    header->showAlert (problem);
}

void Editor::savePreset (Preset* preset)
{
    if (presetManager == nullptr || preset == nullptr)
        return;
    // Over the listed preset's own file: another file may list under the same name.
    showPresetActionResult (presetManager->savePreset (preset));
}

void Editor::savePresetAs (juce::String name, std::vector<juce::String> categories, juce::File overwriting)
{
    if (presetManager == nullptr)
        return;
    name = name.trim();
    juce::File savedFile = overwriting;
    const auto saved = overwriting != juce::File() ? presetManager->savePresetOver (overwriting, categories)
                                                   : presetManager->savePreset (name, categories, &savedFile);
    if (saved.failed())
    {
        header->showAlert (saved.getErrorMessage());
        return;
    }
    header->setPresetList (presetManager->getFilteredPresets());
    // The user preset just written, found by its file: never a factory preset of the same name,
    // nor another user file that lists under the same name.
    if (auto* written = presetManager->findUserPreset (savedFile))
        loadPreset (written);
    if (presetManager->selectedPreset != nullptr)
        header->selectPresetInBrowser (presetManager->selectedPreset);
    header->setPresetName (presetManager->getShownPresetName());
}

void Editor::deletePreset (Preset* preset)
{
    if (presetManager == nullptr)
        return;
    showPresetActionResult (presetManager->deletePreset (preset));
}

void Editor::showPresetActionResult (const juce::Result& result)
{
    refreshPresetList();
    header->setPresetName (presetManager->getShownPresetName());
    if (result.failed())
        header->showAlert (result.getErrorMessage());
}

void Editor::setCategoryFilter (std::vector<juce::String> categories)
{
    if (presetManager == nullptr)
        return;
    presetManager->categoryFilter = std::move (categories);
    refreshPresetList();
}

void Editor::setSearchText (juce::String text)
{
    if (presetManager == nullptr)
        return;
    presetManager->searchText = text;
    refreshPresetList();
}

void Editor::favouritesChanged()
{
    if (presetManager == nullptr)
        return;
    const auto saved = presetManager->saveFavourites();
    refreshPresetList();
    if (saved.failed())
        header->showAlert (saved.getErrorMessage());
}

void Editor::randomise()
{
    processor->randomiseParameters();
}

void Editor::undo()
{
    if (processor->undoManager.canUndo())
        processor->undoManager.undo();
}

void Editor::redo()
{
    if (processor->undoManager.canRedo())
        processor->undoManager.redo();
}

void Editor::presetBrowserClosed()
{
    processor->loadFavourites();
    refreshPresetList();
}
