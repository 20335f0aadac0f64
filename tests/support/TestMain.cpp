#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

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
    XSetIOErrorHandler (ignoreXIOError);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
