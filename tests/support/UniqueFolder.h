#pragma once

#include <juce_core/juce_core.h>

#include <sys/stat.h>
#include <unistd.h>

// A folder under the system's temporary directory that belongs to the calling test alone.
//
// Several test processes run at once (ctest -j), and a name that merely does not exist yet can be
// handed to two of them before either creates it. The name here carries the process id, and the
// folder is created by mkdir, which fails when another got there first.
inline juce::File makeUniqueTemporaryFolder (const juce::String& prefix)
{
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    temp.createDirectory();
    const juce::String stem = prefix + "-" + juce::String ((int) ::getpid()) + "-";
    for (int attempt = 0;; ++attempt)
    {
        const auto folder = temp.getChildFile (stem + juce::String (attempt));
        if (::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0)
            return folder;
    }
}
