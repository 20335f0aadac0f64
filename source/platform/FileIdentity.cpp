/*
 * Compares what stat finds at each path after following links; two names of one hard-linked file
 * also match.
 */
#include "platform/FileIdentity.h"

#include <sys/stat.h>

bool isSameFileOnDisk (const juce::File& a, const juce::File& b)
{
    struct stat first {}, second {};
    if (::stat (a.getFullPathName().toRawUTF8(), &first) != 0 || ::stat (b.getFullPathName().toRawUTF8(), &second) != 0)
        return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}
