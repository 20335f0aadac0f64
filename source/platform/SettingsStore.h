#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>

// The settings file that several instances share, in the PropertiesFile's compressed binary
// format. Reading never blocks (a named pipe or device at the path is refused) and is bounded:
// a file, or a value in it, larger than the plug-in ever writes is refused with the reason in
// words. Each change runs under the settings' lock file: the file is read again, the change is
// made to what it holds now (so no instance drops what another wrote), and the result is written
// through SafeFileWriter and read back. A file that is there but cannot be read whole is never
// replaced: what it holds may be the user's, and only the user can make it readable again.
namespace SettingsStore
{
// Far above what the plug-in writes (a few kilobytes): the file on disk, all it holds unpacked,
// and any one value.
constexpr size_t maxFileBytes = 1 << 20;
constexpr size_t maxUnpackedBytes = 2 << 20;
constexpr size_t maxValueBytes = 1 << 20;
// The plug-in writes two settings; a file of more is no file of ours.
constexpr int maxEntries = 256;

struct Contents
{
    enum class State
    {
        missing,    // no file yet: nothing stored
        read,       // values hold all the file holds
        unreadable  // a file is there, but it could not be read whole (problem says why)
    };
    State state = State::missing;
    juce::StringPairArray values;
    // For an unreadable file, in words: "the settings file "..." cannot be read (permission denied)".
    juce::String problem;
};

Contents read (const juce::File& file);

// Makes change to what the file holds now and stores the result; the folders are made when
// they are missing. Says in words what failed, and then the file is as it was.
juce::Result update (const juce::File& file, const std::function<void (juce::StringPairArray& values)>& change);

// The PropertiesFile compressed binary format, written and read back. decode refuses data that
// is not in the format or passes the bounds above, with the reason in problem.
juce::MemoryBlock encode (const juce::StringPairArray& values);
bool decode (const juce::MemoryBlock& data, juce::StringPairArray& values, juce::String* problem = nullptr);

juce::File lockFileFor (const juce::File& settingsFile);
} // namespace SettingsStore
