#include "RealTimeAudio.h"
#include "engine/Quessel2DSPKernel.h"
#include "engine/Quessel2Processor.h"
#include "platform/FolderProvider.h"
#include "support/ThreadCpuClock.h"
#include "support/UniqueFolder.h"
#include "ui/framework/Page.h"
#include "ui/product/EveryModulatorOn.h"
#include "ui/product/Quessel2Editor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace juce
{
// JUCE's own dispatch step (no public header declares it): with false it waits for the next
// event instead of returning at once.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// Nothing else installs an X error handler in a benchmark program; without one Xlib's default
// handler ends the process on the first harmless error (a property change for a window that went).
int ignoreXError (Display*, XErrorEvent*) { return 0; }

// A host's event loop sleeps until the next event arrives. JUCE's runDispatchLoopUntil instead
// polls every millisecond, which costs the message thread several per cent of a core of its own
// and would be counted against the editor; the measurement runs the host's way.
void runEventLoopLikeAHost (int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
    while (std::chrono::steady_clock::now() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
}

// The message thread's share of a core while the event loop runs for three seconds, in per cent.
double messageThreadLoad()
{
    const auto cpuStart = ThreadCpuClock::now();
    const auto wallStart = std::chrono::steady_clock::now();
    runEventLoopLikeAHost (3000);
    const std::chrono::duration<double> cpu = ThreadCpuClock::now() - cpuStart;
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallStart;
    return 100.0 * cpu.count() / wall.count();
}


// The message thread's load with the product's editor open on screen, on each page at the
// smallest, the design and the largest size, with audio running in real time and every
// modulator on; and without an editor, for comparison. Counters in per cent of a core.
// TARVEL_BENCH_PAGE (a page number) narrows the run to one page, for a profiler. Needs a display
// (run under xvfb-run).
void BM_EditorMessageThreadLoad (benchmark::State& state)
{
    XSetErrorHandler (ignoreXError);
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File root = makeUniqueTemporaryFolder ("tarvel-bench-editor");
    FolderProvider::setOverrides ({ root.getChildFile ("Documents"), juce::File (TARVEL_BENCH_FACTORY_FOLDER),
                                    root.getChildFile ("Config/bench.settings") });
    {
        auto processor = std::make_unique<Quessel2Processor>();
        processor->prepareToPlay (48000.0, 512);
        setEveryModulatorOn (*processor);
        const int onlyPage = juce::SystemStats::getEnvironmentVariable ("TARVEL_BENCH_PAGE", "-1").getIntValue();

        for (auto _ : state)
        {
            const RealTimeAudio audio (*processor);
            runEventLoopLikeAHost (300);
            state.counters["no_editor_pct"] = messageThreadLoad();

            for (const auto& [width, height] : { std::pair { 800, 400 }, std::pair { 1000, 500 }, std::pair { 1500, 750 } })
            {
                auto editor = std::make_unique<Quessel2Editor> (processor.get());
                editor->setSize (width, height);
                editor->addToDesktop (0);
                editor->setVisible (true);
                runEventLoopLikeAHost (300);
                for (int page = 0; page < 4; ++page)
                {
                    if (onlyPage >= 0 && page != onlyPage)
                        continue;
                    editor->pageSelected (page);
                    runEventLoopLikeAHost (300);
                    const auto name = std::to_string (height) + "_" + editor->design->pages[(std::size_t) page]->name + "_pct";
                    state.counters[name] = messageThreadLoad();
                }
                editor->removeFromDesktop();
            }
        }
    }
    FolderProvider::clearOverrides();
    root.deleteRecursively();
}
} // namespace

BENCHMARK (BM_EditorMessageThreadLoad)->Iterations (1)->Unit (benchmark::kMillisecond);
