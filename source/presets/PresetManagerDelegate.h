#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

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

    // Replaces the stored favourites text with merge (the text stored now), with no other
    // instance writing in between; says in words what failed and then stores nothing.
    virtual juce::Result updateFavourites (const std::function<juce::String (const juce::String& stored)>& merge) = 0;

    // Reads the stored favourites text and hands it to PresetManager::loadFavourites.
    virtual void loadFavourites() = 0;

    // The kernel's parameter list, used to read and write preset values.
    virtual ParameterList* getParameterList() = 0;

    // A copy of the current parameter state, used to save a preset.
    virtual juce::ValueTree copyState() = 0;
};
