#include "presets/PresetTestSupport.h"

#include "engine/Quessel2DSPKernel.h"
#include "engine/Quessel2Processor.h"
#include "presets/Quessel2PresetManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// The whole product at once: the audio thread processes while the message thread loads tables,
// saves and deletes presets, restores states and randomises, and the category check runs.
// Under ThreadSanitizer any unsynchronised hand-over shows up as a report.
TEST (Quessel2ProcessorStress, TablesPresetsAndStateWhileAudioRuns)
{
    TemporaryFolders folders;
    FolderProvider::setOverrides ({ folders.root.getChildFile ("Documents"), juce::File (TARVEL_TEST_FACTORY_FOLDER),
                                    folders.root.getChildFile ("Config/QANDEL Tarvel.settings") });
    auto processor = std::make_unique<Quessel2Processor>();
    processor->prepareToPlay (48000.0, 512);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        while (running)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (c, i, 0.5f * std::sin (0.02f * (float) (i + 512 * blocks)));
            processor->processBlock (buffer, midi);
            ++blocks;
        }
    });

    auto& manager = processor->getPresetManager();
    const int tables = (int) processor->getKernel().tableEntries.size();
    juce::MemoryBlock state;
    for (int i = 0; i < 60; ++i)
    {
        processor->undoManager.beginNewTransaction();
        processor->selectTable (i % std::max (tables, 1));
        const juce::String name ("Stress " + juce::String (i % 4));
        manager.savePreset (name, { "bass" });
        if (i % 3 == 0)
            manager.scanUserPresets();
        if (i % 5 == 0)
        {
            for (auto* preset : manager.getFilteredPresets())
                if (preset->name == name.toUpperCase())
                {
                    manager.deletePreset (preset);
                    break;
                }
        }
        if (i % 7 == 0)
            processor->randomiseParameters();
        if (i % 4 == 0)
            processor->getStateInformation (state);
        if (i % 6 == 3)
            processor->setStateInformation (state.getData(), (int) state.getSize());
        if (i % 20 == 0)
            manager.checkCategories();  // beside the check started with the processor
    }

    while (blocks < 20)
        std::this_thread::yield();
    running = false;
    audio.join();
    processor->releaseResources();
    processor.reset();
    EXPECT_GE (blocks.load(), 20);
}
