// Saving and deleting user presets: names that can become files, the listed preset's own file,
// the write that never loses the old file, and the clean-up of the old place of user presets.
#include "presets/PresetManager.h"

#include "platform/FileIdentity.h"
#include "platform/SafeFileWriter.h"
#include "platform/UnicodeText.h"
#include "platform/UntrustedXml.h"
#include "presets/PresetFileListing.h"

#include <cerrno>

#include <unistd.h>

namespace
{
juce::Result saveFailure (const juce::String& presetName, const juce::String& why)
{
    return juce::Result::fail ("Could not save \"" + presetName + "\": " + why + ".");
}
} // namespace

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
    const auto named = presetFilesNamed (folder, presetName);
    return named.empty() ? exact : named.front();
}

std::vector<juce::File> PresetManager::presetFilesNamed (const juce::File& folder, const juce::String& presetName)
{
    // The folder is read again only when it changed since the process last listed it: with
    // thousands of presets a listing costs more than a keystroke may.
    const juce::String extension (presetExtension);
    std::vector<juce::File> named;
    if (const auto paths = sharedLibrary->findListedPaths (folder, extension, upperCaseName (presetName)))
    {
        for (const auto& path : *paths)
            if (juce::File (path).existsAsFile())
                named.emplace_back (path);
        return named;
    }
    const auto wanted = upperCaseName (presetName + "." + extension);
    for (const auto& file : listPresetFiles (folder, extension))
        if (hasUpperCaseName (file.getFileName().toRawUTF8(), wanted))
            named.push_back (file);
    return named;
}

juce::File PresetManager::findFileToOverwrite (const juce::String& presetName, bool& oneOfSeveral)
{
    oneOfSeveral = false;
    if (! isValidPresetName (presetName))
        return {};

    // The Presets folder first; then the presets listed from the old place, which a save under
    // their name would otherwise replace without a word.
    const juce::String fileName = presetName + "." + juce::String (presetExtension);
    for (const bool oldPlace : { false, true })
    {
        const auto place = getUserFolder (oldPlace ? juce::String() : juce::String ("Presets"));
        if (place.getFullPathName().isEmpty() || ! place.isDirectory())
            continue;
        const auto isCandidate = [&] (const juce::File& file) { return ! oldPlace || findUserPreset (file) != nullptr; };
        const auto exact = place.getChildFile (fileName);
        if (exact.existsAsFile() && isCandidate (exact))
            return exact;
        std::vector<juce::File> named;
        for (const auto& file : presetFilesNamed (place, presetName))
            if (isCandidate (file))
                named.push_back (file);
        if (! named.empty())
        {
            oneOfSeveral = named.size() > 1;
            return named.front();
        }
    }
    return {};
}

juce::File PresetManager::deleteLegacyUserPreset (juce::String presetName, const juce::File& presetFile)
{
    if (! isValidPresetName (presetName))
        return {};
    const auto root = getUserFolder ({});
    const auto folder = getUserFolder ("Presets");
    // Compared on disk, not by path. A preset of the old place itself has no twin there: any
    // other file of its name is another listed preset. A Presets folder linked to the user
    // folder itself makes every file of the old place a listed preset of its own.
    if (! isSameFileOnDisk (presetFile.getParentDirectory(), folder) || isSameFileOnDisk (root, folder))
        return {};
    const auto legacy = findPresetFileIgnoringCase (root, presetName);
    // Never the file just written, whatever links lead to it.
    if (legacy == juce::File() || isSameFileOnDisk (legacy, presetFile))
        return {};
    if (legacy.deleteFile())
        return legacy;
    return {};
}

Preset* PresetManager::findUserPreset (const juce::File& file)
{
    const auto path = file.getFullPathName();
    const std::lock_guard<std::recursive_mutex> lock (listLock);
    for (auto* preset : presets)
        if (preset->kind == PresetKind::User && preset->file == path)
            return preset;
    return nullptr;
}

int PresetManager::nameBytes (const juce::String& presetName)
{
    return (int) presetName.getNumBytesAsUTF8();
}

juce::Result PresetManager::savePreset (juce::String presetName, std::vector<juce::String> presetCategories, juce::File* savedFile)
{
    const auto failed = [&presetName] (const juce::String& why) { return saveFailure (presetName, why); };

    if (delegate == nullptr || parser == nullptr)
        return failed ("the preset library is not ready");
    // A new file takes the composed form of the name, as lists show and compare it.
    presetName = UnicodeText::composed (presetName);
    if (! isValidPresetName (presetName))
        return failed ("the name cannot become a file name");

    const auto folder = makeUserFolder ("Presets");
    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return failed ("the Presets folder cannot be made");

    const auto file = getUserPresetFile (presetName);
    if (file.getFullPathName().isEmpty())
        return failed ("the name cannot become a file name");
    const auto written = writeUserPreset (file, presetName, std::move (presetCategories));
    if (written.wasOk() && savedFile != nullptr)
        *savedFile = file;
    return written;
}

juce::Result PresetManager::savePresetOver (const juce::File& file, std::vector<juce::String> presetCategories)
{
    const auto presetName = presetNameFromFile (file);
    if (delegate == nullptr || parser == nullptr)
        return saveFailure (presetName, "the preset library is not ready");
    // Only a user preset's place: the file comes from findFileToOverwrite.
    const auto parent = file.getParentDirectory();
    if (! file.hasFileExtension (juce::String (presetExtension))
        || ! (isSameFileOnDisk (parent, getUserFolder ("Presets")) || isSameFileOnDisk (parent, getUserFolder ({}))))
        return saveFailure (presetName, "its file is not in the Presets folder");
    return writeUserPreset (file, presetName, std::move (presetCategories));
}

juce::Result PresetManager::savePreset (Preset* preset)
{
    if (preset == nullptr)
        return juce::Result::fail ("Could not save: no preset is selected.");
    const auto presetName = preset->name;
    const auto failed = [&presetName] (const juce::String& why) { return saveFailure (presetName, why); };

    if (preset->kind != PresetKind::User)
        return failed ("factory presets cannot be overwritten, use SAVE AS... instead");
    // The listed file itself: a file of a similar name is another preset, and a file that is
    // gone is not written again in a place the user no longer lists.
    const juce::File own (preset->file);
    if (preset->file.isEmpty() || ! own.existsAsFile())
    {
        forgetUserPreset (preset->file, true);
        return failed ("its file is gone, so it is taken off the list");
    }
    if (delegate == nullptr || parser == nullptr)
        return failed ("the preset library is not ready");
    return writeUserPreset (own, presetNameFromFile (own), getPresetCategories (preset));
}

juce::Result PresetManager::writeUserPreset (const juce::File& file, const juce::String& legacyName,
                                             std::vector<juce::String> presetCategories)
{
    const auto& presetName = legacyName;
    const auto failed = [&presetName] (const juce::String& why) { return saveFailure (presetName, why); };

    if (file.isDirectory())
        return failed ("a folder of that name is in the way");

    std::unique_ptr<juce::XmlElement> element (
        parser->writePreset (delegate->copyState(), delegate->getParameterList(), std::move (presetCategories)));
    if (element == nullptr)
        return failed ("the sound could not be written as a preset");

    const auto folder = file.getParentDirectory();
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
    if (const auto legacy = deleteLegacyUserPreset (legacyName, file); legacy != juce::File())
        forgetUserPreset (legacy.getFullPathName(), false);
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
        forgetUserPreset (preset->file, false);
        if (currentPreset == nullptr)
            selectedPreset = nullptr;
        return failed ("its file is gone");
    }

    // Said from the error itself: asking the folder for write access answers yes to an account
    // whose rights ignore permissions, while an immutable or read-only folder still refuses it.
    const auto folderBefore = SharedPresetLibrary::folderStamp (target.getParentDirectory());
    if (::unlink (target.getFullPathName().toRawUTF8()) != 0)
        return failed (SafeFileWriter::reasonFor (errno));
    sharedLibrary->noteListedFile (target.getParentDirectory(), juce::String (presetExtension), folderBefore,
                                   { target.getFullPathName(), upperCaseName (presetNameFromFile (target)) }, true);

    // The sound stays as it is, but it is no longer a stored preset: the state keeps its name
    // with the modified mark, so a new instance given this state does not claim "Default".
    const bool deletedWasCurrent = currentPreset == preset;
    // The deleted preset's favourite line goes from the stored favourites too.
    const auto marksBefore = makeFavouritesText();
    for (const auto& removed : { target, deleteLegacyUserPreset (presetName, target) })
        if (removed != juce::File())
            forgetUserPreset (removed.getFullPathName(), false);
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
void PresetManager::forgetUserPreset (const juce::String& path, bool retire)
{
    unlistUserPreset (path, retire);
    sharedLibrary->storeCategories (path, {}, {});
    sharedLibrary->userPresetRemoved (&libraryChanges, path);
}
