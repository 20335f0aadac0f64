#include "HostSupport.h"
#include "support/StateChunk.h"
#include "support/ThreadCpuClock.h"
#include "support/Watchdog.h"

#include <chrono>
#include <cmath>
#include <string>

namespace
{
using namespace std::chrono_literals;
using Clock = ThreadCpuClock;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
} // namespace

// Files copied from anywhere into the user's Presets folder, and state chunks from anywhere: the
// module starts, restores, processes finite audio and spends at most a second of processor time
// more than an ordinary start or restore each time.
TEST (HostedHostileInput, HostilePresetFilesAndStateChunks)
{
    const auto ordinaryLoad = timeOfOrdinaryLoad (sampleRate, blockSize);
    const auto presets = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                             .getChildFile ("QANDEL/QANDEL Tarvel/Presets");
    ASSERT_TRUE (presets.createDirectory());
    const std::pair<const char*, std::string> files[] {
        { "Loop.tvprs", "<plist><dict><key>DryWet</key><real><?pi?>5</real></dict></plist>" },
        { "Zero.tvprs", "<!DOCTYPE plist SYSTEM \"/dev/zero\"><plist><dict><key>Categories</key>"
                        "<array><string>&e;</string></array></dict></plist>" },
        { "Reference.tvprs", "<plist><dict><key>Categories</key><array><string>&#x" },
        { "Utf8.tvprs", "<plist><dict><key>Categories</key><array><string>a</string></array></dict></plist>\xe2\x82" },
        { "Garbage.tvprs", "\x89PNG\r\n\x1a\n not a preset" },
    };
    for (const auto& [name, bytes] : files)
        ASSERT_TRUE (presets.getChildFile (name).replaceWithData (bytes.data(), bytes.size()));

    auto plugin = loadPluginPromptly (sampleRate, blockSize, ordinaryLoad);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (sampleRate, blockSize);
    EXPECT_TRUE (processesFiniteAudio (*plugin, blockSize));

    const std::string chunks[] {
        "<Parameters><?pi?>x</Parameters>",
        "<Parameters><PARAM id=\"DryWet\" value=\"nan\"/><PARAM id=\"OutputGain\" value=\"inf\"/>"
        "<PARAM id=\"InputGain\" value=\"-inf\"/><PARAM id=\"Filter1Freq\" value=\"1e999\"/></Parameters>",
        "<Parameters><PARAM id=\"DryWet\" value=\"&#x",
        "<Parameters>\xc3",
        "<!DOCTYPE Parameters SYSTEM \"/dev/zero\"><Parameters>&e;</Parameters>",
        "<!DOCTYPE Parameters [",
    };
    const auto ordinaryState = componentState (*plugin);
    ASSERT_NE (ordinaryState, nullptr);
    for (const auto& text : chunks)
    {
        // Restoring the plug-in's own state just before is the yardstick (a sanitizer build
        // slows both alike), and what a hostile chunk costs comes on top. Both are measured in
        // this thread's processor time, which other jobs on a busy machine do not lengthen; the
        // watchdog catches a restore that waits instead of working.
        Clock::duration ordinaryRestore {};
        {
            const Watchdog watchdog (20s, "restoring an ordinary state chunk");
            const auto start = Clock::now();
            setComponentState (*plugin, *ordinaryState);
            ordinaryRestore = Clock::now() - start;
        }
        const Watchdog watchdog (20s, "restoring a hostile state chunk");
        const auto start = Clock::now();
        setComponentChunk (*plugin, xmlStateChunk (text));
        EXPECT_LT (Clock::now() - start, ordinaryRestore + 1s) << text;
        EXPECT_TRUE (processesFiniteAudio (*plugin, blockSize)) << text;
        for (const auto* id : { "DryWet", "OutputGain", "InputGain", "Filter1Freq" })
            EXPECT_TRUE (std::isfinite (storedPlainValue (*plugin, id))) << id << " after " << text;
    }

    plugin->releaseResources();
    plugin.reset();
    presets.deleteRecursively();
}
