#pragma once

#include "support/UniqueFolder.h"
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

// Points HOME (and so the settings folder) at a fresh temporary folder for one test, and
// restores the previous environment afterwards.
class TemporaryHome
{
public:
    TemporaryHome()
    {
        if (const char* home = std::getenv ("HOME"))
            previousHome = home;
        if (const char* config = std::getenv ("XDG_CONFIG_HOME"))
            previousConfig = config;

        folder = makeUniqueTemporaryFolder ("tarvel-home");
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        unsetenv ("XDG_CONFIG_HOME");
    }

    ~TemporaryHome()
    {
        if (previousHome)
            setenv ("HOME", previousHome->c_str(), 1);
        if (previousConfig)
            setenv ("XDG_CONFIG_HOME", previousConfig->c_str(), 1);
        folder.deleteRecursively();
    }

    juce::File settingsFile() const { return folder.getChildFile (".config/QANDEL/QANDEL Tarvel/QANDEL Tarvel.settings"); }

    juce::File folder;

private:
    std::optional<std::string> previousHome, previousConfig;
};
