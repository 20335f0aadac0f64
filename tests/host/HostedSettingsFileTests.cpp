#include "HostSupport.h"
#include "support/UniqueFolder.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace juce
{
// Defined by juce_events on Linux; JUCE's plug-in client declares it the same way.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr uid_t nobody = 65534;

// HOME for one scope: the module finds the user's folders and its settings file through it.
// Sets one environment variable for a scope, and restores it after.
class ScopedVariable
{
public:
    ScopedVariable (const char* variable, const juce::File& value) : name (variable)
    {
        if (const char* current = std::getenv (name))
            previous = current;
        setenv (name, value.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedVariable()
    {
        if (previous)
            setenv (name, previous->c_str(), 1);
        else
            unsetenv (name);
    }

private:
    const char* name;
    std::optional<std::string> previous;
};

class ScopedHome : public ScopedVariable
{
public:
    explicit ScopedHome (const juce::File& home) : ScopedVariable ("HOME", home) {}
};

// Runs the scope as the user "nobody" when the tests run as root, for whom no file is unreadable:
// a file root keeps to itself (mode 600) is then out of reach, as it is for any user after a run
// of the host with sudo. Only the effective user changes, for the whole process, and it is given
// back at the end of the scope.
class ScopedOrdinaryUser
{
public:
    ScopedOrdinaryUser() : switched (::geteuid() == 0 && ::seteuid (nobody) == 0) {}
    ~ScopedOrdinaryUser()
    {
        if (switched)
        {
            EXPECT_EQ (::seteuid (0), 0);
        }
    }

private:
    bool switched;
};

juce::File settingsFileIn (const juce::File& home)
{
    return home.getChildFile (".config/QANDEL/QANDEL Tarvel/QANDEL Tarvel.settings");
}

// Loads the module as a host does, plays blocks (the first one reloads the favourites), opens and
// closes its editor when asked and releases it.
void runThePlugin (std::chrono::duration<double> ordinaryLoad, bool openEditor = true)
{
    auto plugin = loadPluginPromptly (sampleRate, blockSize, ordinaryLoad);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (sampleRate, blockSize);
    EXPECT_TRUE (processesFiniteAudio (*plugin, blockSize));
    // The first block has the favourites reloaded on the message thread.
    const auto end = juce::Time::getMillisecondCounter() + 100;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    if (openEditor)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        EXPECT_NE (editor, nullptr);
    }
    plugin->releaseResources();
    plugin.reset();
}

struct FileStamp
{
    bool operator== (const FileStamp& other) const
    {
        return inode == other.inode && mode == other.mode && owner == other.owner && bytes == other.bytes;
    }

    ino_t inode = 0;
    mode_t mode = 0;
    uid_t owner = 0;
    juce::MemoryBlock bytes;
};

// What is at the path, read as root or, for a file of the test's own user, through a copy of
// its permissions that lets the owner read it.
FileStamp stampOf (const juce::File& file)
{
    FileStamp stamp;
    struct stat status {};
    if (::lstat (file.getFullPathName().toRawUTF8(), &status) != 0)
        return stamp;
    stamp = { status.st_ino, status.st_mode, status.st_uid, {} };
    ::chmod (file.getFullPathName().toRawUTF8(), status.st_mode | S_IRUSR);
    file.loadFileAsData (stamp.bytes);
    ::chmod (file.getFullPathName().toRawUTF8(), status.st_mode);
    return stamp;
}

void writeSettings (const juce::File& file, const juce::String& favourites)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
    juce::PropertiesFile settings (file, options);
    settings.setValue ("appName", "QANDEL Tarvel");
    settings.setValue ("favorites", favourites);
    ASSERT_TRUE (settings.save());
}
} // namespace

// A named pipe where the module reads at start-up (its settings file, the user's list of XDG
// folders) must not stall the host: the module is created as promptly as ever, and the pipe is
// left in place.
TEST (HostedSettingsFile, ANamedPipeWhereAFileIsReadDoesNotHangCreation)
{
    const auto ordinaryLoad = timeOfOrdinaryLoad (sampleRate, blockSize);
    for (const auto* place : { ".config/QANDEL/QANDEL Tarvel/QANDEL Tarvel.settings", ".config/user-dirs.dirs" })
    {
        SCOPED_TRACE (place);
        const auto home = makeUniqueTemporaryFolder ("tarvel-pipe-home");
        const auto pipe = home.getChildFile (place);
        ASSERT_TRUE (pipe.getParentDirectory().createDirectory());
        ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0644), 0);
        {
            const ScopedHome scoped (home);
            runThePlugin (ordinaryLoad);
        }
        struct stat status {};
        ASSERT_EQ (::lstat (pipe.getFullPathName().toRawUTF8(), &status), 0);
        EXPECT_TRUE (S_ISFIFO (status.st_mode));
        home.deleteRecursively();
    }
}

// A settings file the module cannot read (kept by root after a run with sudo, mode 000, another
// format, or favourites of 50 MB) is left exactly as it is, byte for byte, with its owner and
// its permissions; creating the module stays prompt.
TEST (HostedSettingsFile, ASettingsFileThatCannotBeReadIsLeftAsItIs)
{
    const auto ordinaryLoad = timeOfOrdinaryLoad (sampleRate, blockSize);
    const bool asRoot = ::geteuid() == 0;

    juce::String fiftyMegabytes;
    {
        juce::MemoryOutputStream lines;
        for (int n = 0; lines.getDataSize() < 50u * 1024u * 1024u; ++n)
            lines << "USER/PRESET " << n % 1000 << "\n";
        fiftyMegabytes = lines.toUTF8();
    }

    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> make;
        mode_t mode;
    };
    const Case cases[] {
        { "only its owner, root, may read it", [] (const juce::File& f) { writeSettings (f, "FACTORY/BELL BOOM\n"); }, 0600 },
        { "nobody may read it", [] (const juce::File& f) { writeSettings (f, "FACTORY/BELL BOOM\n"); }, 0000 },
        { "another format", [] (const juce::File& f) { ASSERT_TRUE (f.replaceWithText ("favorites=FACTORY/BELL BOOM\n")); }, 0644 },
        { "favourites of 50 MB", [&fiftyMegabytes] (const juce::File& f) { writeSettings (f, fiftyMegabytes); }, 0644 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Without root the file can only be the test's own, which mode 600 lets it read.
        if (c.mode == 0600 && ! asRoot)
            continue;

        const auto home = makeUniqueTemporaryFolder ("tarvel-settings-home");
        const auto file = settingsFileIn (home);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        c.make (file);
        ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), c.mode), 0);
        // The user's own folders, writable by the user who runs the host; only the file is kept
        // from them.
        if (asRoot)
        {
            for (auto folder = file.getParentDirectory(); folder != home.getParentDirectory(); folder = folder.getParentDirectory())
            {
                ASSERT_EQ (::chown (folder.getFullPathName().toRawUTF8(), nobody, nobody), 0);
            }
        }
        const auto before = stampOf (file);
        ASSERT_GT (before.bytes.getSize(), 0u);

        {
            const ScopedHome scoped (home);
            const ScopedOrdinaryUser user;
            runThePlugin (ordinaryLoad);
        }

        EXPECT_TRUE (stampOf (file) == before) << "the settings file was replaced or changed";
        home.deleteRecursively();
    }
}

// Creating the module and playing make no folder: neither a home folder that HOME names but that
// does not exist, nor the documents or settings folders in an empty home. (On a display without
// a scale setting JUCE asks the system's dconf tool for one the first time a window is made or
// measured, and that tool makes its own cache folder in the home: the module is run once with an
// editor in the test's own home first, so that this happens there.)
TEST (HostedSettingsFile, StartingMakesNoFolder)
{
    const auto ordinaryLoad = timeOfOrdinaryLoad (sampleRate, blockSize);
    runThePlugin (ordinaryLoad);
    const auto parent = makeUniqueTemporaryFolder ("tarvel-no-folders");
    const auto emptyHome = parent.getChildFile ("empty");
    ASSERT_TRUE (emptyHome.createDirectory());
    const auto missingHome = parent.getChildFile ("missing");

    for (const auto& home : { emptyHome, missingHome })
    {
        SCOPED_TRACE (home.getFullPathName());
        {
            const ScopedHome scoped (home);
            // The desktop's settings tool, which JUCE may run for the display's scale, keeps its
            // cache under the home; it is not the plug-in's doing, so it goes elsewhere here.
            const ScopedVariable desktopCache ("XDG_CACHE_HOME", parent.getChildFile ("desktop-cache"));
            runThePlugin (ordinaryLoad, false);
        }
        juce::StringArray made;
        for (const auto& entry : juce::RangedDirectoryIterator (home, true, "*", juce::File::findFilesAndDirectories))
            made.add (entry.getFile().getRelativePathFrom (home));
        EXPECT_EQ (home.exists(), home == emptyHome);
        EXPECT_TRUE (made.isEmpty()) << made.joinIntoString (", ");
    }
    parent.deleteRecursively();
}
