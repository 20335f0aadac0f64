#include "engine/Quessel2Processor.h"
#include "platform/FolderProvider.h"
#include "presets/Quessel2PresetManager.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/resource.h>

#include <memory>
#include <vector>

// What a large user preset folder costs: creating instances (32, and the single instance a host
// makes to scan the module) with 0 and 1,000 user presets, and a save on the message thread with
// 5,000 user presets.
//
// The host thread's CPU time (getrusage RUSAGE_THREAD) is what the host waits for; the process's
// (RUSAGE_SELF) until every instance's background work has ended shows what the instances cost
// the machine in all. Both leave out other work on a shared machine.
namespace
{
double cpuMs (int who)
{
    rusage usage {};
    getrusage (who, &usage);
    return 1e3 * (double) (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + 1e-3 * (double) (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// The generated factory content and a user folder holding `userPresets` presets, each written by
// the product (with a category) and told apart by name.
struct PresetHome
{
    explicit PresetHome (int userPresets)
    {
        root.createDirectory();
        FolderProvider::setOverrides ({ root.getChildFile ("Documents"), juce::File (TARVEL_BENCH_FACTORY_FOLDER),
                                        root.getChildFile ("Config/bench.settings") });
        if (userPresets == 0)
            return;
        juce::File seed;
        {
            Quessel2Processor writer;
            auto& manager = writer.getPresetManager();
            if (manager.savePreset ("Seed", { "soft" }).failed())
                return;
            seed = manager.getUserPresetFile ("Seed");
            waitForChecks (manager);
        }
        for (int i = 0; i < userPresets; ++i)
            seed.copyFileTo (seed.getSiblingFile ("User " + juce::String (i) + ".tvprs"));
        seed.deleteFile();
    }
    ~PresetHome()
    {
        FolderProvider::clearOverrides();
        root.deleteRecursively();
    }
    static void waitForChecks (PresetManager& manager)
    {
        for (auto& task : manager.pendingTasks)
            if (task.valid())
                task.wait();
    }
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tarvel-bench-library", "");
};

// 32 instances, created one after the other on the host's thread.
void BM_CreateInstances (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const PresetHome home ((int) state.range (0));
    constexpr int count = 32;
    double hostCpu = 0.0, processCpu = 0.0;
    for (auto _ : state)
    {
        const auto hostBefore = cpuMs (RUSAGE_THREAD);
        const auto processBefore = cpuMs (RUSAGE_SELF);
        std::vector<std::unique_ptr<Quessel2Processor>> instances;
        for (int i = 0; i < count; ++i)
            instances.push_back (std::make_unique<Quessel2Processor>());
        hostCpu += cpuMs (RUSAGE_THREAD) - hostBefore;
        for (auto& instance : instances)
            PresetHome::waitForChecks (instance->getPresetManager());
        processCpu += cpuMs (RUSAGE_SELF) - processBefore;
        instances.clear();
    }
    state.counters["host_cpu_ms_32"] = hostCpu / (double) state.iterations();
    state.counters["process_cpu_ms_32"] = processCpu / (double) state.iterations();
}
BENCHMARK (BM_CreateInstances)->Arg (0)->Arg (1000)->Iterations (3)->Unit (benchmark::kMillisecond);

// The instance a host creates alone to learn about the module, and destroys at once.
void BM_ScanInstance (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const PresetHome home ((int) state.range (0));
    double hostCpu = 0.0;
    for (auto _ : state)
    {
        const auto before = cpuMs (RUSAGE_THREAD);
        {
            Quessel2Processor instance;
        }
        hostCpu += cpuMs (RUSAGE_THREAD) - before;
    }
    state.counters["host_cpu_ms"] = hostCpu / (double) state.iterations();
}
BENCHMARK (BM_ScanInstance)->Arg (0)->Arg (1000)->Iterations (5)->Unit (benchmark::kMillisecond);

// Save As of a new preset, then an overwrite of it, on the message thread, with the user folder
// holding state.range (0) presets.
void BM_SavePreset (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const PresetHome home ((int) state.range (0));
    Quessel2Processor instance;
    auto& manager = instance.getPresetManager();
    PresetHome::waitForChecks (manager);
    double saveAs = 0.0, overwrite = 0.0;
    int round = 0;
    for (auto _ : state)
    {
        const auto name = "Bench " + juce::String (round++);
        auto before = cpuMs (RUSAGE_THREAD);
        if (manager.savePreset (name, { "hard" }).failed())
            state.SkipWithError ("save failed");
        saveAs += cpuMs (RUSAGE_THREAD) - before;
        before = cpuMs (RUSAGE_THREAD);
        if (manager.savePreset (name, { "soft" }).failed())
            state.SkipWithError ("overwrite failed");
        overwrite += cpuMs (RUSAGE_THREAD) - before;
    }
    state.counters["save_as_cpu_ms"] = saveAs / (double) state.iterations();
    state.counters["overwrite_cpu_ms"] = overwrite / (double) state.iterations();
}
BENCHMARK (BM_SavePreset)->Arg (0)->Arg (5000)->Iterations (3)->Unit (benchmark::kMillisecond);
} // namespace
