// Loading, selecting, filtering, saving, deleting, favourites and the category check of the
// preset manager; construction, folders and scans are in PresetManager.cpp.
#include "presets/PresetManager.h"

#include "platform/UntrustedXml.h"

#include <algorithm>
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

bool PresetManager::selectPresetByName (juce::String presetName, bool load)
{
    stateSnapshot.cancelRequestedSelection();
    return selectPreset (presetName, load, false);
}

bool PresetManager::selectUserPresetByName (juce::String presetName, bool load)
{
    stateSnapshot.cancelRequestedSelection();
    return selectPreset (presetName, load, true);
}

void PresetManager::setCurrentPreset (Preset* preset)
{
    currentPreset = preset;
    stateSnapshot.setPresetName (preset != nullptr ? preset->name : juce::String ("Default"));
}

Preset* PresetManager::findListedPreset (const juce::String& presetName, bool userOnly)
{
    const auto target = presetName.toUpperCase();
    const std::lock_guard<std::recursive_mutex> lock (listLock);
    for (auto* preset : presets)
        if (preset->name == target && (! userOnly || preset->kind == PresetKind::User))
            return preset;
    return nullptr;
}

bool PresetManager::selectPreset (const juce::String& presetName, bool load, bool userOnly)
{
    Preset* found = findListedPreset (presetName, userOnly);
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
    const juce::String dirName = directoryFilter != nullptr ? directoryFilter->name : juce::String ("ALL");
    const auto search = searchText.toLowerCase();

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

bool PresetManager::isValidPresetName (const juce::String& presetName)
{
    if (presetName.trim().isEmpty())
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

    const auto wanted = (presetName + "." + juce::String (presetExtension)).toLowerCase();
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        if (entry.getFile().getFileName().toLowerCase() == wanted)
            return entry.getFile();
    return {};
}

juce::File PresetManager::getUserPresetFile (juce::String presetName)
{
    if (! isValidPresetName (presetName))
        return {};

    const auto folder = getUserFolder ("Presets");
    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return {};

    const auto existing = findPresetFileIgnoringCase (folder, presetName);
    if (existing != juce::File())
        return existing;
    return folder.getChildFile (presetName + "." + juce::String (presetExtension));
}

void PresetManager::deleteLegacyUserPreset (juce::String presetName)
{
    if (! isValidPresetName (presetName))
        return;
    const auto root = getUserFolder ({});
    const auto legacy = findPresetFileIgnoringCase (root, presetName);
    if (legacy != juce::File())
        legacy.deleteFile();
}

bool PresetManager::savePreset (juce::String presetName, std::vector<juce::String> presetCategories)
{
    if (delegate == nullptr || parser == nullptr)
        return false;

    const auto file = getUserPresetFile (presetName);
    if (file.getFullPathName().isEmpty() || file.isDirectory())
        return false;

    std::unique_ptr<juce::XmlElement> element (
        parser->writePreset (delegate->copyState(), delegate->getParameterList(), std::move (presetCategories)));
    if (element == nullptr)
        return false;

    // writeTo goes through a temporary file next to the target, so a failed write leaves the
    // old file (or no file) in place rather than an empty one.
    if (! element->writeTo (file) || ! file.existsAsFile() || file.getSize() <= 0)
        return false;

    deleteLegacyUserPreset (presetName);
    scanUserPresets();
    return true;
}

bool PresetManager::deletePreset (Preset* preset)
{
    if (preset == nullptr)
        return false;

    const auto folder = getUserFolder ("Presets");
    const auto root = getUserFolder ({});
    const auto presetName = preset->name;

    // A listed user preset is deleted through its own file, wherever it lies; other presets
    // are matched by name against the user Presets folder.
    juce::File target;
    if (preset->kind == PresetKind::User && preset->file.isNotEmpty())
    {
        const juce::File own (preset->file);
        if (own.existsAsFile() && (own.getParentDirectory() == folder || own.getParentDirectory() == root))
            target = own;
    }
    else if (isValidPresetName (presetName))
    {
        target = findPresetFileIgnoringCase (folder, presetName);
    }

    if (target == juce::File() || ! target.existsAsFile())
        return false;

    if (! target.deleteFile())
        return false;

    deleteLegacyUserPreset (presetName);
    scanUserPresets();
    setCurrentPreset (nullptr);
    selectedPreset = nullptr;
    saveFavourites();
    return true;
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

void PresetManager::saveFavourites()
{
    const juce::String text = makeFavouritesText();
    lastFavouritesText = text;
    if (delegate != nullptr)
        delegate->saveFavourites (text);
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
    for (auto* preset : presets)
    {
        preset->setFavourite (false);
        const auto directoryName = preset->directory != nullptr ? preset->directory->name : juce::String();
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

    for (const auto& visit : visits)
    {
        if (visit.kind != PresetKind::Archive)
        {
            std::vector<juce::String> categories;
            if (visit.file.isNotEmpty() && juce::File::isAbsolutePath (visit.file))
            {
                const auto document = UntrustedXml::parseFile (juce::File (visit.file));
                categories = PresetParser::readCategories (document.get());
            }

            // The preset may have been deleted by a rescan meanwhile: store only into a preset
            // that is still listed with the file that was read.
            const std::lock_guard<std::recursive_mutex> lock (listLock);
            for (auto* preset : presets)
            {
                if (preset == visit.preset && preset->kind == visit.kind && preset->file == visit.file)
                {
                    preset->categories = std::move (categories);
                    break;
                }
            }
        }

        juce::Thread::sleep (4);
        if (! running)
            break;
    }

    std::cout << "finished checking categories" << std::endl;
}
