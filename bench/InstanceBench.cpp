#include "ProductBenchHome.h"

#include "engine/Quessel2DSPKernel.h"
#include "engine/Quessel2Processor.h"
#include "engine/parameters/ParameterList.h"
#include "platform/UntrustedXml.h"
#include "presets/PresetParser.h"
#include "ui/product/Quessel2Editor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <vector>

// What one instance of the product costs a host: the memory it holds without an editor (32
// instances), the message thread's CPU time to open its editor (first and later opens), the
// cost of loading the module, and the time to read a large preset file.
//
// CPU times are the calling thread's (getrusage RUSAGE_THREAD) or, for the module load, the whole
// child process's, so that other work on a shared machine does not count. The first editor open
// of a process is only first when BM_EditorOpen runs alone:
//     tarvel_bench --benchmark_filter=BM_EditorOpen
// JUCE looks for system fonts in the folders of JUCE_FONT_PATH when it is set: pointing it at a
// folder of a few hundred font files shows what a font scan would cost on a desktop machine.
// BM_ModuleLoad loads the module this build made; TARVEL_BENCH_MODULE names another one (a build
// with an update server, so with curl) to compare.
namespace
{
double threadCpuMs()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return 1e3 * (double) (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + 1e-3 * (double) (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// The kernel's share of the thread's CPU time (page faults, system calls).
double threadSystemMs()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return 1e3 * (double) usage.ru_stime.tv_sec + 1e-3 * (double) usage.ru_stime.tv_usec;
}

// Bytes in use on the heap, large blocks allocated by mmap included.
double heapBytes()
{
    const auto info = mallinfo2();
    return (double) info.uordblks + (double) info.hblkhd;
}

// Resident memory of the process.
double residentBytes()
{
    std::ifstream statm ("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return (double) resident * (double) sysconf (_SC_PAGESIZE);
}

void BM_InstanceMemory (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const TemporaryProductHome home;
    constexpr int count = 32;
    double heap = 0.0, resident = 0.0, cpu = 0.0;
    for (auto _ : state)
    {
        // One instance first, so that what every process pays once (JUCE's singletons, the
        // factory content) is not counted per instance.
        auto first = std::make_unique<Quessel2Processor>();
        malloc_trim (0);
        const auto heapBefore = heapBytes();
        const auto residentBefore = residentBytes();
        const auto cpuBefore = threadCpuMs();
        std::vector<std::unique_ptr<Quessel2Processor>> instances;
        for (int i = 0; i < count; ++i)
        {
            instances.push_back (std::make_unique<Quessel2Processor>());
            instances.back()->prepareToPlay (48000.0, 512);
        }
        cpu = threadCpuMs() - cpuBefore;
        heap = heapBytes() - heapBefore;
        resident = residentBytes() - residentBefore;
        instances.clear();
    }
    state.counters["heap_MB_per_instance"] = heap / count / (1024.0 * 1024.0);
    state.counters["rss_MB_per_instance"] = resident / count / (1024.0 * 1024.0);
    state.counters["create_cpu_ms_per_instance"] = cpu / count;
}

// Opens the product's editor at 1000 x 500 as a host would, painted once: the first open of the
// process, then later ones; also what stays on the heap after the editors are closed.
void BM_EditorOpen (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const TemporaryProductHome home;
    auto processor = std::make_unique<Quessel2Processor>();
    processor->prepareToPlay (48000.0, 512);
    const auto open = [&processor]
    {
        const auto before = threadCpuMs();
        auto editor = std::make_unique<Quessel2Editor> (processor.get());
        editor->setSize (1000, 500);
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        {
            juce::Graphics g (image);
            editor->paintEntireComponent (g, false);
        }
        editor.reset();
        return threadCpuMs() - before;
    };

    malloc_trim (0);
    const auto heapBefore = heapBytes();
    double first = -1.0, firstSystem = 0.0, later = 0.0;
    int laterCount = 0;
    for (auto _ : state)
    {
        const auto system = threadSystemMs();
        const auto ms = open();
        if (first < 0.0)
        {
            first = ms;
            firstSystem = threadSystemMs() - system;
        }
        else
        {
            later += ms;
            ++laterCount;
        }
    }
    malloc_trim (0);
    state.counters["first_open_cpu_ms"] = first;
    state.counters["first_open_system_ms"] = firstSystem;
    state.counters["later_open_cpu_ms"] = laterCount > 0 ? later / laterCount : 0.0;
    state.counters["heap_MB_kept_after_close"] = (heapBytes() - heapBefore) / (1024.0 * 1024.0);
}

// What an editor at 1500 x 750 adds to the heap while open, after every page was shown and
// painted with audio running, and what of it stays after the editor is closed (four opens).
void BM_EditorMemory (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const TemporaryProductHome home;
    auto processor = std::make_unique<Quessel2Processor>();
    processor->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    double open = 0.0, kept = 0.0, keptAfterFirst = -1.0;
    malloc_trim (0);
    const auto before = heapBytes();
    for (auto _ : state)
    {
        {
            auto editor = std::make_unique<Quessel2Editor> (processor.get());
            editor->setSize (1500, 750);
            juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
            for (int page = 0; page < (int) editor->design->pages.size(); ++page)
            {
                editor->pageSelected (page);
                for (int tick = 0; tick < 4; ++tick)
                {
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < 512; ++i)
                            buffer.setSample (c, i, 0.4f * std::sin (0.03f * (float) i));
                    processor->processBlock (buffer, midi);
                    editor->timerCallback();
                }
                juce::Graphics g (image);
                editor->paintEntireComponent (g, false);
            }
            open = heapBytes() - before;
        }
        malloc_trim (0);
        kept = heapBytes() - before;
        if (keptAfterFirst < 0.0)
            keptAfterFirst = kept;
    }
    // Includes the 1500 x 750 picture the editor is painted into (4.3 MB).
    state.counters["heap_MB_while_open"] = open / (1024.0 * 1024.0);
    // Caches of the process that later editors reuse (typefaces, glyphs, JUCE's windowing), then
    // what further opens add: nothing, unless something leaks per editor.
    state.counters["heap_MB_kept_after_first_close"] = keptAfterFirst / (1024.0 * 1024.0);
    state.counters["heap_MB_kept_after_last_close"] = kept / (1024.0 * 1024.0);
}

// Loads the built module in a child process as a host does (dlopen, ModuleEntry,
// GetPluginFactory) and reports the child's CPU time for it.
void BM_ModuleLoad (benchmark::State& state)
{
    const char* path = std::getenv ("TARVEL_BENCH_MODULE");
    const std::string module = path != nullptr ? path : TARVEL_BENCH_MODULE;
    double total = 0.0;
    int runs = 0;
    for (auto _ : state)
    {
        int fds[2];
        if (pipe (fds) != 0)
        {
            state.SkipWithError ("no pipe");
            return;
        }
        const pid_t child = fork();
        if (child == 0)
        {
            close (fds[0]);
            rusage before {}, after {};
            getrusage (RUSAGE_SELF, &before);
            double ms = -1.0;
            if (auto* handle = dlopen (module.c_str(), RTLD_NOW | RTLD_LOCAL))
            {
                using Entry = bool (*) (void*);
                using Factory = void* (*) ();
                auto entry = reinterpret_cast<Entry> (dlsym (handle, "ModuleEntry"));
                auto factory = reinterpret_cast<Factory> (dlsym (handle, "GetPluginFactory"));
                if (entry != nullptr && factory != nullptr && entry (handle) && factory() != nullptr)
                {
                    getrusage (RUSAGE_SELF, &after);
                    const auto us = [] (const timeval& t) { return 1e6 * (double) t.tv_sec + (double) t.tv_usec; };
                    ms = 1e-3 * (us (after.ru_utime) + us (after.ru_stime) - us (before.ru_utime) - us (before.ru_stime));
                }
            }
            [[maybe_unused]] const auto written = write (fds[1], &ms, sizeof (ms));
            _exit (0);
        }
        close (fds[1]);
        double ms = -1.0;
        [[maybe_unused]] const auto got = read (fds[0], &ms, sizeof (ms));
        close (fds[0]);
        waitpid (child, nullptr, 0);
        if (ms < 0.0)
        {
            state.SkipWithError ("the module did not load");
            return;
        }
        total += ms;
        ++runs;
    }
    state.counters["load_cpu_ms"] = runs > 0 ? total / runs : 0.0;
}

// A preset file of 1 MB (just under the largest document the plug-in reads) whose keys the product does not know, read into the product's
// state with its parameter list: the XML parse and the reading of the values, separately.
void BM_ReadLargePreset (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const TemporaryProductHome home;
    auto processor = std::make_unique<Quessel2Processor>();
    juce::MemoryOutputStream text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n";
    for (int i = 0; text.getDataSize() < 1000 * 1000; ++i)
        text << "<key>Unknown" << i << "</key><real>0.5</real>\n";
    text << "</dict></plist>\n";
    const auto stateTree = processor->parameters.copyState();
    auto* parameters = processor->getKernel().parameterList.get();
    PresetParser parser;
    double parseMs = 0.0, readMs = 0.0;
    int runs = 0;
    for (auto _ : state)
    {
        auto start = threadCpuMs();
        const auto document = UntrustedXml::parse (static_cast<const char*> (text.getData()), text.getDataSize());
        const auto parsed = threadCpuMs();
        if (document == nullptr)
        {
            state.SkipWithError ("the file was refused");
            return;
        }
        auto result = parser.readPreset (stateTree, document.get(), parameters);
        readMs += threadCpuMs() - parsed;
        parseMs += parsed - start;
        ++runs;
        benchmark::DoNotOptimize (result.isPreset);
    }
    state.counters["xml_parse_cpu_ms"] = parseMs / runs;
    state.counters["read_values_cpu_ms"] = readMs / runs;
    state.counters["file_MB"] = (double) text.getDataSize() / (1024.0 * 1024.0);
}
} // namespace

BENCHMARK (BM_InstanceMemory)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorOpen)->Iterations (6)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorMemory)->Iterations (4)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ModuleLoad)->Iterations (5)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReadLargePreset)->Iterations (3)->Unit (benchmark::kMillisecond);
