#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

#include <csignal>

namespace
{
// A test binary is not a JUCEApplication, so nothing installs an X error handler; without one
// Xlib's default handler ends the process on the first harmless error (a window gone before a
// property change reaches the server, for instance).
int ignoreXError (Display*, XErrorEvent*) { return 0; }
int ignoreXIOError (Display*) { return 0; }
} // namespace

// JUCE's message manager and singletons are set up once for the whole run, as in a host.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    XSetErrorHandler (ignoreXError);
    // As hosts do: a write to a socket whose other end is gone (JUCE's message queue while it
    // is torn down at exit, or a display connection the server dropped) fails with an error
    // the code sees, instead of ending the test without a word.
    std::signal (SIGPIPE, SIG_IGN);
    XSetIOErrorHandler (ignoreXIOError);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
