#pragma once

#include <juce_core/juce_core.h>

#include <mutex>
#include <optional>

// What the plug-in state needs of the preset library, readable on any thread. Hosts save and
// restore the state on a thread of their own choosing while the message thread may be saving,
// deleting and rescanning presets, which frees Preset objects: the state therefore reads the
// current preset's name here rather than through the preset.
//
// A restore on another thread cannot make a listed preset current (only the message thread
// touches the list's pointers): it leaves the name it asks for here, and the message thread
// selects it at its next turn unless the user chose a preset first.
//
// The audio thread never comes here (the modified flag is an atomic of its own), so a plain
// mutex costs nothing where it matters.
// Which library the state's preset came from, kept in the state beside its name: a user preset
// may share its name with a factory preset.
struct PresetLibrary
{
    static inline const juce::String propertyName { "PresetLibrary" };
    static inline const juce::String user { "User" };
    static inline const juce::String factory { "Factory" };
};

class PresetStateSnapshot
{
public:
    juce::String getPresetName() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return presetName;
    }

    void setPresetName (const juce::String& name)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        presetName = name;
    }

    // PresetLibrary::user or ::factory; empty when no listed preset is current.
    juce::String getPresetLibrary() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return presetLibrary;
    }

    void setPresetLibrary (const juce::String& library)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        presetLibrary = library;
    }

    struct Selection
    {
        juce::String name;
        juce::String library;  // empty: a state from before the library was kept
    };

    // A restored state names its preset; the message thread makes it current.
    void requestSelection (const juce::String& name, const juce::String& library)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        requested = Selection { name, library };
    }

    std::optional<Selection> takeRequestedSelection()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        auto taken = std::move (requested);
        requested.reset();
        return taken;
    }

    // The user chose a preset: an older restored selection no longer applies.
    void cancelRequestedSelection()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        requested.reset();
    }

private:
    mutable std::mutex mutex;
    juce::String presetName { "Default" };
    juce::String presetLibrary;
    std::optional<Selection> requested;
};
