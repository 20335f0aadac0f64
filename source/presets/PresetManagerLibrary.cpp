// Loading, selecting, filtering, saving, deleting and favourites of the preset manager;
// construction, folders and scans are in PresetManager.cpp, the background work in
// PresetManagerBackground.cpp.
#include "presets/PresetManager.h"

#include "platform/SafeFileWriter.h"
#include "presets/PresetFileListing.h"
#include "platform/UntrustedXml.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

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
        const auto document = UntrustedXml::parseFile (juce::File (preset->file));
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
        // Deleted or moved elsewhere (by another instance, or outside the product): that one
        // preset leaves the list, here and in the other instances; nothing else is read.
        if (preset->kind == PresetKind::User)
        {
            const auto gonePath = preset->file;
            unlistUserPreset (gonePath, true);
            sharedLibrary->storeCategories (gonePath, {}, {});
            sharedLibrary->userPresetRemoved (&libraryChanges, gonePath);
        }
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

void PresetManager::setCurrentPreset (Preset* preset, const juce::String& nameWhenNone)
{
    currentPreset = preset;
    stateSnapshot.setPresetName (preset != nullptr ? preset->name : nameWhenNone);
    stateSnapshot.setPresetLibrary (preset != nullptr && preset->kind == PresetKind::User ? PresetLibrary::user
                                    : preset != nullptr                                     ? PresetLibrary::factory
                                                                                            : juce::String());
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

std::vector<Preset*> PresetManager::getFilteredPresets()
{
    applyLibraryChanges();

    const juce::String dirName = directoryFilter != nullptr ? directoryFilter->name : juce::String ("ALL");
    // Listed names are upper-cased by upperCaseName: the search text, upper-cased the same way,
    // is found in their bytes without making a lower-cased copy of each of thousands of names.
    const auto search = upperCaseName (searchText);
    const char* const searchBytes = search.toRawUTF8();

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

bool PresetManager::isValidPresetName (const juce::String& presetName)
{
    if (presetName.trim().isEmpty())
        return false;
    if (nameBytes (presetName) > maximumNameBytes)
        return false;
    if (presetName.containsAnyOf ("/\\") || presetName.contains ("..") || presetName.startsWithChar ('.'))
        return false;
    // The scan would never list it: a save under this name would seem to succeed and vanish.
    if (isInterruptedSaveName (presetName))
        return false;
    for (auto p = presetName.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return false;
    return true;
}

juce::File PresetManager::findPresetFileIgnoringCase (const juce::File& folder, const juce::String& presetName)
{
    // Windows finds a preset file whatever the case of its name; on Linux the same file is
    // looked up ignoring case, so that "MY BASS" still means "My Bass.tvprs".
    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return {};

    const auto exact = folder.getChildFile (presetName + "." + juce::String (presetExtension));
    if (exact.existsAsFile())
        return exact;

    // Compared as the list shows names, so that "ÜBER" finds "über.tvprs" whatever the locale;
    // letter by letter, since a Save As with thousands of presets in the folder looks at each.
    const auto wanted = upperCaseName (presetName + "." + juce::String (presetExtension));
    return findFolderFile (folder, [&wanted] (const char* name) { return hasUpperCaseName (name, wanted); });
}

juce::File PresetManager::getUserPresetFile (juce::String presetName)
{
    if (! isValidPresetName (presetName))
        return {};

    const auto folder = getUserFolder ("Presets");
    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return {};

    const auto exact = folder.getChildFile (presetName + "." + juce::String (presetExtension));
    if (exact.existsAsFile())
        return exact;
    // The listed file of that name, whatever the case of its name, is found in the list; only a
    // name not listed has the folder read for a file that arrived since.
    const auto upperName = upperCaseName (presetName);
    {
        const std::lock_guard<std::recursive_mutex> lock (listLock);
        for (auto at = firstListedNamed (upperName); at != presets.end() && (*at)->name == upperName; ++at)
        {
            const juce::File listed ((*at)->file);
            if ((*at)->kind == PresetKind::User && listed.getParentDirectory() == folder && listed.existsAsFile())
                return listed;
        }
    }
    const juce::String extension (presetExtension);
    if (const auto paths = sharedLibrary->findListedPaths (folder, extension, upperName))
    {
        // The folder is as the process last listed it.
        for (const auto& path : *paths)
            if (juce::File (path).existsAsFile())
                return juce::File (path);
        return exact;
    }
    const auto existing = findPresetFileIgnoringCase (folder, presetName);
    return existing != juce::File() ? existing : exact;
}

juce::File PresetManager::deleteLegacyUserPreset (juce::String presetName)
{
    if (! isValidPresetName (presetName))
        return {};
    const auto root = getUserFolder ({});
    const auto legacy = findPresetFileIgnoringCase (root, presetName);
    if (legacy != juce::File() && legacy.deleteFile())
        return legacy;
    return {};
}

int PresetManager::nameBytes (const juce::String& presetName)
{
    return (int) presetName.getNumBytesAsUTF8();
}

juce::Result PresetManager::savePreset (juce::String presetName, std::vector<juce::String> presetCategories)
{
    const auto failed = [&presetName] (const juce::String& why)
    { return juce::Result::fail ("Could not save \"" + presetName + "\": " + why + "."); };

    if (delegate == nullptr || parser == nullptr)
        return failed ("the preset library is not ready");
    if (! isValidPresetName (presetName))
        return failed ("the name cannot become a file name");

    const auto folder = getUserFolder ("Presets");
    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return failed ("the Presets folder cannot be made");

    const auto file = getUserPresetFile (presetName);
    if (file.getFullPathName().isEmpty())
        return failed ("the name cannot become a file name");
    if (file.isDirectory())
        return failed ("a folder of that name is in the way");

    std::unique_ptr<juce::XmlElement> element (
        parser->writePreset (delegate->copyState(), delegate->getParameterList(), std::move (presetCategories)));
    if (element == nullptr)
        return failed ("the sound could not be written as a preset");

    const auto folderBefore = SharedPresetLibrary::folderStamp (folder);
    const auto text = element->toString();
    const juce::MemoryBlock data (text.toRawUTF8(), text.getNumBytesAsUTF8());

    // The file on disk must read back as the very preset that was written before it replaces
    // anything: a full disk or a failing device leaves the old preset as it was.
    const auto written = SafeFileWriter::write (file, data, [&element] (const juce::MemoryBlock& back)
    {
        const auto parsed = UntrustedXml::parse (back);
        if (parsed == nullptr || ! parsed->isEquivalentTo (element.get(), false))
            return juce::Result::fail ("the written preset does not read back as saved");
        return juce::Result::ok();
    });
    if (written.failed())
        return written;

    // The list changes in place, here and in every other instance: nothing is read again.
    const auto path = file.getFullPathName();
    sharedLibrary->noteListedFile (folder, juce::String (presetExtension), folderBefore,
                                   { path, upperCaseName (presetNameFromFile (file)) }, false);
    if (const auto legacy = deleteLegacyUserPreset (presetName); legacy != juce::File())
    {
        unlistUserPreset (legacy.getFullPathName(), false);
        sharedLibrary->storeCategories (legacy.getFullPathName(), {}, {});
        sharedLibrary->userPresetRemoved (&libraryChanges, legacy.getFullPathName());
    }
    auto categories = PresetParser::readCategories (element.get());
    sharedLibrary->storeCategories (path, SharedPresetLibrary::stampOf (path), categories);
    listUserPreset (path, categories);
    sharedLibrary->userPresetSaved (&libraryChanges, path, categories);
    if (delegate != nullptr)
        delegate->loadFavourites();
    // Saved over the preset that plays: it is what the file holds now.
    if (currentPreset != nullptr && juce::File (currentPreset->file) == file)
    {
        modified = false;
        presetChanged = true;
    }
    return juce::Result::ok();
}

juce::Result PresetManager::deletePreset (Preset* preset)
{
    if (preset == nullptr)
        return juce::Result::fail ("Could not delete: no preset is selected.");

    const auto folder = getUserFolder ("Presets");
    const auto root = getUserFolder ({});
    const auto presetName = preset->name;
    const auto failed = [&presetName] (const juce::String& why)
    { return juce::Result::fail ("Could not delete \"" + presetName + "\": " + why + "."); };

    if (preset->kind != PresetKind::User)
        return failed ("factory presets cannot be deleted");

    // A listed user preset is deleted through its own file, wherever it lies.
    juce::File target;
    if (preset->file.isNotEmpty())
    {
        const juce::File own (preset->file);
        if (own.existsAsFile() && (own.getParentDirectory() == folder || own.getParentDirectory() == root))
            target = own;
    }

    if (target == juce::File() || ! target.existsAsFile())
    {
        // Gone already (another instance, or the user in a file manager): the list says so.
        const auto gonePath = preset->file;
        unlistUserPreset (gonePath, false);
        sharedLibrary->storeCategories (gonePath, {}, {});
        sharedLibrary->userPresetRemoved (&libraryChanges, gonePath);
        if (currentPreset == nullptr)
            selectedPreset = nullptr;
        return failed ("its file is gone");
    }

    // Said from the error itself: asking the folder for write access answers yes to an account
    // whose rights ignore permissions, while an immutable or read-only folder still refuses it.
    const auto folderBefore = SharedPresetLibrary::folderStamp (folder);
    if (::unlink (target.getFullPathName().toRawUTF8()) != 0)
        return failed (SafeFileWriter::reasonFor (errno));
    sharedLibrary->noteListedFile (folder, juce::String (presetExtension), folderBefore,
                                   { target.getFullPathName(), upperCaseName (presetNameFromFile (target)) }, true);

    // The sound stays as it is, but it is no longer a stored preset: the state keeps its name
    // with the modified mark, so a new instance given this state does not claim "Default".
    const bool deletedWasCurrent = currentPreset == preset;
    // The deleted preset's favourite line goes from the stored favourites too.
    const auto marksBefore = makeFavouritesText();
    for (const auto& removed : { target, deleteLegacyUserPreset (presetName) })
    {
        if (removed == juce::File())
            continue;
        unlistUserPreset (removed.getFullPathName(), false);
        sharedLibrary->storeCategories (removed.getFullPathName(), {}, {});
        sharedLibrary->userPresetRemoved (&libraryChanges, removed.getFullPathName());
    }
    lastFavouritesText = marksBefore;
    if (deletedWasCurrent)
    {
        setCurrentPreset (nullptr, presetName);
        modified = true;
        presetChanged = true;
        selectedPreset = nullptr;
    }
    // Another preset that plays stays current: deleting a file does not change the sound.
    saveFavourites();
    return juce::Result::ok();
}

juce::String PresetManager::makeFavouritesText()
{
    juce::String text;
    const std::lock_guard<std::recursive_mutex> lock (listLock);
    for (auto* preset : presets)
        if (preset->favourite)
            text << (preset->directory != nullptr ? preset->directory->name : juce::String()) << "/" << preset->name << "\n";
    return text;
}

juce::String mergeFavouritesText (const juce::String& stored, const juce::String& before, const juce::String& now)
{
    // What is stored now, less the marks this instance removed since it last loaded or saved,
    // plus every mark this instance shows: the marks other instances added meanwhile stay.
    const auto lines = [] (const juce::String& text)
    {
        auto list = juce::StringArray::fromLines (text);
        list.removeEmptyStrings (false);
        return list;
    };
    const auto storedLines = lines (stored), beforeLines = lines (before), nowLines = lines (now);

    juce::StringArray merged;
    for (const auto& line : storedLines)
        if (! (beforeLines.contains (line) && ! nowLines.contains (line)))
            merged.addIfNotAlreadyThere (line);
    for (const auto& line : nowLines)
        merged.addIfNotAlreadyThere (line);

    juce::String text;
    for (const auto& line : merged)
        text << line << "\n";
    return text;
}

juce::Result PresetManager::saveFavourites()
{
    const juce::String now = makeFavouritesText();
    const juce::String before = lastFavouritesText;
    if (delegate == nullptr)
    {
        lastFavouritesText = now;
        return juce::Result::ok();
    }

    juce::String merged;
    const auto written = delegate->updateFavourites ([&] (const juce::String& stored)
    {
        merged = mergeFavouritesText (stored, before, now);
        return merged;
    });

    // A mark that could not be stored does not stay shown: after a restart it would be gone.
    // Either way the marks show what is stored, other instances' marks included.
    loadFavourites (written.wasOk() ? merged : before);
    if (written.failed())
        return juce::Result::fail ("Could not save the favourites. " + written.getErrorMessage());
    lastFavouritesText = makeFavouritesText();
    return written;
}

void PresetManager::saveFavouritesIfChanged()
{
    if (makeFavouritesText() != lastFavouritesText)
        saveFavourites();
}

void PresetManager::loadFavourites (const juce::String& text)
{
    // One line per favourite, split plainly: a quote in a preset name must not swallow the
    // lines after it. The directory name ends at the first "/"; the preset name may hold more.
    std::vector<FavouriteEntry> entries;
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        const int slash = line.indexOfChar ('/');
        if (slash > 0 && slash < line.length() - 1)
            entries.push_back ({ line.substring (0, slash), line.substring (slash + 1) });
    }

    const std::lock_guard<std::recursive_mutex> lock (listLock);
    static const juce::String noDirectory;
    for (auto* preset : presets)
    {
        // Only a mark there is is taken away: a pass over thousands of presets stays short.
        if (preset->favourite)
            preset->setFavourite (false);
        const auto& directoryName = preset->directory != nullptr ? preset->directory->name : noDirectory;
        for (const auto& entry : entries)
        {
            if (entry.presetName == preset->name && entry.directoryName == directoryName)
            {
                preset->setFavourite (true);
                break;
            }
        }
    }
    lastFavouritesText = makeFavouritesText();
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
