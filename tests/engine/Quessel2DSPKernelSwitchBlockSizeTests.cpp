// A switch made while audio plays (a filter moved or retyped, the DC blocker, the fold mode, a
// modulator or its destination) crosses over in a fade that begins on the engine's grid, not where
// the host's block begins: hosts that cut the audio differently, and so deliver the change at
// different samples of the same grid cell, get the very same audio. The fade allocates nothing.

#include "engine/Quessel2DSPKernel.h"
#include "engine/dsp/AllocationCounter.h"
#include "support/ModulationDestinations.h"
#include "support/MusicMaterial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace P = Quessel2ParameterIndex;

namespace
{
constexpr int length = 20000;
// Every host block size below delivers the change at a block start inside the grid cell that
// ends here, so the fade begins at this sample for all of them.
constexpr int cellEnd = 12032;

struct Change
{
    const char* name;
    std::vector<std::pair<int, float>> before, after;
};

// The change's render; allocations counts what the blocks from the change on allocated.
MusicMaterial::Stereo render (const Change& change, int hostBlock, long* allocations = nullptr)
{
    auto kernel = std::make_unique<Quessel2DSPKernel>();
    kernel->sampleRate = MusicMaterial::sampleRate;
    kernel->numChannels = 2;
    kernel->prepare();
    std::vector<float> in[2], out[2];
    float* inPointers[2] {};
    float* outPointers[2] {};
    for (int c = 0; c < 2; ++c)
    {
        in[c].assign ((size_t) hostBlock, 0.0f);
        out[c].assign ((size_t) hostBlock, 0.0f);
        inPointers[c] = in[c].data();
        outPointers[c] = out[c].data();
    }
    kernel->inputBusChannels = { inPointers };
    kernel->outputBusChannels = { outPointers };
    // A soft saturation curve for the shaper (the kernel starts with a silent table).
    std::vector<float> table (2048);
    for (int i = 0; i < 2048; ++i)
        table[(size_t) i] = (float) std::tanh (2.0 * (-1.0 + 2.0 * i / 2047.0));
    kernel->setTable (table.data(), table.size());
    const auto set = [&kernel] (const std::vector<std::pair<int, float>>& values)
    {
        for (const auto& [index, value] : values)
            kernel->setParameter (index, value, 0);
    };
    set (change.before);

    const auto input = MusicMaterial::bassWithDrums (length);
    MusicMaterial::Stereo result { std::vector<float> (length), std::vector<float> (length) };
    kernel->transport.bpm = MusicMaterial::bpm;
    kernel->transport.isPlaying = true;
    bool changed = false;
    for (int start = 0; start < length; start += hostBlock)
    {
        if (! changed && start > cellEnd - 64)
        {
            set (change.after);
            changed = true;
        }
        const int n = std::min (hostBlock, length - start);
        kernel->transport.timeInSamples = start;
        kernel->transport.ppqPosition = (double) start / kernel->sampleRate * MusicMaterial::bpm / 60.0;
        for (int c = 0; c < 2; ++c)
            std::copy_n (input[(size_t) c].begin() + start, n, in[c].begin());
        {
            const ScopedAllocationCounter counter;
            kernel->process (n, 0, 0);
            if (allocations != nullptr && changed)
                *allocations += counter.count();
        }
        for (int c = 0; c < 2; ++c)
            std::copy_n (out[c].begin(), n, result[(size_t) c].begin() + start);
    }
    return result;
}

TEST (Quessel2DSPKernelSwitches, EveryHostBlockSizeHearsTheSameFade)
{
    const auto lfoDestination = [] (const char* id)
    {
        static const Quessel2DSPKernel kernel;
        return (float) destinationOf (*kernel.stageLists[0], id);
    };
    const std::vector<Change> changes {
        { "filter 1 Pre to Post", { { P::Filter1State, 1.0f }, { P::Filter1Freq, 300.0f } }, { { P::Filter1State, 2.0f } } },
        { "filter 2 Off to Post", { { P::Filter2State, 0.0f } }, { { P::Filter2State, 2.0f } } },
        { "filter 2 LowPass to Notch", { { P::Filter2State, 2.0f } }, { { P::Filter2Type, 2.0f } } },
        { "DC blocker off", { { P::DCBlockerState, 1.0f } }, { { P::DCBlockerState, 0.0f } } },
        { "fold mode", { { P::WaveshaperFold, 60.0f } }, { { P::FoldMode, 1.0f } } },
        { "LFO 1 on", { { P::Lfo1Destination1, lfoDestination ("OutputGain") }, { P::Lfo1Amount1, 20.0f } }, { { P::Lfo1State, 1.0f } } },
        { "LFO 1 destination",
          { { P::Lfo1State, 1.0f }, { P::Lfo1Destination1, lfoDestination ("OutputGain") }, { P::Lfo1Amount1, 20.0f } },
          { { P::Lfo1Destination1, lfoDestination ("DryWet") } } },
    };
    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.name);
        // The switch's fade allocates nothing on the audio thread.
        long allocations = 0;
        const auto reference = render (change, 64, &allocations);
        EXPECT_EQ (allocations, 0);
        // The change is heard at all.
        const auto unchanged = render ({ change.name, change.before, {} }, 64);
        EXPECT_NE (reference[0], unchanged[0]);
        for (const int hostBlock : { 1, 7, 17, 33, 100, 4000 })
        {
            const auto cut = render (change, hostBlock);
            for (size_t c = 0; c < 2; ++c)
            {
                const auto mismatch = std::mismatch (cut[c].begin(), cut[c].end(), reference[c].begin());
                EXPECT_EQ (mismatch.first, cut[c].end()) << "blocks of " << hostBlock << ", channel " << c << ", first difference at sample "
                                                         << (mismatch.first - cut[c].begin());
            }
        }
    }
}
} // namespace
