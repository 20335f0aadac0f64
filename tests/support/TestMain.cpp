#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

// JUCE's message manager and singletons are set up once for the whole run, as in a host.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
