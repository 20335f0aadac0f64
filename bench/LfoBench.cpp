#include "engine/dsp/Lfo2.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// The two LFOs as the product kernel runs them: LFO 1 a free sine whose rate moves every sample
// (LFO 2 modulates it), LFO 2 tempo-synced with the transport playing; both with smoothing and
// the low-pass switched on and parameter buffers for every input the kernel fills.
// Reports ns per (mono) LFO sample as the inverse of the "samples" rate counter.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int rateTableLength = 48000;

struct LfoRig
{
    LfoRig()
    {
        for (auto* lfo : { &free, &synced })
        {
            lfo->blockSize = kGridCellSamples;
            lfo->smoothEnabled = true;
            lfo->filterEnabled = true;
            lfo->prepare (1, sampleRate);
        }
        synced.syncMode = QandelDSP::Lfo2::Sync;
        synced.beatPhasor.playing = true;
        synced.beatPhasor.beatsPerSecond = 2.0;

        // 2 Hz, swept by +-20 % once a second: a new rate every sample.
        rates.resize (rateTableLength + kMaxBlockSamples);
        for (size_t i = 0; i < rates.size(); ++i)
            rates[i] = (float) (2.0 * (1.0 + 0.2 * std::sin (6.283185307179586 * (double) i / sampleRate)));
    }

    QandelDSP::Lfo2Parameters parameters (const float* freeRate) const
    {
        QandelDSP::Lfo2Parameters p;
        p.freeRate = ParameterInput::fromBuffer (freeRate);
        p.syncRate = ParameterInput::fromBuffer (half.data());
        p.timeOffset = ParameterInput::fromBuffer (zeros.data());
        p.timeShape = ParameterInput::fromBuffer (zeros.data());
        p.smooth = ParameterInput::fromBuffer (zeros.data());
        return p;
    }

    // Each LFO learns where the block starts on the kernel's grid of 64-sample cells, as the
    // kernel tells it.
    void runFree (float* out, int n)
    {
        free.setGridPosition (position % kGridCellSamples);
        free.process (out, n, 0, parameters (rates.data() + position));
        position = (position + n) % rateTableLength;
    }

    void runSynced (float* out, int n)
    {
        synced.setGridPosition (syncedPosition);
        syncedPosition = (syncedPosition + n) % kGridCellSamples;
        synced.beatPhasor.beatPosition = beats;
        beats += 2.0 / sampleRate * n;
        synced.process (out, n, 0, parameters (ones.data()));
    }

    QandelDSP::Lfo2 free, synced;
    std::vector<float> rates;
    std::vector<float> zeros = std::vector<float> (kMaxBlockSamples, 0.0f);
    std::vector<float> ones = std::vector<float> (kMaxBlockSamples, 1.0f);
    std::vector<float> half = std::vector<float> (kMaxBlockSamples, 0.5f);
    int position = 0, syncedPosition = 0;
    double beats = 0.0;
};

template <typename Body>
void runBlocks (benchmark::State& state, int lfosPerBlock, Body body)
{
    const int n = (int) state.range (0);
    LfoRig rig;
    std::vector<float> out (kMaxBlockSamples);
    for (auto _ : state)
    {
        body (rig, out.data(), n);
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns/sample"] = benchmark::Counter ((double) state.iterations() * n * lfosPerBlock,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

static void Lfo_KernelPair (benchmark::State& state)
{
    runBlocks (state, 2, [] (LfoRig& rig, float* out, int n)
               {
                   rig.runSynced (out, n);
                   rig.runFree (out, n);
               });
}

static void Lfo_FreeSineModulatedRate (benchmark::State& state)
{
    runBlocks (state, 1, [] (LfoRig& rig, float* out, int n) { rig.runFree (out, n); });
}

static void Lfo_SyncedPlaying (benchmark::State& state)
{
    runBlocks (state, 1, [] (LfoRig& rig, float* out, int n) { rig.runSynced (out, n); });
}

// The stepped random waveform instead of the sine, on the same moving rate.
static void Lfo_FreeRandomSteps (benchmark::State& state)
{
    runBlocks (state, 1, [] (LfoRig& rig, float* out, int n)
               {
                   rig.free.source = 1;
                   rig.free.randomOscillator.sampleAndHold.passThrough = false;
                   rig.runFree (out, n);
               });
}

BENCHMARK (Lfo_KernelPair)->Arg (64)->Arg (512);
BENCHMARK (Lfo_FreeSineModulatedRate)->Arg (64)->Arg (512);
BENCHMARK (Lfo_SyncedPlaying)->Arg (64)->Arg (512);
BENCHMARK (Lfo_FreeRandomSteps)->Arg (64)->Arg (512);
