// The favourites of the preset manager: the marks, and the favourites text the processor stores
// in the settings file that every instance shares.
#include "presets/PresetManager.h"

#include "presets/FavouritesText.h"

#include <algorithm>
#include <optional>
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

// The name a user preset file of that name is listed under; nothing for a text no file name can be.
std::optional<juce::String> listedNameOfFile (const juce::String& fileName)
{
    if (fileName.isEmpty() || fileName.containsChar ('/'))
        return std::nullopt;
    return upperCaseName (presetNameFromFile (juce::File::createFileWithoutCheckingPath ("/" + fileName)));
}

// The listed presets the lines of the favourites text name, found by binary searches of the list,
// which is kept in presetLess order ("DEFAULT" first, then by name): a text of a few favourites
// costs as much with a hundred thousand presets as with a hundred.
class FavouriteLookup
{
public:
    using Position = std::vector<Preset*>::iterator;

    FavouriteLookup (std::vector<Preset*>& listed, std::function<Position (const juce::String& name)> firstNamed)
        : presets (listed), firstListedNamed (std::move (firstNamed))
    {
    }

    // The presets the line names, in list order: for an exact line the first preset it names
    // exactly, for a plain line each one it names; none for a line of no listed preset.
    std::vector<Position> resolve (const FavouritesText::Line& line) const
    {
        std::vector<Position> found;
        if (line.exact)
        {
            // Every preset but a user preset by its name; a user preset by its file's name.
            const auto keep = [&found] (Position at)
            {
                if (found.empty() || at < found.front())
                    found.assign (1, at);
            };
            forEachNamed (line.key, [&] (Position at)
            {
                if ((*at)->kind != PresetKind::User && directoryNameOf (**at) == line.directory)
                    keep (at);
            });
            if (const auto listedName = listedNameOfFile (line.key))
                forEachNamed (*listedName, [&] (Position at)
                {
                    if ((*at)->kind == PresetKind::User && directoryNameOf (**at) == line.directory
                        && juce::File ((*at)->file).getFileName() == line.key)
                        keep (at);
                });
            return found;
        }

        // A plain line is the directory's name, "/" and the preset's name, and either name may
        // hold a "/" of its own: every split of the line is looked at.
        const auto text = FavouritesText::plainLine (line.directory, line.key);
        for (int slash = text.indexOfChar ('/'); slash >= 0; slash = text.indexOfChar (slash + 1, '/'))
        {
            const auto directory = text.substring (0, slash);
            forEachNamed (text.substring (slash + 1), [&] (Position at)
            {
                if (directoryNameOf (**at) == directory)
                    found.push_back (at);
            });
        }
        std::sort (found.begin(), found.end());
        return found;
    }

    int countUserPresetsNamed (const juce::String& name) const
    {
        int count = 0;
        forEachNamed (name, [&count] (Position at) { count += (*at)->kind == PresetKind::User ? 1 : 0; });
        return count;
    }

private:
    // The listed presets of exactly that name, in list order: "DEFAULT", which the binary search
    // passes over, then the run the search finds.
    template <typename Visit>
    void forEachNamed (const juce::String& name, Visit&& visit) const
    {
        for (auto at = presets.begin(); at != presets.end() && (*at)->kind == PresetKind::Default; ++at)
            if ((*at)->name == name)
                visit (at);
        for (auto at = firstListedNamed (name); at != presets.end() && (*at)->name == name; ++at)
            visit (at);
    }

    std::vector<Preset*>& presets;
    std::function<Position (const juce::String& name)> firstListedNamed;
};

// The user preset files on disk, which another instance may have saved since this one listed
// its presets: looked up in the process's listings of the user folders. A folder that changed
// since the process listed it is listed again once, however many lines ask.
class UserPresetFilesOnDisk
{
public:
    explicit UserPresetFilesOnDisk (PresetManager& presetManager) : manager (presetManager) {}

    // Whether the file a stored user line names is on disk.
    bool has (const FavouritesText::Line& line)
    {
        const auto listedName = line.exact ? listedNameOfFile (line.key) : std::optional<juce::String> (line.key);
        if (! listedName)
            return false;
        for (auto& folder : folders)
            for (const auto& path : folder.pathsNamed (manager, *listedName))
                if ((! line.exact || juce::File (path).getFileName() == line.key) && juce::File (path).existsAsFile())
                    return true;
        return false;
    }

private:
    struct Folder
    {
        juce::File place;
        SharedPresetLibrary::FolderListing relisted;

        std::vector<juce::String> pathsNamed (PresetManager& library, const juce::String& name)
        {
            if (place.getFullPathName().isEmpty())
                return {};
            const juce::String extension (library.presetExtension);
            if (relisted == nullptr)
            {
                if (auto paths = library.sharedLibrary->findListedPaths (place, extension, name))
                    return std::move (*paths);
                relisted = library.sharedLibrary->listFolder (place, extension, [this, &extension]
                                                              { return listPresetFolder (place, extension); });
            }
            // In name order, as listFolder gives it.
            std::vector<juce::String> paths;
            auto at = std::lower_bound (relisted->begin(), relisted->end(), name, [] (const auto& file, const juce::String& wanted)
                                        { return file.name.compare (wanted) < 0; });
            for (; at != relisted->end() && at->name == name; ++at)
                paths.push_back (at->path);
            return paths;
        }
    };

    PresetManager& manager;
    Folder folders[2] { { manager.getUserFolder ("Presets"), nullptr }, { manager.getUserFolder ({}), nullptr } };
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

juce::String PresetManager::favouritesToStore (const juce::String& stored, const juce::StringArray& added, const juce::StringArray& removed)
{
    const TextSet removedSet (removed.begin(), removed.end());
    TextSet written;
    juce::StringArray lines;

    const std::lock_guard<std::recursive_mutex> lock (listLock);
    const FavouriteLookup lookup (presets, [this] (const juce::String& name) { return firstListedNamed (name); });
    const auto add = [&] (const Preset& preset)
    {
        const auto identity = favouriteIdentity (preset);
        if (removedSet.count (identity) != 0 || ! written.insert (identity).second)
            return;
        lines.add (favouriteLine (preset, preset.kind == PresetKind::User && lookup.countUserPresetsNamed (preset.name) > 1));
    };
    UserPresetFilesOnDisk onDisk (*this);

    // What is stored now, in its order, less this instance's removals; then its additions.
    for (const auto& storedLine : linesOf (stored))
    {
        const auto line = FavouritesText::parse (storedLine);
        if (! line)
            continue;
        const auto named = lookup.resolve (*line);
        for (auto at : named)
            add (**at);
        if (! named.empty())
            continue;
        // Not listed here: a user preset another instance saved since this one listed them
        // stays while its file is there; any other line drops out.
        const bool userLine = line->directory == userDirectory->name;
        const auto identity = line->exact ? FavouritesText::exactLine (line->directory, line->key) : storedLine;
        if (userLine && removedSet.count (identity) == 0 && written.insert (identity).second
            && onDisk.has (*line))
            lines.add (storedLine);
    }
    // The additions in list order, as the marks were collected.
    std::vector<FavouriteLookup::Position> additions;
    for (const auto& identity : added)
        if (const auto line = FavouritesText::parse (identity))
            for (auto at : lookup.resolve (*line))
                additions.push_back (at);
    std::sort (additions.begin(), additions.end());
    for (auto at : additions)
        add (**at);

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
    const std::lock_guard<std::recursive_mutex> lock (listLock);
    const FavouriteLookup lookup (presets, [this] (const juce::String& name) { return firstListedNamed (name); });
    // Lines no version writes, and lines of presets not listed, mark nothing.
    std::vector<FavouriteLookup::Position> marked;
    for (const auto& storedLine : linesOf (text))
        if (const auto line = FavouritesText::parse (storedLine))
            for (auto at : lookup.resolve (*line))
                marked.push_back (at);
    std::sort (marked.begin(), marked.end());
    marked.erase (std::unique (marked.begin(), marked.end()), marked.end());

    // Only a mark that changes is set, and the list is passed over once: it may hold a hundred
    // thousand presets.
    std::unordered_set<const Preset*> keep;
    for (auto at : marked)
        keep.insert (*at);
    for (auto* preset : presets)
        if (preset->favourite && keep.count (preset) == 0)
            preset->setFavourite (false);
    // What makeFavouritesText would give now, from the marked presets in list order.
    lastFavouritesText.clear();
    for (auto at : marked)
    {
        if (! (*at)->favourite)
            (*at)->setFavourite (true);
        lastFavouritesText << favouriteIdentity (**at) << "\n";
    }
}
