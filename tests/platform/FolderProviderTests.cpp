/*
 * Checks the locations FolderProvider derives from a module path, from overrides and from the HOME
 * variable. Overrides and HOME belong to the whole process, so the tests that change them put them
 * back for whatever runs next. Those tests work under a temporary folder of their own.
 */
#include "platform/FolderProvider.h"
#include "support/UniqueFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST (FolderProvider, FactoryFolderIsTheBundlesResources)
{
    // Resources sits beside the architecture folder inside Contents, so the result is one level
    // above the folder that holds the module.
    const juce::File module ("/opt/plugins/QANDEL Tarvel.vst3/Contents/x86_64-linux/QANDEL Tarvel.so");
    EXPECT_EQ (FolderProvider::resourcesFolderForModule (module),
               juce::File ("/opt/plugins/QANDEL Tarvel.vst3/Contents/Resources"));
    EXPECT_EQ (FolderProvider::resourcesFolderForModule (juce::File ("/usr/bin/tarvel_tests")), juce::File());
}

TEST (FolderProvider, OverridesAndDerivedLocations)
{
    const auto unique = makeUniqueTemporaryFolder ("tarvel-folders");
    // The test never creates this folder itself, so if it exists after the lookups, one of them
    // made it.
    const auto temp = unique.getChildFile ("root");
    FolderProvider::setOverrides ({ temp.getChildFile ("Docs"), temp.getChildFile ("Bundle/Contents/Resources"),
                                    temp.getChildFile ("settings.settings") });
    EXPECT_EQ (FolderProvider::getDocumentsFolder(), temp.getChildFile ("Docs"));
    EXPECT_EQ (FolderProvider::getUserFolder(), temp.getChildFile ("Docs/QANDEL/QANDEL Tarvel"));
    EXPECT_EQ (FolderProvider::getFactoryFolder(), temp.getChildFile ("Bundle/Contents/Resources"));
    EXPECT_EQ (FolderProvider::getSettingsFile(), temp.getChildFile ("settings.settings"));
    // Asking for locations creates nothing.
    EXPECT_FALSE (temp.exists());
    FolderProvider::clearOverrides();
    unique.deleteRecursively();
}

// Without overrides the locations follow the home folder, here a temporary one.
TEST (FolderProvider, DefaultsFollowTheHomeFolder)
{
    const auto temp = makeUniqueTemporaryFolder ("tarvel-home");
    const char* previous = std::getenv ("HOME");
    // setenv may invalidate the pointer getenv returned, so the text is copied first; afterwards
    // the pointer only tells whether HOME was set.
    const std::string saved = previous != nullptr ? previous : "";
    setenv ("HOME", temp.getFullPathName().toRawUTF8(), 1);
    FolderProvider::clearOverrides();

    EXPECT_EQ (FolderProvider::getSettingsFile(), temp.getChildFile (".config/QANDEL/QANDEL Tarvel/QANDEL Tarvel.settings"));
    EXPECT_EQ (FolderProvider::getUserFolder(), temp.getChildFile ("Documents/QANDEL/QANDEL Tarvel"));
    // Outside a bundle (this test executable) there is no factory folder.
    EXPECT_EQ (FolderProvider::getFactoryFolder(), juce::File());
    // Folder name, application name and suffix together spell the settings path expected above,
    // below .config.
    const auto options = FolderProvider::getSettingsOptions();
    EXPECT_EQ (options.applicationName, "QANDEL Tarvel");
    EXPECT_EQ (options.filenameSuffix, ".settings");
    EXPECT_EQ (options.folderName, "QANDEL/QANDEL Tarvel");
    EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsCompressedBinary);

    // An unset HOME is removed again, since an empty value is not the same as none.
    if (previous != nullptr)
        setenv ("HOME", saved.c_str(), 1);
    else
        unsetenv ("HOME");
    temp.deleteRecursively();
}
