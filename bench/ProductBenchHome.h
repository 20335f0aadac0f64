#pragma once

#include "platform/FolderProvider.h"

#include <juce_core/juce_core.h>

// The product's processor over the generated factory content and an empty user folder.
struct TemporaryProductHome
{
    TemporaryProductHome()
    {
        root.createDirectory();
        FolderProvider::setOverrides ({ root.getChildFile ("Documents"), juce::File (TARVEL_BENCH_FACTORY_FOLDER),
                                        root.getChildFile ("Config/bench.settings") });
    }
    ~TemporaryProductHome()
    {
        FolderProvider::clearOverrides();
        root.deleteRecursively();
    }
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tarvel-bench-instances", "");
};
