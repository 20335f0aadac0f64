#include "HostSupport.h"
#include "engine/dsp/AllocationCounter.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>

namespace
{
// A host's transport, playing at 120 BPM in 4/4 and moving on with every block, so that the
// plug-in's tempo-synchronised parts see a running song.
struct PlayingTransport final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (120.0);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setTimeInSamples (samples);
        info.setTimeInSeconds ((double) samples / sampleRate);
        info.setPpqPosition ((double) samples / sampleRate * 2.0);
        info.setPpqPositionOfLastBarStart (std::floor ((double) samples / sampleRate * 0.5) * 4.0);
        return info;
    }

    double sampleRate = 44100.0;
    juce::int64 samples = 0;
};
} // namespace

// Nothing on the audio thread allocates: not the plug-in's own processing, and not the VST3
// wrapper around it either (JUCE's copied a bus's channel map on every block). The count covers
// the whole of a host's process call, the host's side included, on the calling thread, at every
// block length the hosted tests use (0 and 1 included), with parameter changes arriving in the
// blocks as automation does and the transport running.
TEST (HostedAllocation, ProcessAllocatesNothingAtAnyBlockLength)
{
    constexpr double sampleRate = 44100.0;
    constexpr int blocksPerLength = 16;
    for (const int length : { 0, 1, 64, 512, 2048, 4096, 10000 })
    {
        SCOPED_TRACE (length);
        const int maximum = std::max (length, 1);
        auto plugin = loadPlugin (sampleRate, maximum);
        ASSERT_NE (plugin, nullptr);
        PlayingTransport transport;
        transport.sampleRate = sampleRate;
        plugin->setPlayHead (&transport);
        plugin->prepareToPlay (sampleRate, maximum);

        auto* outputGain = findParameter (*plugin, "OutputGain");
        auto* dryWet = findParameter (*plugin, "DryWet");
        ASSERT_NE (outputGain, nullptr);
        ASSERT_NE (dryWet, nullptr);

        juce::AudioBuffer<float> buffer (2, maximum);
        juce::MidiBuffer midi;
        long allocations = 0;
        for (int block = 0; block < blocksPerLength; ++block)
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < length; ++i)
                    buffer.setSample (channel, i, 0.5f * (float) std::sin (0.03 * (i + block * length) + channel));
            outputGain->setValue ((float) (block % 4) / 4.0f);
            dryWet->setValue ((float) (block % 3) / 2.0f);

            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, 0, length);
            {
                const ScopedAllocationCounter counter;
                plugin->processBlock (view, midi);
                allocations += counter.count();
            }
            transport.samples += length;
        }
        EXPECT_EQ (allocations, 0) << "allocations in " << blocksPerLength << " blocks of " << length << " samples";

        plugin->releaseResources();
        plugin->setPlayHead (nullptr);
    }
}
