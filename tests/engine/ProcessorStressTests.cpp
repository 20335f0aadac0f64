#include "ProcessorTestSupport.h"
#include "TemporaryHome.h"

#include "engine/parameters/Quessel2ParameterIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

// One thread processes blocks while another changes parameters (smoothed and stepped),
// randomises and reads the display slots, as an editor and a host would.
TEST (ProcessorStress, ProcessingWhileParametersChangeAndRandomise)
{
    TemporaryHome home;
    TestEffectProcessor processor;
    processor.prepareToPlay (48000, 512);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<int> nonFiniteSamples { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        int length = 1;
        while (! stop.load())
        {
            length = length % 700 + 37;
            for (int channel = 0; channel < 2; ++channel)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 0.25f, 512);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, 0, std::min (length, 512));
            processor.processBlock (block, midi);
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < block.getNumSamples(); ++i)
                    if (! std::isfinite (block.getSample (channel, i)))
                        ++nonFiniteSamples;
            ++blocks;
        }
    });

    std::thread control ([&]
    {
        const char* ids[] = { "InputGain", "OutputGain", "DryWet", "Filter1Freq", "Filter1State", "Lfo1SyncRate", "SequencerResolution",
                              "HardClipState" };
        // Changes start once blocks run, so that the two threads overlap however they are scheduled.
        while (blocks.load() == 0)
            std::this_thread::yield();

        for (int round = 0; round < 300; ++round)
        {
            for (const char* id : ids)
                if (auto* parameter = processor.parameters.getParameter (id))
                    parameter->setValueNotifyingHost ((float) ((round * 7 + (int) std::strlen (id)) % 11) / 10.0f);
            if (round % 20 == 0)
                processor.randomiseParameters();

            float sum = 0.0f;
            for (auto* slot : processor.kernel->displayValues)
                if (slot != nullptr)
                    sum += slot[0].load();
            for (auto* flag : processor.kernel->modulatedFlags)
                sum += (float) flag->load();
            processor.kernel->publishDisplay = round % 2 == 0;
            EXPECT_TRUE (std::isfinite (sum)) << round;
        }
        stop = true;
    });

    control.join();
    audio.join();
    EXPECT_EQ (nonFiniteSamples.load(), 0);

    // No change was lost on the way: every parameter the kernel holds is the value its host
    // parameter reports, whichever thread set it last.
    for (auto* parameter : processor.kernel->parameterList->registered)
    {
        auto* host = processor.parameters.getParameter (juce::String (parameter->identifier));
        ASSERT_NE (host, nullptr) << parameter->identifier;
        const float plain = host->convertFrom0to1 (host->getValue());
        EXPECT_NEAR (processor.kernel->getParameterValue (parameter->index), plain,
                     1e-4f * std::max (1.0f, std::abs (plain)))
            << parameter->identifier;
    }
}
