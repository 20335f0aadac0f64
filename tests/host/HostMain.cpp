#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// The plug-in writes its settings below the home folder: every run gets a fresh temporary one.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    std::string pattern = (std::filesystem::temp_directory_path() / "tarvel-host-XXXXXX").string();
    if (mkdtemp (pattern.data()) == nullptr)
        return 1;
    setenv ("HOME", pattern.c_str(), 1);
    unsetenv ("XDG_CONFIG_HOME");
    unsetenv ("XDG_DOCUMENTS_DIR");

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        result = RUN_ALL_TESTS();
    }

    std::error_code ignored;
    std::filesystem::remove_all (pattern, ignored);
    return result;
}
