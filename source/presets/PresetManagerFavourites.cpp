// The favourites of the preset manager: the marks, and the favourites text the processor stores
// in the settings file that every instance shares.
#include "presets/PresetManager.h"

#include "presets/FavouritesText.h"
#include "presets/PresetFileListing.h"

#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace
{
struct TextHash
{
    std::size_t operator() (const juce::String& text) const noexcept { return (std::size_t) text.hashCode64(); }
};
using TextSet = std::unordered_set<juce::String, TextHash>;

juce::StringArray linesOf (const juce::String& text)
{
    auto lines = juce::StringArray::fromLines (text);
    lines.removeEmptyStrings (false);
    return lines;
}

juce::String directoryNameOf (const Preset& preset)
{
    return preset.directory != nullptr ? preset.directory->name : juce::String();
}

// The listed presets by the lines that name them: exactly, and (several user presets whose
// names differ only in their files' case) by a plain line.
struct FavouriteLookup
{
    FavouriteLookup (const std::vector<Preset*>& presets, const std::function<juce::String (const Preset&)>& identity)
    {
        for (auto* preset : presets)
        {
            byIdentity.emplace (identity (*preset), preset);
            byPlainLine[FavouritesText::plainLine (directoryNameOf (*preset), preset->name)].push_back (preset);
        }
    }

    // The presets a stored line names; none for a line of no listed preset.
    std::vector<Preset*> resolve (const FavouritesText::Line& line) const
    {
        if (line.exact)
        {
            const auto found = byIdentity.find (FavouritesText::exactLine (line.directory, line.key));
            return found != byIdentity.end() ? std::vector<Preset*> { found->second } : std::vector<Preset*> {};
        }
        const auto found = byPlainLine.find (FavouritesText::plainLine (line.directory, line.key));
        return found != byPlainLine.end() ? found->second : std::vector<Preset*> {};
    }

    std::unordered_map<juce::String, Preset*, TextHash> byIdentity;
    std::unordered_map<juce::String, std::vector<Preset*>, TextHash> byPlainLine;
};
} // namespace

juce::String PresetManager::favouriteIdentity (const Preset& preset) const
{
    // A user preset is its own file; every other preset is its name in its directory.
    if (preset.kind == PresetKind::User)
        return FavouritesText::exactLine (directoryNameOf (preset), juce::File (preset.file).getFileName());
    return FavouritesText::exactLine (directoryNameOf (preset), preset.name);
}

juce::String PresetManager::favouriteLine (const Preset& preset, bool nameShared) const
{
    if (! nameShared && FavouritesText::fitsPlainLine (directoryNameOf (preset), preset.name))
        return FavouritesText::plainLine (directoryNameOf (preset), preset.name);
    return favouriteIdentity (preset);
}

juce::String PresetManager::makeFavouritesText()
{
    juce::String text;
    const std::lock_guard<std::recursive_mutex> lock (listLock);
    for (auto* preset : presets)
        if (preset->favourite)
            text << favouriteIdentity (*preset) << "\n";
    return text;
}

PresetManager::UserPresetFilesOnDisk PresetManager::listUserPresetFilesOnDisk()
{
    UserPresetFilesOnDisk onDisk;
    for (const auto& place : { getUserFolder ("Presets"), getUserFolder ({}) })
    {
        if (place.getFullPathName().isEmpty())
            continue;
        for (const auto& file : listPresetFiles (place, juce::String (presetExtension)))
        {
            onDisk.fileNames.add (file.getFileName());
            onDisk.listedNames.add (upperCaseName (presetNameFromFile (file)));
        }
    }
    return onDisk;
}

juce::String PresetManager::favouritesToStore (const juce::String& stored, const juce::StringArray& added, const juce::StringArray& removed)
{
    const TextSet removedSet (removed.begin(), removed.end());
    const TextSet addedSet (added.begin(), added.end());
    TextSet written;
    juce::StringArray lines;

    const std::lock_guard<std::recursive_mutex> lock (listLock);
    const FavouriteLookup lookup (presets, [this] (const Preset& p) { return favouriteIdentity (p); });
    std::unordered_map<juce::String, int, TextHash> userNames;
    for (auto* preset : presets)
        if (preset->kind == PresetKind::User)
            ++userNames[preset->name];
    const auto add = [&] (const Preset& preset)
    {
        const auto identity = favouriteIdentity (preset);
        if (removedSet.count (identity) != 0 || ! written.insert (identity).second)
            return;
        lines.add (favouriteLine (preset, preset.kind == PresetKind::User && userNames[preset.name] > 1));
    };

    // Listed once, when a stored user line names no listed preset.
    std::optional<TextSet> fileNamesOnDisk, namesOnDisk;
    const auto onDisk = [&] (const FavouritesText::Line& line)
    {
        if (! fileNamesOnDisk)
        {
            const auto files = listUserPresetFilesOnDisk();
            fileNamesOnDisk.emplace (files.fileNames.begin(), files.fileNames.end());
            namesOnDisk.emplace (files.listedNames.begin(), files.listedNames.end());
        }
        return (line.exact ? *fileNamesOnDisk : *namesOnDisk).count (line.key) != 0;
    };

    // What is stored now, in its order, less this instance's removals; then its additions.
    for (const auto& storedLine : linesOf (stored))
    {
        const auto line = FavouritesText::parse (storedLine);
        if (! line)
            continue;
        const auto named = lookup.resolve (*line);
        for (auto* preset : named)
            add (*preset);
        if (! named.empty())
            continue;
        // Not listed here: a user preset another instance saved since this one listed them
        // stays while its file is there; any other line drops out.
        const bool userLine = line->directory == userDirectory->name;
        const auto identity = line->exact ? FavouritesText::exactLine (line->directory, line->key) : storedLine;
        if (userLine && removedSet.count (identity) == 0 && written.insert (identity).second
            && onDisk (*line))
            lines.add (storedLine);
    }
    for (auto* preset : presets)
        if (addedSet.count (favouriteIdentity (*preset)) != 0)
            add (*preset);

    return lines.isEmpty() ? juce::String() : lines.joinIntoString ("\n") + "\n";
}

juce::Result PresetManager::saveFavourites()
{
    const auto now = linesOf (makeFavouritesText());
    const auto before = linesOf (lastFavouritesText);
    if (delegate == nullptr)
    {
        lastFavouritesText = makeFavouritesText();
        return juce::Result::ok();
    }

    // This instance's own change only: the marks other instances changed meanwhile stay theirs.
    const TextSet nowSet (now.begin(), now.end()), beforeSet (before.begin(), before.end());
    juce::StringArray added, removed;
    for (const auto& line : now)
        if (beforeSet.count (line) == 0)
            added.add (line);
    for (const auto& line : before)
        if (nowSet.count (line) == 0)
            removed.add (line);

    juce::String merged;
    const auto written = delegate->updateFavourites ([&] (const juce::String& stored)
    {
        merged = favouritesToStore (stored, added, removed);
        return merged;
    });
    if (written.failed())
        return juce::Result::fail ("Could not store the favourites; they are kept only until the plug-in is closed. "
                                   + written.getErrorMessage());
    loadFavourites (merged);
    return written;
}

void PresetManager::saveFavouritesIfChanged()
{
    if (makeFavouritesText() != lastFavouritesText)
        saveFavourites();
}

void PresetManager::loadFavourites (const juce::String& text)
{
    {
        const std::lock_guard<std::recursive_mutex> lock (listLock);
        const FavouriteLookup lookup (presets, [this] (const Preset& p) { return favouriteIdentity (p); });
        std::unordered_set<Preset*> marked;
        // Lines no version writes, and lines of presets not listed, mark nothing.
        for (const auto& storedLine : linesOf (text))
            if (const auto line = FavouritesText::parse (storedLine))
                for (auto* preset : lookup.resolve (*line))
                    marked.insert (preset);
        // Only a mark that changes is set: a pass over thousands of presets stays short.
        for (auto* preset : presets)
            if (const bool mark = marked.count (preset) != 0; preset->favourite != mark)
                preset->setFavourite (mark);
    }
    lastFavouritesText = makeFavouritesText();
}
