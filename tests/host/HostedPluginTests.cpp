/*
 * Checks the built module as a host meets it: through JUCE's VST3 hosting, with normalised values
 * going in and audio, texts or saved state coming out. A table of expected parameters, written
 * independently of the plug-in, supplies the ranges and defaults; small helpers repeat the
 * plug-in's value mappings so that the table can be compared with what the host reads. Tests that
 * need an instance load their own, so no setting carries over from one to the next. Where a stored
 * value or the sound matters, the order is prepare, set parameters, process a block, then look at
 * the result.
 */
#include "HostSupport.h"
#include "support/BusesLayout.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
// How a plain value maps to the host's 0...1. The choice decides the formula in
// expectedNormalisedDefault and whether the result is rounded to the grid: Note and Cubic are, the
// others are not.
enum class Kind
{
    Linear,  // float, linear range
    Note,    // float on the musical frequency mapping
    Cubic,   // float on the cubic mapping
    // whole numbers spread evenly: 8 on 0...20 is 0.4
    Integer,
    Switch
};

// One row of the parameter table. Range and default are plain values in the parameter's own unit,
// not normalised ones, and the row's place in the table is the parameter's index at the host.
struct Expected
{
    std::string id;
    Kind kind;
    double minimum, maximum, defaultValue;
};

// Frequency as a fractional MIDI note number, with 440 Hz at 69. Equal ratios become equal
// distances: 20 Hz is about 15.49 and 20000 Hz about 135.08, so the whole filter range spans about
// 119.59 semitones.
double noteOf (double hertz)
{
    return 69.0 + 12.0 * std::log2 (hertz / 440.0);
}

// Rounds a normalised value to the nearest thousandth, the grid on which the converted parameters
// move: 0.12345 becomes 0.123 and 0.6789 becomes 0.679.
double grid (double x)
{
    return std::round (x / 0.001) * 0.001;
}

// The normalised default the host should read for a row. The rounding matters for the two
// converted kinds: Filter2Freq at 8000 Hz lies at about 0.8674 of its note range and is expected
// at 0.867, while the free rate of 1 on 0.015625...40 has a cube root of about 0.2909 and is
// expected at 0.291.
double expectedNormalisedDefault (const Expected& e)
{
    switch (e.kind)
    {
        case Kind::Note:
            return grid ((noteOf (e.defaultValue) - noteOf (e.minimum)) / (noteOf (e.maximum) - noteOf (e.minimum)));
        case Kind::Cubic:
            return grid (std::cbrt ((e.defaultValue - e.minimum) / (e.maximum - e.minimum)));
        // The switches in the table run from 0 to 1, so the plain default already is the
        // normalised one.
        case Kind::Switch:
            return e.defaultValue;
        case Kind::Linear:
        case Kind::Integer:
        default:
            // InputGain, for example: 0 dB on -12...36 gives 12 / 48 = 0.25.
            return (e.defaultValue - e.minimum) / (e.maximum - e.minimum);
    }
}

// The product's host parameters in registration order, written out from the parameter table.
std::vector<Expected> expectedParameters()
{
    // Order counts here, since the test compares by index. The two filter types stand after both
    // filters' other parameters, not beside their own filter. These 20 rows, 2 x 13 for the LFOs,
    // 12 for the envelope follower and the start of the sequencer, 32 for its steps and 6 at the
    // end make 96.
    std::vector<Expected> p {
        { "InputGain", Kind::Linear, -12, 36, 0 },     { "WaveshaperPosition", Kind::Linear, 0, 100, 0 },
        { "WaveshaperFold", Kind::Linear, -100, 100, 0 }, { "FoldMode", Kind::Switch, 0, 1, 0 },
        { "DCBlockerState", Kind::Switch, 0, 1, 1 },   { "HardClipState", Kind::Switch, 0, 1, 1 },
        { "OutputGain", Kind::Linear, -36, 12, 0 },    { "DryWet", Kind::Linear, 0, 100, 100 },
        { "Filter1State", Kind::Integer, 0, 2, 0 },    { "Filter1Freq", Kind::Note, 20, 20000, 40 },
        { "Filter1Res", Kind::Linear, -24, 24, -3 },   { "Filter1Gain", Kind::Linear, -24, 24, 0 },
        { "Filter1Mix", Kind::Linear, 0, 100, 100 },   { "Filter2State", Kind::Integer, 0, 2, 0 },
        { "Filter2Freq", Kind::Note, 20, 20000, 8000 }, { "Filter2Res", Kind::Linear, -24, 24, -3 },
        { "Filter2Gain", Kind::Linear, -24, 24, 0 },   { "Filter2Mix", Kind::Linear, 0, 100, 100 },
        { "Filter1Type", Kind::Integer, 0, 2, 0 },     { "Filter2Type", Kind::Integer, 0, 2, 0 },
    };
    for (const std::string lfo : { "Lfo1", "Lfo2" })
    {
        // The LFOs have different numbers of destinations, so the same destination index has a
        // different normalised value in each: index 1 is 1/13 for Lfo1 and 1/20 for Lfo2.
        const double lastDestination = lfo == "Lfo1" ? 13 : 20;
        const std::vector<Expected> rows {
            { lfo + "State", Kind::Switch, 0, 1, 0 },        { lfo + "Waveform", Kind::Integer, 0, 5, 0 },
            { lfo + "TimeShape", Kind::Linear, -0.95, 0.95, 0 }, { lfo + "SyncMode", Kind::Integer, 0, 2, 0 },
            { lfo + "NoTriplets", Kind::Switch, 0, 1, 0 },   { lfo + "TimeOffset", Kind::Linear, 0, 100, 0 },
            { lfo + "FreeRate", Kind::Cubic, 0.015625, 40, 1 }, { lfo + "SyncRate", Kind::Integer, 0, 20, 8 },
            { lfo + "Smooth", Kind::Linear, 0, 500, 0 },     { lfo + "Amount1", Kind::Linear, -100, 100, 0 },
            { lfo + "Destination1", Kind::Integer, 0, lastDestination, 0 }, { lfo + "Amount2", Kind::Linear, -100, 100, 0 },
            { lfo + "Destination2", Kind::Integer, 0, lastDestination, 0 },
        };
        p.insert (p.end(), rows.begin(), rows.end());
    }
    const std::vector<Expected> envelope {
        { "EnvelopeFollowerState", Kind::Switch, 0, 1, 0 },        { "EnvelopeFollowerGain", Kind::Linear, -24, 24, 0 },
        { "EnvelopeFollowerAttack", Kind::Linear, 1, 1000, 20 },   { "EnvelopeFollowerRelease", Kind::Linear, 5, 1000, 200 },
        { "EnvelopeFollowerAmount1", Kind::Linear, -100, 100, 0 }, { "EnvelopeFollowerDestination1", Kind::Integer, 0, 27, 0 },
        { "EnvelopeFollowerAmount2", Kind::Linear, -100, 100, 0 }, { "EnvelopeFollowerDestination2", Kind::Integer, 0, 27, 0 },
        { "SequencerState", Kind::Switch, 0, 1, 0 },               { "SequencerResolution", Kind::Integer, 0, 12, 5 },
        { "SequencerGridSnap", Kind::Switch, 0, 1, 0 },            { "SequencerSmooth", Kind::Cubic, 0, 1000, 0 },
    };
    p.insert (p.end(), envelope.begin(), envelope.end());
    // Value and curve alternate step by step, and the step number always has two digits:
    // SequencerStep01Value, SequencerStep01Curve, SequencerStep02Value. The identifiers the host
    // uses are hashes of these names, so the leading zero matters.
    for (int k = 1; k <= 16; ++k)
    {
        const std::string number = (k < 10 ? "0" : "") + std::to_string (k);
        p.push_back ({ "SequencerStep" + number + "Value", Kind::Linear, 0, 1, 0.5 });
        p.push_back ({ "SequencerStep" + number + "Curve", Kind::Integer, 0, 4, 0 });
    }
    const std::vector<Expected> tail {
        { "SequencerLength", Kind::Integer, 1, 16, 8 },        { "SequencerRandomness", Kind::Linear, 0, 100, 0 },
        { "SequencerAmount1", Kind::Linear, -100, 100, 0 },    { "SequencerDestination1", Kind::Integer, 0, 32, 0 },
        { "SequencerAmount2", Kind::Linear, -100, 100, 0 },    { "SequencerDestination2", Kind::Integer, 0, 32, 0 },
    };
    p.insert (p.end(), tail.begin(), tail.end());
    return p;
}

} // namespace

// The identity is read from the scanned description, the audio and MIDI properties from a loaded
// instance. Zero latency means a host has no delay to compensate.
TEST (HostedPlugin, DescribesItselfAsTheProduct)
{
    const auto description = findDescription();
    EXPECT_EQ (description.name, "QANDEL Tarvel");
    EXPECT_EQ (description.manufacturerName, "QANDEL");
    EXPECT_EQ (description.version, "1.2.0");
    EXPECT_TRUE (description.category.contains ("Fx")) << description.category;
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.pluginFormatName, "VST3");

    auto plugin = loadPlugin (44100.0, 512);
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "QANDEL Tarvel");
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_TRUE (plugin->hasEditor());
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
}

// A build that names no update server makes no request, so its module does not bring curl and
// the TLS stack into the host (their loading was most of the module's load time). This host is
// built without curl: a curl library in its address space came with the module.
TEST (HostedPlugin, BringsCurlOnlyWhenTheBuildNamesAnUpdateServer)
{
    auto plugin = loadPlugin (44100.0, 512);
    ASSERT_NE (plugin, nullptr);
    const auto maps = juce::File ("/proc/self/maps").loadFileAsString();
    // Without this check a missing curl would prove nothing: the memory map might simply not
    // contain the module.
    ASSERT_TRUE (maps.contains ("QANDEL Tarvel")) << "the module is not mapped";
    // Works in both directions: a build that uses curl must have it mapped, and one that does not
    // must not.
    EXPECT_EQ (maps.contains ("libcurl"), TARVEL_MODULE_USES_CURL != 0);
}

// The module embeds the Oswald fonts; their licence must travel with it, in the bundle.
TEST (HostedPlugin, BundleCarriesTheFontsLicence)
{
    // Reads the bundle on disk at the path given by the build; no instance is loaded.
    const auto licence = juce::File (TARVEL_VST3_BUNDLE).getChildFile ("Contents/Resources/OFL.txt");
    ASSERT_TRUE (licence.existsAsFile()) << licence.getFullPathName();
    const auto text = licence.loadFileAsString();
    EXPECT_TRUE (text.contains ("Oswald Project Authors"));
    EXPECT_TRUE (text.contains ("SIL OPEN FONT LICENSE Version 1.1"));
}

// A host (and the VST3 validator) reads the program list through the component's unit
// information: one list, one program, and that program has the name of the current sound.
TEST (HostedPlugin, ListsOneProgramNamedAfterTheCurrentSound)
{
    using namespace Steinberg;
    auto plugin = loadPlugin (44100.0, 512);
    ASSERT_NE (plugin, nullptr);
    auto* component = vst3Component (*plugin);
    ASSERT_NE (component, nullptr);
    Vst::IUnitInfo* units = nullptr;
    // A successful query hands over a reference, which the release at the end of the test gives
    // back while the plug-in still exists.
    ASSERT_EQ (component->queryInterface (Vst::IUnitInfo::iid, reinterpret_cast<void**> (&units)), kResultOk);
    ASSERT_NE (units, nullptr);

    // Asks for the list and the name afresh on each call, so it can be used before and after the
    // state changes. The checks inside are EXPECT because an ASSERT returns without a value and
    // cannot stand in a function that returns a string.
    const auto programName = [units]
    {
        Vst::ProgramListInfo list {};
        EXPECT_EQ (units->getProgramListInfo (0, list), kResultTrue);
        EXPECT_EQ (list.programCount, 1);
        Vst::String128 name {};
        EXPECT_EQ (units->getProgramName (list.id, 0, name), kResultTrue);
        // VST3 and JUCE use different 16-bit types for UTF-16 units, hence the cast.
        return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name)));
    };

    EXPECT_EQ (units->getProgramListCount(), 1);
    EXPECT_EQ (programName(), "DEFAULT");

    // Changes only the name in the plug-in's own state, so the restore leaves the other settings
    // as they were. The name is stored in lower case and listed in capitals.
    auto state = componentState (*plugin);
    ASSERT_NE (state, nullptr);
    state->setAttribute ("PresetName", "wub wub wub");
    setComponentState (*plugin, *state);
    EXPECT_EQ (programName(), "WUB WUB WUB");
    units->release();
}

// Two passes over the same table: first names, identifiers and defaults of the untouched instance,
// then the plain values stored at both ends of each range.
TEST (HostedPlugin, PublishesEveryParameterInRegistrationOrderWithItsRangeAndDefault)
{
    auto plugin = loadPlugin (44100.0, 512);
    ASSERT_NE (plugin, nullptr);
    const auto& parameters = plugin->getParameters();
    const auto expected = expectedParameters();
    ASSERT_EQ (expected.size(), 96u);
    // One more than the table: the bypass parameter, which comes last at index 96.
    ASSERT_EQ (parameters.size(), 97);

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const Expected& e = expected[i];
        // The generic parameter class does not offer the identifier; the hosted one does.
        auto* parameter = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[(int) i]);
        ASSERT_NE (parameter, nullptr);
        SCOPED_TRACE (e.id);

        EXPECT_EQ (parameter->getName (1024), juce::String (e.id));
        // The host knows a parameter by the identifier JUCE derives from its ID.
        const auto vstId = (juce::uint32) juce::String (e.id).hashCode() & 0x7fffffffu;
        // The mask clears the top bit, so a negative hash also gives an identifier from 0 to 2^31
        // - 1.
        EXPECT_EQ (parameter->getParameterID(), juce::String (vstId));
        EXPECT_NEAR (parameter->getDefaultValue(), expectedNormalisedDefault (e), 1e-6);
        // Nothing has been set yet, so the current value must equal the default.
        EXPECT_NEAR (parameter->getValue(), expectedNormalisedDefault (e), 1e-6);

        if (e.kind == Kind::Switch)
        {
            EXPECT_EQ (parameter->getNumSteps(), 2);
        }
    }

    EXPECT_EQ (parameters[96], plugin->getBypassParameter());

    // Both ends of every range, as the plug-in stores the plain values.
    plugin->prepareToPlay (44100.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    for (const float end : { 0.0f, 1.0f })
    {
        // Stops at the table's end and so leaves bypass alone.
        for (size_t i = 0; i < expected.size(); ++i)
            parameters[(int) i]->setValue (end);
        buffer.clear();
        // The values set above travel to the plug-in with a processed block, so the stored values
        // are read only after it.
        process (*plugin, buffer, 0, 64);

        for (const Expected& e : expected)
        {
            const double plain = end == 0.0f ? e.minimum : e.maximum;
            // The tolerance grows with the value because the plug-in works in floats: about 0.2 at
            // 20000 Hz, and 1e-6 where the end is 0.
            EXPECT_NEAR (storedPlainValue (*plugin, e.id), plain, std::abs (plain) * 1e-5 + 1e-6) << e.id << " at " << end;
        }
    }
    plugin->releaseResources();
}

TEST (HostedPlugin, ShowsTheParametersValueTexts)
{
    auto plugin = loadPlugin (44100.0, 512);
    ASSERT_NE (plugin, nullptr);

    struct Case
    {
        const char* id;
        float normalised;
        const char* text;
    };
    // The normalised values pick exact steps: Lfo1SyncRate has 20 intervals, so 0.35 is step 7 and
    // 0.4 is step 8. Both filter types are read at 0 because their lists begin differently. The
    // attack's upper end, 1000, is shown in seconds.
    const Case cases[] = {
        { "InputGain", 0.0f, "-12dB" },       { "InputGain", 1.0f, "36dB" },        { "InputGain", 0.25f, "0dB" },
        { "OutputGain", 0.0f, "-36dB" },      { "DryWet", 1.0f, "100%" },           { "DryWet", 0.5f, "50%" },
        { "WaveshaperPosition", 0.5f, "50%" }, { "Filter1State", 0.0f, "Off" },     { "Filter1State", 1.0f, "Post" },
        { "Filter1Type", 0.0f, "HighPass" },  { "Filter2Type", 0.0f, "LowPass" },   { "Filter2Type", 0.5f, "Bell" },
        { "Filter2Type", 1.0f, "Notch" },     { "Filter1Freq", 0.0f, "20Hz" },      { "Filter1Freq", 1.0f, "20000Hz" },
        { "Lfo1SyncRate", 0.0f, "128bars" },  { "Lfo1SyncRate", 0.35f, "1bar" },    { "Lfo1SyncRate", 0.4f, "1/2" },
        { "Lfo1SyncRate", 1.0f, "1/64" },     { "Lfo2SyncMode", 0.5f, "Sync" },     { "SequencerResolution", 5.0f / 12.0f, "1/4" },
        { "SequencerResolution", 7.0f / 12.0f, "1/8T" }, { "SequencerResolution", 0.0f, "Off" },
        { "Lfo1Destination1", 0.0f, "None" }, { "Lfo1Destination1", 1.0f / 13.0f, "InputGain" },
        { "EnvelopeFollowerAttack", 1.0f, "1.0s" },
    };
    for (const auto& c : cases)
    {
        auto* parameter = findParameter (*plugin, c.id);
        ASSERT_NE (parameter, nullptr);
        // The text is asked for a given value, so the parameter need not be set first.
        EXPECT_EQ (parameter->getText (c.normalised, 1024), juce::String (c.text)) << c.id << " at " << c.normalised;
    }

    auto* hardClip = findParameter (*plugin, "HardClipState");
    ASSERT_NE (hardClip, nullptr);
    // Only requires that the two positions read differently; the wording is left open.
    EXPECT_NE (hardClip->getText (0.0f, 1024), hardClip->getText (1.0f, 1024));
}

TEST (HostedPlugin, ConvertedParametersMoveOnAGridOfOneThousandth)
{
    auto plugin = loadPlugin (44100.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (44100.0, 512);

    auto* rate = findParameter (*plugin, "Lfo1FreeRate");
    auto* frequency = findParameter (*plugin, "Filter2Freq");
    ASSERT_NE (rate, nullptr);
    ASSERT_NE (frequency, nullptr);
    // Both values lie between grid positions on purpose. The first should be rounded down, the
    // second up.
    rate->setValue (0.12345f);
    frequency->setValue (0.6789f);

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    process (*plugin, buffer, 0, 64);

    // The plug-in stores the plain value of the grid position 0.123, not of 0.12345.
    const double expectedRate = 0.015625 + (40.0 - 0.015625) * std::pow (0.123, 3.0);
    // The grid position gives about 0.09003 and the unrounded value about 0.09085, so the
    // tolerance of 1e-5 tells them apart.
    EXPECT_NEAR (storedPlainValue (*plugin, "Lfo1FreeRate"), expectedRate, 1e-5);
    const double low = noteOf (20.0), high = noteOf (20000.0);
    // The inverse of noteOf, applied at the grid position 0.679: about 2178 Hz. The unrounded
    // 0.6789 would give about 1.5 Hz less, far outside the tolerance.
    const double expectedFrequency = 440.0 * std::pow (2.0, (low + 0.679 * (high - low) - 69.0) / 12.0);
    EXPECT_NEAR (storedPlainValue (*plugin, "Filter2Freq"), expectedFrequency, expectedFrequency * 1e-5);

    // The text the host shows is that of the grid position as well.
    EXPECT_EQ (rate->getText (0.12345f, 1024), rate->getText (0.123f, 1024));
    // The rate is shown as its period: 1 / 0.09003 gives 11.1s, where the unrounded position would
    // give 11.0s.
    EXPECT_EQ (rate->getText (0.12345f, 1024), juce::String (1.0 / expectedRate, 1) + "s");
    plugin->releaseResources();
}

TEST (HostedPlugin, AcceptsStereoAndMonoLayoutsOnly)
{
    auto plugin = loadPlugin (44100.0, 512);
    ASSERT_NE (plugin, nullptr);

    using Set = juce::AudioChannelSet;
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (busesLayout (Set::stereo(), Set::stereo())));
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (busesLayout (Set::mono(), Set::mono())));
    // Input and output must match, in either direction; matching alone is not enough, as the 5.1
    // case below shows.
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (busesLayout (Set::mono(), Set::stereo())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (busesLayout (Set::stereo(), Set::mono())));
    // (A disabled bus is not a layout in VST3 terms: the unit tests check that case directly.)
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (busesLayout (Set::create5point1(), Set::create5point1())));
}

// A gain step ramps linearly in decibels over floor(rate * 0.02f) samples and then holds.
TEST (HostedPlugin, GainStepRampsOverTwentyMilliseconds)
{
    // The float 0.02f is slightly less than 0.02, so the products are just under 882 and 960 and
    // the floor gives 881 and 959.
    for (const auto& [sampleRate, rampLength] : { std::pair { 44100.0, 881 }, std::pair { 48000.0, 959 } })
    {
        SCOPED_TRACE (sampleRate);
        auto plugin = loadPlugin (sampleRate, 2048);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (sampleRate, 2048);

        // With the DC blocker and the clip off, a constant input leaves the shaper as a constant
        // c, and the output gain scales it: the output shows the gain ramp sample by sample.
        findParameter (*plugin, "DCBlockerState")->setValue (0.0f);
        findParameter (*plugin, "HardClipState")->setValue (0.0f);
        juce::AudioBuffer<float> buffer (2, 2048);
        // Four blocks let the effect of the two switches settle, so that the last sample is the
        // steady value at an output gain of 0 dB.
        for (int block = 0; block < 4; ++block)
        {
            for (int channel = 0; channel < 2; ++channel)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 0.5f, 2048);
            process (*plugin, buffer, 0, 2048);
        }
        const double shaped = buffer.getSample (0, 2047);
        // With a value near zero the comparisons below would pass whatever the gain did.
        ASSERT_GT (std::fabs (shaped), 0.1);

        auto* outputGain = findParameter (*plugin, "OutputGain");
        ASSERT_NE (outputGain, nullptr);
        outputGain->setValue (0.875f); // +6 dB on -36...12

        // Processing overwrites the buffer with its output, so the constant input has to be
        // written again.
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 0.5f, 2048);
        process (*plugin, buffer, 0, 2048);

        const double finalValue = shaped * std::pow (10.0, 6.0 / 20.0);
        for (int channel = 0; channel < 2; ++channel)
        {
            const float* out = buffer.getReadPointer (channel);
            for (int n = 0; n < 2048; ++n)
            {
                // Sample 0 still has the old gain, and sample rampLength is the first with the
                // full 6 dB. In between the decibels grow evenly: sample 440 of 881 is at about 3
                // dB.
                const double decibels = 6.0 * std::min (n, rampLength) / rampLength;
                ASSERT_NEAR (out[n], shaped * std::pow (10.0, decibels / 20.0), 2e-5) << "sample " << n;
            }
            // Together these two lines fix the ramp's length to the sample: one sample earlier the
            // gain is still about 0.007 dB short, and at rampLength it has arrived.
            EXPECT_LT (std::fabs (out[rampLength - 1]), std::fabs (finalValue) - 1e-4);
            EXPECT_NEAR (out[rampLength], finalValue, 1e-6);
        }
        plugin->releaseResources();
    }
}

// Blocks of any length, 0 and longer than the kernel's work buffers included, give the same
// audio as the same signal in small blocks.
TEST (HostedPlugin, AnyBlockLengthGivesTheSameAudio)
{
    const std::vector<int> hostBlocks { 0, 1, 4096, 10000 };
    const int total = 1 + 4096 + 10000;

    // Renders the same signal with a fresh instance each time, cut into the given blocks. The
    // instance is prepared for 10000 samples, the longest block in either list.
    const auto render = [] (const std::vector<int>& blocks)
    {
        auto plugin = loadPlugin (44100.0, 10000);
        juce::AudioBuffer<float> buffer (2, total);
        if (plugin == nullptr)
            return buffer;
        plugin->prepareToPlay (44100.0, 10000);
        for (int channel = 0; channel < 2; ++channel)
            for (int n = 0; n < total; ++n)
                buffer.setSample (channel, n, 0.25f * (float) std::sin (0.01 * n * (channel + 1)));

        // +12 dB in, -24 dB out and 70% wet. They are set after preparing and before the first
        // block, so the change to the new gains falls inside the compared audio and has to
        // continue correctly across block borders.
        findParameter (*plugin, "InputGain")->setValue (0.5f);
        findParameter (*plugin, "OutputGain")->setValue (0.25f);
        findParameter (*plugin, "DryWet")->setValue (0.7f);

        int position = 0;
        for (const int length : blocks)
        {
            process (*plugin, buffer, position, length);
            position += length;
        }
        plugin->releaseResources();
        return buffer;
    };

    std::vector<int> smallBlocks;
    // The last block is shorter: 14097 samples make 220 blocks of 64 and one of 17.
    for (int n = 0; n < total; n += 64)
        smallBlocks.push_back (std::min (64, total - n));

    const auto large = render (hostBlocks);
    const auto small = render (smallBlocks);
    for (int channel = 0; channel < 2; ++channel)
        for (int n = 0; n < total; ++n)
            ASSERT_NEAR (large.getSample (channel, n), small.getSample (channel, n), 1e-5) << channel << " " << n;

    // The gains did take effect: the end of the signal is neither silent nor the input.
    const float input = 0.25f * (float) std::sin (0.01 * (total - 1));
    EXPECT_GT (std::abs (large.getSample (0, total - 1) - input), 1e-3);
}

TEST (HostedPlugin, OpensAnEditor)
{
    auto plugin = loadPlugin (44100.0, 512);
    ASSERT_NE (plugin, nullptr);
    // The caller owns the editor it gets, hence the unique_ptr.
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_GT (editor->getWidth(), 0);
    EXPECT_GT (editor->getHeight(), 0);
    // An editor refers to its processor and must be gone before the plug-in is.
    editor.reset();
}
