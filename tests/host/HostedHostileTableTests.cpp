#include "HostSupport.h"
#include "support/ThreadCpuClock.h"
#include "support/Watchdog.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace
{
using namespace std::chrono_literals;
using Clock = ThreadCpuClock;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

void put32 (std::string& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back ((char) (v >> (8 * i)));
}

// A mono 32-bit float WAV: the given chunks between "fmt " and "data", and a data chunk whose
// header states dataSize (the samples' own size when 0).
std::string floatWav (const std::vector<float>& samples, const std::string& chunksBeforeData = {}, std::uint32_t dataSize = 0)
{
    std::string b = "RIFF";
    put32 (b, 0);
    b += "WAVEfmt ";
    put32 (b, 16);
    put32 (b, 3 | (1u << 16));  // IEEE float, one channel
    put32 (b, 48000);
    put32 (b, 48000 * 4);
    put32 (b, 4 | (32u << 16)); // block align 4, 32 bits
    b += chunksBeforeData;
    b += "data";
    put32 (b, dataSize != 0 ? dataSize : (std::uint32_t) (samples.size() * 4));
    b.append (reinterpret_cast<const char*> (samples.data()), samples.size() * 4);
    return b;
}

// A sample chunk whose loop count promises four billion loops, with one present.
std::string loopingSamplerChunk()
{
    std::string b = "smpl";
    put32 (b, 36 + 24);
    for (int i = 0; i < 7; ++i)
        put32 (b, 0);
    put32 (b, 0xffffffffu);
    put32 (b, 0);
    for (int i = 0; i < 6; ++i)
        put32 (b, 0);
    return b;
}

// A chunk whose header claims nearly 4 GB.
std::string hugeChunk (const char* id)
{
    std::string b = id;
    put32 (b, 0xfffffff0u);
    b.append (64, '\0');
    return b;
}

juce::String currentTable (juce::AudioPluginInstance& plugin)
{
    const auto state = componentState (plugin);
    return state != nullptr ? state->getStringAttribute ("Wavetable") : juce::String ("<no state>");
}

void selectTable (juce::AudioPluginInstance& plugin, const juce::String& reference)
{
    auto state = componentState (plugin);
    ASSERT_NE (state, nullptr);
    state->setAttribute ("Wavetable", reference);
    setComponentState (plugin, *state);
}
} // namespace

// WAV files copied from anywhere into the user's Tables folder: the module starts, and selecting
// each through a restored state spends at most a second of processor time more than selecting a
// good one; a table that cannot be read is refused with the current one kept, one that can loads,
// and the audio stays finite throughout.
TEST (HostedHostileInput, HostileTableFiles)
{
    const auto ordinaryLoad = timeOfOrdinaryLoad (sampleRate, blockSize);
    const auto tables = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("QANDEL/QANDEL Tarvel/Tables");
    ASSERT_TRUE (tables.createDirectory());

    std::vector<float> ramp (4096);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = -1.0f + 2.0f * (float) i / 4096.0f;
    std::vector<float> nonFinite = ramp;
    nonFinite[0] = std::numeric_limits<float>::quiet_NaN();
    nonFinite[2000] = std::numeric_limits<float>::infinity();
    nonFinite[4095] = -std::numeric_limits<float>::infinity();
    const std::vector<float> short1000 (ramp.begin(), ramp.begin() + 1000);

    struct TableFile
    {
        const char* name;
        std::string bytes;
        bool loads;
    };
    const TableFile files[] {
        { "Good", floatWav (ramp), true },
        { "HugeSampler", floatWav (ramp, hugeChunk ("smpl")), false },
        { "HugeCue", floatWav (ramp, hugeChunk ("cue ")), false },
        { "HugeBext", floatWav (ramp, hugeChunk ("bext")), false },
        { "Loops", floatWav (ramp, loopingSamplerChunk()), true },
        { "NotFinite", floatWav (nonFinite), true },
        { "Promises", floatWav (short1000, {}, 1u << 30), false },
        { "Short", floatWav (short1000), false },
    };
    for (const auto& f : files)
        ASSERT_TRUE (tables.getChildFile (juce::String (f.name) + ".wav").replaceWithData (f.bytes.data(), f.bytes.size()));
    // A named pipe: opening it for reading would wait for a writer for ever.
    ASSERT_EQ (::mkfifo (tables.getChildFile ("Pipe.wav").getFullPathName().toRawUTF8(), 0600), 0);

    auto plugin = loadPluginPromptly (sampleRate, blockSize, ordinaryLoad);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (sampleRate, blockSize);
    EXPECT_TRUE (processesFiniteAudio (*plugin, blockSize));

    std::vector<std::pair<juce::String, bool>> selections;
    for (const auto& f : files)
        selections.emplace_back (f.name, f.loads);
    selections.emplace_back ("Pipe", false);

    for (const auto& [name, loads] : selections)
    {
        SCOPED_TRACE (name);
        // Selecting a good table just before is the yardstick (a sanitizer build slows both
        // alike), and what a hostile file costs comes on top. Both are measured in this thread's
        // processor time, which other jobs on a busy machine do not lengthen; the watchdog
        // catches a selection that waits instead of working (a pipe without a writer).
        Clock::duration ordinarySelection {};
        {
            const Watchdog watchdog (20s, "selecting the Good table");
            const auto start = Clock::now();
            selectTable (*plugin, "User/Good");
            ordinarySelection = Clock::now() - start;
        }
        ASSERT_EQ (currentTable (*plugin), "User/Good");

        {
            const Watchdog watchdog (20s, "selecting a hostile table");
            const auto start = Clock::now();
            selectTable (*plugin, "User/" + name);
            EXPECT_LT (Clock::now() - start, ordinarySelection + 1s);
        }
        EXPECT_EQ (currentTable (*plugin), loads ? "User/" + name : juce::String ("User/Good"));
        EXPECT_TRUE (processesFiniteAudio (*plugin, blockSize));
    }

    plugin->releaseResources();
    plugin.reset();
    tables.deleteRecursively();
}
