#pragma once

#include <juce_core/juce_core.h>

#include <vector>

class Preset;
class PresetDirectory;

// What the header bar and, through it, the preset browser ask of the editor that owns them.
// The editor carries each request out on the preset manager or the processor and hands the
// results back to the header (the filtered list) and the browser (the selection).
class PluginHeaderDelegate
{
public:
    virtual ~PluginHeaderDelegate() = default;

    virtual void selectDirectory (PresetDirectory* directory) = 0;
    virtual void loadPreset (Preset* preset) = 0;
    virtual void savePreset (Preset* preset) = 0;
    // overwriting: the existing file the user agreed to write over, or none for a new file.
    virtual void savePresetAs (juce::String name, std::vector<juce::String> categories, juce::File overwriting) = 0;
    virtual void deletePreset (Preset* preset) = 0;
    virtual void setCategoryFilter (std::vector<juce::String> categories) = 0;
    virtual void setSearchText (juce::String text) = 0;
    virtual void favouritesChanged() = 0;
    virtual void randomise() = 0;
    virtual void undo() = 0;
    virtual void redo() = 0;
    virtual void presetBrowserClosed() = 0;
};
