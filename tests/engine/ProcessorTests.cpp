/*
 * Drives whole processors the way a host does, from construction and preparation through parameter
 * changes, randomisation and saved state to the favourites and the preset list. Each test builds
 * its processor inside a temporary home, acts through the public calls and compares the kernel's
 * values with the host parameters, the preset log or the settings file. Nothing pumps the message
 * loop except dispatchMessages(), so work left to a timer happens only in the test that calls it,
 * and the other tests see what takes effect at once.
 */
#include "ProcessorTestSupport.h"
#include "TemporaryHome.h"
#include "support/BusesLayout.h"

#include "engine/Quessel2Processor.h"
#include "platform/FolderProvider.h"
#include "engine/parameters/Quessel2ParameterIndex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace juce
{
// Defined by juce_events on Linux; JUCE's plug-in client declares it the same way.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
struct ProcessorTest : ::testing::Test
{
    // Belongs to the fixture, so it outlives the processors made in a test body, including what
    // they save while being destroyed.
    TemporaryHome home;

    // Runs the message loop (this test thread is the message thread), the way JUCE's own Linux
    // plug-in client pumps it, until done() or for at most the given time.
    static void dispatchMessages (int milliseconds, const std::function<bool()>& done = [] { return false; })
    {
        // The time is an upper limit: done() is asked before each message, so a wait ends as soon
        // as its condition holds. The default condition never holds and lets the full time pass.
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
        while (! done() && juce::Time::getMillisecondCounter() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }
};

// The id must name an existing parameter, as the result is dereferenced. The expectation puts a
// wrong id into the test output; an ASSERT cannot be used in a function that returns a value.
juce::RangedAudioParameter& hostParameter (PluginProcessor& processor, const char* id)
{
    auto* parameter = processor.parameters.getParameter (id);
    EXPECT_NE (parameter, nullptr) << id;
    return *parameter;
}
} // namespace

TEST_F (ProcessorTest, ConstructionWritesNothingAndPushesEveryDefault)
{
    // Made outside the inner block, so the save done by the processor's destructor can still be
    // counted after it.
    auto log = std::make_shared<PresetHostLog>();
    {
        TestEffectProcessor processor (log);
        EXPECT_EQ (log->inits.load(), 1);
        EXPECT_EQ (processor.productIdentifier, "qndltarvel");

        // The settings file and its folders come with the first favourite saved, not before.
        EXPECT_FALSE (home.folder.getChildFile (".config").exists());

        for (auto* parameter : processor.kernel->parameterList->registered)
            EXPECT_NEAR (processor.kernel->getParameterValue (parameter->index), parameter->defaultValue, 1e-3) << parameter->identifier;
        EXPECT_EQ (processor.parameters.state.getType().toString(), "Parameters");
        EXPECT_EQ (processor.getParameters().size(), 96);
    }
    EXPECT_EQ (log->saves.load(), 1) << "the favourites are saved when the processor goes";
}

TEST_F (ProcessorTest, PrepareSetsRateNyquistAndRampLength)
{
    struct Case
    {
        double rate;
        std::uint64_t ramp;
    };
    // The ramp is 0.02 seconds, rounded down. As a float 0.02 is slightly less than 0.02, so 48000
    // gives 959.99998 and thus 959, not 960, and 44100 gives 881 instead of 882.
    const Case cases[] = { { 22050, 440 }, { 44100, 881 }, { 48000, 959 }, { 88200, 1763 }, { 96000, 1919 }, { 192000, 3839 } };
    TestEffectProcessor processor;
    DSPKernel& kernel = *processor.kernel;
    for (const auto& c : cases)
    {
        // The same processor is prepared again for each rate, so every call has to replace the
        // values of the one before.
        processor.prepareToPlay (c.rate, 512);
        EXPECT_EQ (kernel.rampSamples.load(), c.ramp) << c.rate;
        EXPECT_EQ (kernel.parameterList->rampSamples, c.ramp) << c.rate;
        EXPECT_EQ (kernel.nyquist, (float) (c.rate / 2)) << c.rate;
        EXPECT_EQ (kernel.inverseNyquist, 1.0f / (float) (c.rate / 2)) << c.rate;
        EXPECT_EQ (kernel.numChannels, 2);
    }

    processor.prepareToPlay (44100.3, 512);
    // The rate goes through a float on its way: 44100.3 becomes 44100.30078125. Comparing with the
    // double would fail, and the ramp below is worked out from the rounded rate as well.
    EXPECT_EQ (kernel.sampleRate, (double) (float) 44100.3);
    EXPECT_EQ (kernel.rampSamples.load(), (std::uint64_t) std::floor ((double) (float) 44100.3 * (double) 0.02f));
}

TEST_F (ProcessorTest, AcceptsMatchingMonoOrStereoLayoutsOnly)
{
    TestEffectProcessor processor;
    using Set = juce::AudioChannelSet;
    EXPECT_TRUE (processor.isBusesLayoutSupported (busesLayout (Set::stereo(), Set::stereo())));
    EXPECT_TRUE (processor.isBusesLayoutSupported (busesLayout (Set::mono(), Set::mono())));
    EXPECT_FALSE (processor.isBusesLayoutSupported (busesLayout (Set::mono(), Set::stereo())));
    EXPECT_FALSE (processor.isBusesLayoutSupported (busesLayout (Set::stereo(), Set::mono())));
    EXPECT_FALSE (processor.isBusesLayoutSupported (busesLayout (Set::disabled(), Set::stereo())));
    // Input and output match here, but more than two channels are refused all the same.
    EXPECT_FALSE (processor.isBusesLayoutSupported (busesLayout (Set::create5point1(), Set::create5point1())));
}

TEST_F (ProcessorTest, AnswersTheHostsFixedQuestions)
{
    TestEffectProcessor effect;
    NoteProcessor notes;
    EXPECT_EQ (effect.getName(), "QANDEL Tarvel");
    EXPECT_EQ (effect.getNumPrograms(), 1);
    EXPECT_EQ (effect.getCurrentProgram(), 0);
    EXPECT_EQ (effect.getProgramName (0), "Default");
    EXPECT_EQ (effect.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (effect.acceptsMidi());
    EXPECT_FALSE (effect.producesMidi());
    // From here the answer depends on the kind of processor: both MPE support and passing MIDI to
    // the note listener are off for the effect and on for the note processor.
    EXPECT_FALSE (effect.supportsMPE());
    EXPECT_TRUE (notes.supportsMPE());
    EXPECT_FALSE (effect.forwardsMidiToNoteListener());
    EXPECT_TRUE (notes.forwardsMidiToNoteListener());
    EXPECT_TRUE (effect.hasEditor());
}

TEST_F (ProcessorTest, HostChangesReachTheKernelAndMarkThePresetModified)
{
    auto log = std::make_shared<PresetHostLog>();
    TestEffectProcessor processor (log);
    processor.prepareToPlay (44100, 512);

    auto& gain = hostParameter (processor, "InputGain");
    // The host side works with values from 0 to 1, so 12 is converted first. The kernel must hold
    // the plain 12 again, with no block processed and no message dispatched in between.
    gain.setValueNotifyingHost (gain.convertTo0to1 (12.0f));
    EXPECT_FLOAT_EQ (processor.kernel->getParameterValue (Quessel2ParameterIndex::InputGain), 12.0f);
    // Exactly 1, so neither the defaults set at construction nor prepareToPlay() counted as a
    // modification.
    EXPECT_EQ (log->modified.load(), 1);

    auto& state = hostParameter (processor, "Filter2State");
    state.setValueNotifyingHost (state.convertTo0to1 (2.0f));
    EXPECT_EQ (processor.kernel->getParameterValue (Quessel2ParameterIndex::Filter2State), 2.0f);
    EXPECT_EQ (state.getCurrentValueAsText(), "Post");
    EXPECT_EQ (log->modified.load(), 2);
}

TEST_F (ProcessorTest, RandomisationIsOneUndoableTransaction)
{
    TestEffectProcessor processor;
    // A fixed seed makes the draw repeatable, so the count of changed parameters below does not
    // vary from run to run.
    RandomGenerator::seed (99u);
    processor.randomiseParameters();

    int changed = 0;
    for (auto* parameter : processor.kernel->parameterList->registered)
    {
        const auto& host = hostParameter (processor, parameter->identifier.c_str());
        const float plain = host.convertFrom0to1 (host.getValue());
        // The tolerance grows with the value: 1e-3 up to a size of 1, but 20 for a value of 20000,
        // where the conversion from the 0 to 1 range is coarser in absolute terms.
        EXPECT_NEAR (processor.kernel->getParameterValue (parameter->index), plain, 1e-3 * std::max (1.0f, std::abs (plain)))
            << parameter->identifier;
        changed += std::abs (host.getValue() - host.getDefaultValue()) > 1e-6f ? 1 : 0;
    }
    // A lower limit and not the full number, since a draw may land on a default.
    EXPECT_GT (changed, 60);

    // The tree takes the new values when it is flushed (by its timer on the message thread, or
    // at once by a copy); one undo then restores every default.
    processor.parameters.copyState();
    ASSERT_TRUE (processor.undoManager.canUndo());
    processor.undoManager.undo();
    for (auto* parameter : processor.getParameters())
        EXPECT_NEAR (parameter->getValue(), parameter->getDefaultValue(), 1e-6f) << parameter->getName (100);
}

TEST_F (ProcessorTest, AStateSavedAfterAnEarlyTreeFlushHoldsEveryValue)
{
    TestEffectProcessor processor;
    // A host may create the instance on a thread of its own while the tree's timer runs on the
    // message thread. When the timer flushes after the parameters were added but before the tree
    // made their children, every parameter counts as written and its child, made afterwards,
    // never gets a value. Making the tree again after the construction's flush brings about the
    // same state.
    processor.parameters.state = juce::ValueTree (processor.parameters.state.getType());
    int withoutValue = 0;
    for (const auto& child : processor.parameters.state)
        withoutValue += child.hasProperty ("value") ? 0 : 1;
    // Proves that the setup worked: every child is there and none has a value. Otherwise the
    // checks below could pass without the case having been tested.
    ASSERT_EQ (withoutValue, (int) processor.kernel->parameterList->registered.size()) << "the hook no longer brings the fault about";

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    // The preset path makes its own copy of the tree, so it is checked as well as the host's
    // state.
    const auto copied = processor.copyState();
    for (auto* parameter : processor.kernel->parameterList->registered)
    {
        const auto* element = xml->getChildByAttribute ("id", parameter->identifier);
        ASSERT_NE (element, nullptr) << parameter->identifier;
        ASSERT_TRUE (element->hasAttribute ("value")) << parameter->identifier;
        // The raw value is what the parameter holds now, independent of the tree, which makes it
        // the reference for what was saved.
        const float live = processor.parameters.getRawParameterValue (parameter->identifier)->load();
        EXPECT_FLOAT_EQ ((float) element->getDoubleAttribute ("value"), live) << parameter->identifier;
        const auto child = copied.getChildWithProperty ("id", juce::String (parameter->identifier));
        EXPECT_TRUE (child.hasProperty ("value")) << "preset copy: " << parameter->identifier;
    }
}

TEST_F (ProcessorTest, FavouritesGoToTheSettingsFileAtOnce)
{
    auto log = std::make_shared<PresetHostLog>();
    TestEffectProcessor processor (log);
    processor.saveFavourites ("Factory/Warm\nUser/Mine");

    // A second properties object reads the file from disk, so it finds the text only if
    // saveFavourites() has already written it.
    juce::PropertiesFile stored (home.settingsFile(), FolderProvider::getSettingsOptions());
    EXPECT_EQ (stored.getValue ("favorites"), "Factory/Warm\nUser/Mine");
    EXPECT_EQ (stored.getValue ("appName"), "QANDEL Tarvel");

    // Loading rereads the file: a change written by another instance is seen.
    stored.setValue ("favorites", "User/Other");
    stored.saveIfNeeded();
    processor.loadFavourites();
    // A single entry: neither construction nor saving hands any text to the preset host, only
    // loading does.
    ASSERT_EQ (log->favouriteTexts.size(), 1);
    EXPECT_EQ (log->favouriteTexts[0], "User/Other");
}

TEST_F (ProcessorTest, TheFirstBlockHasThePresetListSortedOnTheMessageThread)
{
    auto log = std::make_shared<PresetHostLog>();
    // Set before the processor exists, so the answer is in place whenever it asks.
    log->wantsSort = true;
    TestEffectProcessor processor (log);
    // Gives the reload after the sort something to find; the same text is expected in the log at
    // the end.
    processor.saveFavourites ("Factory/Warm");
    processor.prepareToPlay (44100, 256);

    // Lets timers run for a while, which shows that waiting alone does not start the sort.
    dispatchMessages (100);
    EXPECT_EQ (log->sorts.load(), 0) << "nothing before the first block";

    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    // This thread plays both the audio and the message thread. With no message dispatched since
    // the block, a sort counted right after it could only have run inside processBlock().
    processor.processBlock (buffer, midi);
    EXPECT_EQ (log->sorts.load(), 0) << "never on the audio thread";

    // The processor's timer sorts; a busy machine may hold it back for a while.
    dispatchMessages (10000, [&log] { return log->listsSorted.load() > 0; });
    EXPECT_EQ (log->sorts.load(), 1);
    EXPECT_TRUE (log->sortedOnMessageThread.load());
    EXPECT_EQ (log->listsSorted.load(), 1);
    // The favourites are loaded once along with the sort.
    ASSERT_EQ (log->favouriteTexts.size(), 1);
    EXPECT_EQ (log->favouriteTexts[0], "Factory/Warm");

    // wantsSort is still true, yet a further block must not start a second sort: it happens once
    // for each processor.
    processor.processBlock (buffer, midi);
    dispatchMessages (100);
    EXPECT_EQ (log->sorts.load(), 1);
}
