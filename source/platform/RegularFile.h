#pragma once

#include <juce_core/juce_core.h>

// Opens a file the way the plug-in opens every file: without waiting in the open (a named pipe
// cannot stall it), and only when what was opened is a regular file (never a device, pipe or
// socket, even through a link). The check is made on the opened descriptor, not on the path
// before, so nothing can be swapped in between. The descriptor (flags as for open, plus
// O_NONBLOCK and O_CLOEXEC), or -1.
int openRegularFile (const juce::File& file, int flags, int mode = 0);

// A regular file read as a stream, opened with openRegularFile.
class RegularFileInputStream : public juce::InputStream
{
public:
    explicit RegularFileInputStream (const juce::File& file);
    ~RegularFileInputStream() override;

    bool openedOk() const noexcept { return descriptor >= 0; }

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    int read (void* destination, int bytes) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;

private:
    int descriptor = -1;
    juce::int64 length = 0;
    juce::int64 position = 0;

    JUCE_DECLARE_NON_COPYABLE (RegularFileInputStream)
};
