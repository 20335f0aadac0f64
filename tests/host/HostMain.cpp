#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

#include <csignal>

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
    // As hosts do: a write to a socket whose other end is gone (JUCE's message queue while it
    // is torn down at exit, or a display connection the server dropped) fails with an error
    // the code sees, instead of ending the test without a word.
    std::signal (SIGPIPE, SIG_IGN);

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
