/*
 * Times TableWaveshaper on stereo blocks and reports the cost per stereo sample. The registered
 * functions each pick a combination of polarity, modulation, call style, high-pass and lane width
 * and hand it to runShaper, which fills the table, modulation and input buffers before the timed
 * loop, so their cost stays out of the result. The loop refills two work buffers, shapes them in
 * place and advances a read offset along the modulation, so with moving modulation successive
 * blocks see new values while the audio input repeats.
 */
#include "engine/dsp/TableWaveshaper.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// The table shaper as the kernel drives it: a 16-frame table, position and fold as per-sample
// modulated buffers shared by both channels; channel 0 then channel 1 in every block, or both
// channels in one call.
namespace
{
// Both settings fill whole per-sample buffers; Constant repeats 0.4 and 0.3 in them, so the two
// take the same buffer route into the shaper and differ just in the values.
enum class Modulation
{
    Moving,
    Constant
};

void runShaper (benchmark::State& state, bool bipolar, Modulation modulation, bool together = false, bool highPass = false,
                TableShaperLanes lanes = TableShaperLanes::widest)
{
    // SkipWithError marks the run but does not leave the function, hence the return.
    if (! isTableShaperLanesAvailable (lanes))
    {
        state.SkipWithError ("not available on this processor");
        return;
    }
    const int n = (int) state.range (0);
    constexpr int frames = 16;

    std::vector<float> table (frames * 2048);
    for (size_t i = 0; i < table.size(); ++i)
    {
        // Each frame runs x from -1 at its first sample to 1 at sample 2047, and tanh steepens
        // with the frame: gain 1 in frame 0, 16 in frame 15.
        const float x = -1.0f + 2.0f * (float) (i % 2048) / 2047.0f;
        table[i] = std::tanh (x * (1.0f + (float) (i / 2048)));
    }

    TableWaveshaper shaper;
    shaper.table = table.data();
    shaper.frameCount = frames;
    shaper.highPass = highPass;
    shaper.lanes = lanes;
    shaper.prepare (2, 48000.0);

    // A slow LFO on the position and an envelope on the fold, one value per sample, as they
    // arrive from the modulation routings; a few seconds of them so blocks differ.
    const int span = 48000 * 4;
    // The extra 4096 values let a block that starts just below span read past it, for block sizes
    // up to 4096.
    std::vector<float> position ((size_t) span + 4096), fold ((size_t) span + 4096);
    for (size_t i = 0; i < position.size(); ++i)
    {
        const bool moving = modulation == Modulation::Moving;
        position[i] = moving ? 0.4f + 0.35f * (float) std::sin (2.0 * 3.14159265358979 * 0.7 * (double) i / 48000.0) : 0.4f;
        fold[i] = moving ? 0.3f + 0.25f * (float) std::sin (2.0 * 3.14159265358979 * 3.1 * (double) i / 48000.0) : 0.3f;
    }

    // Each block reads these from index 0, so its length decides how much of the wave is shaped:
    // 64 samples of the left sine reach about 2 radians, 512 about 2.5 cycles.
    std::vector<float> inL (4096), inR (4096), left (4096), right (4096);
    for (int i = 0; i < 4096; ++i)
    {
        inL[(size_t) i] = 0.9f * std::sin (0.031f * (float) i);
        inR[(size_t) i] = 0.9f * std::sin (0.017f * (float) i);
    }

    int offset = 0;
    for (auto _ : state)
    {
        // The shaper overwrites its buffers, so without fresh input each pass would shape the
        // previous output again. Both copies are part of the measured time.
        std::copy (inL.begin(), inL.begin() + n, left.begin());
        std::copy (inR.begin(), inR.begin() + n, right.begin());
        const TableWaveshaperParameters parameters { ParameterInput::fromBuffer (position.data() + offset),
                                                     ParameterInput::fromBuffer (fold.data() + offset), bipolar };
        if (together)
        {
            float* const both[2] = { left.data(), right.data() };
            shaper.processChannels (both, 0, 2, n, parameters);
        }
        else
        {
            shaper.process (left.data(), n, 0, parameters);
            shaper.process (right.data(), n, 1, parameters);
        }
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        benchmark::ClobberMemory();
        // With 512-sample blocks the offset returns to 0 after 375 blocks, as 191488 + 512 is no
        // longer below 192000.
        offset = offset + n < span ? offset + n : 0;
    }
    // Inverting the rate gives time per sample; n is counted once although two channels were
    // shaped.
    state.counters["ns_per_stereo_sample"] = benchmark::Counter ((double) state.iterations() * n,
                                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

static void TableShaper_Stereo_Modulated (benchmark::State& state) { runShaper (state, false, Modulation::Moving); }
static void TableShaper_Stereo_Modulated_Bipolar (benchmark::State& state) { runShaper (state, true, Modulation::Moving); }
static void TableShaper_Pair_Modulated (benchmark::State& state) { runShaper (state, false, Modulation::Moving, true); }
static void TableShaper_Pair_Modulated_Bipolar (benchmark::State& state) { runShaper (state, true, Modulation::Moving, true); }
static void TableShaper_Pair_HighPassed (benchmark::State& state) { runShaper (state, false, Modulation::Moving, true, true); }
static void TableShaper_Stereo_HighPassed (benchmark::State& state) { runShaper (state, false, Modulation::Moving, false, true); }
// The eight-lane loop alone, as processors without AVX-512 run it.
static void TableShaper_Pair_Modulated_EightLanes (benchmark::State& state)
{
    runShaper (state, false, Modulation::Moving, true, false, TableShaperLanes::eight);
}
static void TableShaper_Pair_Modulated_Bipolar_EightLanes (benchmark::State& state)
{
    runShaper (state, true, Modulation::Moving, true, false, TableShaperLanes::eight);
}
static void TableShaper_Stereo_Modulated_EightLanes (benchmark::State& state)
{
    runShaper (state, false, Modulation::Moving, false, false, TableShaperLanes::eight);
}
static void TableShaper_Stereo_Constant (benchmark::State& state) { runShaper (state, false, Modulation::Constant); }
static void TableShaper_Stereo_Constant_Bipolar (benchmark::State& state) { runShaper (state, true, Modulation::Constant); }

// Arg becomes state.range (0), the block length, which must stay within the 4096-sample work
// buffers.
BENCHMARK (TableShaper_Stereo_Modulated)->Arg (64)->Arg (512);
BENCHMARK (TableShaper_Stereo_Modulated_Bipolar)->Arg (64)->Arg (512);
BENCHMARK (TableShaper_Pair_Modulated)->Arg (64)->Arg (512);
BENCHMARK (TableShaper_Pair_Modulated_Bipolar)->Arg (64)->Arg (512);
BENCHMARK (TableShaper_Pair_HighPassed)->Arg (64)->Arg (512);
BENCHMARK (TableShaper_Stereo_HighPassed)->Arg (64)->Arg (512);
BENCHMARK (TableShaper_Pair_Modulated_EightLanes)->Arg (64)->Arg (512);
BENCHMARK (TableShaper_Pair_Modulated_Bipolar_EightLanes)->Arg (64)->Arg (512);
BENCHMARK (TableShaper_Stereo_Modulated_EightLanes)->Arg (64)->Arg (512);
BENCHMARK (TableShaper_Stereo_Constant)->Arg (64)->Arg (512);
BENCHMARK (TableShaper_Stereo_Constant_Bipolar)->Arg (64)->Arg (512);
