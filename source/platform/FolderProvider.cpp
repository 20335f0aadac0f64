#include "platform/FolderProvider.h"

#include "platform/UntrustedXml.h"

#include <dlfcn.h>

#include <mutex>
#include <optional>

namespace
{
std::mutex overridesLock;
std::optional<FolderProvider::Overrides> activeOverrides;

std::optional<FolderProvider::Overrides> currentOverrides()
{
    const std::lock_guard<std::mutex> lock (overridesLock);
    return activeOverrides;
}

// The file of the shared object this code is linked into: the VST3 module when the host loaded
// it, the test executable otherwise.
juce::File loadedModuleFile()
{
    Dl_info info {};
    if (dladdr (reinterpret_cast<const void*> (&loadedModuleFile), &info) != 0 && info.dli_fname != nullptr)
    {
        const juce::String path = juce::String::fromUTF8 (info.dli_fname);
        if (juce::File::isAbsolutePath (path))
            return juce::File (path);
    }
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
}

// JUCE's own look-up of the XDG folders, with the user's folder list read like every other file
// the plug-in reads: a named pipe or a device in its place must not stall the host.
juce::File resolveXdgFolder (const char* type, const char* fallback)
{
    juce::MemoryBlock bytes;
    if (UntrustedXml::readRegularFile (juce::File ("~/.config/user-dirs.dirs"), 64 * 1024, bytes))
    {
        const auto lines = juce::StringArray::fromLines (bytes.toString());
        for (const auto& entry : lines)
        {
            const auto line = entry.trimStart();
            if (! line.startsWith (type))
                continue;
            // XDG_DOCUMENTS_DIR="$HOME/Documents"
            const juce::File folder (line.replace ("$HOME", juce::File ("~").getFullPathName())
                                         .fromFirstOccurrenceOf ("=", false, false)
                                         .trim()
                                         .unquoted());
            if (folder.isDirectory())
                return folder;
        }
    }
    return juce::File (fallback);
}
} // namespace

juce::File FolderProvider::getDocumentsFolder()
{
    if (const auto overrides = currentOverrides())
        return overrides->documentsFolder;
    return resolveXdgFolder ("XDG_DOCUMENTS_DIR", "~/Documents");
}

juce::File FolderProvider::getUserFolder()
{
    const auto documents = getDocumentsFolder();
    if (documents == juce::File())
        return {};
    return documents.getChildFile (companyName).getChildFile (productName);
}

juce::File FolderProvider::resourcesFolderForModule (const juce::File& moduleFile)
{
    // <bundle>.vst3/Contents/<architecture>/<module>.so
    const auto contents = moduleFile.getParentDirectory().getParentDirectory();
    if (contents.getFileName() != "Contents")
        return {};
    return contents.getChildFile ("Resources");
}

juce::File FolderProvider::getFactoryFolder()
{
    if (const auto overrides = currentOverrides())
        return overrides->factoryFolder;
    return resourcesFolderForModule (loadedModuleFile());
}

juce::PropertiesFile::Options FolderProvider::getSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = productName;
    options.filenameSuffix = ".settings";
    options.folderName = companyName + "/" + productName;
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
    options.processLock = nullptr;
    return options;
}

juce::File FolderProvider::getSettingsFile()
{
    if (const auto overrides = currentOverrides())
        return overrides->settingsFile;
    // JUCE's own default on Linux is a folder directly in the home folder; the settings belong
    // in the application-data folder (~/.config) like on the other systems.
    const auto appData = resolveXdgFolder ("XDG_CONFIG_HOME", "~/.config");
    if (appData == juce::File())
        return {};
    return appData.getChildFile (companyName).getChildFile (productName).getChildFile (productName + ".settings");
}

void FolderProvider::setOverrides (const Overrides& overrides)
{
    const std::lock_guard<std::mutex> lock (overridesLock);
    activeOverrides = overrides;
}

void FolderProvider::clearOverrides()
{
    const std::lock_guard<std::mutex> lock (overridesLock);
    activeOverrides.reset();
}
