#include "RealTimeAudio.h"
#include "ProductBenchHome.h"
#include "ui/product/EveryModulatorOn.h"

#include "engine/Quessel2DSPKernel.h"
#include "engine/Quessel2Processor.h"
#include "engine/parameters/ParameterList.h"
#include "ui/framework/Page.h"
#include "ui/product/Quessel2Editor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace juce
{
// JUCE's own dispatch step (no public header declares it): with false it waits for the next
// event instead of returning at once.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

// What an open editor costs a host, measured from outside: the processor time of every thread of
// the process (from /proc/<pid>/task/<tid>/schedstat), while the editor is on screen at each size
// on each page, the message loop sleeping until there is work as a host's does, audio running on
// a thread of its own in blocks of 512 samples every 10.67 ms and every modulator on. Reported as
// per cent of one core: the message thread, JUCE's timer thread (it posts the timers' messages),
// every other thread but the audio one, and the audio thread.
//
// Each case measures TARVEL_BENCH_EDITOR_SECONDS seconds (20 by default) after a second to settle:
//     xvfb-run -a -s "-screen 0 1920x1080x24" tarvel_bench --benchmark_filter=BM_EditorOnScreen
// BM_EditorFirstPaint is the first editor of a fresh process only when it runs alone:
//     xvfb-run -a -s "-screen 0 1920x1080x24" tarvel_bench --benchmark_filter=BM_EditorFirstPaint
namespace
{
// Not a JUCEApplication, so nothing installs an X error handler: without one Xlib ends the
// process on the first harmless error of a window JUCE puts on the desktop.
int ignoreXError (Display*, XErrorEvent*) { return 0; }
[[maybe_unused]] const auto xErrorsIgnored = XSetErrorHandler (ignoreXError);

// A host's event loop sleeps until the next event arrives. JUCE's runDispatchLoopUntil instead
// polls every millisecond, which would be counted against the editor.
void runEventLoopLikeAHost (std::chrono::duration<double> length)
{
    const auto end = std::chrono::steady_clock::now() + length;
    while (std::chrono::steady_clock::now() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
}

double threadCpuMs()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return 1e3 * (double) (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + 1e-3 * (double) (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

struct ThreadTime
{
    std::string name;
    double seconds = 0.0;
};

// Every thread of this process: its name and the processor time it has had so far.
std::map<pid_t, ThreadTime> threadTimes()
{
    std::map<pid_t, ThreadTime> times;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/task", error))
    {
        ThreadTime time;
        std::ifstream comm (entry.path() / "comm");
        std::getline (comm, time.name);
        double nanoseconds = 0.0;
        std::ifstream (entry.path() / "schedstat") >> nanoseconds;
        time.seconds = 1e-9 * nanoseconds;
        times[(pid_t) std::stol (entry.path().filename().string())] = time;
    }
    return times;
}

// The product's processor, prepared, with every modulator running (as in the editor's pictures),
// so that the editor shows live values.
std::unique_ptr<Quessel2Processor> playingProcessor()
{
    auto processor = std::make_unique<Quessel2Processor>();
    processor->prepareToPlay (48000.0, 512);
    setEveryModulatorOn (*processor);
    return processor;
}


double measuredSeconds()
{
    const auto seconds = juce::SystemStats::getEnvironmentVariable ("TARVEL_BENCH_EDITOR_SECONDS", "20").getDoubleValue();
    return seconds > 0.0 ? seconds : 20.0;
}

// state.range(0): the page; state.range(1): the editor's width (its height is half of it).
void BM_EditorOnScreen (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const TemporaryProductHome home;
    auto processor = playingProcessor();
    const int page = (int) state.range (0);
    const int width = (int) state.range (1);
    std::map<std::string, double> shares;
    for (auto _ : state)
    {
        RealTimeAudio audio (*processor);
        auto editor = std::make_unique<Quessel2Editor> (processor.get());
        editor->setSize (width, width / 2);
        editor->addToDesktop (0);
        editor->setVisible (true);
        editor->pageSelected (page);
        state.SetLabel (editor->design->pages[(std::size_t) page]->name + " " + std::to_string (editor->getWidth()) + "x"
                        + std::to_string (editor->getHeight()));
        runEventLoopLikeAHost (std::chrono::seconds (1));

        const auto messageThread = gettid();
        const auto before = threadTimes();
        const auto start = std::chrono::steady_clock::now();
        runEventLoopLikeAHost (std::chrono::duration<double> (measuredSeconds()));
        const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        const auto after = threadTimes();

        shares.clear();
        for (const auto& [tid, time] : after)
        {
            const auto earlier = before.find (tid);
            const double seconds = time.seconds - (earlier != before.end() ? earlier->second.seconds : 0.0);
            const char* group = tid == messageThread       ? "message_thread_pct"
                                : tid == audio.tid.load()  ? "audio_thread_pct"
                                : time.name == "JUCE Timer" ? "timer_thread_pct"
                                                            : "other_threads_pct";
            shares[group] += 100.0 * seconds / wall;
        }
        editor->removeFromDesktop();
        editor.reset();
    }
    for (const auto& [group, share] : shares)
        state.counters[group] = share;
    state.counters["editor_threads_pct"] = shares["message_thread_pct"] + shares["timer_thread_pct"] + shares["other_threads_pct"];
}

void pagesAndSizes (benchmark::internal::Benchmark* benchmark)
{
    for (const int width : { 800, 1000, 1500 })
        for (int page = 0; page < 4; ++page)
            benchmark->Args ({ page, width });
}

// Paints nothing; notes when the window's first paint reached it (it lies over the editor's
// top-left pixel, above every other child, so it is painted with the editor).
struct PaintProbe : juce::Component
{
    PaintProbe()
    {
        setInterceptsMouseClicks (false, false);
        setBounds (0, 0, 1, 1);
    }
    void paint (juce::Graphics&) override { painted = true; }
    bool painted = false;
};

// The message thread's processor time from asking the processor for its editor (as a host does,
// at 1000 x 500) to the first paint of its window, and the part createEditor takes. Only the
// first iteration is reported: later editors find JUCE's and the editor's caches warm.
void BM_EditorFirstPaint (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const TemporaryProductHome home;
    auto processor = std::make_unique<Quessel2Processor>();
    processor->prepareToPlay (48000.0, 512);
    double create = -1.0, firstPaint = -1.0, laterPaint = 0.0;
    int later = 0;
    for (auto _ : state)
    {
        const auto start = threadCpuMs();
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
        editor->setSize (1000, 500);
        const auto created = threadCpuMs();
        PaintProbe probe;
        editor->addAndMakeVisible (probe);
        editor->addToDesktop (0);
        editor->setVisible (true);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (! probe.painted && std::chrono::steady_clock::now() < deadline)
            juce::dispatchNextMessageOnSystemQueue (false);
        const auto painted = threadCpuMs();
        if (! probe.painted)
        {
            state.SkipWithError ("the editor's window was never painted (no display?)");
            return;
        }
        if (create < 0.0)
        {
            create = created - start;
            firstPaint = painted - start;
        }
        else
        {
            laterPaint += painted - start;
            ++later;
        }
        editor->removeChildComponent (&probe);
        editor.reset();
    }
    state.counters["first_create_editor_cpu_ms"] = create;
    state.counters["first_paint_cpu_ms"] = firstPaint;
    state.counters["later_paint_cpu_ms"] = later > 0 ? laterPaint / later : 0.0;
}
} // namespace

BENCHMARK (BM_EditorOnScreen)->Apply (pagesAndSizes)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorFirstPaint)->Iterations (4)->Unit (benchmark::kMillisecond);
