// The preset manager as the processor sees it: start-up, the deferred sort, the modified mark
// and the preset's part of the plug-in state.
#include "presets/PresetManager.h"

void PresetManager::init (PresetManagerDelegate& processor, DSPKernel& kernel, const juce::ValueTree& initialState)
{
    init (&processor, &kernel, initialState);
}

void PresetManager::sortPresetList()
{
    // The message thread may wait for the category check to let go of the list.
    const std::lock_guard<std::recursive_mutex> lock (listLock);
    performDeferredSort();
}

void PresetManager::listSorted()
{
    needsSort = false;
    listChanged = true;
}

void PresetManager::markModified()
{
    modified = true;
    presetChanged = true;
}

juce::String PresetManager::getCurrentPresetName() const
{
    return stateSnapshot.getPresetName();
}

void PresetManager::addStateExtras (juce::ValueTree& state)
{
    if (parser != nullptr)
        parser->addStateExtras (state);
    const auto library = stateSnapshot.getPresetLibrary();
    if (library.isNotEmpty())
        state.setProperty (PresetLibrary::propertyName, library, nullptr);
}

void PresetManager::restoreStateExtras (const juce::XmlElement& state)
{
    if (parser != nullptr)
    {
        juce::XmlElement copy (state);
        parser->readStateExtras (&copy);
    }

    const juce::String presetName = state.getStringAttribute ("PresetName");
    // Anything but the two known words counts as a state from before the library was kept.
    juce::String library = state.getStringAttribute (PresetLibrary::propertyName);
    if (library != PresetLibrary::user && library != PresetLibrary::factory)
        library = {};
    modified = state.getBoolAttribute ("HasPresetBeenModified", false);
    presetChanged = true;

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        statePresetName = presetName;
        stateSnapshot.cancelRequestedSelection();
        // A state naming a preset that is not listed here (deleted since, or a project from
        // another machine) holds a sound no stored preset has: it keeps the stored name, marked
        // as modified, so that saving the project again does not lose the name.
        if (! selectPreset (statePresetName, false, library))
            keepUnlistedPreset (presetName, library);
        return;
    }

    // The host restores on a thread of its own: the state reports the preset at once, and the
    // message thread makes the listed preset of that name current, or none when it is not listed.
    {
        const std::lock_guard<std::recursive_mutex> lock (listLock);
        const Preset* listed = findListedPreset (presetName, library);
        if (listed == nullptr)
        {
            // The sound restored is no stored preset's: whatever the state says, it is modified.
            modified = true;
            if (presetName.isEmpty())
                return;
            stateSnapshot.setPresetName (presetName);
            stateSnapshot.setPresetLibrary (library);
        }
        else
        {
            stateSnapshot.setPresetName (listed->name);
            stateSnapshot.setPresetLibrary (listed->kind == PresetKind::User ? PresetLibrary::user : PresetLibrary::factory);
        }
    }
    stateSnapshot.requestSelection (presetName, library);
    restoredSelection.triggerAsyncUpdate();
}

void PresetManager::keepUnlistedPreset (const juce::String& presetName, const juce::String& library)
{
    modified = true;
    presetChanged = true;
    // A state without a name leaves the current preset as it is.
    if (presetName.isNotEmpty())
        setCurrentPreset (nullptr, presetName, library);
}

void PresetManager::applyRequestedSelection()
{
    if (const auto requested = stateSnapshot.takeRequestedSelection())
    {
        statePresetName = requested->name;
        // Not listed (the restore found none, or it was deleted since): the sound plays on
        // under the stored name, stored nowhere.
        if (! selectPreset (statePresetName, false, requested->library))
            keepUnlistedPreset (requested->name, requested->library);
    }
}
