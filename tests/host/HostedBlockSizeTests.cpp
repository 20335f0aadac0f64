// The built module must sound the same at every host block size with its modulators on: a host
// that renders offline in 8192-sample blocks and one playing live at 64 get the same audio.

#include "HostSupport.h"
#include "PresetFileSupport.h"
#include "support/MusicMaterial.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = MusicMaterial::sampleRate;
constexpr int renderLength = (int) (4.0 * sampleRate);

// Restores, as a host does, a saved state holding these values (choices by their texts).
void applySettings (juce::AudioPluginInstance& plugin, const std::map<juce::String, juce::String>& settings)
{
    auto state = componentState (plugin);
    ASSERT_NE (state, nullptr);
    ASSERT_EQ (writePresetValues (plugin, *state, settings), "");
    setComponentState (plugin, *state);
}

struct Routing
{
    const char* name;
    std::map<juce::String, juce::String> settings;
};

juce::AudioBuffer<float> render (const Routing& routing, const juce::AudioBuffer<float>& input, int hostBlock)
{
    auto plugin = loadPlugin (sampleRate, hostBlock);
    EXPECT_NE (plugin, nullptr);
    if (plugin == nullptr)
        return {};
    std::map<juce::String, juce::String> settings {
        { "Filter1State", "Pre" }, { "Filter1Freq", "300" },  { "Filter1Res", "6" },         { "Filter2State", "Post" },
        { "Filter2Freq", "2500" }, { "Filter2Res", "6" },     { "WaveshaperFold", "30" },    { "WaveshaperPosition", "40" },
        { "OutputGain", "-6" },
    };
    for (const auto& [key, value] : routing.settings)
        settings[key] = value;
    applySettings (*plugin, settings);

    PlayingTransport transport (sampleRate, MusicMaterial::bpm);
    plugin->setPlayHead (&transport);
    plugin->reset();
    juce::AudioBuffer<float> buffer (input);
    for (int start = 0; start < renderLength; start += hostBlock)
    {
        transport.samples = start;
        process (*plugin, buffer, start, std::min (hostBlock, renderLength - start));
    }
    plugin->setPlayHead (nullptr);
    return buffer;
}

double differenceDb (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& reference)
{
    double difference = 0.0, signal = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < reference.getNumSamples(); ++i)
        {
            const double d = (double) a.getSample (c, i) - (double) reference.getSample (c, i);
            difference += d * d;
            signal += (double) reference.getSample (c, i) * (double) reference.getSample (c, i);
        }
    return 10.0 * std::log10 (std::max (difference, 1.0e-300) / std::max (signal, 1.0e-300));
}
} // namespace

// One routing of each modulator (the unit tests go through every routing on the kernel; here the
// host's own block road is what is checked, and blocks of one sample through a host cost time).
TEST (HostedSound, EveryHostBlockSizeSoundsTheSameWithModulation)
{
    const auto material = MusicMaterial::bassWithDrums (renderLength);
    juce::AudioBuffer<float> input (2, renderLength);
    for (int c = 0; c < 2; ++c)
        std::copy (material[(size_t) c].begin(), material[(size_t) c].end(), input.getWritePointer (c));

    const std::vector<Routing> routings {
        { "envelope -> OutputGain",
          { { "EnvelopeFollowerState", "1" }, { "EnvelopeFollowerDestination1", "OutputGain" }, { "EnvelopeFollowerAmount1", "70" } } },
        { "LFO 1 -> Filter1Freq",
          { { "Lfo1State", "1" }, { "Lfo1FreeRate", "0.7" }, { "Lfo1Destination1", "Filter1Freq" }, { "Lfo1Amount1", "60" } } },
        { "LFO 2 -> WaveshaperFold",
          { { "Lfo2State", "1" }, { "Lfo2FreeRate", "2.3" }, { "Lfo2Destination1", "WaveshaperFold" }, { "Lfo2Amount1", "60" } } },
        { "sequencer -> Filter1Freq",
          { { "SequencerState", "1" }, { "SequencerResolution", "8" }, { "SequencerSmooth", "3" }, { "SequencerStep02Value", "1" },
            { "SequencerStep02Curve", "1" }, { "SequencerStep05Value", "0" }, { "SequencerDestination1", "Filter1Freq" },
            { "SequencerAmount1", "60" } } },
    };
    for (const auto& routing : routings)
    {
        SCOPED_TRACE (routing.name);
        const auto reference = render (routing, input, 512);
        ASSERT_EQ (reference.getNumSamples(), renderLength);
        for (const int hostBlock : { 1, 17, 64, 4096, 8192 })
            EXPECT_LT (differenceDb (render (routing, input, hostBlock), reference), -90.0) << "host blocks of " << hostBlock;
    }
}
