#pragma once

#include "engine/PresetHost.h"
#include "presets/FactoryArchive.h"
#include "presets/PresetManagerDelegate.h"
#include "presets/PresetObjects.h"
#include "presets/PresetParser.h"
#include "presets/PresetStateSnapshot.h"
#include "presets/SharedPresetLibrary.h"
#include "platform/SafeFileWriter.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class DSPKernel;

// Where the factory presets come from.
struct PresetSourceMode
{
    enum : int
    {
        EmbeddedArchive = 3,  // the zip archive embedded in the module
        PackFolders = 4       // every sub-folder of the factory "Presets" folder is a pack
    };
};

// One parsed favourites line.
struct FavouriteEntry
{
    juce::String directoryName;
    juce::String presetName;
};

// The preset library: owns every preset, directory and the parser; lists the factory presets
// (from the embedded archive or from pack folders) and the user's presets; loads, filters,
// saves and deletes them and keeps the favourites.
//
// What is read from files is shared by every instance of the process (SharedPresetLibrary):
// creating an instance lists the user's presets by their file names and parses none of them;
// the background check reads the categories of the files no other instance has read as they
// are now. A save or delete updates the list in place and tells the other instances, which
// take the change into their lists the next time they list presets.
//
// Threads: everything runs on the message thread except the background category check, the
// processor's deferred sort and the plug-in state's calls. Changes to the preset list and to
// the presets' categories happen under listLock; the category check reads its files without
// the lock and stores categories only into presets that are still listed with the same file.
// The state reads the current preset's name from stateSnapshot, and a restore on another
// thread leaves the preset it names for the message thread to select.
class PresetManager : public PresetDirectoryDelegate, public PresetHost
{
public:
    PresetManager (std::string extension, const void* archive, size_t archiveSize,
                   std::string defaultName, PresetParser* presetParser);
    ~PresetManager() override;

    void init (PresetManagerDelegate* presetDelegate, DSPKernel* kernel, juce::ValueTree initialState);

    // What the processor asks of the library.
    void init (PresetManagerDelegate& processor, DSPKernel& kernel, const juce::ValueTree& defaultState) override;
    bool needsListSort() const override { return needsSort; }
    void sortPresetList() override;
    void listSorted() override;
    void markModified() override;
    juce::String getCurrentPresetName() const override;
    bool isModified() const override { return modified; }
    void addStateExtras (juce::ValueTree& state) override;
    void restoreStateExtras (const juce::XmlElement& state) override;

    // Reads the preset whole, then applies it. A preset that cannot be read or is not a preset
    // file changes nothing and gives false, as does the preset already loaded.
    virtual bool loadPreset (Preset* preset);
    // After loadPreset gave false for a preset that is not the current one: why, in words. A
    // user preset whose file is gone is dropped from the list (the pointer is invalid after).
    juce::String explainLoadFailure (Preset* preset);
    virtual void attachKernel (DSPKernel* kernel);
    virtual void presetLoaded (Preset* preset, PresetLoadResult result);
    virtual void scanFactoryTables();
    virtual void scanUserTables();

    // False when no preset has that name, or when load is asked for and the preset cannot be
    // read (nothing changes then). A factory preset wins over a user preset of the same name.
    bool selectPresetByName (juce::String presetName, bool load);
    // After a save or save-as: the user preset of that name, never a factory preset that happens
    // to share it.
    bool selectUserPresetByName (juce::String presetName, bool load);
    std::vector<Preset*> getFilteredPresets();

    // A copy of a listed preset's categories, safe while the category check runs.
    std::vector<juce::String> getPresetCategories (const Preset* preset);

    // The processor's first-block sort. Never waits: when the list is busy it returns false
    // and the sort stays pending for the next block.
    bool performDeferredSort();

    // Both say in words what failed; a failed save leaves every file as it was.
    juce::Result savePreset (juce::String presetName, std::vector<juce::String> presetCategories);
    juce::Result deletePreset (Preset* preset);
    juce::File getUserPresetFile (juce::String presetName);
    // Deletes the twin of the preset in the old place of user presets; the file deleted, if any.
    juce::File deleteLegacyUserPreset (juce::String presetName);
    // Merges this instance's changes into the stored favourites (see mergeFavouritesText) and
    // re-marks the presets from the result; on failure the marks return to the stored ones.
    juce::Result saveFavourites();
    // Saves the favourites only when this instance's marks differ from what it last loaded or
    // saved, so closing one instance never overwrites another instance's newer favourites.
    void saveFavouritesIfChanged() override;
    void loadFavourites (const juce::String& text) override;
    void checkCategories();

    // A preset name that can become a file name inside the Presets folder: not empty or blank,
    // no path separators, no "..", no leading dot, no control characters,
    // not longer than maximumNameBytes in UTF-8.
    static bool isValidPresetName (const juce::String& presetName);
    static int nameBytes (const juce::String& presetName);
    // The longest name whose file, and the temporary file a save writes first, the file system
    // can hold: 255 bytes less the temporary name's additions, the dot and an extension of up
    // to eight bytes.
    static constexpr int maximumNameBytes = SafeFileWriter::maximumFileNameBytes - SafeFileWriter::temporaryNameExtraBytes - 1 - 8;

    // The name the header shows: the current preset's, else the state's (upper-cased).
    juce::String getShownPresetName() const;

    juce::File getFactoryFolder (juce::String sub);
    juce::File getUserFolder (juce::String sub);
    static bool ensureFolder (const juce::File& folder);

    // Lists the user's preset files again. Categories come from the shared library where the
    // file is unchanged since it was last read; the files that changed are read here.
    void scanUserPresets();
    // Takes the saves and deletes of the process's other instances into the list (message thread).
    void applyLibraryChanges();
    // When the browser opens: the changes other processes made to the user's preset files, found
    // by their stamps. Only new or changed files are read; unchanged presets keep their objects.
    void refreshUserPresets();

    std::atomic<bool> modified { false };
    std::atomic<bool> presetChanged { true };
    std::atomic<bool> listChanged { false };
    std::atomic<bool> needsSort { true };
    // Message thread: the preset name the last restored state asked for.
    juce::String statePresetName;
    // The favourites text this instance last loaded or saved.
    juce::String lastFavouritesText;
    PresetDirectory* userDirectory = nullptr;
    std::vector<PresetDirectory*> directories;
    std::vector<Preset*> presets;
    std::vector<juce::String> categoryFilter;
    juce::String searchText;
    // Message thread only; the name the state needs is kept in stateSnapshot.
    Preset* currentPreset = nullptr;
    Preset* selectedPreset = nullptr;
    PresetDirectory* directoryFilter = nullptr;
    PresetParser* parser = nullptr;
    std::atomic<bool> running { true };
    int sourceMode = PresetSourceMode::EmbeddedArchive;
    PresetManagerDelegate* delegate = nullptr;
    juce::ValueTree defaultState;
    std::string presetExtension;
    std::string defaultPresetName;
    const void* archiveData = nullptr;
    size_t archiveDataSize = 0;
    // Read once for the process and shared with every instance that lists the same archive.
    std::shared_ptr<const FactoryArchive> factoryArchive;
    std::vector<std::shared_future<void>> pendingTasks;
    // Shared with every other instance of the process.
    std::shared_ptr<SharedPresetLibrary> sharedLibrary;
    // For tests that need the category check at a known point: called on the check's thread
    // before each visit, with the visit's index. Set it before init starts the check.
    std::function<void (int visitIndex)> categoryCheckHook;

protected:
    void readFactoryArchive();
    void addArchivePreset (int index, PresetDirectory* directory, juce::String presetName);
    void scanPackFolders();
    void addPackFilePreset (const juce::File& presetFile, PresetDirectory* directory);
    void addDefaultPreset();
    // Lists the files' presets, each with the categories last read from it (read now when readChanged).
    void addUserPresets (const std::vector<const SharedPresetLibrary::ListedFile*>& files, bool readChanged);

    // Guards the preset list and the presets' categories against the category check.
    std::recursive_mutex listLock;

    // Every change of currentPreset goes through here, so the state sees its name.
    // With no preset, the state names nameWhenNone: "Default", or the name of a sound that is
    // no longer stored (its preset was deleted, or a restored state names a preset not listed).
    void setCurrentPreset (Preset* preset, const juce::String& nameWhenNone = "Default");
    PresetStateSnapshot stateSnapshot;

private:
    juce::String makeFavouritesText();
    bool selectPreset (const juce::String& presetName, bool load, const juce::String& library);
    // The first listed preset of that name, in any case, from the library named (PresetLibrary::
    // user, or ::factory for every other kind); with no library named a factory preset first,
    // else a user preset. nullptr when none. Takes listLock; off the message thread the caller
    // holds it while it uses the result.
    Preset* findListedPreset (const juce::String& presetName, const juce::String& library);
    PresetDirectory* packForArchivePath (const juce::String& path);
    // The archive entry's XML root, or nullptr when it cannot be read or parsed.
    std::unique_ptr<juce::XmlElement> parseArchiveEntry (int index);
    juce::File findPresetFileIgnoringCase (const juce::File& folder, const juce::String& presetName);
    void removeUserPresets();
    // The scan itself, without finding the current preset again or reloading the favourites.
    // readChanged: read the categories of the files the shared library holds none for (else they
    // stay empty until the category check reads them).
    void scanUserPresetFiles (bool readChanged);
    // The user preset listed with that file, its categories set, added in order when not listed.
    void listUserPreset (const juce::String& path, std::vector<juce::String> categories);
    // Takes the user preset listed with that file off the list. One that played leaves the sound
    // playing, stored nowhere. retire: keep the object alive until this manager goes, for a
    // change made by another instance while this one's lists may still point at it.
    void unlistUserPreset (const juce::String& path, bool retire);
    // Message thread: makes current the preset a restore on another thread asked for.
    void applyRequestedSelection();

    struct RestoredSelection : juce::AsyncUpdater
    {
        std::function<void()> apply;
        void handleAsyncUpdate() override
        {
            if (apply)
                apply();
        }
    };
    RestoredSelection restoredSelection;

    // The other instances' saves and deletes, kept until applyLibraryChanges.
    struct LibraryChanges : SharedPresetLibrary::Listener
    {
        explicit LibraryChanges (PresetManager& m) : manager (m) {}
        struct Change
        {
            juce::String path;
            bool removed = false;
            std::vector<juce::String> categories;
        };
        void userPresetSaved (const juce::String& path, const std::vector<juce::String>& categories) override;
        void userPresetRemoved (const juce::String& path) override;
        std::vector<Change> take();

        PresetManager& manager;
        std::mutex lock;
        std::vector<Change> pending;
    };
    LibraryChanges libraryChanges { *this };
    std::vector<Preset*> retiredPresets;

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};

// The stored favourites text with this instance's marks applied: lines in before but not in now
// are removed, lines in now are added, every other stored line stays.
juce::String mergeFavouritesText (const juce::String& stored, const juce::String& before, const juce::String& now);

// File name without folder and extension ("a.b.tvprs" gives "a.b").
juce::String presetNameFromFile (const juce::File& presetFile);

// A name of the form JUCE gives the temporary file a save writes before it replaces the
// preset ("<name>_temp<hex>", perhaps with a number after it): such a file left behind by a
// crash is no preset, and no preset may take such a name.
bool isInterruptedSaveName (const juce::String& nameWithoutExtension);
