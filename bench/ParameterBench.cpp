/*
 * Times one modulation routing at a time, and separately the per-block fill of the whole parameter
 * list. RoutingSetup owns the parameters, their buffers and a destination list bound to both. Each
 * routing benchmark hands routeTo a parameter id; it is looked up once, then every iteration fills
 * the buffers and applies the routing to them, in that order.
 */
#include "engine/parameters/Modulation.h"
#include "engine/parameters/ParameterBufferList.h"
#include "engine/parameters/Quessel2ParameterList.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace P = Quessel2ParameterIndex;

namespace
{
// The longest block a kernel hands its parameter buffers.
constexpr int blockSize = ParameterSmoother::bufferSize;

struct RoutingSetup
{
    Quessel2ParameterList parameters;
    ParameterBufferList buffers { P::NumParameters };
    ModulationDestinationList list { ModulatorStage::Sequencer };
    std::vector<float> scratch = std::vector<float> (blockSize);
    std::vector<float> source = std::vector<float> (blockSize);
    std::vector<float> amount = std::vector<float> (blockSize, 40.0f);

    RoutingSetup()
    {
        for (const auto& m : modulatableParameterIndices())
            buffers.entries[(size_t) m.index]->allocateCopies (1);
        list.bindToParameters (parameters, &buffers);
        // A sine between -1 and 1 that advances 0.01 radians per sample, so one cycle takes about
        // 628 samples.
        for (int i = 0; i < blockSize; ++i)
            source[(size_t) i] = std::sin (0.01f * (float) i);
    }

    // Linear search by id; an id that is not in the list gives 0, the first destination.
    int position (const std::string& id) const
    {
        for (size_t i = 0; i < list.destinations.size(); ++i)
            if (list.destinations[i].parameterID == id)
                return (int) i;
        return 0;
    }
};

void routeTo (benchmark::State& state, const char* id)
{
    RoutingSetup setup;
    ModulationRouting routing;
    routing.destination = setup.position (id);
    // The routing keeps a bare pointer into setup, which is declared first and so outlives it.
    routing.amount = setup.amount.data();
    for (auto _ : state)
    {
        setup.parameters.fillBuffers (blockSize, &setup.buffers);
        routing.apply (blockSize, setup.source.data(), setup.scratch.data(), &setup.list);
        // routing.destination counts places in the list, while getBuffer takes the parameter's own
        // index, hence the step through boundParameter.
        benchmark::DoNotOptimize (setup.buffers.getBuffer (0, setup.list.destinations[(size_t) routing.destination].boundParameter->index));
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}
} // namespace

// Samples per second through one routing, including the block's parameter fill.
static void BM_RoutingLinear (benchmark::State& state) { routeTo (state, "DryWet"); }
static void BM_RoutingNoteDomainFrequency (benchmark::State& state) { routeTo (state, "Filter1Freq"); }
static void BM_RoutingCubicRate (benchmark::State& state) { routeTo (state, "Lfo1FreeRate"); }
static void BM_RoutingSyncRateValueList (benchmark::State& state) { routeTo (state, "Lfo1SyncRate"); }
BENCHMARK (BM_RoutingLinear);
BENCHMARK (BM_RoutingNoteDomainFrequency);
BENCHMARK (BM_RoutingCubicRate);
BENCHMARK (BM_RoutingSyncRateValueList);

// All 96 parameters of the product, every other one ramping: the per-block cost of smoothing.
static void BM_FillBuffersRamping (benchmark::State& state)
{
    Quessel2ParameterList parameters;
    ParameterBufferList buffers (P::NumParameters);
    std::uint64_t block = 0;
    for (auto _ : state)
    {
        if (block++ % 4 == 0)
            for (size_t i = 0; i < parameters.registered.size(); i += 2)
                parameters.registered[i]->value->set (parameters.registered[i]->maximum * (float) (block % 2), 8192);
        parameters.fillBuffers (blockSize, &buffers);
        // Makes the compiler treat the filled buffers as read, so the writes are not dropped.
        benchmark::ClobberMemory();
    }
    // One item is one sample of the block, however many parameters were filled for it.
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (BM_FillBuffersRamping);
