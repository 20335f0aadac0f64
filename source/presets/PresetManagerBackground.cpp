// The preset manager's background work: the category check started at start-up, and the refresh
// of the user presets asked for when the browser opens. Neither ever makes the message thread
// read, list or stamp a preset file: the message thread only takes in what they found.
#include "presets/PresetManager.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <iostream>
#include <unordered_map>
#include <unordered_set>

namespace
{
// On the bytes: the paths share the long prefix of the presets folder.
struct PathHash
{
    std::size_t operator() (const juce::String& path) const noexcept
    {
        const char* bytes = path.toRawUTF8();
        return std::hash<std::string_view>() (std::string_view (bytes, std::strlen (bytes)));
    }
};

bool isFileOnDisk (const juce::String& path)
{
    return path.isNotEmpty() && juce::File::isAbsolutePath (path);
}
} // namespace

void PresetManager::nameBackgroundThread()
{
    // Named, so that a host's thread list (and a profile) tells the library's work from the host's.
    pthread_setname_np (pthread_self(), "Tarvel presets");
}

void PresetManager::pauseBetweenReads()
{
    if (backgroundSleep)
        backgroundSleep (backgroundReadSpacingMs);
    else
        juce::Thread::sleep (backgroundReadSpacingMs);
}

std::vector<Preset*>::iterator PresetManager::firstListedNamed (const juce::String& upperName)
{
    return std::lower_bound (presets.begin(), presets.end(), upperName, [] (const Preset* listed, const juce::String& name)
                             { return listed->kind == PresetKind::Default || listed->name.compare (name) < 0; });
}

bool PresetManager::storeFoundCategories (const Preset* preset, const juce::String& presetName, const juce::String& path,
                                          std::vector<juce::String> categories)
{
    const std::lock_guard<std::recursive_mutex> lock (listLock);
    for (auto at = firstListedNamed (presetName); at != presets.end() && (*at)->name == presetName; ++at)
    {
        if ((preset != nullptr && *at != preset) || (*at)->file != path)
            continue;
        if ((*at)->categories != categories)
        {
            (*at)->categories = std::move (categories);
            categoriesFound = true;
        }
        return true;
    }
    return false;
}

void PresetManager::checkCategories()
{
    // What another instance's check stamped after this one began is as good as stamping it here.
    const auto began = SharedPresetLibrary::now();
    struct Visit
    {
        const Preset* preset;
        int kind;
        juce::String name, file;
    };
    std::vector<Visit> visits;
    {
        const std::lock_guard<std::recursive_mutex> lock (listLock);
        visits.reserve (presets.size());
        for (const auto* preset : presets)
            visits.push_back ({ preset, preset->kind, preset->name, preset->file });
    }

    for (size_t index = 0; index < visits.size(); ++index)
    {
        if (categoryCheckHook)
            categoryCheckHook ((int) index);
        const auto& visit = visits[index];
        // "DEFAULT" has no file and keeps no categories; archive presets were read at start-up.
        if (visit.kind != PresetKind::Archive && isFileOnDisk (visit.file))
        {
            auto found = sharedLibrary->readCategoriesSince (visit.file, began);
            // A save meanwhile has given the preset the categories it wrote, under a new stamp;
            // a preset taken off the list meanwhile is not found.
            const std::lock_guard<std::recursive_mutex> lock (listLock);
            if (sharedLibrary->isLastStamp (visit.file, found.stamp))
                storeFoundCategories (visit.preset, visit.name, visit.file, std::move (found.categories));
        }
        pauseBetweenReads();
        if (! running)
            break;
    }

    std::cout << "finished checking categories" << std::endl;
}

std::vector<SharedPresetLibrary::ListedFile> PresetManager::listUserFolders()
{
    // The Presets folder, then the old place's presets of names the Presets folder does not hold.
    const juce::String extension (presetExtension);
    std::vector<SharedPresetLibrary::ListedFile> files;
    const auto folder = getUserFolder ("Presets");
    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return files;
    // Through the process's listings, which this renews for the look-ups of later saves.
    const auto listed = [this, &extension] (const juce::File& place)
    { return *sharedLibrary->listFolder (place, extension, [&] { return listPresetFolder (place, extension); }); };
    files = listed (folder);
    const auto root = getUserFolder ({});
    if (root.getFullPathName().isEmpty())
        return files;
    auto inRoot = listed (root);
    if (inRoot.empty())
        return files;
    std::unordered_set<juce::String, PathHash> names;
    for (const auto& file : files)
        names.insert (file.name);
    for (auto& file : inRoot)
        if (names.count (file.name) == 0)
            files.push_back (std::move (file));
    return files;
}

void PresetManager::refreshUserPresets()
{
    applyLibraryChanges();
    // One refresh at a time: a browser opened again while one runs gets its result.
    if (refreshRunning.exchange (true))
        return;

    std::vector<ListedUserFile> listed;
    {
        const std::lock_guard<std::recursive_mutex> lock (listLock);
        for (const auto* preset : presets)
            if (preset->kind == PresetKind::User)
                listed.push_back ({ preset, preset->file });
    }

    // The check's task stays first; refreshes that ended make room.
    if (pendingTasks.size() > 1)
        pendingTasks.erase (std::remove_if (pendingTasks.begin() + 1, pendingTasks.end(), [] (const std::shared_future<void>& task)
                                            { return task.wait_for (std::chrono::seconds (0)) == std::future_status::ready; }),
                            pendingTasks.end());
    pendingTasks.push_back (std::async (std::launch::async, [this, listed = std::move (listed)]() mutable
                                        {
                                            nameBackgroundThread();
                                            refreshInBackground (std::move (listed));
                                            refreshRunning = false;
                                        })
                                .share());
}

void PresetManager::refreshInBackground (std::vector<ListedUserFile> listedBefore)
{
    const auto began = SharedPresetLibrary::now();
    auto onDisk = listUserFolders();
    if (! running)
        return;

    std::unordered_set<juce::String, PathHash> diskPaths, listedPaths;
    for (const auto& file : onDisk)
        diskPaths.insert (file.path);
    for (const auto& file : listedBefore)
        listedPaths.insert (file.path);

    auto found = std::make_unique<RefreshFound>();
    for (auto& file : listedBefore)
        if (diskPaths.count (file.path) == 0)
            found->removed.emplace_back (file.preset, std::move (file.path));
    static const juce::String user ("USER");
    for (const auto& file : onDisk)
    {
        if (listedPaths.count (file.path) != 0)
            continue;
        // Built here, with the categories the process last read; taken into a directory and
        // the list on the message thread.
        auto categories = sharedLibrary->findLastCategories (file.path);
        auto preset = std::make_unique<Preset> (file.path, file.name, nullptr, std::vector<juce::String> { user },
                                                categories ? std::move (*categories) : std::vector<juce::String>());
        preset->kind = PresetKind::User;
        found->added.push_back (std::move (preset));
    }
    std::sort (found->added.begin(), found->added.end(), [] (const auto& a, const auto& b) { return presetLess (a.get(), b.get()); });
    std::unordered_map<juce::String, Preset*, PathHash> pendingByPath;
    for (const auto& preset : found->added)
        pendingByPath.emplace (preset->file, preset.get());

    {
        // Replaces what an earlier refresh found and nobody took in: this one looked later.
        const std::lock_guard<std::mutex> hold (refreshLock);
        if (found->removed.empty() && found->added.empty())
        {
            refreshFound.reset();
        }
        else
        {
            refreshFound = std::move (found);
            listChanged = true;
        }
    }

    // Every listed file is stamped; those new or changed since the process read them are read,
    // spaced as the check's reads.
    for (const auto& file : onDisk)
    {
        if (! running)
            return;
        auto read = sharedLibrary->readCategoriesSince (file.path, began);
        {
            // Not taken in yet: the pending preset gets them (the message thread takes it in
            // under the same lock).
            const std::lock_guard<std::mutex> hold (refreshLock);
            const auto pending = pendingByPath.find (file.path);
            if (refreshFound != nullptr && pending != pendingByPath.end())
                pending->second->categories = read.categories;
            else
            {
                const std::lock_guard<std::recursive_mutex> lock (listLock);
                if (sharedLibrary->isLastStamp (file.path, read.stamp))
                    storeFoundCategories (nullptr, file.name, file.path, std::move (read.categories));
            }
        }
        if (read.wasRead)
            pauseBetweenReads();
    }
}

void PresetManager::applyRefreshFound()
{
    // Held until the presets are listed, so that categories read meanwhile reach them.
    std::unique_lock<std::mutex> hold (refreshLock);
    if (refreshFound == nullptr)
        return;
    const auto found = std::move (refreshFound);

    std::unordered_map<const Preset*, const juce::String*> gone;
    for (const auto& [preset, path] : found->removed)
        gone.emplace (preset, &path);

    std::vector<Preset*> removed;
    std::vector<Preset*> added;
    added.reserve (found->added.size());
    for (auto& preset : found->added)
    {
        preset->directory = userDirectory;
        added.push_back (preset.release());
    }
    {
        const std::lock_guard<std::recursive_mutex> lock (listLock);
        std::vector<Preset*> kept;
        kept.reserve (presets.size() + added.size());
        for (auto* preset : presets)
        {
            const auto match = gone.empty() || preset->kind != PresetKind::User ? gone.end() : gone.find (preset);
            if (match != gone.end() && preset->file == *match->second)
                removed.push_back (preset);
            else
                kept.push_back (preset);
        }
        // A file this instance listed itself since the refresh was asked for is listed once.
        std::vector<Preset*> merged;
        merged.reserve (kept.size() + added.size());
        std::merge (kept.begin(), kept.end(), added.begin(), added.end(), std::back_inserter (merged), presetLess);
        presets.clear();
        for (auto* preset : merged)
        {
            auto* before = presets.empty() ? nullptr : presets.back();
            if (before != nullptr && preset->kind == PresetKind::User && before->kind == PresetKind::User
                && before->file == preset->file && before->name == preset->name)
            {
                std::erase (added, preset);
                delete preset;
                continue;
            }
            presets.push_back (preset);
        }
    }

    auto& inDirectory = userDirectory->presets;
    if (! removed.empty())
    {
        const std::unordered_set<const Preset*> removedSet (removed.begin(), removed.end());
        std::erase_if (inDirectory, [&removedSet] (const Preset* preset) { return removedSet.count (preset) != 0; });
    }
    inDirectory.insert (inDirectory.end(), added.begin(), added.end());
    hold.unlock();

    for (auto* preset : removed)
    {
        forgetUnlisted (preset);
        // The browser's rows may still show it until the list is shown again.
        retiredPresets.push_back (preset);
    }
    listChanged = true;
    // A preset new to this instance may be one the stored favourites name.
    if (! added.empty() && delegate != nullptr)
        delegate->loadFavourites();
}
