#include "AllModulesKernel.h"
#include "engine/Quessel2DSPKernel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace P = Quessel2ParameterIndex;

namespace
{
constexpr double sampleRate = 48000.0;

// The whole chain with every module on (AllModulesKernel.h). With withFilters false both filters
// are off: what the rest of the chain costs. With editorOpen the kernel publishes its display
// values every block, as it does while an editor is open.
void runKernel (benchmark::State& state, bool withFilters, bool editorOpen = false)
{
    const int blockSize = (int) state.range (0);
    AllModulesKernel chain (withFilters);
    chain.kernel.publishDisplay = editorOpen;
    // Half a second first, so the ramps of the settings are over and the timed blocks are the
    // steady state.
    chain.warmUp (blockSize, (int) sampleRate / 2);

    for (auto _ : state)
    {
        chain.processBlock (blockSize);
        benchmark::DoNotOptimize (chain.outL.data());
    }

    const double seconds = state.iterations() * (double) blockSize / sampleRate;
    state.counters["ns_per_stereo_sample"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter (seconds, benchmark::Counter::kIsRate);
}

// One drawing of the table display curves for a new fold, as an editor's refresh does when the
// fold moved (at most once per editor frame, off the audio thread): 16 frames of 400 points.
void redrawCurves (benchmark::State& state)
{
    Quessel2DSPKernel kernel;
    kernel.sampleRate = sampleRate;
    kernel.prepare();
    std::vector<float> table (2048 * 16);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = std::sin (0.001f * (float) i);
    kernel.setTable (table.data(), table.size());
    std::vector<float> left (64), right (64);
    float* channels[2] = { left.data(), right.data() };
    kernel.inputBusChannels = { channels };
    kernel.outputBusChannels = { channels };
    kernel.process (64, 0, 0); // takes the table over
    kernel.refreshTableDisplay();
    if (kernel.tables.getCurveFrameCount() != 16)
        state.SkipWithError ("the table was not taken over");

    for (auto _ : state)
    {
        kernel.updateTableDisplay (false, true);
        kernel.refreshTableDisplay();
    }
}
} // namespace

BENCHMARK_CAPTURE (runKernel, allModules, true)->Name ("Quessel2DSPKernel_AllModules")->Arg (32)->Arg (64)->Arg (512)->Arg (2048);
BENCHMARK_CAPTURE (runKernel, filtersOff, false)->Name ("Quessel2DSPKernel_FiltersOff")->Arg (64)->Arg (512);
BENCHMARK_CAPTURE (runKernel, editorOpen, true, true)->Name ("Quessel2DSPKernel_AllModulesEditorOpen")->Arg (64)->Arg (512);
BENCHMARK (redrawCurves)->Name ("Quessel2DSPKernel_TableCurveRedraw");
