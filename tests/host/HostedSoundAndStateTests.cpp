#include "HostSupport.h"
#include "PresetFileSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <map>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int length = 24000;

float testSignal (int channel, int i)
{
    return 0.6f * std::sin (2.0f * juce::MathConstants<float>::pi * 220.0f * (float) i / (float) sampleRate + 0.5f * (float) channel);
}

void setPlain01 (juce::AudioPluginInstance& plugin, const char* id, float normalised)
{
    auto* p = findParameter (plugin, id);
    ASSERT_NE (p, nullptr);
    p->setValue (normalised);
}

// Renders the test signal through the plug-in in 512-sample blocks.
juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin, float (*signal) (int, int) = testSignal)
{
    juce::AudioBuffer<float> buffer (2, length);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, signal (c, i));
    for (int start = 0; start < length; start += 512)
        process (plugin, buffer, start, std::min (512, length - start));
    return buffer;
}

double rmsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    double sum = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
        {
            const double d = (double) a.getSample (c, i) - (double) b.getSample (c, i);
            sum += d * d;
        }
    return std::sqrt (sum / (2.0 * length));
}

std::vector<float> readTable (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> samples (1, (int) reader->lengthInSamples);
    reader->read (&samples, 0, samples.getNumSamples(), 0, true, false);
    return { samples.getReadPointer (0), samples.getReadPointer (0) + samples.getNumSamples() };
}

// The table waveshaper's transfer curve of a one-frame table at fold 0: the input level
// -1...1 read across the frame with linear interpolation.
double shapeThroughTable (const std::vector<float>& table, double x)
{
    const double position = 1023.5 * std::clamp (x, -1.0, 1.0) + 1023.5;
    const auto index = (size_t) position;
    if (index >= 2047)
        return table[2047];
    const double t = position - (double) index;
    return table[index] * (1.0 - t) + table[index + 1] * t;
}
} // namespace

// With the factory default table the plug-in's output is the table's transfer curve of its
// input, then the DC blocker; with the dry/wet at 0 it is the input itself.
TEST (HostedSound, KnownInputGivesTheExpectedOutput)
{
    const auto table = readTable (juce::File (TARVEL_VST3_BUNDLE).getChildFile ("Contents/Resources/Tables/Basics/Soft Clip 1.wav"));
    ASSERT_EQ (table.size(), 2048u);

    auto plugin = loadPlugin (sampleRate, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (sampleRate, 512);

    setPlain01 (*plugin, "DCBlockerState", 0.0f);
    setPlain01 (*plugin, "HardClipState", 0.0f);
    const auto shaped = render (*plugin);
    for (int i = 0; i < length; i += 7)
        ASSERT_NEAR (shaped.getSample (0, i), shapeThroughTable (table, testSignal (0, i)), 2e-5) << i;

    // +12 dB into the table: the curve is read further out.
    setPlain01 (*plugin, "InputGain", 0.5f);  // +12 dB on -12...36
    render (*plugin);                          // past the 20 ms ramp
    const auto driven = render (*plugin);
    for (int i = 0; i < length; i += 7)
        ASSERT_NEAR (driven.getSample (1, i), shapeThroughTable (table, testSignal (1, i) * std::pow (10.0, 12.0 / 20.0)), 2e-5) << i;

    // The DC blocker after the table: y = 0.999 y1 + x - x1 of the shaped signal.
    auto fresh = loadPlugin (sampleRate, 512);
    fresh->prepareToPlay (sampleRate, 512);
    setPlain01 (*fresh, "HardClipState", 0.0f);
    const auto blocked = render (*fresh);
    double x1 = 0.0, y1 = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double x = shapeThroughTable (table, testSignal (0, i));
        const double y = (double) 0.999f * y1 + x - x1;
        x1 = x;
        y1 = y;
        ASSERT_NEAR (blocked.getSample (0, i), y, 2e-4) << i;
    }

    setPlain01 (*fresh, "DryWet", 0.0f);
    setPlain01 (*fresh, "DCBlockerState", 0.0f);
    render (*fresh);  // past the 20 ms ramp
    const auto dry = render (*fresh);
    for (int i = 0; i < length; ++i)
        ASSERT_EQ (dry.getSample (0, i), testSignal (0, i)) << i;
}

// A host's saved state brings parameters, preset name, modified mark and wavetable into a
// fresh instance, which then sounds the same.
TEST (HostedState, SavedStateRestoresIntoAFreshInstance)
{
    auto first = loadPlugin (sampleRate, 512);
    ASSERT_NE (first, nullptr);
    first->prepareToPlay (sampleRate, 512);

    auto state = componentState (*first);
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getStringAttribute ("PresetName"), "DEFAULT");
    EXPECT_EQ (state->getStringAttribute ("Wavetable"), "Basics/Soft Clip 1");
    state->setAttribute ("Wavetable", "Fold/Sine Fold");
    state->setAttribute ("PresetName", "WUB WUB WUB");
    state->setAttribute ("HasPresetBeenModified", "1");
    state->getChildByAttribute ("id", "InputGain")->setAttribute ("value", 9.0);
    state->getChildByAttribute ("id", "Filter2State")->setAttribute ("value", 2.0);
    state->getChildByAttribute ("id", "Filter2Freq")->setAttribute ("value", 3000.0);
    setComponentState (*first, *state);

    juce::MemoryBlock saved;
    first->getStateInformation (saved);

    auto second = loadPlugin (sampleRate, 512);
    ASSERT_NE (second, nullptr);
    second->prepareToPlay (sampleRate, 512);
    second->setStateInformation (saved.getData(), (int) saved.getSize());

    const auto restored = componentState (*second);
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->getStringAttribute ("Wavetable"), "Fold/Sine Fold");
    EXPECT_EQ (restored->getStringAttribute ("PresetName"), "WUB WUB WUB");
    EXPECT_EQ (restored->getStringAttribute ("HasPresetBeenModified"), "1");
    EXPECT_DOUBLE_EQ (storedPlainValue (*second, "InputGain"), 9.0);
    EXPECT_DOUBLE_EQ (storedPlainValue (*second, "Filter2State"), 2.0);

    first->reset();
    const auto a = render (*first);
    const auto b = render (*second);
    EXPECT_LT (rmsDifference (a, b), 1e-6);

    auto plain = loadPlugin (sampleRate, 512);
    plain->prepareToPlay (sampleRate, 512);
    EXPECT_GT (rmsDifference (render (*plain), b), 0.01) << "the restored state sounds different from the default";
}

// A project saved on another machine names a user preset this machine does not have: the name
// stays in the state, marked as modified, through a restore and a save of the project again.
TEST (HostedState, AUserPresetMissingHereKeepsItsNameWithTheModifiedMark)
{
    auto first = loadPlugin (sampleRate, 512);
    ASSERT_NE (first, nullptr);
    auto state = componentState (*first);
    ASSERT_NE (state, nullptr);
    state->setAttribute ("PresetName", "MY LOST BASS");
    state->setAttribute ("PresetLibrary", "User");
    state->setAttribute ("HasPresetBeenModified", "0");
    setComponentState (*first, *state);

    const auto restored = componentState (*first);
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->getStringAttribute ("PresetName"), "MY LOST BASS");
    EXPECT_EQ (restored->getStringAttribute ("HasPresetBeenModified"), "1");
    EXPECT_EQ (restored->getStringAttribute ("PresetLibrary"), "User");

    // The project saved again and opened in a fresh instance still names it.
    auto second = loadPlugin (sampleRate, 512);
    ASSERT_NE (second, nullptr);
    setComponentState (*second, *restored);
    const auto again = componentState (*second);
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (again->getStringAttribute ("PresetName"), "MY LOST BASS");
    EXPECT_EQ (again->getStringAttribute ("HasPresetBeenModified"), "1");
}

// A host that automates an on/off parameter may send any value: 0.78 switches it on. After a
// restored state that has it on, the host must see exactly 1, as it does for a state that has
// it off.
TEST (HostedState, RestoredSwitchesReportExactlyTheRestoredValue)
{
    auto plugin = loadPlugin (sampleRate, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (sampleRate, 512);

    auto state = componentState (*plugin);
    ASSERT_NE (state, nullptr);

    // The plug-in's own on/off parameters (the wrapper adds a bypass switch of its own).
    std::vector<juce::AudioProcessorParameter*> switches;
    for (auto* p : plugin->getParameters())
        if (p->getNumSteps() == 2 && p->getText (1.0f, 1024) == "On" && p->getText (0.0f, 1024) == "Off"
            && state->getChildByAttribute ("id", p->getName (1024)) != nullptr)
            switches.push_back (p);
    ASSERT_EQ (switches.size(), 10u);

    for (size_t i = 0; i < switches.size(); ++i)
    {
        auto* child = state->getChildByAttribute ("id", switches[i]->getName (1024));
        ASSERT_NE (child, nullptr);
        child->setAttribute ("value", i % 2 == 0 ? 1.0 : 0.0);
    }

    for (auto* p : switches)
        p->setValue (0.78f);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    process (*plugin, buffer, 0, 512);  // the changes reach the plug-in with a block, as automation does
    for (auto* p : switches)
        ASSERT_EQ (storedPlainValue (*plugin, p->getName (1024)), 1.0) << p->getName (1024);

    setComponentState (*plugin, *state);
    for (size_t i = 0; i < switches.size(); ++i)
        EXPECT_EQ (switches[i]->getValue(), i % 2 == 0 ? 1.0f : 0.0f) << switches[i]->getName (1024);
}

TEST (HostedState, CorruptChunkChangesNothing)
{
    auto plugin = loadPlugin (sampleRate, 512);
    ASSERT_NE (plugin, nullptr);
    setPlain01 (*plugin, "DryWet", 0.3f);
    const auto before = componentState (*plugin);
    ASSERT_NE (before, nullptr);

    juce::XmlElement notOurs ("Other");
    notOurs.setAttribute ("PresetName", "X");
    setComponentState (*plugin, notOurs);

    const char junk[] = "definitely not a state chunk";
    plugin->setStateInformation (junk, (int) sizeof (junk));

    const auto after = componentState (*plugin);
    ASSERT_NE (after, nullptr);
    EXPECT_TRUE (after->isEquivalentTo (before.get(), false));
}

// Every factory preset, applied the way a host restores a state, makes the plug-in sound
// different from the default preset.
TEST (HostedSound, EveryFactoryPresetChangesTheSound)
{
    auto reference = loadPlugin (sampleRate, 512);
    ASSERT_NE (reference, nullptr);
    reference->prepareToPlay (sampleRate, 512);
    const auto defaultSound = render (*reference);

    const auto presetFiles = juce::File (TARVEL_FACTORY_PRESETS).findChildFiles (juce::File::findFiles, false, "*.tvprs");
    ASSERT_EQ (presetFiles.size(), 37);

    for (const auto& file : presetFiles)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        auto plugin = loadPlugin (sampleRate, 512);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (sampleRate, 512);

        auto state = componentState (*plugin);
        ASSERT_NE (state, nullptr);
        ASSERT_EQ (writePresetValues (*plugin, *state, readPresetFile (file)), "");
        state->setAttribute ("PresetName", file.getFileNameWithoutExtension().toUpperCase());
        setComponentState (*plugin, *state);

        const bool clipped = readPresetFile (file)["HardClipState"].getDoubleValue() > 0.5;
        const auto restored = componentState (*plugin);
        EXPECT_EQ (restored->getStringAttribute ("Wavetable"), state->getStringAttribute ("Wavetable"));

        const auto sound = render (*plugin);
        double peak = 0.0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
            {
                ASSERT_TRUE (std::isfinite (sound.getSample (c, i)));
                peak = std::max (peak, (double) std::fabs (sound.getSample (c, i)));
            }
        if (clipped)
        {
            EXPECT_LE (peak, 1.0);
        }
        EXPECT_GT (rmsDifference (sound, defaultSound), 0.005);
    }
}
