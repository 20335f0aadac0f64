// Loading, selecting and filtering of the preset manager; construction, folders and scans are
// in PresetManager.cpp, saving and deleting in PresetManagerSaving.cpp, favourites in
// PresetManagerFavourites.cpp, the background work in PresetManagerBackground.cpp.
#include "presets/PresetManager.h"

#include "presets/PresetFileListing.h"
#include "platform/UnicodeText.h"
#include "platform/UntrustedXml.h"

#include <algorithm>
#include <cstring>

bool PresetManager::loadPreset (Preset* preset)
{
    if (preset == nullptr)
        return false;

    if (preset == currentPreset)
    {
        selectedPreset = preset;
        return false;
    }

    PresetLoadResult result;
    ParameterList* parameters = delegate != nullptr ? delegate->getParameterList() : nullptr;

    if (preset->kind == PresetKind::Default)
    {
        result.state = defaultState.createCopy();
        result.isPreset = true;
    }
    else if (preset->kind == PresetKind::User || preset->kind == PresetKind::PackFile)
    {
        const auto document = UntrustedXml::parseFile (juce::File (preset->file), UntrustedXml::InvalidText::replace);
        result = parser->readPreset (defaultState, document.get(), parameters);
    }
    else if (preset->kind == PresetKind::Archive)
    {
        const auto document = parseArchiveEntry (preset->archiveIndex);
        result = parser->readPreset (defaultState, document.get(), parameters);
    }

    // Parsed whole before anything is applied: a file that is not a preset leaves the current
    // state, table and selection as they are.
    if (! result.isPreset)
        return false;

    selectedPreset = preset;
    if (delegate != nullptr)
        delegate->loadPresetState (result.state);

    // A preset loaded now wins over one a restore on another thread still waits to select.
    stateSnapshot.cancelRequestedSelection();
    modified = false;
    presetChanged = true;
    presetLoaded (preset, result);
    setCurrentPreset (selectedPreset);
    return true;
}

void PresetManager::presetLoaded (Preset*, PresetLoadResult) {}

juce::String PresetManager::explainLoadFailure (Preset* preset)
{
    if (preset == nullptr)
        return "Could not load the preset: none is selected.";
    const auto name = preset->name;
    if ((preset->kind == PresetKind::User || preset->kind == PresetKind::PackFile) && ! juce::File (preset->file).existsAsFile())
    {
        // Deleted or moved elsewhere (by another instance, or outside the product), or a link
        // whose target is gone. Only this preset leaves the list, kept alive for the lists and
        // the header's stepping that may still point at it.
        if (preset->kind == PresetKind::User)
            forgetUserPreset (preset->file, true);
        return "Could not load \"" + name + "\": its file is gone, so it is taken off the list.";
    }
    return "Could not load \"" + name + "\": its file is not a preset that can be read.";
}

bool PresetManager::selectPresetByName (juce::String presetName, bool load)
{
    stateSnapshot.cancelRequestedSelection();
    return selectPreset (presetName, load, {});
}

bool PresetManager::selectUserPresetByName (juce::String presetName, bool load)
{
    stateSnapshot.cancelRequestedSelection();
    return selectPreset (presetName, load, PresetLibrary::user);
}

void PresetManager::setCurrentPreset (Preset* preset, const juce::String& nameWhenNone, const juce::String& libraryWhenNone)
{
    currentPreset = preset;
    stateSnapshot.setPresetName (preset != nullptr ? preset->name : nameWhenNone);
    stateSnapshot.setPresetLibrary (preset != nullptr && preset->kind == PresetKind::User ? PresetLibrary::user
                                    : preset != nullptr                                     ? PresetLibrary::factory
                                                                                            : libraryWhenNone);
}

juce::String PresetManager::getShownPresetName() const
{
    return currentPreset != nullptr ? currentPreset->name : upperCaseName (stateSnapshot.getPresetName());
}

Preset* PresetManager::findListedPreset (const juce::String& presetName, const juce::String& library)
{
    const auto target = upperCaseName (presetName);
    const std::lock_guard<std::recursive_mutex> lock (listLock);
    Preset* userMatch = nullptr;
    // "DEFAULT" leads the list, then the presets of each name lie together.
    std::vector<Preset*> named;
    if (! presets.empty() && presets.front()->kind == PresetKind::Default && presets.front()->name == target)
        named.push_back (presets.front());
    for (auto at = firstListedNamed (target); at != presets.end() && (*at)->name == target; ++at)
        named.push_back (*at);
    for (auto* preset : named)
    {
        const bool isUser = preset->kind == PresetKind::User;
        if (isUser && userMatch == nullptr)
            userMatch = preset;
        if (library == PresetLibrary::user ? isUser : ! isUser)
            return preset;
    }
    // A state from before the library was kept names no library: a factory preset of that
    // name wins, which can never be saved over; else the user's preset of that name.
    return library.isEmpty() ? userMatch : nullptr;
}

bool PresetManager::selectPreset (const juce::String& presetName, bool load, const juce::String& library)
{
    Preset* found = findListedPreset (presetName, library);
    if (found == nullptr)
        return false;

    // A preset that is already loaded stays so; one that cannot be read reports it.
    if (load)
        return loadPreset (found) || found == currentPreset;
    selectedPreset = found;
    setCurrentPreset (found);
    return true;
}

namespace
{
// A pack's presets share their directory's name string, so most matches are found by identity
// before the letters are compared.
bool isListedIn (const Preset& preset, const juce::String& directoryName) noexcept
{
    const auto wanted = directoryName.getCharPointer();
    return std::any_of (preset.directoryNames.begin(), preset.directoryNames.end(), [&] (const juce::String& name)
                        { return name.getCharPointer() == wanted || name == directoryName; });
}
} // namespace

std::vector<Preset*> PresetManager::getFilteredPresets()
{
    applyLibraryChanges();

    const juce::String dirName = directoryFilter != nullptr ? directoryFilter->name : juce::String ("ALL");
    // Listed names are upper-cased by upperCaseName: the search text, upper-cased the same way,
    // is found in their bytes without making a lower-cased copy of each of thousands of names.
    const auto search = upperCaseName (searchText);
    const char* const searchBytes = search.toRawUTF8();

    // Every preset lists "ALL" first among its directory names: that filter passes them all
    // without a look at the names of each of thousands of presets.
    const bool everyDirectory = dirName == "ALL";

    const std::lock_guard<std::recursive_mutex> lock (listLock);
    std::vector<Preset*> taken;
    for (auto* preset : presets)
    {
        if (! everyDirectory && ! isListedIn (*preset, dirName))
            continue;

        if (! categoryFilter.empty())
        {
            const bool anyCategory = std::any_of (categoryFilter.begin(), categoryFilter.end(), [preset] (const juce::String& c)
                                                  { return std::find (preset->categories.begin(), preset->categories.end(), c)
                                                           != preset->categories.end(); });
            if (! anyCategory)
                continue;
        }

        if (search.isNotEmpty() && std::strstr (preset->name.toRawUTF8(), searchBytes) == nullptr)
            continue;

        taken.push_back (preset);
    }
    return taken;
}

std::vector<juce::String> PresetManager::getPresetCategories (const Preset* preset)
{
    const std::lock_guard<std::recursive_mutex> lock (listLock);
    return preset != nullptr ? preset->categories : std::vector<juce::String>();
}

bool PresetManager::performDeferredSort()
{
    if (! needsSort)
        return true;

    std::unique_lock<std::recursive_mutex> lock (listLock, std::try_to_lock);
    if (! lock.owns_lock())
        return false;

    std::stable_sort (presets.begin(), presets.end(), presetLess);
    needsSort = false;
    return true;
}

namespace
{
// Byte-wise: the paths share the long prefix of the folder, which a comparison letter by letter
// would decode again for each of thousands of presets.
bool isUserPresetOf (const Preset* preset, const char* path) noexcept
{
    return preset->kind == PresetKind::User && std::strcmp (preset->file.toRawUTF8(), path) == 0;
}
} // namespace

void PresetManager::listUserPreset (const juce::String& path, std::vector<juce::String> categories)
{
    const std::lock_guard<std::recursive_mutex> lock (listLock);
    const char* const rawPath = path.toRawUTF8();
    const auto presetName = upperCaseName (presetNameFromFile (juce::File (path)));
    for (auto at = firstListedNamed (presetName); at != presets.end() && (*at)->name == presetName; ++at)
    {
        if (isUserPresetOf (*at, rawPath))
        {
            (*at)->categories = std::move (categories);
            return;
        }
    }
    auto* added = Preset::createUserPreset (path, presetName, userDirectory, std::move (categories));
    presets.insert (std::upper_bound (presets.begin(), presets.end(), added, presetLess), added);
}

void PresetManager::unlistUserPreset (const juce::String& path, bool retire)
{
    Preset* gone = nullptr;
    {
        const std::lock_guard<std::recursive_mutex> lock (listLock);
        const char* const rawPath = path.toRawUTF8();
        const auto presetName = upperCaseName (presetNameFromFile (juce::File (path)));
        auto found = firstListedNamed (presetName);
        while (found != presets.end() && (*found)->name == presetName && ! isUserPresetOf (*found, rawPath))
            ++found;
        if (found == presets.end() || (*found)->name != presetName)
            return;
        gone = *found;
        presets.erase (found);
    }

    forgetUnlisted (gone);
    if (! retire)
    {
        delete gone;
        return;
    }
    if (gone->directory != nullptr)
    {
        auto& listed = gone->directory->presets;
        listed.erase (std::remove (listed.begin(), listed.end(), gone), listed.end());
    }
    retiredPresets.push_back (gone);
}

void PresetManager::forgetUnlisted (const Preset* gone)
{
    if (currentPreset == gone)
    {
        // Its file is gone: the sound plays on, stored nowhere.
        setCurrentPreset (nullptr, gone->name);
        modified = true;
        presetChanged = true;
    }
    if (selectedPreset == gone)
        selectedPreset = nullptr;
}

void PresetManager::applyLibraryChanges()
{
    applyRefreshFound();
    bool added = false;
    for (auto& change : libraryChanges.take())
    {
        if (change.removed)
        {
            unlistUserPreset (change.path, true);
            continue;
        }
        added = true;
        listUserPreset (change.path, std::move (change.categories));
    }
    // A preset new to this instance may be one the stored favourites name.
    if (added && delegate != nullptr)
        delegate->loadFavourites();
}

void PresetManager::LibraryChanges::userPresetSaved (const juce::String& path, const std::vector<juce::String>& categories)
{
    {
        const std::lock_guard<std::mutex> hold (lock);
        pending.push_back ({ path, false, categories });
    }
    manager.listChanged = true;
}

void PresetManager::LibraryChanges::userPresetRemoved (const juce::String& path)
{
    {
        const std::lock_guard<std::mutex> hold (lock);
        pending.push_back ({ path, true, {} });
    }
    manager.listChanged = true;
}

std::vector<PresetManager::LibraryChanges::Change> PresetManager::LibraryChanges::take()
{
    const std::lock_guard<std::mutex> hold (lock);
    return std::exchange (pending, {});
}
