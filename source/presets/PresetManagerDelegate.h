#pragma once

#include <juce_data_structures/juce_data_structures.h>

class ParameterList;

// How the preset library reaches the processor, which implements this interface.
class PresetManagerDelegate
{
public:
    virtual ~PresetManagerDelegate() = default;

    // Makes state the processor's parameter state; the kernel is reset before its next block.
    virtual void loadPresetState (juce::ValueTree state) = 0;

    // Stores the favourites text persistently.
    virtual void saveFavourites (juce::String text) = 0;

    // Reads the stored favourites text and hands it to PresetManager::loadFavourites.
    virtual void loadFavourites() = 0;

    // The kernel's parameter list, used to read and write preset values.
    virtual ParameterList* getParameterList() = 0;

    // A copy of the current parameter state, used to save a preset.
    virtual juce::ValueTree copyState() = 0;
};
