#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Writes a file so that the user never loses what was there: the new content goes into a
// temporary file in the same folder, every write and the close are checked, the data is synced
// to the disk, read back and compared (and, when asked, checked by the caller's own reader), and
// only then does the temporary file take the target's place in one rename. On any failure the
// temporary file is removed, the target stays byte for byte as it was, and the result says in
// words what failed.
namespace SafeFileWriter
{
// Checks the bytes read back from the temporary file; a failed result stops the write.
using Verifier = std::function<juce::Result (const juce::MemoryBlock& writtenBack)>;

juce::Result write (const juce::File& target, const juce::MemoryBlock& data, const Verifier& verify = {});

// The words the product shows for a failed file operation's error number ("the disk is full",
// "the folder is not writable", ...).
juce::String reasonFor (int error);

// The temporary file a write to target goes through. Its name is the target's, hidden behind a
// leading dot, with a part no other call in the process gives (from any thread) and the suffix
// ".partial": a folder scan for the target's extension never lists it.
juce::File temporaryFileFor (const juce::File& target);

// Bytes the temporary file's name adds to the target's file name.
constexpr int temporaryNameExtraBytes = 1 + 1 + 8 + 8;  // ".", "-", 8 hex digits, ".partial"

// The longest file name, in bytes of its UTF-8 form, that the file systems the product runs on
// accept.
constexpr int maximumFileNameBytes = 255;

// For tests: while one of these lives, every write fails once the file being written would grow
// beyond the given number of bytes, as on a disk that fills up. Process-wide.
class ScopedWriteLimit
{
public:
    explicit ScopedWriteLimit (juce::int64 bytes);
    ~ScopedWriteLimit();

    JUCE_DECLARE_NON_COPYABLE (ScopedWriteLimit)
};
} // namespace SafeFileWriter

// A lock file beside the file it guards, held with an exclusive advisory lock while it lives:
// instances of the product, in this process or in others, take turns at read-merge-write.
class ScopedFileLock
{
public:
    // Waits up to timeoutMilliseconds for the lock; isLocked tells whether it was taken.
    ScopedFileLock (const juce::File& lockFile, int timeoutMilliseconds = 2000);
    ~ScopedFileLock();

    bool isLocked() const { return descriptor >= 0; }

private:
    int descriptor = -1;

    JUCE_DECLARE_NON_COPYABLE (ScopedFileLock)
};
