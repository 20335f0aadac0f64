/*
 * Builds a regular file, a named pipe and a symbolic link to each, then checks that
 * RegularFileInputStream reads the file by either path and refuses the rest.
 */
#include "platform/RegularFile.h"
#include "support/UniqueFolder.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <chrono>

#include <sys/stat.h>
#include <unistd.h>

// A stream opens a regular file (also through a link) and reads it whole; anything else at the
// path is refused at once, a named pipe without waiting for a writer.
TEST (RegularFileInputStream, ReadsRegularFilesAndRefusesEverythingElseAtOnce)
{
    using namespace std::chrono_literals;
    const auto folder = makeUniqueTemporaryFolder ("tarvel-regular-stream");
    const auto file = folder.getChildFile ("table.wav");
    ASSERT_TRUE (file.replaceWithText ("RIFF and more"));
    const auto pipe = folder.getChildFile ("pipe.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0644), 0);
    const auto linkToPipe = folder.getChildFile ("link to pipe.wav");
    ASSERT_EQ (::symlink (pipe.getFullPathName().toRawUTF8(), linkToPipe.getFullPathName().toRawUTF8()), 0);
    const auto linkToFile = folder.getChildFile ("link to file.wav");
    ASSERT_EQ (::symlink (file.getFullPathName().toRawUTF8(), linkToFile.getFullPathName().toRawUTF8()), 0);

    for (const auto& readable : { file, linkToFile })
    {
        RegularFileInputStream stream (readable);
        ASSERT_TRUE (stream.openedOk());
        // "RIFF and more" is 13 bytes, with no terminating zero stored in the file.
        EXPECT_EQ (stream.getTotalLength(), 13);
        EXPECT_EQ (stream.readEntireStreamAsString(), "RIFF and more");
        EXPECT_TRUE (stream.isExhausted());
        // Seeking must still work once the stream is exhausted. Offset 5 skips "RIFF " and
        // readString, finding no zero byte, runs to the end.
        EXPECT_TRUE (stream.setPosition (5));
        EXPECT_EQ (stream.readString(), "and more");
    }

    // A plain blocking open of a pipe for reading waits for a writer, and none ever comes here, so
    // the watchdog bounds the loop.
    const Watchdog watchdog (20s, "opening what is not a regular file");
    for (const auto& refused : { pipe, linkToPipe, folder, folder.getChildFile ("missing.wav"), juce::File() })
    {
        RegularFileInputStream stream (refused);
        EXPECT_FALSE (stream.openedOk()) << refused.getFullPathName();
        char byte = 0;
        // A refused stream must also report zero bytes read, not an error value.
        EXPECT_EQ (stream.read (&byte, 1), 0);
    }
    folder.deleteRecursively();
}
