#include "platform/SafeFileWriter.h"

#include "platform/RegularFile.h"
#include "platform/UntrustedXml.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::atomic<juce::int64> writeLimit { -1 };

// The variable part of the temporary names: distinct for every call in the process (a counter,
// stepped by an odd number so it runs through all 2^32 values before one repeats) from any
// number of threads, and started at a point of its own in each process so that two processes
// saving into one folder rarely meet (when they do, the exclusive create tries the next name).
juce::uint32 nextTemporaryNumber()
{
    static const std::uint64_t seed = [] {
        auto mix = (std::uint64_t) ::getpid() * 0x9e3779b97f4a7c15ull
                 ^ (std::uint64_t) std::chrono::steady_clock::now().time_since_epoch().count()
                 ^ (std::uint64_t) std::chrono::system_clock::now().time_since_epoch().count() * 0xbf58476d1ce4e5b9ull;
        mix ^= mix >> 31;
        mix *= 0x94d049bb133111ebull;
        return mix ^ (mix >> 29);
    }();
    static std::atomic<juce::uint32> counter { 0 };
    return (juce::uint32) seed + counter.fetch_add (1, std::memory_order_relaxed) * 0x9e3779b1u;
}

juce::Result failure (const juce::File& target, const juce::String& why)
{
    return juce::Result::fail ("Could not save \"" + target.getFileName() + "\": " + why + ".");
}

// Writes all of data, stopping at the test limit as a full disk would.
bool writeAll (int descriptor, const char* data, size_t size, int& error)
{
    size_t done = 0;
    while (done < size)
    {
        size_t chunk = size - done;
        const auto limit = writeLimit.load();
        if (limit >= 0)
        {
            if ((juce::int64) done >= limit)
            {
                error = ENOSPC;
                return false;
            }
            chunk = std::min (chunk, (size_t) (limit - (juce::int64) done));
        }
        const auto written = ::write (descriptor, data + done, chunk);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        if (written == 0)
        {
            error = ENOSPC;
            return false;
        }
        done += (size_t) written;
    }
    return true;
}
} // namespace

namespace SafeFileWriter
{
juce::String reasonFor (int error)
{
    if (error == ENOSPC)
        return "the disk is full";
    if (error == EDQUOT)
        return "the disk quota is used up";
    if (error == EACCES || error == EPERM)
        return "the folder is not writable";
    if (error == EROFS)
        return "the disk is read-only";
    if (error == ENAMETOOLONG)
        return "the name is too long for the file system";
    return juce::String (std::strerror (error)).toLowerCase();
}

juce::File temporaryFileFor (const juce::File& target)
{
    const auto random = juce::String::toHexString ((int) nextTemporaryNumber()).paddedLeft ('0', 8);
    return target.getSiblingFile ("." + target.getFileName() + "-" + random + ".partial");
}

juce::Result write (const juce::File& target, const juce::MemoryBlock& data, const Verifier& verify)
{
    if (target.getFullPathName().isEmpty())
        return juce::Result::fail ("Could not save: no file was given.");
    if (target.isDirectory())
        return failure (target, "a folder of that name is in the way");
    if ((int) target.getFileName().toUTF8().sizeInBytes() - 1 + temporaryNameExtraBytes > maximumFileNameBytes)
        return failure (target, "the name is too long for the file system");
    if (! target.getParentDirectory().isDirectory())
        return failure (target, "its folder does not exist");

    // Never over a file already there: one left by a save that was cut off, or another
    // process's temporary file that happens to have the same name.
    auto temporary = temporaryFileFor (target);
    int descriptor = -1;
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        descriptor = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (descriptor >= 0 || errno != EEXIST)
            break;
        temporary = temporaryFileFor (target);
    }
    if (descriptor < 0)
        return failure (target, reasonFor (errno));
    const auto path = temporary.getFullPathName();

    int error = 0;
    bool ok = writeAll (descriptor, static_cast<const char*> (data.getData()), data.getSize(), error);
    if (ok && ::fsync (descriptor) != 0)
    {
        error = errno;
        ok = false;
    }
    if (::close (descriptor) != 0 && ok)
    {
        error = errno;
        ok = false;
    }

    const auto discard = [&temporary] { ::unlink (temporary.getFullPathName().toRawUTF8()); };

    if (! ok)
    {
        discard();
        return failure (target, reasonFor (error));
    }

    // What the disk holds now, not what was handed to it.
    juce::MemoryBlock writtenBack;
    if (! UntrustedXml::readRegularFile (temporary, data.getSize(), writtenBack) || writtenBack != data)
    {
        discard();
        return failure (target, "what was written could not be read back unchanged");
    }
    if (verify)
    {
        const auto checked = verify (writtenBack);
        if (checked.failed())
        {
            discard();
            return failure (target, checked.getErrorMessage());
        }
    }

    if (::rename (path.toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        const int renameError = errno;
        discard();
        return failure (target, reasonFor (renameError));
    }

    // The rename itself reaches the disk with its folder.
    const int folder = ::open (target.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0)
    {
        ::fsync (folder);
        ::close (folder);
    }
    return juce::Result::ok();
}

ScopedWriteLimit::ScopedWriteLimit (juce::int64 bytes)
{
    writeLimit.store (bytes);
}

ScopedWriteLimit::~ScopedWriteLimit()
{
    writeLimit.store (-1);
}
} // namespace SafeFileWriter

ScopedFileLock::ScopedFileLock (const juce::File& lockFile, int timeoutMilliseconds)
{
    lockFile.getParentDirectory().createDirectory();
    descriptor = openRegularFile (lockFile, O_RDWR | O_CREAT, 0644);
    if (descriptor < 0)
        return;

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMilliseconds);
    for (;;)
    {
        if (::flock (descriptor, LOCK_EX | LOCK_NB) == 0)
            return;
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        if (juce::Time::getMillisecondCounter() >= deadline)
            break;
        juce::Thread::sleep (5);
    }
    ::close (descriptor);
    descriptor = -1;
}

ScopedFileLock::~ScopedFileLock()
{
    if (descriptor >= 0)
    {
        ::flock (descriptor, LOCK_UN);
        ::close (descriptor);
    }
}
