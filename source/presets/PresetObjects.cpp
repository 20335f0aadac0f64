#include "presets/PresetObjects.h"

#include <algorithm>

PresetObject::PresetObject (juce::String objectName)
    : name (std::move (objectName))
{
}

Preset::Preset (juce::String presetName, PresetDirectory* owner, std::vector<juce::String> names,
                std::vector<juce::String> presetCategories)
    : PresetObject (std::move (presetName)),
      directory (owner),
      categories (std::move (presetCategories))
{
    directoryNames.push_back ("ALL");
    for (auto& n : names)
        directoryNames.push_back (n);

    if (directory != nullptr)
        directory->presets.push_back (this);
}

Preset::Preset (juce::String presetFile, juce::String presetName, PresetDirectory* owner,
                std::vector<juce::String> names, std::vector<juce::String> presetCategories)
    : Preset (std::move (presetName), owner, std::move (names), std::move (presetCategories))
{
    kind = PresetKind::PackFile;
    file = std::move (presetFile);
}

Preset::~Preset()
{
    if (directory != nullptr)
    {
        auto& list = directory->presets;
        list.erase (std::remove (list.begin(), list.end(), this), list.end());
    }
}

Preset* Preset::createUserPreset (juce::String presetFile, juce::String presetName,
                                  PresetDirectory* userDirectory,
                                  std::vector<juce::String> presetCategories)
{
    auto* preset = new Preset (std::move (presetFile), std::move (presetName), userDirectory,
                               { "USER" }, std::move (presetCategories));
    preset->kind = PresetKind::User;
    return preset;
}

void Preset::setFavourite (bool on)
{
    favourite = on;
    if (on)
        directoryNames.push_back ("FAVOURITES");
    else
        directoryNames.erase (std::remove (directoryNames.begin(), directoryNames.end(),
                                           juce::String ("FAVOURITES")),
                              directoryNames.end());
}

PresetDirectory::PresetDirectory (int kind, juce::String directoryName)
    : PresetObject (std::move (directoryName))
{
    objectType = 1;
    info.kind = kind;
    if (kind == DirectoryKind::All)
        name = "ALL";
    else if (kind == DirectoryKind::User)
        name = "USER";
    else if (kind == DirectoryKind::Favourites)
        name = "FAVOURITES";
}

PresetDirectory::PresetDirectory (juce::String folderPath)
    : PresetObject (juce::File::isAbsolutePath (folderPath) ? juce::File (folderPath).getFileName()
                                                            : folderPath)
{
    objectType = 1;
    info.kind = DirectoryKind::Pack;
    name = name.toUpperCase();
    file = std::move (folderPath);
}

bool presetLess (const Preset* a, const Preset* b)
{
    const bool aDefault = a->kind == PresetKind::Default;
    const bool bDefault = b->kind == PresetKind::Default;
    if (aDefault != bDefault)
        return aDefault;
    if (const int byName = a->name.compare (b->name); byName != 0)
        return byName < 0;
    // Presets of the same name (a user preset saved under a factory name) keep one fixed order,
    // whatever order the list was built in.
    if (a->kind != b->kind)
        return a->kind < b->kind;
    const juce::String aDirectory = a->directory != nullptr ? a->directory->name : juce::String();
    const juce::String bDirectory = b->directory != nullptr ? b->directory->name : juce::String();
    if (const int byDirectory = aDirectory.compare (bDirectory); byDirectory != 0)
        return byDirectory < 0;
    if (const int byFile = a->file.compare (b->file); byFile != 0)
        return byFile < 0;
    return a->archiveIndex < b->archiveIndex;
}

bool directoryLess (const PresetDirectory* a, const PresetDirectory* b)
{
    if (a->info.kind != b->info.kind)
        return a->info.kind < b->info.kind;
    return a->name.compare (b->name) < 0;
}
