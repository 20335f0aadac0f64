// Loading, selecting, filtering and the category check of the preset manager; construction,
// folders and scans are in PresetManager.cpp, saving and deleting in PresetManagerSaving.cpp,
// favourites in PresetManagerFavourites.cpp.
#include "presets/PresetManager.h"

#include "presets/PresetFileListing.h"
#include "platform/UnicodeText.h"
#include "platform/UntrustedXml.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <iostream>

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
    for (auto* preset : presets)
    {
        if (preset->name != target)
            continue;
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

std::vector<Preset*> PresetManager::getFilteredPresets()
{
    applyLibraryChanges();

    const juce::String dirName = directoryFilter != nullptr ? directoryFilter->name : juce::String ("ALL");
    const auto search = UnicodeText::composed (searchText).toLowerCase();

    const std::lock_guard<std::recursive_mutex> lock (listLock);
    std::vector<Preset*> taken;
    for (auto* preset : presets)
    {
        const auto& names = preset->directoryNames;
        if (std::find (names.begin(), names.end(), dirName) == names.end())
            continue;

        if (! categoryFilter.empty())
        {
            const bool anyCategory = std::any_of (categoryFilter.begin(), categoryFilter.end(), [preset] (const juce::String& c)
                                                  { return std::find (preset->categories.begin(), preset->categories.end(), c)
                                                           != preset->categories.end(); });
            if (! anyCategory)
                continue;
        }

        if (search.isNotEmpty() && ! preset->name.toLowerCase().contains (search))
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

void PresetManager::checkCategories()
{
    struct Visit
    {
        Preset* preset;
        int kind;
        juce::String file;
    };

    std::vector<Visit> visits;
    {
        const std::lock_guard<std::recursive_mutex> lock (listLock);
        for (auto* preset : presets)
            visits.push_back ({ preset, preset->kind, preset->file });
    }

    int visitIndex = 0;
    for (const auto& visit : visits)
    {
        if (categoryCheckHook)
            categoryCheckHook (visitIndex++);
        if (visit.kind != PresetKind::Archive)
        {
            std::vector<juce::String> categories;
            SharedPresetLibrary::FileStamp stamp;
            const bool onDisk = visit.file.isNotEmpty() && juce::File::isAbsolutePath (visit.file);
            if (onDisk)
            {
                // Read only when no instance of the process has read the file as it is now.
                stamp = SharedPresetLibrary::stampOf (visit.file);
                auto known = sharedLibrary->findCategories (visit.file, stamp);
                categories = known ? std::move (*known) : sharedLibrary->readCategories (visit.file);
            }

            // The preset may have been deleted by a rescan meanwhile: store only into a preset
            // that is still listed with the file that was read, and only while the file is as it
            // was read (a save over it meanwhile has set the categories it wrote).
            const std::lock_guard<std::recursive_mutex> lock (listLock);
            if (! onDisk || SharedPresetLibrary::stampOf (visit.file) == stamp)
            {
                for (auto* preset : presets)
                {
                    if (preset == visit.preset && preset->kind == visit.kind && preset->file == visit.file)
                    {
                        preset->categories = std::move (categories);
                        break;
                    }
                }
            }
        }

        if (! running)
            break;
    }

    std::cout << "finished checking categories" << std::endl;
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
    for (auto* preset : presets)
    {
        if (isUserPresetOf (preset, rawPath))
        {
            preset->categories = std::move (categories);
            return;
        }
    }
    auto* added = Preset::createUserPreset (path, upperCaseName (presetNameFromFile (juce::File (path))), userDirectory,
                                            std::move (categories));
    presets.insert (std::upper_bound (presets.begin(), presets.end(), added, presetLess), added);
}

void PresetManager::unlistUserPreset (const juce::String& path, bool retire)
{
    Preset* gone = nullptr;
    {
        const std::lock_guard<std::recursive_mutex> lock (listLock);
        const char* const rawPath = path.toRawUTF8();
        const auto found = std::find_if (presets.begin(), presets.end(), [rawPath] (const Preset* preset)
                                         { return isUserPresetOf (preset, rawPath); });
        if (found == presets.end())
            return;
        gone = *found;
        presets.erase (found);
    }

    if (currentPreset == gone)
    {
        // Its file is gone: the sound plays on, stored nowhere.
        setCurrentPreset (nullptr, gone->name);
        modified = true;
        presetChanged = true;
    }
    if (selectedPreset == gone)
        selectedPreset = nullptr;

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

void PresetManager::applyLibraryChanges()
{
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

void PresetManager::refreshUserPresets()
{
    applyLibraryChanges();

    // The same files a scan lists: the Presets folder, then the old place's presets of other names.
    std::vector<juce::String> paths;
    juce::StringArray names;
    const auto folder = getUserFolder ("Presets");
    const auto root = getUserFolder ({});
    for (const auto& place : { folder, root })
    {
        if (place.getFullPathName().isEmpty() || ! place.isDirectory())
            continue;
        const bool isRoot = place == root;
        for (const auto& file : listPresetFiles (place, juce::String (presetExtension)))
        {
            if (isInterruptedSaveName (presetNameFromFile (file)))
                continue;
            const auto name = upperCaseName (presetNameFromFile (file));
            if (isRoot && names.contains (name))
                continue;
            if (! isRoot)
                names.add (name);
            paths.push_back (file.getFullPathName());
        }
    }

    struct PathHash
    {
        std::size_t operator() (const juce::String& path) const noexcept { return (std::size_t) path.hashCode64(); }
    };
    const std::unordered_set<juce::String, PathHash> onDisk (paths.begin(), paths.end());
    std::unordered_map<juce::String, Preset*, PathHash> listed;
    std::vector<juce::String> gone;
    {
        const std::lock_guard<std::recursive_mutex> lock (listLock);
        for (auto* preset : presets)
        {
            if (preset->kind != PresetKind::User)
                continue;
            if (onDisk.count (preset->file) == 0)
                gone.push_back (preset->file);
            else
                listed.emplace (preset->file, preset);
        }
    }
    for (const auto& path : gone)
        unlistUserPreset (path, true);
    for (const auto& path : paths)
    {
        auto known = sharedLibrary->findCategories (path, SharedPresetLibrary::stampOf (path));
        auto categories = known ? std::move (*known) : sharedLibrary->readCategories (path);
        const auto found = listed.find (path);
        if (found == listed.end())
        {
            listUserPreset (path, std::move (categories));
            continue;
        }
        const std::lock_guard<std::recursive_mutex> lock (listLock);
        found->second->categories = std::move (categories);
    }
    listChanged = true;
}
