#include "HostSupport.h"
#include "OtherProgramsWindows.h"
#include "support/ThreadStatus.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace
{
// Wake-ups of the threads that are not in hostThreads, over the window; a thread that ended
// meanwhile is left out, one that started counts from zero.
struct WakeUps
{
    long total = 0;
    std::string perThread;
};

WakeUps countWakeUps (const std::set<pid_t>& hostThreads, std::chrono::seconds window)
{
    std::map<pid_t, long> atStart;
    for (const auto thread : threadsOfThisProcess())
        if (hostThreads.count (thread) == 0)
            if (const auto switches = voluntarySwitches (thread))
                atStart[thread] = *switches;

    std::this_thread::sleep_for (window);

    WakeUps wakeUps;
    for (const auto thread : threadsOfThisProcess())
    {
        if (hostThreads.count (thread) != 0)
            continue;
        if (const auto switches = voluntarySwitches (thread))
        {
            const auto count = *switches - (atStart.count (thread) != 0 ? atStart[thread] : 0L);
            wakeUps.total += count;
            wakeUps.perThread += " " + nameOf (thread) + " (" + std::to_string (thread) + ", waits in "
                               + firstLineOf ("/proc/self/task/" + std::to_string (thread) + "/wchan")
                               + "): " + std::to_string (count) + ";";
        }
    }
    return wakeUps;
}
// Blocks of 512 samples every 10.67 ms into the plug-in it is given, on a thread of its own.
struct HostAudio
{
    HostAudio()
        : thread ([this]
                  {
                      juce::AudioBuffer<float> buffer (2, 512);
                      buffer.clear();
                      while (running.load())
                      {
                          if (auto* plugin = playing.load())
                              process (*plugin, buffer, 0, 512);
                          std::this_thread::sleep_for (std::chrono::microseconds (10667));
                      }
                  })
    {
    }
    ~HostAudio() { stop(); }
    void stop()
    {
        running.store (false);
        if (thread.joinable())
            thread.join();
    }

    std::atomic<juce::AudioPluginInstance*> playing { nullptr };
    std::atomic<bool> running { true };
    std::thread thread;
};
} // namespace

// A host keeps the module loaded for as long as the project is open, mostly with its editor
// closed: the module's threads then sleep until there is work. JUCE's wrapper had its message
// thread poll every millisecond, a thousand wake-ups a second in every host process. Counted are
// the threads that appeared while the host loaded the module: the host's own (the test's, and
// its audio thread, started before) are left out. A sleeping thread does not wake more often on a
// loaded machine, so the bound holds there as well. Each case: a host that loaded the module
// without activating it (a scan, a track switched off), and one that activated it and keeps
// playing. Counted once the module has settled: JUCE's parameter tree flushes on a timer that
// starts at ten times a second and slows by 20 ms a tick while nothing changes (about 6 s to its
// resting rate); counted from the load on, the module woke about 17 times a second. Meanwhile
// another program keeps opening and closing windows on the same display: the module's display
// connection once watched every window on it and woke for each (about 100 times a second beside
// the parallel test suite).
TEST (HostedIdle, ModuleThreadsSleepWhileNoEditorIsOpen)
{
    using namespace std::chrono_literals;
    constexpr auto window = 10s;
    constexpr long allowedPerSecond = 20;

    constexpr auto settling = 7s;

    enum class Host { loadedOnly, playing };
    for (const auto host : { Host::loadedOnly, Host::playing })
    {
        SCOPED_TRACE (host == Host::playing ? "playing" : "loaded only");
        // The host's audio thread and the other program's, started before the module is loaded so
        // that they are not counted.
        HostAudio audio;
        OtherProgramsWindows otherProgram (20ms);
        ASSERT_TRUE (otherProgram.isOpen()) << "no display to open windows on";
        const auto hostThreads = threadsOfThisProcess();

        auto plugin = loadPlugin (48000.0, 512);
        ASSERT_NE (plugin, nullptr);
        if (host == Host::playing)
        {
            plugin->prepareToPlay (48000.0, 512);
            audio.playing.store (plugin.get());
        }

        std::this_thread::sleep_for (settling);
        const auto windowsBefore = otherProgram.windowsOpened();
        const auto wakeUps = countWakeUps (hostThreads, window);
        EXPECT_GE (otherProgram.windowsOpened() - windowsBefore, 100) << "the other program opened too few windows";
        EXPECT_FALSE (wakeUps.perThread.empty()) << "the module started no thread of its own";
        EXPECT_LE (wakeUps.total, allowedPerSecond * window.count())
            << "wake-ups of the module's threads in " << window.count() << " s:" << wakeUps.perThread;

        audio.stop();
        if (host == Host::playing)
            plugin->releaseResources();
    }
}
