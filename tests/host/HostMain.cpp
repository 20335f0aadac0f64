#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
// Not a JUCEApplication, so nothing installs an X error handler: without one Xlib ends the
// process on the first harmless error of an embedded plug-in window.
int ignoreXError (Display*, XErrorEvent*) { return 0; }
} // namespace

// The plug-in writes its settings below the home folder: every run gets a fresh temporary one.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    XSetErrorHandler (ignoreXError);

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
