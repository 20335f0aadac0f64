#include "presets/PresetManager.h"

#include "presets/FactoryResources.h"
#include "presets/PresetFileListing.h"
#include "platform/FolderProvider.h"
#include "platform/UnicodeText.h"
#include "platform/UntrustedXml.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace
{
// Far above the picture of a pack (a few hundred kilobytes).
constexpr size_t maxPackImageBytes = 16 << 20;

struct NameHash
{
    std::size_t operator() (const juce::String& name) const noexcept { return (std::size_t) name.hashCode64(); }
};
} // namespace

juce::String presetNameFromFile (const juce::File& presetFile)
{
    // Read from the path's own bytes: JUCE's decoding swallows the letters after a byte that is
    // not UTF-8, where here each such byte shows as U+FFFD; and a name copied from a system that
    // stores names decomposed reads as the same name typed here.
    const auto path = presetFile.getFullPathName();
    const char* bytes = path.toRawUTF8();
    const char* slash = std::strrchr (bytes, '/');
    const char* name = slash != nullptr ? slash + 1 : bytes;
    const char* dot = std::strrchr (name, '.');
    const size_t length = dot != nullptr && dot > name ? (size_t) (dot - name) : std::strlen (name);
    return UnicodeText::composed (UnicodeText::decodeUtf8 (name, length));
}

bool isInterruptedSaveName (const juce::String& nameWithoutExtension)
{
    // juce::TemporaryFile names the file "<target>_temp" + String::toHexString (random int),
    // and File::getNonexistentChildFile adds a number ("_2", or "2" after a letter) when that
    // name is taken. Most names have no "_temp": found in their bytes, not letter by letter.
    if (std::strstr (nameWithoutExtension.toRawUTF8(), "_temp") == nullptr)
        return false;
    const int marker = nameWithoutExtension.lastIndexOf ("_temp");
    if (marker <= 0)
        return false;
    const juce::String rest = nameWithoutExtension.substring (marker + 5);
    const juce::String hex = rest.upToFirstOccurrenceOf ("_", false, false);
    const juce::String number = rest.fromFirstOccurrenceOf ("_", false, false);
    if (hex.isEmpty() || hex.length() > 16 || ! hex.containsOnly ("0123456789abcdef"))
        return false;
    return ! rest.containsChar ('_') || (number.isNotEmpty() && number.containsOnly ("0123456789"));
}

std::vector<SharedPresetLibrary::ListedFile> listPresetFolder (const juce::File& folder, const juce::String& extension)
{
    // The files of interrupted saves are no presets.
    std::vector<SharedPresetLibrary::ListedFile> files;
    for (const auto& file : listPresetFiles (folder, extension))
    {
        const auto name = presetNameFromFile (file);
        if (! isInterruptedSaveName (name))
            files.push_back (SharedPresetLibrary::ListedFile { file.getFullPathName(), upperCaseName (name) });
    }
    return files;
}

PresetManager::PresetManager (std::string extension, const void* archive, size_t archiveSize,
                              std::string defaultName, PresetParser* presetParser)
    : parser (presetParser),
      presetExtension (std::move (extension)),
      defaultPresetName (std::move (defaultName)),
      archiveData (archive),
      archiveDataSize (archiveSize)
{
    sharedLibrary = SharedPresetLibrary::get();
    userDirectory = new PresetDirectory (DirectoryKind::User, {});
    auto* all = new PresetDirectory (DirectoryKind::All, {});
    auto* favourites = new PresetDirectory (DirectoryKind::Favourites, {});
    directories = { all, favourites, userDirectory };
    restoredSelection.apply = [this] { applyRequestedSelection(); };
    sharedLibrary->addListener (&libraryChanges);
}

PresetManager::~PresetManager()
{
    sharedLibrary->removeListener (&libraryChanges);
    restoredSelection.cancelPendingUpdate();
    running = false;
    for (auto& task : pendingTasks)
        if (task.valid())
            task.wait();
    pendingTasks.clear();

    // Every preset leaves its directory's list as it goes: emptied first, each leaves at once
    // instead of searching a list of thousands.
    for (auto* directory : directories)
        directory->presets.clear();
    for (auto* preset : presets)
        delete preset;
    presets.clear();
    for (auto* preset : retiredPresets)
        delete preset;
    retiredPresets.clear();
    for (auto* directory : directories)
        delete directory;
    directories.clear();
    delete parser;
}

bool PresetManager::ensureFolder (const juce::File& folder)
{
    if (folder.getFullPathName().isEmpty() || ! folder.exists())
        return folder.createDirectory().wasOk();
    return true;
}

juce::File PresetManager::getFactoryFolder (juce::String sub)
{
    // The factory folder lies inside the installed bundle and is never created or written.
    auto folder = FolderProvider::getFactoryFolder();
    if (folder.getFullPathName().isEmpty())
        return {};
    if (sub.isNotEmpty())
        folder = folder.getChildFile (sub);
    return folder.isDirectory() ? folder : juce::File();
}

juce::File PresetManager::getUserFolder (juce::String sub)
{
    // Only looked at: listing presets and tables must not make folders the user never asked
    // for (not even the documents folder, nor the home folder when HOME names none).
    const auto folder = FolderProvider::getUserFolder();
    if (folder.getFullPathName().isEmpty())
        return {};
    return sub.isEmpty() ? folder : folder.getChildFile (sub);
}

juce::File PresetManager::makeUserFolder (juce::String sub)
{
    auto folder = FolderProvider::getDocumentsFolder();
    if (folder.getFullPathName().isEmpty())
        return {};

    for (const auto& level : { FolderProvider::companyName, FolderProvider::productName, sub })
    {
        if (level.isEmpty())
            continue;
        folder = folder.getChildFile (level);
        if (! ensureFolder (folder))
            return {};
    }
    return folder;
}

void PresetManager::init (PresetManagerDelegate* presetDelegate, DSPKernel* kernel, juce::ValueTree initialState)
{
    delegate = presetDelegate;
    defaultState = initialState;
    attachKernel (kernel);

    if (sourceMode == PresetSourceMode::EmbeddedArchive)
    {
        factoryArchive = FactoryArchive::open (archiveData, archiveDataSize, juce::String (presetExtension));
        readFactoryArchive();
    }
    else if (sourceMode == PresetSourceMode::PackFolders)
    {
        scanPackFolders();
    }

    addDefaultPreset();
    // Names only: the categories no other instance has read come from the background check.
    scanUserPresetFiles (false);
    if (delegate != nullptr)
        delegate->loadFavourites();
    scanFactoryTables();
    scanUserTables();

    userDirectory->info.name = "User Presets";
    userDirectory->info.description = "Your own amazing presets!";
    // Decoded when an editor first shows it, once for the process.
    userDirectory->imageSource = [library = sharedLibrary] { return library->getUserPresetsImage(); };

    if (! defaultPresetName.empty())
        selectPresetByName (juce::String (defaultPresetName), true);

    pendingTasks.push_back (std::async (std::launch::async, [this]
                                        {
                                            nameBackgroundThread();
                                            checkCategories();
                                        })
                                .share());
}

void PresetManager::attachKernel (DSPKernel*) {}

void PresetManager::scanFactoryTables() {}

void PresetManager::scanUserTables() {}

std::unique_ptr<juce::XmlElement> PresetManager::parseArchiveEntry (int index)
{
    return factoryArchive != nullptr ? factoryArchive->parseEntry (index) : nullptr;
}

void PresetManager::readFactoryArchive()
{
    // The archive was read once for the process; the instance only makes its own list of it.
    PresetDirectory* current = nullptr;
    const auto extension = juce::String (presetExtension);

    for (int index = 0; index < factoryArchive->getNumEntries(); ++index)
    {
        const auto& entry = factoryArchive->getEntry (index);
        const auto& name = entry.filename;
        if (name.isEmpty() || name == "Presets/")
            continue;

        // A folder entry opens its pack; an entry that comes before its folder's entry still
        // belongs to the pack its path names.
        PresetDirectory* pack = packForArchivePath (name);
        if (entry.kind == FactoryArchive::EntryKind::Folder)
        {
            current = pack;
            continue;
        }
        if (pack != nullptr)
            current = pack;
        if (current == nullptr)
            continue;

        if (entry.kind == FactoryArchive::EntryKind::Preset)
        {
            auto presetName = name.dropLastCharacters (extension.length() + 1);
            for (int twice = 0; twice < 2; ++twice)
                if (presetName.containsChar ('/'))
                    presetName = presetName.fromFirstOccurrenceOf ("/", false, false);
            addArchivePreset (index, current, upperCaseName (presetName));
        }
        else if (entry.kind == FactoryArchive::EntryKind::PackInfo)
        {
            const auto document = parseArchiveEntry (index);
            current->info = parser->readPackInfo (document.get());
        }
        else if (entry.kind == FactoryArchive::EntryKind::PackImage)
        {
            current->image = entry.image;
        }
    }
}

PresetDirectory* PresetManager::packForArchivePath (const juce::String& path)
{
    // "Presets/<Pack>/" and the entries below it name the pack <PACK>; a top-level folder is
    // a pack of its own name; entries directly in "Presets/" or at the root name none.
    const juce::String folder = path.endsWithChar ('/') ? path.dropLastCharacters (1) : path.upToLastOccurrenceOf ("/", false, false);
    if (folder.isEmpty() || folder == "Presets")
        return nullptr;
    const juce::String packName = upperCaseName (folder.containsChar ('/') ? folder.fromFirstOccurrenceOf ("/", false, false) : folder);
    for (auto* directory : directories)
        if (directory->info.kind == DirectoryKind::Pack && directory->name == packName)
            return directory;
    auto* directory = new PresetDirectory (DirectoryKind::Pack, packName);
    directories.push_back (directory);
    return directory;
}

void PresetManager::addArchivePreset (int index, PresetDirectory* directory, juce::String presetName)
{
    auto* preset = new Preset (presetName, directory, { directory->name }, factoryArchive->getEntry (index).categories);
    preset->kind = PresetKind::Archive;
    preset->archiveIndex = index;
    const std::lock_guard<std::recursive_mutex> lock (listLock);
    presets.push_back (preset);
}

void PresetManager::scanPackFolders()
{
    const auto root = getFactoryFolder ("Presets");
    if (root.getFullPathName().isEmpty() || ! root.exists())
        return;

    for (const auto& folderEntry : juce::RangedDirectoryIterator (root, false, "*", juce::File::findDirectories))
    {
        const auto folder = folderEntry.getFile();
        if (! folder.isDirectory())
            continue;

        auto* directory = new PresetDirectory (folder.getFullPathName());
        directories.push_back (directory);

        for (const auto& fileEntry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        {
            const auto file = fileEntry.getFile();
            if (file.getFileName().endsWith ("." + juce::String (presetExtension)))
                addPackFilePreset (file, directory);
            else if (file.getFileName() == "packInfo.plist")
            {
                const auto document = UntrustedXml::parseFile (file, UntrustedXml::InvalidText::replace);
                directory->info = parser->readPackInfo (document.get());
            }
            else if (file.getFileName() == "packImage.png")
            {
                // Read like every other file: a pipe or device in its place is refused.
                juce::MemoryBlock bytes;
                if (UntrustedXml::readRegularFile (file, maxPackImageBytes, bytes))
                    directory->image = juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());
            }
        }
    }
}

void PresetManager::addPackFilePreset (const juce::File& presetFile, PresetDirectory* directory)
{
    auto* preset = new Preset (presetFile.getFullPathName(), upperCaseName (presetNameFromFile (presetFile)),
                               directory, { directory->name }, {});
    const std::lock_guard<std::recursive_mutex> lock (listLock);
    presets.push_back (preset);
}

void PresetManager::addDefaultPreset()
{
    const std::lock_guard<std::recursive_mutex> lock (listLock);
    std::stable_sort (directories.begin(), directories.end(), directoryLess);
    std::stable_sort (presets.begin(), presets.end(), presetLess);

    // Built without a directory so that it is never in a directory's list.
    auto* preset = new Preset ("DEFAULT", nullptr, {}, {});
    preset->directory = directories.front();
    presets.insert (presets.begin(), preset);
}

void PresetManager::removeUserPresets()
{
    const std::lock_guard<std::recursive_mutex> lock (listLock);
    // Out of the USER directory's list at once, not one by one as each goes.
    std::erase_if (userDirectory->presets, [] (const Preset* preset) { return preset->kind == PresetKind::User; });
    std::vector<Preset*> kept;
    kept.reserve (presets.size());
    for (auto* preset : presets)
    {
        if (preset->kind != PresetKind::User)
        {
            kept.push_back (preset);
            continue;
        }
        // scanUserPresets points these at the rescanned preset of the same file again.
        if (currentPreset == preset)
            currentPreset = nullptr;
        if (selectedPreset == preset)
            selectedPreset = nullptr;
        delete preset;
    }
    presets = std::move (kept);
}

void PresetManager::scanUserPresets()
{
    // A rescan rebuilds every user preset: the current and selected ones are found again by
    // their file, so that the header and the state keep naming what plays.
    const bool currentWasUser = currentPreset != nullptr && currentPreset->kind == PresetKind::User;
    const auto currentFile = currentWasUser ? currentPreset->file : juce::String();
    const auto currentName = currentWasUser ? currentPreset->name : juce::String();
    const auto selectedFile = selectedPreset != nullptr && selectedPreset->kind == PresetKind::User ? selectedPreset->file : juce::String();
    scanUserPresetFiles (true);

    const auto byFile = [this] (const juce::String& file) -> Preset*
    {
        const std::lock_guard<std::recursive_mutex> lock (listLock);
        for (auto* preset : presets)
            if (preset->kind == PresetKind::User && preset->file == file)
                return preset;
        return nullptr;
    };
    if (selectedFile.isNotEmpty())
        selectedPreset = byFile (selectedFile);
    if (currentWasUser)
    {
        if (auto* again = byFile (currentFile))
        {
            setCurrentPreset (again);
        }
        else
        {
            // Its file is gone: the sound plays on, stored nowhere.
            setCurrentPreset (nullptr, currentName);
            modified = true;
            presetChanged = true;
        }
    }

    if (delegate != nullptr)
        delegate->loadFavourites();
}

void PresetManager::scanUserPresetFiles (bool readChanged)
{
    removeUserPresets();

    // Either folder may be missing: nothing is made here.
    const auto folder = getUserFolder ("Presets");
    if (folder.getFullPathName().isEmpty())
        return;

    // A folder another instance of the process has listed as it is now is not listed again; a
    // rescan lists it whatever its stamp says.
    const juce::String extension (presetExtension);
    const auto list = [&extension] (const juce::File& place) { return listPresetFolder (place, extension); };
    const auto listed = [&] (const juce::File& place)
    {
        return readChanged ? std::make_shared<const std::vector<SharedPresetLibrary::ListedFile>> (list (place))
                           : sharedLibrary->listFolder (place, extension, [&] { return list (place); });
    };

    const auto inFolder = listed (folder);
    std::vector<const SharedPresetLibrary::ListedFile*> files;
    files.reserve (inFolder->size());
    for (const auto& file : *inFolder)
        files.push_back (&file);

    // The old place's presets, of names the Presets folder does not hold.
    SharedPresetLibrary::FolderListing inRoot;
    const auto root = getUserFolder ({});
    if (root.getFullPathName().isNotEmpty())
    {
        inRoot = listed (root);
        std::unordered_set<juce::String, NameHash> names;
        if (! inRoot->empty())
            for (const auto& file : *inFolder)
                names.insert (file.name);
        for (const auto& file : *inRoot)
            if (names.count (file.name) == 0)
                files.push_back (&file);
    }

    addUserPresets (files, readChanged);
}

void PresetManager::addUserPresets (const std::vector<const SharedPresetLibrary::ListedFile*>& files, bool readChanged)
{
    // At creation not even the files' stamps are taken: what the process read of them last is
    // shown until the background check has compared the stamps.
    std::vector<std::vector<juce::String>> categories;
    if (readChanged)
    {
        for (const auto* file : files)
        {
            auto known = sharedLibrary->findCategories (file->path, SharedPresetLibrary::stampOf (file->path));
            categories.push_back (known ? std::move (*known) : sharedLibrary->readCategories (file->path));
        }
    }
    else
    {
        categories = sharedLibrary->findLastCategories (files);
    }

    const std::lock_guard<std::recursive_mutex> lock (listLock);
    const auto listedBefore = (std::ptrdiff_t) presets.size();
    presets.reserve (presets.size() + files.size());
    for (size_t i = 0; i < files.size(); ++i)
        presets.push_back (Preset::createUserPreset (files[i]->path, files[i]->name, userDirectory, std::move (categories[i])));

    // A folder's listing comes in the list's order: when both parts are in order a merge puts
    // them together, else the whole list is sorted.
    const auto middle = presets.begin() + listedBefore;
    if (std::is_sorted (presets.begin(), middle, presetLess) && std::is_sorted (middle, presets.end(), presetLess))
        std::inplace_merge (presets.begin(), middle, presets.end(), presetLess);
    else
        std::stable_sort (presets.begin(), presets.end(), presetLess);
}

