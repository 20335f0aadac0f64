#pragma once

#include "engine/Quessel2DSPKernel.h"

#include <cmath>
#include <string>
#include <vector>

// The kernel with every module on, as the kernel benchmark and the profiling driver run it: both
// filters (one Pre, one Post), both LFOs, the envelope follower and the sequencer, each routed to
// real destinations, on a playing transport, with a sine pair in. With withFilters false the same
// set-up with both filters switched off: what the rest of the chain costs.
struct AllModulesKernel
{
    static constexpr double sampleRate = 48000.0;

    explicit AllModulesKernel (bool withFilters = true) : inL (4096), inR (4096), outL (4096), outR (4096)
    {
        namespace P = Quessel2ParameterIndex;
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

        for (int i = 0; i < 4096; ++i)
        {
            inL[(size_t) i] = 0.5f * std::sin (0.031f * (float) i);
            inR[(size_t) i] = 0.5f * std::sin (0.017f * (float) i);
        }
        kernel.inputBusChannels = { ins };
        kernel.outputBusChannels = { outs };
        kernel.transport.isPlaying = true;
    }

    // One block, with the transport moved on after it (120 beats per minute).
    void processBlock (int blockSize)
    {
        kernel.process (blockSize, 0, 0);
        kernel.transport.ppqPosition += (double) blockSize / sampleRate * 2.0;
    }

    // Blocks until at least `samples` have gone, so that the parameters' first ramps are over and
    // what is timed or counted next is the steady state.
    void warmUp (int blockSize, int samples)
    {
        for (int done = 0; done < samples; done += blockSize)
            processBlock (blockSize);
    }

    static int destinationOf (const ModulationDestinationList& list, const std::string& id)
    {
        for (size_t i = 0; i < list.destinations.size(); ++i)
            if (list.destinations[i].parameterID == id)
                return (int) i;
        return 0;
    }

    Quessel2DSPKernel kernel;
    std::vector<float> inL, inR, outL, outR;
    float* ins[2] = { inL.data(), inR.data() };
    float* outs[2] = { outL.data(), outR.data() };
};
