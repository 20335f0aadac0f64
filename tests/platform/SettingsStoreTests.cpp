#include "platform/SettingsStore.h"
#include "support/ThreadCpuClock.h"
#include "support/UniqueFolder.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include <sys/stat.h>

namespace
{
using namespace std::chrono_literals;

juce::MemoryBlock settingsWith (const juce::String& favourites)
{
    juce::StringPairArray values;
    values.set ("appName", "QANDEL Tarvel");
    values.set ("favorites", favourites);
    return SettingsStore::encode (values);
}

// A settings file of count distinct keys, each with an empty value.
juce::MemoryBlock manySettings (int count)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P'));
    {
        juce::GZIPCompressorOutputStream zipped (out, 9);
        zipped.writeInt (count);
        for (int n = 0; n < count; ++n)
        {
            zipped.writeString (juce::String (n));
            zipped.writeString ({});
        }
    }
    return out.getMemoryBlock();
}

juce::String linesOfBytes (size_t bytes)
{
    juce::MemoryOutputStream lines;
    for (int n = 0; lines.getDataSize() < bytes; ++n)
        lines << "USER/PRESET " << n % 1000 << "\n";
    return lines.toUTF8();
}

// What is at the path: its kind and, for a file, its bytes.
struct Found
{
    // Empty blocks are compared by size alone: JUCE's comparison hands their null data to memcmp.
    bool operator== (const Found& other) const
    {
        return mode == other.mode && bytes.getSize() == other.bytes.getSize()
            && (bytes.isEmpty() || bytes == other.bytes);
    }
    mode_t mode = 0;
    juce::MemoryBlock bytes;
};

Found whatIsAt (const juce::File& path)
{
    Found found;
    struct stat status {};
    if (::lstat (path.getFullPathName().toRawUTF8(), &status) == 0)
        found.mode = status.st_mode;
    if (S_ISREG (found.mode))
        path.loadFileAsData (found.bytes);
    return found;
}
} // namespace

// A settings file that cannot be read whole is reported with the reason in words, read without
// blocking and within bounds, and never replaced by a change: what it holds may be the user's.
TEST (SettingsStore, WhatCannotBeReadWholeIsToldAndNeverReplaced)
{
    const auto folder = makeUniqueTemporaryFolder ("tarvel-settings-store");
    const auto file = folder.getChildFile ("QANDEL Tarvel.settings");
    const auto bytesOf = [&file] (const juce::MemoryBlock& data) { return [&file, data] { ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize())); }; };
    const auto compressed = settingsWith ("FACTORY/HARD\n");

    struct Case
    {
        const char* what;
        std::function<void()> make;
        const char* reason;
    };
    const Case cases[] {
        { "a named pipe", [&file] { ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0644), 0); }, "is not a regular file" },
        { "a folder", [&file] { ASSERT_TRUE (file.createDirectory()); }, "is not a regular file" },
        { "another format", bytesOf (juce::MemoryBlock ("favorites=FACTORY/HARD\n", 23)), "is not a settings file" },
        { "cut short", bytesOf (juce::MemoryBlock (compressed.getData(), compressed.getSize() / 2)), "is damaged" },
        { "larger than any the plug-in writes", bytesOf (juce::MemoryBlock (SettingsStore::maxFileBytes + 1, true)), "is larger than 1 MB" },
        { "favourites of 50 MB", bytesOf (settingsWith (linesOfBytes (50u << 20))), "holds favourites larger than 1 MB" },
        { "a hundred thousand settings", bytesOf (manySettings (100000)), "holds more than 256 settings" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.make();
        const auto before = whatIsAt (file);
        {
            const Watchdog watchdog (20s, "reading and updating the settings");
            // Processor time: a loaded machine cannot stretch it; a read that blocks is the watchdog's.
            const auto start = ThreadCpuClock::now();
            const auto stored = SettingsStore::read (file);
            EXPECT_LT (ThreadCpuClock::now() - start, 1s);
            EXPECT_EQ (stored.state, SettingsStore::Contents::State::unreadable);
            EXPECT_TRUE (stored.problem.contains (c.reason)) << stored.problem;
            EXPECT_TRUE (stored.problem.contains (file.getFullPathName())) << stored.problem;

            const auto result = SettingsStore::update (file, [] (juce::StringPairArray& values) { values.set ("favorites", "FACTORY/FOLD\n"); });
            EXPECT_TRUE (result.failed());
            EXPECT_TRUE (result.getErrorMessage().contains ("left as it is")) << result.getErrorMessage();
        }
        EXPECT_TRUE (whatIsAt (file) == before) << "replaced";
        file.deleteRecursively();
    }

    // Nothing there: nothing stored, and the first change makes the file.
    EXPECT_EQ (SettingsStore::read (file).state, SettingsStore::Contents::State::missing);
    ASSERT_TRUE (SettingsStore::update (file, [] (juce::StringPairArray& values) { values.set ("favorites", "FACTORY/FOLD\n"); }).wasOk());
    const auto stored = SettingsStore::read (file);
    EXPECT_EQ (stored.state, SettingsStore::Contents::State::read);
    EXPECT_EQ (stored.values["favorites"], "FACTORY/FOLD\n");

    // A named pipe in the lock file's place: the change fails at once, in words.
    ASSERT_TRUE (SettingsStore::lockFileFor (file).deleteFile());
    ASSERT_EQ (::mkfifo (SettingsStore::lockFileFor (file).getFullPathName().toRawUTF8(), 0644), 0);
    {
        const Watchdog watchdog (20s, "an update with a pipe for a lock file");
        EXPECT_TRUE (SettingsStore::update (file, [] (juce::StringPairArray&) {}).failed());
    }
    folder.deleteRecursively();
}
