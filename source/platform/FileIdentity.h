#pragma once

#include <juce_core/juce_core.h>

// Whether two paths lead to one and the same file or folder on disk (device and inode), however
// they are spelled: through a symbolic link, "..", or a folder linked to its own parent. False
// when either cannot be looked at.
bool isSameFileOnDisk (const juce::File& a, const juce::File& b);
