#include "presets/PresetFileListing.h"

#include "platform/UnicodeText.h"

#include <cerrno>

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

std::vector<juce::File> listPresetFiles (const juce::File& folder, const juce::String& extension)
{
    std::vector<juce::File> files;
    // The folder's path is already in the form juce::File keeps, and a name read from it holds
    // no separator and is never "." or "..": joined, they need none of the parsing the File
    // constructor does (a search of the whole path for "./", the most of listing thousands).
    const auto parent = folder.getFullPathName() == "/" ? folder.getFullPathName() : folder.getFullPathName() + "/";
    DIR* directory = ::opendir (folder.getFullPathName().toRawUTF8());
    if (directory == nullptr)
        return files;
    // As JUCE's iterator matches: fnmatch without regard to case, a leading dot matched by "*".
    const auto wildcard = ("*." + extension).toStdString();
    while (const auto* entry = ::readdir (directory))
    {
        if (::fnmatch (wildcard.c_str(), entry->d_name, FNM_CASEFOLD) != 0 || ! UnicodeText::juceStringCanHold (entry->d_name))
            continue;
        const juce::String name (juce::CharPointer_UTF8 (entry->d_name));
        const juce::String path = parent + name;
        // A folder, or a link to one, is left out, and so is a link that leads nowhere (it is
        // no preset, and a load could only say that its file is gone); as with the iterator, an
        // entry that cannot be looked at for another reason counts as a file.
        if (entry->d_type == DT_DIR)
            continue;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)
        {
            struct stat info {};
            if (::stat (path.toRawUTF8(), &info) == 0 ? S_ISDIR (info.st_mode) : errno == ENOENT && entry->d_type == DT_LNK)
                continue;
        }
        files.push_back (juce::File::createFileWithoutCheckingPath (path));
    }
    ::closedir (directory);
    return files;
}

juce::File findFolderFile (const juce::File& folder, const std::function<bool (const char*)>& matches)
{
    DIR* directory = ::opendir (folder.getFullPathName().toRawUTF8());
    if (directory == nullptr)
        return {};
    juce::File found;
    while (const auto* entry = ::readdir (directory))
    {
        if (entry->d_type == DT_DIR || ! UnicodeText::juceStringCanHold (entry->d_name) || ! matches (entry->d_name))
            continue;
        const auto file = folder.getChildFile (juce::String (juce::CharPointer_UTF8 (entry->d_name)));
        // As with JUCE's iterator: a link to a folder is left out, an entry that cannot be looked
        // at (a broken link) counts as a file.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)
        {
            struct stat info {};
            if (::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode))
                continue;
        }
        found = file;
        break;
    }
    ::closedir (directory);
    return found;
}
