#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <map>
#include <vector>

class PresetDirectory;

// Where a preset's state comes from.
struct PresetKind
{
    enum : int
    {
        User = 1,     // a file in the user's preset folders
        Default = 2,  // the "DEFAULT" preset, built from the manager's default state
        Archive = 3,  // an entry of the embedded factory archive
        PackFile = 4  // a file in a pack folder under the factory folder
    };
};

struct DirectoryKind
{
    enum : int
    {
        All = 0,
        User = 1,
        Favourites = 2,
        Pack = 3
    };
};

// Common base of the entries of the preset browser's lists, told apart by objectType.
class PresetObject
{
public:
    explicit PresetObject (juce::String objectName);
    virtual ~PresetObject() = default;

    juce::String name;
    int objectType = 0;  // 0 a Preset, 1 a PresetDirectory
    juce::String file;   // the preset's file, or a pack folder; empty otherwise
};

class Preset : public PresetObject
{
public:
    Preset (juce::String presetName, PresetDirectory* owner, std::vector<juce::String> names,
            std::vector<juce::String> presetCategories);
    Preset (juce::String presetFile, juce::String presetName, PresetDirectory* owner,
            std::vector<juce::String> names, std::vector<juce::String> presetCategories);
    ~Preset() override;

    static Preset* createUserPreset (juce::String presetFile, juce::String presetName,
                                     PresetDirectory* userDirectory,
                                     std::vector<juce::String> presetCategories);

    // Marks or unmarks the preset; storage is the caller's business.
    void setFavourite (bool on);

    int kind = PresetKind::Default;
    PresetDirectory* directory = nullptr;
    bool favourite = false;
    std::vector<juce::String> directoryNames;
    std::vector<juce::String> categories;
    int archiveIndex = -1;

    JUCE_DECLARE_NON_COPYABLE (Preset)
};

struct PackInfo
{
    int kind = DirectoryKind::Pack;
    juce::String name;
    juce::String description;
    juce::URL webLink;
    bool hasPackMarker = false;
};

class PresetDirectory : public PresetObject
{
public:
    PresetDirectory (int kind, juce::String directoryName);
    explicit PresetDirectory (juce::String folderPath);

    PackInfo info;
    juce::Image image;
    // Where the picture comes from when it is decoded only once it is first shown.
    std::function<juce::Image()> imageSource;
    // The picture, decoded from imageSource on the first call when there is none yet.
    juce::Image getImage();
    std::vector<Preset*> presets;  // not owned, in construction order

    JUCE_DECLARE_NON_COPYABLE (PresetDirectory)
};

// What reading a preset file yields: the state to apply and the values of the extra keys.
struct PresetLoadResult
{
    // False when the file could not be read as a preset; state is then the unchanged input.
    bool isPreset = false;
    juce::ValueTree state;
    std::map<juce::String, juce::String> extras;
};

class PresetDirectoryDelegate
{
public:
    virtual ~PresetDirectoryDelegate() = default;
};

// The name as lists and the header show it: every letter upper-cased, the accented and other
// non-ASCII ones too (Latin, Greek and Cyrillic), whatever the C locale says.
juce::String upperCaseName (const juce::String& name);
// Whether upperCaseName of the UTF-8 text would equal upperName, found without making a string.
bool hasUpperCaseName (const char* utf8, const juce::String& upperName);

// "DEFAULT" first, then by name in code-point order.
bool presetLess (const Preset* a, const Preset* b);

// By directory kind, then by name: ALL, USER, FAVOURITES, then the packs.
bool directoryLess (const PresetDirectory* a, const PresetDirectory* b);
