/*
 * Opens first and asks fstat afterwards, so the type check and all later reads concern the same
 * descriptor. The stream takes its length once, when it is opened, and keeps a position of its own
 * that read advances. After a failed open, read gives 0 bytes and setPosition gives false.
 */
#include "platform/RegularFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int openRegularFile (const juce::File& file, int flags, int mode)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return -1;
    const int descriptor = ::open (path.toRawUTF8(), flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (descriptor < 0)
        return -1;
    struct stat status {};
    if (::fstat (descriptor, &status) != 0 || ! S_ISREG (status.st_mode))
    {
        ::close (descriptor);
        return -1;
    }
    return descriptor;
}

RegularFileInputStream::RegularFileInputStream (const juce::File& file) : descriptor (openRegularFile (file, O_RDONLY))
{
    struct stat status {};
    if (descriptor >= 0 && ::fstat (descriptor, &status) == 0)
        length = (juce::int64) status.st_size;
}

RegularFileInputStream::~RegularFileInputStream()
{
    if (descriptor >= 0)
        ::close (descriptor);
}

int RegularFileInputStream::read (void* destination, int bytes)
{
    if (descriptor < 0 || bytes <= 0)
        return 0;
    for (;;)
    {
        // The offset is passed with each call, so setPosition needs no seek on the descriptor.
        const auto got = ::pread (descriptor, destination, (size_t) bytes, (off_t) position);
        if (got < 0 && errno == EINTR)
            continue;
        // A read error ends the stream just as the end of the file does.
        if (got <= 0)
            return 0;
        position += got;
        return (int) got;
    }
}

bool RegularFileInputStream::setPosition (juce::int64 newPosition)
{
    if (descriptor < 0 || newPosition < 0)
        return false;
    // Not held to length: a position past the end is accepted.
    position = newPosition;
    return true;
}
