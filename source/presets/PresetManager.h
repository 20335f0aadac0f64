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
#include <utility>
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
// Threads: everything runs on the message thread except the background work (the category
// check and the refresh the browser asks for), the processor's deferred sort and the plug-in
// state's calls. The message thread never reads, lists or stamps a preset file for the list.
// Changes to the preset list happen on the message thread under listLock; the background work
// reads its files without the lock and stores categories, under it, only into presets still
// listed with the same file, found by a binary search of the sorted list (the list's length
// never multiplies its work). Presets a refresh finds are built in the background and handed
// over whole.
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

    // Each says in words what failed; a failed save leaves every file as it was.
    // Save as: the user preset of that name (in any case) is written, or a new file made;
    // savedFile, when given, receives the file written.
    juce::Result savePreset (juce::String presetName, std::vector<juce::String> presetCategories,
                             juce::File* savedFile = nullptr);
    // Save over a listed user preset: its own file, with its own categories, whatever its name
    // (two files may list under one upper-cased name, and a name may fail isValidPresetName).
    juce::Result savePreset (Preset* preset);
    // Save as over the file the user agreed to overwrite (from findFileToOverwrite), and no other,
    // whatever files of that name appeared since.
    juce::Result savePresetOver (const juce::File& file, std::vector<juce::String> presetCategories);
    juce::Result deletePreset (Preset* preset);
    // The preset files of the folder with that name, whatever its case.
    std::vector<juce::File> presetFilesNamed (const juce::File& folder, const juce::String& presetName);
    juce::File getUserPresetFile (juce::String presetName);
    // The existing file a save as under that name would write over: the Presets folder's file of
    // exactly that name, else one of that name in another case, else a preset listed from the old
    // place of user presets; none when the save as makes a new file. oneOfSeveral: other files
    // have that name in other cases, so the question has to say which one it is about.
    juce::File findFileToOverwrite (const juce::String& presetName, bool& oneOfSeveral);
    // Deletes the twin, in the old place of user presets, of a preset saved or deleted in the
    // Presets folder; the file deleted, if any. Never presetFile itself, and nothing for a
    // preset of the old place or when the old place is the Presets folder itself (a Presets
    // folder linked to its own parent): the twin would be another listed preset.
    juce::File deleteLegacyUserPreset (juce::String presetName, const juce::File& presetFile);
    // The listed user preset of that file; nullptr when none.
    Preset* findUserPreset (const juce::File& file);
    // What a load that succeeded could not do as the preset asked (a table that would not load),
    // in words, once; empty when it did everything.
    juce::String takeLoadWarning() { return std::exchange (loadWarning, {}); }
    // Applies this instance's own changes since it last loaded or saved the favourites (the
    // marks it added and took away) to what is stored now, and re-marks the presets from the
    // result, so the browser shows what other instances stored too. A stored line whose preset
    // is not listed (nor, for a user preset, on disk) drops out. On failure the marks stay as
    // they are, in memory only, and the result says so in words.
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
    // The user folder (or its sub-folder), whether it exists or not; nothing is made.
    juce::File getUserFolder (juce::String sub);
    // The same, made with its missing parents when the user saves into it; empty on failure.
    juce::File makeUserFolder (juce::String sub);
    static bool ensureFolder (const juce::File& folder);

    // Lists the user's preset files again. Categories come from the shared library where the
    // file is unchanged since it was last read; the files that changed are read here.
    void scanUserPresets();
    // Takes the saves and deletes of the process's other instances into the list (message thread).
    void applyLibraryChanges();
    // When the browser opens: starts looking, in the background, for the changes other processes
    // made to the user's preset files. Presets added or removed reach the list when it is next
    // asked for (listChanged is set); the categories of new or changed files are read there,
    // 4 ms apart, and reach the list as they are found (categoriesFound). Unchanged presets keep
    // their objects. The caller reads, lists and stamps nothing.
    void refreshUserPresets();

    std::atomic<bool> modified { false };
    std::atomic<bool> presetChanged { true };
    std::atomic<bool> listChanged { false };
    std::atomic<bool> needsSort { true };
    // Message thread: the preset name the last restored state asked for.
    juce::String statePresetName;
    // The favourites this instance last loaded or saved, one exact line per preset.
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
    // How the background work waits between two file reads (juce::Thread::sleep when empty), so
    // that tests can follow its pace without waiting for it. Set it before init.
    std::function<void (int milliseconds)> backgroundSleep;
    // The pause after each preset the check visits, and after each file a refresh reads.
    static constexpr int backgroundReadSpacingMs = 4;
    // Set by the background work whenever it gave a listed preset other categories; the editor
    // clears it and shows them.
    std::atomic<bool> categoriesFound { false };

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

    // Under listLock: the listed presets of that (upper-case) name, in list order, found by a
    // binary search: the list is kept in presetLess order, "DEFAULT" first, then by name.
    std::vector<Preset*>::iterator firstListedNamed (const juce::String& upperName);

    // The background work's pause between two reads.
    void pauseBetweenReads();
    static void nameBackgroundThread();
    // Under listLock: gives the listed preset of that name and file (and that object, when not
    // null) the categories, found by a binary search of the sorted list. False when it is not
    // listed (any more).
    bool storeFoundCategories (const Preset* preset, const juce::String& presetName, const juce::String& path,
                               std::vector<juce::String> categories);

    // Every change of currentPreset goes through here, so the state sees its name.
    // With no preset, the state names nameWhenNone: "Default", or the name of a sound that is
    // no longer stored (its preset was deleted, or a restored state names a preset not listed).
    void setCurrentPreset (Preset* preset, const juce::String& nameWhenNone = "Default", const juce::String& libraryWhenNone = {});
    PresetStateSnapshot stateSnapshot;
    // Message thread; see takeLoadWarning.
    juce::String loadWarning;

private:
    // The marked presets, one exact line each (FavouritesText), in list order.
    juce::String makeFavouritesText();
    // The line that names the preset exactly, and the line written for it: plain, as earlier
    // versions wrote it, unless the line would be ambiguous or could not hold the name.
    juce::String favouriteIdentity (const Preset& preset) const;
    // nameShared: another listed user preset has the same name.
    juce::String favouriteLine (const Preset& preset, bool nameShared) const;
    // The stored text with this instance's additions and removals (exact lines) applied.
    juce::String favouritesToStore (const juce::String& stored, const juce::StringArray& added, const juce::StringArray& removed);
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
    // Takes the file off this list and the shared library's, and tells the other instances.
    void forgetUserPreset (const juce::String& path, bool retire);
    // Writes the processor's state into file (a new file, or a listed preset's own) and lists it.
    // legacyName names the twin in the old place of user presets that the save replaces.
    juce::Result writeUserPreset (const juce::File& file, const juce::String& legacyName,
                                  std::vector<juce::String> presetCategories);
    // Message thread: a preset taken off the list is no longer current or selected; one that
    // played leaves the sound playing, stored nowhere.
    void forgetUnlisted (const Preset* gone);
    // Message thread: makes current the preset a restore on another thread asked for.
    void applyRequestedSelection();
    // Message thread: a restored state named a preset that is not listed.
    void keepUnlistedPreset (const juce::String& presetName, const juce::String& library);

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

    // What a refresh found on disk against the user presets listed when it was asked for.
    struct RefreshFound
    {
        std::vector<std::pair<const Preset*, juce::String>> removed;
        std::vector<std::unique_ptr<Preset>> added;  // sorted, not yet in a directory
    };
    struct ListedUserFile
    {
        const Preset* preset;
        juce::String path;
    };
    // The refresh's background part: lists the folders, hands the difference to the message
    // thread and reads the categories of the files that are new or changed, spaced as the check.
    void refreshInBackground (std::vector<ListedUserFile> listedBefore);
    // Message thread: takes in what the last refresh found.
    void applyRefreshFound();
    std::vector<SharedPresetLibrary::ListedFile> listUserFolders();
    std::mutex refreshLock;
    std::unique_ptr<RefreshFound> refreshFound;
    std::atomic<bool> refreshRunning { false };

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};

// The presets of a folder (not its sub-folders) with the names the list shows, in the order the
// folder gives them; the files interrupted saves left behind are left out.
std::vector<SharedPresetLibrary::ListedFile> listPresetFolder (const juce::File& folder, const juce::String& extension);

// File name without folder and extension ("a.b.tvprs" gives "a.b").
juce::String presetNameFromFile (const juce::File& presetFile);

// A name of the form JUCE gives the temporary file a save writes before it replaces the
// preset ("<name>_temp<hex>", perhaps with a number after it): such a file left behind by a
// crash is no preset, and no preset may take such a name.
bool isInterruptedSaveName (const juce::String& nameWithoutExtension);
