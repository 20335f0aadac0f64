#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

// The places on disk the product reads and writes: the user's documents folder and the user
// folder inside it, the factory folder inside the module's own bundle, and the settings file.
// Tests point every location at temporary folders with setOverrides, so that no test ever
// touches the real home folder. All functions are thread-safe.
class FolderProvider
{
public:
    struct Overrides
    {
        juce::File documentsFolder;  // stands in for the user's documents folder
        juce::File factoryFolder;    // stands in for the bundle's Contents/Resources
        juce::File settingsFile;     // stands in for the settings file
    };

    // The user's documents folder: XDG's documents folder, else ~/Documents.
    static juce::File getDocumentsFolder();

    // <documents>/QANDEL/QANDEL Tarvel; nothing is created here.
    static juce::File getUserFolder();

    // The loaded module bundle's Contents/Resources folder (read-only; never created).
    // An empty juce::File when the module's path cannot be found.
    static juce::File getFactoryFolder();

    // <application data>/QANDEL/QANDEL Tarvel/QANDEL Tarvel.settings.
    static juce::File getSettingsFile();

    // The options the settings file is created with.
    static juce::PropertiesFile::Options getSettingsOptions();

    // The bundle folder's Contents/Resources for a module file inside <bundle>/Contents/<arch>/.
    // An empty juce::File when the module does not lie in a bundle.
    static juce::File resourcesFolderForModule (const juce::File& moduleFile);

    static void setOverrides (const Overrides& overrides);
    static void clearOverrides();

    static inline const juce::String companyName { "QANDEL" };
    static inline const juce::String productName { "QANDEL Tarvel" };
};
