#include "engine/dsp/BiFilterStage.h"
#include "engine/dsp/BiquadDesignBatch.h"
#include "engine/dsp/BiquadSection.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>
#include <vector>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kModulationPeriod = 48000; // a 1 Hz sweep

// The filter stage as the kernel runs it: slot 1 a Bell before the shaper, slot 2 a low-pass
// after it, two sections each, both frequencies swept by an LFO (a new design every 64
// samples), both mixes at their default of 100 %, channel 0 then channel 1 in every block.
void runFilterStage (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    BiFilterStage stage;
    stage.prepare (2, kSampleRate);
    stage.setTwoStages();
    stage.setPlacement (1, 1.0f);
    stage.setFilterType (1, 1);
    stage.setPlacement (2, 2.0f);
    stage.setFilterType (2, 0);

    // One period of each sweep plus a block, so any block start inside the period reads a whole block.
    const size_t length = (size_t) (kModulationPeriod + blockSize);
    std::vector<float> notes1 (length), notes2 (length);
    for (size_t i = 0; i < length; ++i)
    {
        const double phase = 2.0 * 3.14159265358979323846 * (double) i / kModulationPeriod;
        notes1[i] = (float) (79.0 + 12.0 * std::sin (phase));
        notes2[i] = (float) (111.0 - 18.0 * std::sin (phase));
    }
    const std::vector<float> resonance1 (4096, 3.0f), resonance2 (4096, 0.0f), gain (4096, 6.0f), mix (4096, 100.0f);

    std::vector<float> inL (4096), inR (4096), left (4096), right (4096);
    for (size_t i = 0; i < inL.size(); ++i)
    {
        inL[i] = 0.5f * std::sin (0.031f * (float) i);
        inR[i] = 0.5f * std::sin (0.017f * (float) i);
    }

    int position = 0;
    for (auto _ : state)
    {
        const FilterSlotBuffers slot1 { notes1.data() + position, resonance1.data(), gain.data(), mix.data() };
        const FilterSlotBuffers slot2 { notes2.data() + position, resonance2.data(), gain.data(), mix.data() };
        std::copy (inL.begin(), inL.begin() + blockSize, left.begin());
        std::copy (inR.begin(), inR.begin() + blockSize, right.begin());
        float* channels[2] = { left.data(), right.data() };
        for (int c = 0; c < 2; ++c)
        {
            stage.processPre (channels[c], blockSize, c, slot1, slot2);
            stage.processPost (channels[c], blockSize, c, slot1, slot2);
        }
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        benchmark::ClobberMemory();
        position = (position + blockSize) % kModulationPeriod;
    }

    state.counters["ns_per_stereo_sample"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The section cascade alone as the filters run it: one design per call, for a stereo pair (as the
// kernel calls it) and for one channel, through two sections (the filter slots) and one (the LFOs'
// output filters), in each of its implementations.
void runCascade (benchmark::State& state, BiquadCascadeVariant variant)
{
    if (! isBiquadCascadeVariantAvailable (variant))
    {
        state.SkipWithError ("not available on this processor");
        return;
    }
    const int length = (int) state.range (0);
    const int channels = (int) state.range (1);
    const int sections = (int) state.range (2);
    BiquadCoefficients coefficients;
    coefficients.sampleRate = (float) kSampleRate;
    coefficients.compute (2000.0f, 3.0f, 6.0f, BiquadFilterType::Bell);
    BiquadSectionDesign design;
    design.set (coefficients);

    std::vector<float> inL ((size_t) length), inR ((size_t) length), left ((size_t) length), right ((size_t) length);
    for (size_t i = 0; i < inL.size(); ++i)
    {
        inL[i] = 0.5f * std::sin (0.031f * (float) i);
        inR[i] = 0.5f * std::sin (0.017f * (float) i);
    }
    float memory[4][2] = {};
    float* states[4] = { memory[0], memory[1], memory[2], memory[3] };
    float* buffers[2] = { left.data(), right.data() };
    for (auto _ : state)
    {
        // Fresh input each time: filtering the output again would boost it without end.
        std::copy (inL.begin(), inL.end(), left.begin());
        std::copy (inR.begin(), inR.end(), right.begin());
        processBiquadCascade (variant, design, sections, channels, states, buffers, length);
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_channel_sample"] = benchmark::Counter ((double) state.iterations() * length * channels,
                                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A stereo cascade of two sections through 512 samples whose design changes every 64 samples, as a
// modulated filter runs: one call per design, or one call for the run of designs; through the
// variant the processor gets, or through the one named.
void runModulatedCascade (benchmark::State& state, bool asRun, std::optional<BiquadCascadeVariant> variant)
{
    if (variant && ! isBiquadCascadeVariantAvailable (*variant))
    {
        state.SkipWithError ("not available on this processor");
        return;
    }
    constexpr int length = 512, interval = 64, count = length / interval;
    std::vector<BiquadSectionDesign> designs ((size_t) count);
    for (int t = 0; t < count; ++t)
    {
        BiquadCoefficients coefficients;
        coefficients.sampleRate = (float) kSampleRate;
        coefficients.compute (1500.0f + 100.0f * (float) t, 3.0f, 6.0f, BiquadFilterType::Bell);
        designs[(size_t) t].set (coefficients);
    }
    const BiquadSectionDesign* run[count];
    for (int t = 0; t < count; ++t)
        run[t] = &designs[(size_t) t];

    std::vector<float> inL (length), inR (length), left (length), right (length);
    for (size_t i = 0; i < inL.size(); ++i)
    {
        inL[i] = 0.5f * std::sin (0.031f * (float) i);
        inR[i] = 0.5f * std::sin (0.017f * (float) i);
    }
    float memory[4][2] = {};
    float* states[4] = { memory[0], memory[1], memory[2], memory[3] };
    const float* inputs[2] = { inL.data(), inR.data() };
    float* buffers[2] = { left.data(), right.data() };
    for (auto _ : state)
    {
        if (asRun && variant)
            processBiquadCascadeRun (*variant, run, interval, 2, 2, states, inputs, buffers, length);
        else if (asRun)
            processBiquadCascadeRun (run, interval, 2, 2, states, inputs, buffers, length);
        else
            for (int t = 0; t < count; ++t)
            {
                const float* from[2] = { inputs[0] + t * interval, inputs[1] + t * interval };
                float* to[2] = { buffers[0] + t * interval, buffers[1] + t * interval };
                if (variant)
                    processBiquadCascade (*variant, *run[t], 2, 2, states, from, to, interval);
                else
                    processBiquadCascade (*run[t], 2, 2, states, from, to, interval);
            }
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_channel_sample"] = benchmark::Counter ((double) state.iterations() * length * 2,
                                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK_CAPTURE (runModulatedCascade, callPerDesign, false, std::nullopt)->Name ("BiquadCascade_ModulatedCallPerDesign");
BENCHMARK_CAPTURE (runModulatedCascade, run, true, std::nullopt)->Name ("BiquadCascade_ModulatedRun");
BENCHMARK_CAPTURE (runModulatedCascade, callPerDesignWide256, false, BiquadCascadeVariant::wide256)
    ->Name ("BiquadCascade_ModulatedCallPerDesign_Wide256");
BENCHMARK_CAPTURE (runModulatedCascade, runWide256, true, BiquadCascadeVariant::wide256)->Name ("BiquadCascade_ModulatedRun_Wide256");
BENCHMARK_CAPTURE (runCascade, portable, BiquadCascadeVariant::portable)
    ->Name ("BiquadCascade_Portable")
    ->ArgsProduct ({ { 64, 512 }, { 1, 2 }, { 1, 2 } });
BENCHMARK_CAPTURE (runCascade, wide512, BiquadCascadeVariant::wide512)->Name ("BiquadCascade_Wide512")->ArgsProduct ({ { 64, 512 }, { 1, 2 }, { 1, 2 } });
BENCHMARK_CAPTURE (runCascade, wide256, BiquadCascadeVariant::wide256)->Name ("BiquadCascade_Wide256")->ArgsProduct ({ { 64, 512 }, { 1, 2 }, { 1, 2 } });
BENCHMARK (runFilterStage)->Name ("BiFilterStage_KernelConfiguration")->Arg (64)->Arg (512);

namespace
{
// A filter whose settings never change, as each LFO's output low-pass runs: one channel, one
// section, constant inputs, on the owner's grid, a fresh slow wave in every block.
void runHeldFilter (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    BiquadFilter filter (BiquadFilterType::LowPass, 1);
    filter.prepare (1, kSampleRate);
    const BiquadFilterParameters settings { ParameterInput::constant (1000.0f), ParameterInput::constant (-3.0f),
                                            ParameterInput::constant (0.0f) };
    std::vector<float> wave ((size_t) kModulationPeriod + (size_t) blockSize), buffer ((size_t) blockSize);
    for (size_t i = 0; i < wave.size(); ++i)
        wave[i] = std::sin (6.2831853f * (float) i / (float) kModulationPeriod);
    int position = 0;
    for (auto _ : state)
    {
        std::copy_n (wave.begin() + position, blockSize, buffer.begin());
        filter.setGridPhase (0);
        filter.process (buffer.data(), blockSize, 0, settings);
        benchmark::DoNotOptimize (buffer.data());
        benchmark::ClobberMemory();
        position = (position + blockSize) % kModulationPeriod;
    }
    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (runHeldFilter)->Name ("BiquadFilter_HeldSettings")->Arg (64)->Arg (512);

namespace
{
// One design as a swept filter makes it every 64 samples: the coefficients for a new frequency,
// then the section's block weights.
void designSection (benchmark::State& state)
{
    BiquadCoefficients coefficients;
    coefficients.sampleRate = (float) kSampleRate;
    BiquadSectionDesign design;
    float frequency = 200.0f;
    for (auto _ : state)
    {
        frequency = frequency < 12000.0f ? frequency * 1.01f : 200.0f;
        coefficients.compute (frequency, 3.0f, 6.0f, BiquadFilterType::Bell);
        if (state.range (0) != 0)
            design.set (coefficients);
        benchmark::DoNotOptimize (design);
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK (designSection)->Name ("BiquadDesign_Coefficients")->Arg (0);
BENCHMARK (designSection)->Name ("BiquadDesign_CoefficientsAndBlockWeights")->Arg (1);

namespace
{
// The block weights alone, for coefficients that change every time (eight designs of a sweep in turn).
void blockWeights (benchmark::State& state)
{
    BiquadCoefficients sweep[8];
    for (int i = 0; i < 8; ++i)
    {
        sweep[i].sampleRate = (float) kSampleRate;
        sweep[i].compute (200.0f * (float) (i + 1), 3.0f, 6.0f, BiquadFilterType::Bell);
    }
    BiquadSectionDesign design;
    int i = 0;
    for (auto _ : state)
    {
        design.set (sweep[i]);
        i = (i + 1) & 7;
        benchmark::DoNotOptimize (design);
        benchmark::ClobberMemory();
    }
}

// Designs of a sweep made side by side (eight, or fewer in the same lanes), as a filter makes a
// block's update points: the coefficients, then the block weights. Counted per design.
void sideBySide (benchmark::State& state)
{
    BiquadCoefficients coefficients;
    coefficients.sampleRate = (float) kSampleRate;
    BiquadSectionDesign designs[8];
    BiquadSectionDesign* at[8];
    for (int i = 0; i < 8; ++i)
        at[i] = &designs[i];
    float frequencies[8], resonance[8], gain[8];
    float start = 200.0f;
    const int count = (int) state.range (1);
    for (auto _ : state)
    {
        start = start < 12000.0f ? start * 1.01f : 200.0f;
        for (int i = 0; i < 8; ++i)
        {
            frequencies[i] = start * (1.0f + 0.01f * (float) i);
            resonance[i] = 3.0f;
            gain[i] = 6.0f;
        }
        BiquadDesignBatch::Coefficients lanes;
        coefficients.computeLanes (frequencies, resonance, gain, BiquadFilterType::Bell, count, lanes);
        if (state.range (0) != 0)
            BiquadDesignBatch::setDesigns (lanes, at, count);
        benchmark::DoNotOptimize (designs);
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_design"] = benchmark::Counter ((double) state.iterations() * count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (blockWeights)->Name ("BiquadDesign_BlockWeights");
BENCHMARK (sideBySide)->Name ("BiquadDesign_Lanes_Coefficients")->Args ({ 0, 8 });
BENCHMARK (sideBySide)->Name ("BiquadDesign_Lanes_CoefficientsAndBlockWeights")->ArgsProduct ({ { 1 }, { 2, 3, 4, 8 } });
