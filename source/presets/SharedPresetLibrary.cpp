/*
 * Caches what the process has learned about preset files and folders, and tells the other
 * instances about saves and deletes. Each cached item is kept with a stamp of its file or folder,
 * and a look-up that gets a different stamp goes back to the disk. Folder listings, categories and
 * listeners have separate mutexes, so work on one does not hold up the others. A fourth, readLock,
 * is held across the parsing of a file and is taken before the categories' lock, an order that has
 * to be kept to avoid a deadlock.
 */
#include "presets/SharedPresetLibrary.h"

#include "presets/FactoryResources.h"
#include "presets/PresetParser.h"
#include "platform/UnicodeText.h"
#include "platform/UntrustedXml.h"

#include <algorithm>
#include <chrono>

#if JUCE_LINUX || JUCE_MAC
 #include <sys/stat.h>
#endif

SharedPresetLibrary::FileStamp SharedPresetLibrary::stampOf (const juce::String& path)
{
    FileStamp stamp;
#if JUCE_LINUX
    struct stat info {};
    // A missing file and anything that is not a regular file both return the default stamp, with
    // exists false.
    if (::stat (path.toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return stamp;
    stamp.exists = true;
    // Widened before multiplying, so that a narrow time type cannot overflow. 1,700,000,000
    // seconds become 1.7e18 nanoseconds, well within the 9.2e18 an int64 holds.
    stamp.modifiedNs = (std::int64_t) info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec;
    // The change time also moves when a program writes the file and then sets its modification
    // time back. The inode below tells apart a file that was replaced by another.
    stamp.changedNs = (std::int64_t) info.st_ctim.tv_sec * 1000000000 + info.st_ctim.tv_nsec;
    stamp.size = (std::int64_t) info.st_size;
    stamp.identity = (std::uint64_t) info.st_ino;
#else
    const juce::File file (path);
    if (! file.existsAsFile())
        return stamp;
    stamp.exists = true;
    stamp.modifiedNs = file.getLastModificationTime().toMilliseconds() * 1000000;
    stamp.changedNs = file.getCreationTime().toMilliseconds() * 1000000;
    stamp.size = file.getSize();
#endif
    return stamp;
}

namespace
{
// What tells two versions of a folder's list of names apart: an entry added, removed or renamed
// changes its modification and change times.
SharedPresetLibrary::FileStamp folderStampOf (const juce::File& folder)
{
    SharedPresetLibrary::FileStamp stamp;
#if JUCE_LINUX
    struct stat info {};
    if (::stat (folder.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode))
        return stamp;
    stamp.exists = true;
    stamp.modifiedNs = (std::int64_t) info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec;
    stamp.changedNs = (std::int64_t) info.st_ctim.tv_sec * 1000000000 + info.st_ctim.tv_nsec;
    stamp.identity = (std::uint64_t) info.st_ino ^ ((std::uint64_t) info.st_dev << 40);
#else
    // Here exists stays false, so on these platforms listFolder lists at each call and
    // findListedPaths gives no answer.
    juce::ignoreUnused (folder);
#endif
    return stamp;
}

// By name, then by path: the order of a folder's listing.
bool listedFileLess (const SharedPresetLibrary::ListedFile& a, const SharedPresetLibrary::ListedFile& b) noexcept
{
    if (const int byName = UnicodeText::compareCodePoints (a.name, b.name); byName != 0)
        return byName < 0;
    return UnicodeText::compareCodePoints (a.path, b.path) < 0;
}
} // namespace

SharedPresetLibrary::FolderListing SharedPresetLibrary::listFolder (const juce::File& folder, const juce::String& extension,
                                                                    const std::function<std::vector<ListedFile>()>& list)
{
    // Stamped before it is listed: a change while it is listed makes the next stamp differ.
    const auto path = folder.getFullPathName() + "/*." + extension;
    const auto stamp = folderStampOf (folder);
    if (stamp.exists)
    {
        const std::lock_guard<std::mutex> hold (listingLock);
        const auto found = folderListings.find (path);
        if (found != folderListings.end() && found->second.stamp == stamp)
        {
            auto& listing = found->second;
            // The vector is shared and const, so callers can go on reading it without the lock,
            // even after the cache has moved on to a newer one.
            if (listing.added.empty() && listing.removed.empty())
                return listing.files;
            // The process's own saves and deletes joined in, once, for the instances to come.
            auto files = *listing.files;
            std::erase_if (files, [&listing] (const ListedFile& file)
                           { return std::find (listing.removed.begin(), listing.removed.end(), file.path) != listing.removed.end(); });
            // A path in `added` replaces its old entry instead of standing beside it. With files
            // A, B and C, B removed, and C and D added, the first pass leaves A and C, this one
            // leaves A, and the insert gives A, C and D.
            std::erase_if (files, [&listing] (const ListedFile& file)
                           { return std::any_of (listing.added.begin(), listing.added.end(), [&file] (const ListedFile& a) { return a.path == file.path; }); });
            files.insert (files.end(), listing.added.begin(), listing.added.end());
            std::stable_sort (files.begin(), files.end(), listedFileLess);
            listing = { stamp, std::make_shared<const std::vector<ListedFile>> (std::move (files)), {}, {} };
            return listing.files;
        }
    }

    // This runs without listingLock, so a slow folder does not block other look-ups. Two threads
    // may therefore list the same folder at once, and the one that finishes last sets the cache.
    auto files = list();
    ++foldersListed;
    std::stable_sort (files.begin(), files.end(), listedFileLess);
    auto listing = std::make_shared<const std::vector<ListedFile>> (std::move (files));
    if (stamp.exists)
    {
        const std::lock_guard<std::mutex> hold (listingLock);
        folderListings[path] = { stamp, listing, {}, {} };
    }
    return listing;
}

SharedPresetLibrary::FileStamp SharedPresetLibrary::folderStamp (const juce::File& folder)
{
    return folderStampOf (folder);
}

std::optional<std::vector<juce::String>> SharedPresetLibrary::findListedPaths (const juce::File& folder, const juce::String& extension,
                                                                               const juce::String& name)
{
    const auto stamp = folderStampOf (folder);
    // An empty optional means the process cannot tell and the folder has to be listed. An empty
    // vector is a real answer: no preset has that name.
    if (! stamp.exists)
        return std::nullopt;
    const std::lock_guard<std::mutex> hold (listingLock);
    const auto found = folderListings.find (folder.getFullPathName() + "/*." + extension);
    if (found == folderListings.end() || ! (found->second.stamp == stamp))
        return std::nullopt;
    const auto& listing = found->second;
    std::vector<juce::String> paths;
    const auto& files = *listing.files;
    // The binary search relies on the name order that listFolder gave the list. Files in `added`
    // are outside that order, so they are searched one by one below.
    auto at = std::lower_bound (files.begin(), files.end(), name, [] (const ListedFile& file, const juce::String& wanted)
                                { return file.name.compare (wanted) < 0; });
    for (; at != files.end() && at->name == name; ++at)
        if (std::find (listing.removed.begin(), listing.removed.end(), at->path) == listing.removed.end())
            paths.push_back (at->path);
    for (const auto& file : listing.added)
        if (file.name == name)
            paths.push_back (file.path);
    return paths;
}

void SharedPresetLibrary::noteListedFile (const juce::File& folder, const juce::String& extension, const FileStamp& folderBefore,
                                          const ListedFile& file, bool removed)
{
    const auto stampAfter = folderStampOf (folder);
    const std::lock_guard<std::mutex> hold (listingLock);
    const auto found = folderListings.find (folder.getFullPathName() + "/*." + extension);
    if (found == folderListings.end())
        return;
    auto& listing = found->second;
    // The listing was already out of date before this change, or the folder cannot be stamped.
    // Moving the stamp forward would hide what was missed, so the listing is dropped and the next
    // call lists again.
    if (! folderBefore.exists || ! (listing.stamp == folderBefore) || ! stampAfter.exists)
    {
        folderListings.erase (found);
        return;
    }
    listing.stamp = stampAfter;
    // The path leaves both lists before it enters one, so only its latest state counts. A file
    // saved, deleted and saved again ends up in `added` alone.
    std::erase_if (listing.added, [&file] (const ListedFile& a) { return a.path == file.path; });
    std::erase (listing.removed, file.path);
    if (removed)
        listing.removed.push_back (file.path);
    else
        listing.added.push_back (file);
}

std::vector<std::vector<juce::String>> SharedPresetLibrary::findLastCategories (const std::vector<const ListedFile*>& files)
{
    // Results match the input by position. A file that was never read gets an empty vector, just
    // like one read without categories.
    std::vector<std::vector<juce::String>> categories (files.size());
    const std::lock_guard<std::mutex> hold (lock);
    for (size_t i = 0; i < files.size(); ++i)
        if (const auto found = userFiles.find (files[i]->path); found != userFiles.end())
            categories[i] = found->second.categories;
    return categories;
}

std::shared_ptr<SharedPresetLibrary> SharedPresetLibrary::get()
{
    // Held only weakly here: the instances own it, and the last one to go releases it.
    static std::mutex creation;
    static std::weak_ptr<SharedPresetLibrary> current;
    // Without this lock, two first callers could each find the pointer expired and make a library
    // of their own.
    const std::lock_guard<std::mutex> hold (creation);
    auto library = current.lock();
    if (library == nullptr)
    {
        library = std::make_shared<SharedPresetLibrary>();
        current = library;
    }
    return library;
}

std::optional<std::vector<juce::String>> SharedPresetLibrary::findCategories (const juce::String& path, const FileStamp& stamp)
{
    if (! stamp.exists)
        return std::nullopt;
    const std::lock_guard<std::mutex> hold (lock);
    const auto found = userFiles.find (path);
    // A stamp that differs in any field counts as a change, even when the file's content is the
    // same.
    if (found == userFiles.end() || ! (found->second.stamp == stamp))
        return std::nullopt;
    return found->second.categories;
}

std::optional<std::vector<juce::String>> SharedPresetLibrary::findLastCategories (const juce::String& path)
{
    const std::lock_guard<std::mutex> hold (lock);
    const auto found = userFiles.find (path);
    if (found == userFiles.end())
        return std::nullopt;
    return found->second.categories;
}

void SharedPresetLibrary::storeCategories (const juce::String& path, const FileStamp& stamp, std::vector<juce::String> categories)
{
    const std::lock_guard<std::mutex> hold (lock);
    if (! stamp.exists)
    {
        // Forgetting a missing file keeps findLastCategories from returning categories for a
        // preset that is gone.
        userFiles.erase (path);
        return;
    }
    userFiles[path] = { stamp, std::move (categories), now() };
}

std::int64_t SharedPresetLibrary::now()
{
    // The steady clock does not jump when the system time is set. Its values compare only with
    // each other, not with the file times in a stamp.
    return std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

SharedPresetLibrary::StampedCategories SharedPresetLibrary::readCategoriesSince (const juce::String& path, std::int64_t since)
{
    {
        const std::lock_guard<std::mutex> hold (lock);
        // With `since` at 500, an entry stamped at 620 is taken as it is, while one stamped at 480
        // sends the call on to look at the file.
        if (const auto found = userFiles.find (path); found != userFiles.end() && found->second.stampedAt >= since)
            return { found->second.stamp, found->second.categories, false };
    }
    const std::lock_guard<std::mutex> reading (readLock);
    const auto stamp = stampOf (path);
    {
        // Another check may have stamped it while this one waited to read.
        const std::lock_guard<std::mutex> hold (lock);
        if (const auto found = userFiles.find (path); found != userFiles.end() && found->second.stamp == stamp && stamp.exists)
        {
            // The file is unchanged, so only the time of the look is renewed. Other instances
            // whose checks began before now can then skip theirs.
            found->second.stampedAt = now();
            return { stamp, found->second.categories, false };
        }
    }
    if (readObserver)
        readObserver (path);
    const auto document = stamp.exists ? UntrustedXml::parseFile (juce::File (path)) : nullptr;
    auto categories = PresetParser::readCategories (document.get());
    // The categories are copied here because the return below moves them out.
    storeCategories (path, stamp, categories);
    if (stamp.exists)
        ++userFilesRead;
    return { stamp, std::move (categories), stamp.exists };
}

bool SharedPresetLibrary::isLastStamp (const juce::String& path, const FileStamp& stamp)
{
    const std::lock_guard<std::mutex> hold (lock);
    const auto found = userFiles.find (path);
    // With nothing stored, only the stamp of a missing file agrees.
    return found == userFiles.end() ? ! stamp.exists : found->second.stamp == stamp;
}

std::vector<juce::String> SharedPresetLibrary::readCategories (const juce::String& path)
{
    // Taken before the cache is searched: a second caller for the same file waits here and then
    // finds what the first one stored.
    const std::lock_guard<std::mutex> reading (readLock);
    // Stamped before it is read: a change while it is read makes the next stamp differ.
    const auto stamp = stampOf (path);
    if (auto known = findCategories (path, stamp))
        return std::move (*known);
    if (readObserver)
        readObserver (path);
    const auto document = UntrustedXml::parseFile (juce::File (path), UntrustedXml::InvalidText::replace);
    auto categories = PresetParser::readCategories (document.get());
    storeCategories (path, stamp, categories);
    ++userFilesRead;
    return categories;
}

juce::Image SharedPresetLibrary::getUserPresetsImage()
{
    const std::lock_guard<std::mutex> hold (lock);
    // An image that fails to decode stays invalid and is tried again at the next call. The
    // returned juce::Image is a handle that shares its pixels with this one.
    if (! userPresetsImage.isValid())
        userPresetsImage = juce::ImageFileFormat::loadFrom (FactoryResources::userPresetsImage, FactoryResources::userPresetsImageSize);
    return userPresetsImage;
}

void SharedPresetLibrary::addListener (Listener* listener)
{
    const std::lock_guard<std::mutex> hold (listenersLock);
    listeners.push_back (listener);
}

void SharedPresetLibrary::removeListener (Listener* listener)
{
    const std::lock_guard<std::mutex> hold (listenersLock);
    // This waits for a notification in progress, so once it returns the listener is no longer
    // called and may be destroyed.
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

void SharedPresetLibrary::userPresetSaved (Listener* from, const juce::String& path, const std::vector<juce::String>& categories)
{
    // The lock is held during the callbacks and is not recursive. A listener that adds or removes
    // a listener, or announces a save or delete from inside its callback, would deadlock.
    const std::lock_guard<std::mutex> hold (listenersLock);
    for (auto* listener : listeners)
        if (listener != from)
            listener->userPresetSaved (path, categories);
}

void SharedPresetLibrary::userPresetRemoved (Listener* from, const juce::String& path)
{
    const std::lock_guard<std::mutex> hold (listenersLock);
    for (auto* listener : listeners)
        if (listener != from)
            listener->userPresetRemoved (path);
}
