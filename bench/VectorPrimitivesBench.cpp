/*
 * Times ippsPowx_32f taking cube roots of 4096 floats, through a template that accepts another
 * operation of the same signature.
 */
#include "engine/dsp/VectorPrimitives.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr int blockSize = 4096;

template <typename Op>
void runVectorOp (benchmark::State& state, Op op)
{
    std::vector<float> in (blockSize), out (blockSize);
    // Inputs rise from 0.001 to just under 10.001, so the fractional power never meets zero or a
    // negative.
    for (int i = 0; i < blockSize; ++i)
        in[(size_t) i] = 0.001f + (float) i / (float) blockSize * 10.0f;
    for (auto _ : state)
    {
        op (in.data(), out.data(), blockSize);
        benchmark::DoNotOptimize (out.data());
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}
} // namespace

static void BM_VectorCubeRoot (benchmark::State& state)
{
    runVectorOp (state, [] (const float* a, float* d, int n) { ippsPowx_32f (a, 1.0f / 3.0f, d, n); });
}
BENCHMARK (BM_VectorCubeRoot);
