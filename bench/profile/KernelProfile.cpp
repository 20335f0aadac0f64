// A fixed amount of work for an instruction-counting profiler: the kernel with every module on
// (the set-up of the kernel benchmark), warmed up, then a given number of blocks of one size in
// measuredBlocks. Run it as
//   valgrind --tool=callgrind --toggle-collect='measuredBlocks*' tarvel_kernel_profile 64 2000
// and divide measuredBlocks' inclusive cost by the samples it processed.
#include "engine/Quessel2DSPKernel.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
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

void setUpAllModules (Quessel2DSPKernel& kernel)
{
    std::vector<float> table (2048 * 16);
    for (size_t i = 0; i < table.size(); ++i)
    {
        const float x = -1.0f + 2.0f * (float) (i % 2048) / 2047.0f;
        table[i] = std::tanh (x * (1.0f + (float) (i / 2048)));
    }
    kernel.setTable (table.data(), table.size());

    auto set = [&] (int index, float value) { kernel.setParameter (index, value, kernel.rampSamples); };
    set (P::Filter1State, 1.0f);
    set (P::Filter1Type, 1.0f);
    set (P::Filter1Freq, 800.0f);
    set (P::Filter2State, 2.0f);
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
}

void runBlocks (Quessel2DSPKernel& kernel, int blockSize, int blocks)
{
    for (int b = 0; b < blocks; ++b)
    {
        kernel.process (blockSize, 0, 0);
        kernel.transport.ppqPosition += (double) blockSize / sampleRate * 2.0;
    }
}
} // namespace

extern "C" [[gnu::noinline]] void measuredBlocks (Quessel2DSPKernel& kernel, int blockSize, int blocks)
{
    runBlocks (kernel, blockSize, blocks);
}

int main (int argc, char** argv)
{
    const int blockSize = argc > 1 ? std::atoi (argv[1]) : 64;
    const int blocks = argc > 2 ? std::atoi (argv[2]) : 1000;
    // Calls longer than the kernel's work buffers go through the kernel in pieces, as a host's do.
    constexpr int longestCall = 4096;
    if (blockSize <= 0 || blockSize > longestCall || blocks <= 0)
    {
        std::fprintf (stderr, "usage: tarvel_kernel_profile <block size 1..4096> <blocks>\n");
        return 1;
    }

    Quessel2DSPKernel kernel;
    kernel.sampleRate = sampleRate;
    kernel.numChannels = 2;
    kernel.rampSamples = 959;
    kernel.prepare();
    setUpAllModules (kernel);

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

    // Past the parameters' first ramps, so that the measured blocks are the steady state.
    runBlocks (kernel, blockSize, (8192 + blockSize - 1) / blockSize);
    measuredBlocks (kernel, blockSize, blocks);

    double sum = 0.0;
    for (int i = 0; i < blockSize; ++i)
        sum += std::abs (outL[(size_t) i]) + std::abs (outR[(size_t) i]);
    std::printf ("%d blocks of %d samples, last block's level %g\n", blocks, blockSize, sum);
    return 0;
}
