#include "ProcessorTestSupport.h"
#include "presets/PresetTestSupport.h"

#include "engine/Quessel2DSPKernel.h"
#include "engine/Quessel2Processor.h"
#include "engine/dsp/AllocationCounter.h"
#include "engine/parameters/Quessel2ParameterIndex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace P = Quessel2ParameterIndex;

// The whole road of a host block allocates nothing: the host's automation arriving on the
// audio thread just before the block (JUCE's VST3 wrapper sets each changed parameter there,
// notifying its listeners), the parameter listener, the kernel and the pieces of a long block,
// with the transport starting and stopping, an editor's displays fed and new tables arriving
// from the message thread.
TEST (Quessel2ProcessorAllocation, HostBlocksWithAutomationAllocateNothing)
{
    TemporaryFolders folders;
    FolderProvider::setOverrides ({ folders.root.getChildFile ("Documents"), juce::File (TARVEL_TEST_FACTORY_FOLDER),
                                    folders.root.getChildFile ("Config/QANDEL Tarvel.settings") });
    auto processor = std::make_unique<Quessel2Processor>();

    // Every module on, with routings, so that every stage runs.
    const auto setPlain = [&processor] (const char* id, float value)
    {
        auto* p = processor->parameters.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    };
    setPlain ("Filter1State", 1.0f);
    setPlain ("Filter2State", 2.0f);
    setPlain ("Lfo1State", 1.0f);
    setPlain ("Lfo2State", 1.0f);
    setPlain ("Lfo2SyncMode", 1.0f);
    setPlain ("EnvelopeFollowerState", 1.0f);
    setPlain ("SequencerState", 1.0f);
    setPlain ("Lfo1Destination1", 6.0f);
    setPlain ("Lfo1Amount1", 40.0f);
    setPlain ("SequencerDestination1", 15.0f);
    setPlain ("SequencerAmount1", 30.0f);
    setPlain ("EnvelopeFollowerDestination1", 3.0f);
    setPlain ("EnvelopeFollowerAmount1", 50.0f);

    TestPlayHead playHead;
    juce::AudioPlayHead::PositionInfo position;
    position.setBpm (120.0);
    position.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
    position.setIsPlaying (true);
    processor->setPlayHead (&playHead);
    processor->prepareToPlay (48000.0, 8192);

    std::vector<juce::AudioProcessorParameter*> hostParameters;
    for (auto* p : processor->getParameters())
        hostParameters.push_back (p);
    ASSERT_EQ (hostParameters.size(), 96u);

    auto& kernel = processor->getKernel();
    const int tables = (int) kernel.tableEntries.size();
    ASSERT_GT (tables, 4);

    long allocations = -1;
    int nonFinite = 0;
    std::atomic<int> blocksDone { 0 };
    std::atomic<bool> tablesDone { false };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 8192);
        juce::MidiBuffer midi;
        midi.ensureSize (256);
        std::int64_t time = 0;
        const int lengths[] = { 512, 64, 1, 4096, 5000, 8192, 333 };

        const ScopedAllocationCounter counter;
        for (int block = 0; block < 60 || ! tablesDone.load(); ++block)
        {
            kernel.editorPresent = block % 4 < 2;
            kernel.publishDisplay = block % 3 != 0;
            position.setIsPlaying (block % 10 != 9);
            position.setLoopPoints (juce::AudioPlayHead::LoopPoints { 0.0, 8.0 });
            const int length = lengths[block % 7];
            // The host's changes for this block: every parameter is moved now and then, to
            // values anywhere in its range, including raw values between a switch's steps.
            for (size_t k = 0; k < 8; ++k)
            {
                auto* p = hostParameters[(size_t) (block * 8 + (int) k) % hostParameters.size()];
                const float value = std::fmod (0.137f * (float) (block + 1) * (float) (k + 3), 1.0f);
                if (p->getValue() != value)
                    p->setValueNotifyingHost (value);
            }
            position.setTimeInSamples (time);
            position.setPpqPosition ((double) time / 48000.0 * 2.0);
            playHead.position = position;

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < length; ++i)
                    buffer.setSample (c, i, 0.5f * std::sin (0.01f * (float) (time + i) + (float) c));
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), length / 2);
            midi.addEvent (juce::MidiMessage::noteOff (1, 60), length - 1);

            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, 0, length);
            processor->processBlock (view, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < length; ++i)
                    nonFinite += std::isfinite (view.getSample (c, i)) ? 0 : 1;
            time += length;
            ++blocksDone;
        }
        allocations = counter.count();
    });

    // Tables load on the message thread while blocks run; the audio thread takes each at a
    // block boundary.
    for (int t = 1; t <= 4; ++t)
    {
        const int seen = blocksDone.load();
        while (blocksDone.load() < seen + 3)
            std::this_thread::yield();
        EXPECT_TRUE (processor->loadTable (t * (tables / 5)));
    }
    tablesDone = true;
    audio.join();

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (nonFinite, 0);
    processor->setPlayHead (nullptr);
}
