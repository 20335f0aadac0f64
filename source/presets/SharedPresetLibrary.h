#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

// What every instance of the process shares of the preset library, so that a second instance
// reads nothing the first has read already (the factory archive is shared through
// FactoryArchive):
// - the categories of the user's preset files, each kept with the file's stamp (modification
//   time, size and file identity) and read again only when the stamp changes;
// - the preset files of the user's folders with the names the list shows, listed again only
//   when a folder's stamp changes, so that an instance created next lists nothing;
// - the USER picture, decoded once, when an editor first shows it;
// - the instances to tell when one of them saves or deletes a user preset.
//
// One object per process, made when the first instance asks and released with the last, so a
// host that unloads the module leaves nothing behind. Every member may be called from any thread.
class SharedPresetLibrary
{
public:
    // What tells two versions of a file apart without reading it.
    struct FileStamp
    {
        bool exists = false;
        std::int64_t modifiedNs = 0;
        std::int64_t changedNs = 0;
        std::int64_t size = 0;
        std::uint64_t identity = 0;
        bool operator== (const FileStamp&) const = default;
    };
    static FileStamp stampOf (const juce::String& path);

    // An instance told of another instance's saves and deletes (on the saving thread: keep it short).
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void userPresetSaved (const juce::String& path, const std::vector<juce::String>& categories) = 0;
        virtual void userPresetRemoved (const juce::String& path) = 0;
    };

    static std::shared_ptr<SharedPresetLibrary> get();

    // The categories read from the file when it had this stamp; none when it has changed since,
    // or was never read.
    std::optional<std::vector<juce::String>> findCategories (const juce::String& path, const FileStamp& stamp);
    void storeCategories (const juce::String& path, const FileStamp& stamp, std::vector<juce::String> categories);
    // The categories last read from the file, whatever it holds now (the check corrects them).
    std::optional<std::vector<juce::String>> findLastCategories (const juce::String& path);
    // The file's categories, read from it only when no instance has read it as it is now. One
    // file is read at a time in the process, so instances checking at once read each file once.
    std::vector<juce::String> readCategories (const juce::String& path);

    // Steady time in nanoseconds, the clock of `since` below.
    static std::int64_t now();
    // What a background check stores: the categories and the stamp they were read with.
    struct StampedCategories
    {
        FileStamp stamp;
        std::vector<juce::String> categories;
        bool wasRead = false;  // parsed now, not known already
    };
    // The file's categories as it is now: taken without looking at the file when an instance of
    // the process stamped it at or after `since` (the moment the asking check began), else
    // stamped once and read only when it changed since it was last read.
    StampedCategories readCategoriesSince (const juce::String& path, std::int64_t since);
    // Whether the categories last stored for the file came with this stamp (a save meanwhile
    // stores the categories it wrote under a new stamp).
    bool isLastStamp (const juce::String& path, const FileStamp& stamp);

    // Called with the path before every preset file this library parses, on the reading thread.
    std::function<void (const juce::String& path)> readObserver;

    // A preset file of a folder as a scan lists it: its path and the name the list shows.
    struct ListedFile
    {
        juce::String path, name;
    };
    using FolderListing = std::shared_ptr<const std::vector<ListedFile>>;
    // The files `list` gives for the folder's presets of that extension, in name order, then path
    // order (as presetLess puts presets of one directory). `list` runs only when no instance of the
    // process has listed the folder as it is now: when its modification or change time or its
    // identity differ.
    FolderListing listFolder (const juce::File& folder, const juce::String& extension,
                              const std::function<std::vector<ListedFile>()>& list);
    // The paths of the folder's presets listed under that name, when the folder is as the process
    // last listed it; nothing when it changed since (one look at the folder, none at its files).
    std::optional<std::vector<juce::String>> findListedPaths (const juce::File& folder, const juce::String& extension,
                                                              const juce::String& name);
    static FileStamp folderStamp (const juce::File& folder);
    // After this process added (or removed) a preset file of the folder: when the listing was
    // current at folderBefore (stamped before the change), it notes the change and stays current,
    // so the next look-up in the folder needs no new listing.
    void noteListedFile (const juce::File& folder, const juce::String& extension, const FileStamp& folderBefore,
                         const ListedFile& file, bool removed);
    // For each file, the categories last read from it (none where it was never read), in one look.
    std::vector<std::vector<juce::String>> findLastCategories (const std::vector<const ListedFile*>& files);

    // The USER directory's picture, decoded on the first call.
    juce::Image getUserPresetsImage();

    void addListener (Listener* listener);
    void removeListener (Listener* listener);
    // Tells every other listener; `from` may be nullptr.
    void userPresetSaved (Listener* from, const juce::String& path, const std::vector<juce::String>& categories);
    void userPresetRemoved (Listener* from, const juce::String& path);

    // How many user files were parsed for their categories in this process's library.
    std::atomic<int> userFilesRead { 0 };
    // How many times a folder was listed for listFolder.
    std::atomic<int> foldersListed { 0 };

private:
    struct Entry
    {
        FileStamp stamp;
        std::vector<juce::String> categories;
        std::int64_t stampedAt = 0;
    };
    std::mutex lock;
    std::mutex readLock;
    // On the bytes: the paths share the long prefix of the presets folder, which hashing or
    // comparing letter by letter would decode again for every one of thousands of lookups.
    struct PathHash
    {
        std::size_t operator() (const juce::String& path) const noexcept
        {
            const char* bytes = path.toRawUTF8();
            return std::hash<std::string_view>() (std::string_view (bytes, std::strlen (bytes)));
        }
    };
    struct SamePath
    {
        bool operator() (const juce::String& a, const juce::String& b) const noexcept
        {
            return std::strcmp (a.toRawUTF8(), b.toRawUTF8()) == 0;
        }
    };
    std::unordered_map<juce::String, Entry, PathHash, SamePath> userFiles;
    struct Listing
    {
        FileStamp stamp;
        FolderListing files;
        // This process's own changes since `files` was made, few and kept apart from it.
        std::vector<ListedFile> added;
        std::vector<juce::String> removed;
    };
    std::mutex listingLock;
    std::unordered_map<juce::String, Listing, PathHash, SamePath> folderListings;
    juce::Image userPresetsImage;
    std::mutex listenersLock;
    std::vector<Listener*> listeners;
};
