#include "engine/Quessel2DSPKernel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace P = Quessel2ParameterIndex;

namespace
{
constexpr double sampleRate = 48000.0;

int destinationOf (const ModulationDestinationList& list, const std::string& id)
{
    for (size_t i = 0; i < list.destinations.size(); ++i)
        if (list.destinations[i].parameterID == id)
            return (int) i;
    return 0;
}

// The whole chain with every module on: both filters (one Pre, one Post), both LFOs, the
// envelope follower and the sequencer, each routed to real destinations. With withFilters false
// the same set-up with both filters switched off: what the rest of the chain costs.
void runKernel (benchmark::State& state, bool withFilters)
{
    const int blockSize = (int) state.range (0);
    Quessel2DSPKernel kernel;
    kernel.sampleRate = sampleRate;
    kernel.numChannels = 2;
    kernel.rampSamples = 959;
    kernel.prepare();

    std::vector<float> table (2048 * 16);
    for (size_t i = 0; i < table.size(); ++i)
    {
        const float x = -1.0f + 2.0f * (float) (i % 2048) / 2047.0f;
        table[i] = std::tanh (x * (1.0f + (float) (i / 2048)));
    }
    kernel.setTable (table.data(), table.size());

    auto set = [&] (int index, float value) { kernel.setParameter (index, value, kernel.rampSamples); };
    set (P::Filter1State, withFilters ? 1.0f : 0.0f);
    set (P::Filter1Type, 1.0f);
    set (P::Filter1Freq, 800.0f);
    set (P::Filter2State, withFilters ? 2.0f : 0.0f);
    set (P::Filter2Freq, 5000.0f);
    set (P::WaveshaperPosition, 40.0f);
    set (P::WaveshaperFold, 30.0f);
    set (P::InputGain, 6.0f);
    set (P::DryWet, 80.0f);
    set (P::Lfo1State, 1.0f);
    set (P::Lfo1FreeRate, 2.0f);
    set (P::Lfo1Destination1, (float) destinationOf (*kernel.stageLists[0], "Filter1Freq"));
    set (P::Lfo1Amount1, 30.0f);
    set (P::Lfo1Destination2, (float) destinationOf (*kernel.stageLists[0], "WaveshaperPosition"));
    set (P::Lfo1Amount2, 40.0f);
    set (P::Lfo2State, 1.0f);
    set (P::Lfo2SyncMode, 1.0f);
    set (P::Lfo2Destination1, (float) destinationOf (*kernel.stageLists[1], "Lfo1FreeRate"));
    set (P::Lfo2Amount1, 20.0f);
    set (P::Lfo2Destination2, (float) destinationOf (*kernel.stageLists[1], "Filter2Freq"));
    set (P::Lfo2Amount2, -30.0f);
    set (P::EnvelopeFollowerState, 1.0f);
    set (P::EnvelopeFollowerDestination1, (float) destinationOf (*kernel.envelopeList, "WaveshaperFold"));
    set (P::EnvelopeFollowerAmount1, 50.0f);
    set (P::SequencerState, 1.0f);
    set (P::SequencerDestination1, (float) destinationOf (*kernel.stageLists[3], "DryWet"));
    set (P::SequencerAmount1, 30.0f);
    set (P::SequencerDestination2, (float) destinationOf (*kernel.stageLists[3], "OutputGain"));
    set (P::SequencerAmount2, 10.0f);

    std::vector<float> inL (4096), inR (4096), outL (4096), outR (4096);
    for (int i = 0; i < 4096; ++i)
    {
        inL[(size_t) i] = 0.5f * std::sin (0.031f * (float) i);
        inR[(size_t) i] = 0.5f * std::sin (0.017f * (float) i);
    }
    float* ins[2] = { inL.data(), inR.data() };
    float* outs[2] = { outL.data(), outR.data() };
    kernel.inputBusChannels = { ins };
    kernel.outputBusChannels = { outs };
    kernel.transport.isPlaying = true;

    // Half a second first, so the ramps of the settings above are over and the timed (or counted)
    // blocks are the steady state.
    for (int done = 0; done < (int) sampleRate / 2; done += blockSize)
    {
        kernel.process (blockSize, 0, 0);
        kernel.transport.ppqPosition += (double) blockSize / sampleRate * 2.0;
    }

    for (auto _ : state)
    {
        kernel.process (blockSize, 0, 0);
        kernel.transport.ppqPosition += (double) blockSize / sampleRate * 2.0;
        benchmark::DoNotOptimize (outL.data());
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
BENCHMARK (redrawCurves)->Name ("Quessel2DSPKernel_TableCurveRedraw");
