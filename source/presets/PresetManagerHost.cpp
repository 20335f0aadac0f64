// The preset manager as the processor sees it: start-up, the deferred sort, the modified mark
// and the preset's part of the plug-in state.
#include "presets/PresetManager.h"

#include "engine/PluginProcessor.h"

void PresetManager::init (PluginProcessor& processor, DSPKernel& kernel, const juce::ValueTree& initialState)
{
    init (static_cast<PresetManagerDelegate*> (&processor), &kernel, initialState);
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
    return currentPreset != nullptr ? currentPreset->name : juce::String ("Default");
}

void PresetManager::addStateExtras (juce::ValueTree& state)
{
    if (parser != nullptr)
        parser->addStateExtras (state);
}

void PresetManager::restoreStateExtras (const juce::XmlElement& state)
{
    if (parser != nullptr)
    {
        juce::XmlElement copy (state);
        parser->readStateExtras (&copy);
    }

    statePresetName = state.getStringAttribute ("PresetName");
    modified = state.getBoolAttribute ("HasPresetBeenModified", false);
    presetChanged = true;
    selectPresetByName (statePresetName, false);
}
