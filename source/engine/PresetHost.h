#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

class DSPKernel;
class PresetManagerDelegate;

// What the processor needs of the preset library. The processor owns one and calls it on the
// message thread, except:
// - markModified, which the parameter listener calls on whichever thread changed a parameter
//   (the audio thread for host automation): implementations keep the flags it sets in atomics;
// - the state's calls (getCurrentPresetName, isModified, addStateExtras, restoreStateExtras),
//   which come on whichever thread the host saves and restores on, while the message thread
//   may be changing the preset list: they must not reach into it unguarded.
class PresetHost
{
public:
    virtual ~PresetHost() = default;

    // Opens the factory presets, scans the user presets and tables, selects "Default".
    virtual void init (PresetManagerDelegate& processor, DSPKernel& kernel, const juce::ValueTree& defaultState) = 0;
    // The preset list waits to be sorted and its favourites reloaded (once, after start-up).
    virtual bool needsListSort() const = 0;
    // Sorts the preset list; the processor then reloads the favourites and calls listSorted.
    virtual void sortPresetList() = 0;
    // Marks the list as changed for the editor and clears the pending sort.
    virtual void listSorted() = 0;
    // Re-marks the favourites from the settings file's text.
    virtual void loadFavourites (const juce::String& text) = 0;
    // Writes the favourites through the processor's saveFavourites, when this instance changed
    // them since it last loaded or saved them.
    virtual void saveFavouritesIfChanged() = 0;
    // A parameter changed: the current preset counts as modified and the editor is told.
    virtual void markModified() = 0;
    virtual juce::String getCurrentPresetName() const = 0;
    virtual bool isModified() const = 0;
    // Saved state: adds what the library keeps beside the parameters (the product's wavetable).
    virtual void addStateExtras (juce::ValueTree& state) = 0;
    // Restored state, after its parameters were applied: its extras (the wavetable), then its
    // preset name (made current without loading) and modified flag.
    virtual void restoreStateExtras (const juce::XmlElement& state) = 0;
};

// A preset host without presets: nothing to sort, load or save.
class NullPresetHost : public PresetHost
{
public:
    void init (PresetManagerDelegate&, DSPKernel&, const juce::ValueTree&) override {}
    bool needsListSort() const override { return false; }
    void sortPresetList() override {}
    void listSorted() override {}
    void loadFavourites (const juce::String&) override {}
    void saveFavouritesIfChanged() override {}
    void markModified() override {}
    juce::String getCurrentPresetName() const override { return "Default"; }
    bool isModified() const override { return false; }
    void addStateExtras (juce::ValueTree&) override {}
    void restoreStateExtras (const juce::XmlElement&) override {}
};
