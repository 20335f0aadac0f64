#include "engine/dsp/RandomGenerator.h"
#include "engine/Quessel2DSPKernel.h"
#include "engine/dsp/SequencerStage.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

// The motion sequencer as the product kernel sets it up: song-locked steps from a playing host
// at 120 BPM, sixteen steps, the resolution and randomness given as per-sample buffers.
void runStage (benchmark::State& state, float stepsPerBeat, bool shapedSteps)
{
    const int blockSize = (int) state.range (0);
    RandomGenerator::seed (1u);

    CurveSequencerStage stage;
    Quessel2DSPKernel::configureSequencer (stage);
    auto& sequencer = stage.sequencer;
    stage.prepare (sampleRate);
    stage.enabled = true;
    sequencer.stepCount = 16;

    if (shapedSteps)
    {
        // Every curve type, distinct levels and a 5 ms glide at each step change.
        for (int i = 0; i < Sequencer::kMaxSteps; ++i)
        {
            stage.setStepValue (i, (float) ((i * 7) % 16) / 15.0f);
            sequencer.steps[i].curve = i % 5;
        }
        stage.setSmoothingTime (5.0f);
    }
    else
    {
        // The kernel's defaults: every step holds 0.5, no glide.
        for (int i = 0; i < Sequencer::kMaxSteps; ++i)
        {
            stage.setStepValue (i, 0.5f);
            sequencer.steps[i].curve = CurveType::Hold;
        }
        stage.setSmoothingTime (0.0f);
    }

    std::vector<float> out (4096), resolution (4096, stepsPerBeat), randomness (4096, 0.0f);
    TransportState transport;
    transport.bpm = 120.0;
    transport.ppqPosition = 0.0;
    transport.isPlaying = true;

    for (auto _ : state)
    {
        stage.setTransport (transport, transport.isPlaying);
        stage.processCurves (out.data(), blockSize, resolution.data(), randomness.data());
        transport.ppqPosition += (double) blockSize / sampleRate * 2.0;
        benchmark::DoNotOptimize (out.data());
    }

    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Resolution "1/4" (one step per beat), the kernel's default.
void kernelDefaults (benchmark::State& state) { runStage (state, 1.0f, false); }
// Sixteenth steps with every curve type and a glide: more step changes and real curves to render.
void shapedSixteenths (benchmark::State& state) { runStage (state, 4.0f, true); }
} // namespace

BENCHMARK (kernelDefaults)->Name ("SequencerStage_KernelDefaults")->Arg (64)->Arg (512);
BENCHMARK (shapedSixteenths)->Name ("SequencerStage_ShapedSixteenths")->Arg (64)->Arg (512);
