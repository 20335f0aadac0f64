/*
 * Decides where the settings file lives and opens it there. The default path is built from the
 * same options that open() passes on, so a changed name moves the file too. An override replaces
 * that whole path.
 */
#include "engine/SettingsFile.h"

namespace
{
juce::File& locationOverride()
{
    // Built on first call, so it is ready even for code running during static initialisation.
    static juce::File file;
    return file;
}

juce::CriticalSection& locationLock()
{
    static juce::CriticalSection lock;
    return lock;
}
} // namespace

namespace SettingsFile
{
juce::PropertiesFile::Options getOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "QANDEL Tarvel";
    options.filenameSuffix = ".settings";
    options.folderName = "QANDEL/" + options.applicationName;
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
    options.processLock = nullptr;
    return options;
}

juce::File getLocation()
{
    {
        const juce::ScopedLock sl (locationLock());
        // A default-constructed File means no override; the result is copied while the lock is
        // held.
        if (locationOverride() != juce::File())
            return locationOverride();
    }
    // JUCE's own default on Linux is a folder in the home folder; the settings belong with the
    // user's application data (~/.config) instead.
    const auto options = getOptions();
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile (options.folderName)
        .getChildFile (options.applicationName + options.filenameSuffix);
}

void setLocationOverride (const juce::File& file)
{
    const juce::ScopedLock sl (locationLock());
    // Affects later getLocation() calls only; a PropertiesFile already open keeps its own path.
    locationOverride() = file;
}

std::unique_ptr<juce::PropertiesFile> open()
{
    const juce::File file = getLocation();
    file.getParentDirectory().createDirectory();
    // Given an explicit file, JUCE does not derive a path from the options' folder fields.
    return std::make_unique<juce::PropertiesFile> (file, getOptions());
}
} // namespace SettingsFile
