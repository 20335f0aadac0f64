// Every factory preset rendered through the built module, hashed bit for bit, so that a change
// meant to leave steady settings alone can be checked against a build without it. Set
// TARVEL_RENDER_HASHES=<file>: the first run writes the hashes there, later runs compare theirs
// with the file and fail on any preset that sounds different.

#include "HostSupport.h"
#include "PresetFileSupport.h"
#include "support/MusicMaterial.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int renderLength = (int) (3.0 * sampleRate);

std::uint64_t hashOf (const juce::AudioBuffer<float>& b, std::uint64_t h)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            std::uint32_t bits;
            const float v = b.getSample (c, i);
            std::memcpy (&bits, &v, sizeof bits);
            for (int k = 0; k < 4; ++k)
                h = (h ^ ((bits >> (8 * k)) & 0xffu)) * 0x100000001b3ull;
        }
    return h;
}

// The preset's renders of a bass line with drums, at host blocks of 512 and of 64.
std::uint64_t renderHash (const juce::File& preset)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    const auto material = MusicMaterial::bassWithDrums (renderLength);
    for (const int hostBlock : { 512, 64 })
    {
        auto plugin = loadPlugin (sampleRate, hostBlock);
        if (plugin == nullptr)
            return 0;
        plugin->prepareToPlay (sampleRate, hostBlock);
        auto state = componentState (*plugin);
        EXPECT_NE (state, nullptr);
        if (state == nullptr)
            return 0;
        EXPECT_EQ (writePresetValues (*plugin, *state, readPresetFile (preset)), "");
        setComponentState (*plugin, *state);
        PlayingTransport transport (sampleRate, MusicMaterial::bpm);
        plugin->setPlayHead (&transport);
        plugin->reset();
        juce::AudioBuffer<float> buffer (2, renderLength);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < renderLength; ++i)
                buffer.setSample (c, i, (float) material[(size_t) c][(size_t) i]);
        for (int start = 0; start < renderLength; start += hostBlock)
        {
            transport.samples = start;
            process (*plugin, buffer, start, std::min (hostBlock, renderLength - start));
        }
        plugin->setPlayHead (nullptr);
        h = hashOf (buffer, h);
    }
    return h;
}

TEST (HostedFactoryRenderHash, FactoryPresetsRenderTheBitsOfTheBuildRecorded)
{
    const char* path = std::getenv ("TARVEL_RENDER_HASHES");
    if (path == nullptr)
        GTEST_SKIP() << "set TARVEL_RENDER_HASHES=<file> to record or compare the factory renders";
    const juce::File record (path);
    const bool recording = ! record.existsAsFile();
    juce::StringPairArray recorded;
    if (! recording)
        for (const auto& line : juce::StringArray::fromLines (record.loadFileAsString()))
            if (line.contains ("\t"))
                recorded.set (line.upToFirstOccurrenceOf ("\t", false, false), line.fromFirstOccurrenceOf ("\t", false, false));

    auto files = juce::File (TARVEL_FACTORY_PRESETS).findChildFiles (juce::File::findFiles, false, "*.tvprs");
    files.sort();
    ASSERT_EQ (files.size(), 37);
    juce::String written;
    for (const auto& file : files)
    {
        // The sequencer's random offsets come from the generator seeded with the time at prepare:
        // such a preset renders differently from run to run, whichever the build.
        const auto values = readPresetFile (file);
        const auto value = [&values] (const char* key) { return values.count (key) > 0 ? values.at (key).getDoubleValue() : 0.0; };
        if (value ("SequencerState") != 0.0 && value ("SequencerRandomness") != 0.0)
            continue;
        const juce::String hash = juce::String::toHexString ((juce::int64) renderHash (file));
        written << file.getFileNameWithoutExtension() << "\t" << hash << "\n";
        if (! recording)
        {
            EXPECT_EQ (recorded[file.getFileNameWithoutExtension()], hash) << file.getFileNameWithoutExtension();
        }
    }
    if (recording)
    {
        ASSERT_TRUE (record.replaceWithText (written));
    }
}
} // namespace
