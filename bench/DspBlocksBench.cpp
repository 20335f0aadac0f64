/*
 * Times single DSP blocks on their own, without the kernel around them. Each benchmark sets up its
 * processor once and passes runBlocks a lambda, which gets a fresh copy of the same test signal on
 * every pass. The processor is not set up again between passes, so the state it keeps carries on
 * from block to block. Parameter values mostly come from constantBuffer, as one value per sample.
 * Signal and parameter buffers hold 4096 samples, which is the upper limit for a block size.
 */
#include "engine/dsp/BiFilterStage.h"
#include "engine/dsp/DCBlocker.h"
#include "engine/dsp/EnvelopeFollower.h"
#include "engine/dsp/Lfo2.h"
#include "engine/dsp/PeakMeter.h"
#include "engine/dsp/SequencerStage.h"
#include "engine/dsp/TableWaveshaper.h"
#include "engine/dsp/VectorLevel.h"

#include <benchmark/benchmark.h>

#include <map>

#include <cmath>
#include <vector>

// Each benchmark reports ns per sample as the inverse of its "samples" rate counter.
namespace
{
// One period is about 203 samples (2 pi / 0.031), so a block of 64 sees about a third of a period
// and one of 512 about two and a half.
std::vector<float> testSignal()
{
    std::vector<float> s (4096);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = 0.8f * (float) std::sin (0.031 * (double) i);
    return s;
}

template <typename Body>
void runBlocks (benchmark::State& state, Body body)
{
    const int n = (int) state.range (0);
    auto signal = testSignal();
    std::vector<float> work (4096);
    for (auto _ : state)
    {
        // The body may overwrite its buffer, so the input is restored on each pass; a gain of -3
        // dB applied again and again would otherwise fade the signal towards zero. The copy is
        // inside the timed loop and counts in the result.
        std::copy (signal.begin(), signal.begin() + n, work.begin());
        body (work.data(), n);
        benchmark::DoNotOptimize (work.data());
        benchmark::ClobberMemory();
    }
    // The samples are divided by the elapsed time and the rate is then inverted, which gives
    // seconds per sample: 64000 samples in 64 microseconds come out as 1e-9, one nanosecond.
    state.counters["ns/sample"] = benchmark::Counter ((double) state.iterations() * n,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The buffer for a value is filled on the first request and shared by later ones. It lives until
// the program ends, so callers may keep its data pointer. Nothing locks the map, so calls must
// come from one thread at a time.
const std::vector<float>& constantBuffer (float value)
{
    // Node-based, so references handed out stay valid as more values are added.
    static std::map<float, std::vector<float>> buffers;
    // Looking up a new value inserts an empty vector, which is how the first request is told from
    // later ones.
    auto& buffer = buffers[value];
    if (buffer.empty())
        buffer.assign (4096, value);
    return buffer;
}
} // namespace

static void Gain_PerSample (benchmark::State& state)
{
    Gain gain;
    const auto& dB = constantBuffer (-3.0f);
    runBlocks (state, [&] (float* b, int n) { gain.process (b, n, { ParameterInput::fromBuffer (dB.data()) }); });
}

static void DryWet_Linear (benchmark::State& state)
{
    QandelDSP::DryWet dryWet (false, false);
    const auto& mix = constantBuffer (30.0f);
    auto dry = testSignal();
    // The work buffer is passed twice, while the dry signal is a separate buffer that runBlocks
    // does not refill.
    runBlocks (state, [&] (float* b, int n) { dryWet.process (dry.data(), b, b, n, mix.data()); });
}

static void PeakMeter_Measure (benchmark::State& state)
{
    PeakMeter meter;
    runBlocks (state, [&] (float* b, int n) { meter.process (b, n, 0); });
}

static void DCBlocker_Process (benchmark::State& state)
{
    QandelDSP::DCBlocker blocker;
    blocker.prepare (1, 48000.0);
    runBlocks (state, [&] (float* b, int n) { blocker.process (b, n, 0, { 0.999f }); });
}

// Two channels side by side, as the kernel runs them; the second channel is the first one's
// block read back, so both recursions see signal.
static void DCBlocker_Pair (benchmark::State& state)
{
    // The counter adds n per pass although two channels are processed, so the result is the time
    // for one sample of both channels together. It includes the copy that fills the second
    // channel.
    QandelDSP::DCBlocker blocker;
    blocker.prepare (2, 48000.0);
    std::vector<float> second (4096);
    runBlocks (state, [&] (float* b, int n) {
        std::copy (b, b + n, second.begin());
        float* const both[2] = { b, second.data() };
        blocker.processChannels (both, 0, 2, n, { 0.999f });
    });
}

// The pair at the AVX2 level, to set the version a processor with AVX-512 runs against.
static void DCBlocker_Pair_Avx2 (benchmark::State& state)
{
    // The cap outlasts this function, so the level found here is put back at the end, also when
    // the benchmark is skipped. It is lowered before DCBlocker_Pair creates and prepares its
    // blocker.
    const VectorLevel saved = activeVectorLevel();
    if (setVectorLevelCap (VectorLevel::avx2) == VectorLevel::avx2)
        DCBlocker_Pair (state);
    else
        state.SkipWithError ("the processor has no AVX2");
    setVectorLevelCap (saved);
}

static void EnvelopeFollower_Process (benchmark::State& state)
{
    EnvelopeFollower follower;
    follower.prepare (1, 48000.0);
    const auto& attack = constantBuffer (10.0f);
    runBlocks (state, [&] (float* b, int n) {
        follower.process (b, n, 0, { ParameterInput::fromBuffer (attack.data()), ParameterInput::fromBuffer (attack.data()),
                                     ParameterInput::constant (1.0f), ParameterInput::constant (0.0f) });
    });
}

static void BiFilterStage_TwoSlotsModulated (benchmark::State& state)
{
    BiFilterStage stage;
    stage.prepare (1, 48000.0);
    stage.setTwoStages();
    stage.setPlacement (1, 1.0f);
    // Both slots get the same placement, and only processPre is called afterwards.
    stage.setPlacement (2, 1.0f);
    std::vector<float> notes (4096);
    // The note differs at every sample: a block of 64 runs from 60 to 60.63, one of 512 to 65.11.
    // Each pass starts at 60 again.
    for (size_t i = 0; i < notes.size(); ++i)
        notes[i] = 60.0f + 0.01f * (float) i;
    const auto& res = constantBuffer (0.0f);
    const auto& mix = constantBuffer (100.0f);
    const FilterSlotBuffers slot { notes.data(), res.data(), res.data(), mix.data() };
    runBlocks (state, [&] (float* b, int n) { stage.processPre (b, n, 0, slot, slot); });
}

static void TableWaveshaper_Process (benchmark::State& state)
{
    TableWaveshaper shaper;
    std::vector<float> table (16 * 2048);
    // One sine runs on through all 16 frames. A frame spans 6.144 radians, a little less than a
    // full period, so neighbouring frames differ slightly.
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = (float) std::sin (0.003 * (double) i);
    // The shaper is given a bare pointer, so the vector must stay alive and keep its size while
    // blocks are processed.
    shaper.table = table.data();
    shaper.frameCount = 16;
    shaper.prepare (1, 48000.0);
    const auto& position = constantBuffer (0.37f);
    const auto& fold = constantBuffer (0.5f);
    runBlocks (state, [&] (float* b, int n) {
        shaper.process (b, n, 0, { ParameterInput::fromBuffer (position.data()), ParameterInput::fromBuffer (fold.data()), false });
    });
}

static void Lfo2_FreeSine (benchmark::State& state)
{
    QandelDSP::Lfo2 lfo;
    lfo.smoothEnabled = true;
    lfo.filterEnabled = true;
    lfo.prepare (1, 48000.0);
    const auto& rate = constantBuffer (2.0f);
    const auto& zero = constantBuffer (0.0f);
    const auto& smooth = constantBuffer (5.0f);
    QandelDSP::Lfo2Parameters p;
    p.freeRate = ParameterInput::fromBuffer (rate.data());
    p.syncRate = ParameterInput::fromBuffer (zero.data());
    p.timeOffset = ParameterInput::fromBuffer (zero.data());
    p.timeShape = ParameterInput::fromBuffer (zero.data());
    p.smooth = ParameterInput::fromBuffer (smooth.data());
    runBlocks (state, [&] (float* b, int n) { lfo.process (b, n, 0, p); });
}

static void CurveSequencerStage_Process (benchmark::State& state)
{
    CurveSequencerStage stage;
    stage.prepare (48000.0);
    stage.mode = 1;
    stage.enabled = true;
    stage.sequencer.restart();
    TransportState transport;
    transport.isPlaying = true;
    const auto& resolution = constantBuffer (4.0f);
    const auto& randomness = constantBuffer (0.3f);
    double beats = 0.0;
    runBlocks (state, [&] (float* b, int n) {
        // The position is set before it is advanced, so the first block starts at beat 0. At 120
        // beats per minute a block of 512 then adds 512 * 2 / 48000, about 0.0213 beats; beats is
        // captured by reference, so the transport keeps moving across passes.
        transport.ppqPosition = beats;
        beats += n * 2.0 / 48000.0;
        stage.setTransport (transport, true);
        stage.processCurves (b, n, resolution.data(), randomness.data());
    });
}

// Each Arg becomes state.range (0), the block size in runBlocks, and makes a case of its own, such
// as Gain_PerSample/64.
BENCHMARK (Gain_PerSample)->Arg (64)->Arg (512);
BENCHMARK (DryWet_Linear)->Arg (64)->Arg (512);
BENCHMARK (PeakMeter_Measure)->Arg (64)->Arg (512);
BENCHMARK (DCBlocker_Process)->Arg (64)->Arg (512);
BENCHMARK (DCBlocker_Pair)->Arg (64)->Arg (512);
BENCHMARK (DCBlocker_Pair_Avx2)->Arg (64)->Arg (512);
BENCHMARK (EnvelopeFollower_Process)->Arg (64)->Arg (512);
BENCHMARK (BiFilterStage_TwoSlotsModulated)->Arg (64)->Arg (512);
BENCHMARK (TableWaveshaper_Process)->Arg (64)->Arg (512);
BENCHMARK (Lfo2_FreeSine)->Arg (64)->Arg (512);
BENCHMARK (CurveSequencerStage_Process)->Arg (64)->Arg (512);
