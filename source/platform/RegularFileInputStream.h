#pragma once

#include <juce_core/juce_core.h>

// A file read as a stream, opened like every file the plug-in reads: without waiting in the open
// (a named pipe cannot stall it), and only when the opened file is a regular file (never a
// device, pipe or socket, even through a link). Unlike a check of the path before opening it,
// the check is made on what was opened, so the file cannot be swapped in between.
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
