#include "presets/PresetTestSupport.h"

#include "engine/Quessel2DSPKernel.h"
#include "engine/Quessel2Processor.h"
#include "presets/Quessel2PresetManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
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
    std::atomic<int> blocks { 0 }, nonFiniteSamples { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        while (running)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (c, i, 0.5f * std::sin (0.02f * (float) (i + 512 * blocks)));
            processor->processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        ++nonFiniteSamples;
            ++blocks;
        }
    });
    while (blocks.load() == 0)
        std::this_thread::yield();

    auto& manager = processor->getPresetManager();
    auto& kernel = processor->getKernel();
    const int tables = (int) kernel.tableEntries.size();
    ASSERT_GT (tables, 1);
    const auto currentTable = [&kernel]
    {
        const auto* entry = kernel.currentTableEntry.load();
        return entry != nullptr ? TableReference::make (*entry) : juce::String();
    };

    juce::MemoryBlock state;
    juce::String savedTable;
    std::set<juce::String> expectedFiles;
    for (int i = 0; i < 60; ++i)
    {
        processor->undoManager.beginNewTransaction();
        ASSERT_TRUE (processor->selectTable (i % tables)) << i;
        EXPECT_EQ (kernel.currentTableIndex.load(), i % tables) << i;
        const juce::String name ("Stress " + juce::String (i % 4));
        ASSERT_TRUE (manager.savePreset (name, { "bass" })) << i;
        expectedFiles.insert (name + ".tvprs");
        if (i % 3 == 0)
            manager.scanUserPresets();
        if (i % 5 == 0)
        {
            Preset* saved = nullptr;
            for (auto* preset : manager.getFilteredPresets())
                if (preset->name == name.toUpperCase() && preset->kind == PresetKind::User)
                    saved = preset;
            ASSERT_NE (saved, nullptr) << i;
            ASSERT_TRUE (manager.deletePreset (saved)) << i;
            expectedFiles.erase (name + ".tvprs");
        }
        if (i % 7 == 0)
            processor->randomiseParameters();
        if (i % 4 == 0)
        {
            processor->getStateInformation (state);
            const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
            ASSERT_NE (xml, nullptr) << i;
            EXPECT_EQ (xml->getNumChildElements(), 96) << i;
            savedTable = xml->getStringAttribute ("Wavetable");
            EXPECT_EQ (savedTable, currentTable()) << i;
        }
        if (i % 6 == 3)
        {
            processor->setStateInformation (state.getData(), (int) state.getSize());
            EXPECT_EQ (currentTable(), savedTable) << i;
        }
        if (i % 20 == 0)
            manager.checkCategories();  // beside the check started with the processor
    }

    while (blocks < 20)
        std::this_thread::yield();
    running = false;
    audio.join();
    EXPECT_EQ (nonFiniteSamples.load(), 0);

    std::set<juce::String> files;
    for (const auto& entry : juce::RangedDirectoryIterator (folders.presetsFolder(), false, "*", juce::File::findFiles))
        files.insert (entry.getFile().getFileName());
    EXPECT_EQ (files, expectedFiles);

    processor->releaseResources();
    processor.reset();
}

// A host saves and restores the state on a thread of its own while the message thread saves,
// selects, rescans and deletes user presets (each of which frees and rebuilds Preset objects).
// Under ThreadSanitizer a state call that reaches into the preset list shows up as a race; in
// any build every state read must be whole and name a preset that existed, and every save and
// delete must do what it reported.
TEST (Quessel2ProcessorStress, HostStateCallsWhilePresetsAreSavedAndDeleted)
{
    TemporaryFolders folders;
    FolderProvider::setOverrides ({ folders.root.getChildFile ("Documents"), juce::File (TARVEL_TEST_FACTORY_FOLDER),
                                    folders.root.getChildFile ("Config/QANDEL Tarvel.settings") });
    auto processor = std::make_unique<Quessel2Processor>();
    auto& manager = processor->getPresetManager();

    const juce::StringArray restoredNames { "Stress 0", "stress 1", "STRESS 2", "Stress 3", "menace" };
    const std::set<juce::String> knownNames { "DEFAULT", "STRESS 0", "STRESS 1", "STRESS 2", "STRESS 3", "MENACE" };
    std::vector<juce::MemoryBlock> chunks;
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        ASSERT_NE (xml, nullptr);
        for (const auto& name : restoredNames)
        {
            xml->setAttribute ("PresetName", name);
            juce::AudioProcessor::copyXmlToBinary (*xml, chunks.emplace_back());
        }
    }

    std::atomic<bool> stop { false };
    std::atomic<int> hostCalls { 0 }, brokenStates { 0 }, unknownNames { 0 };
    std::thread host ([&] {
        juce::MemoryBlock state;
        for (int call = 0; ! stop.load(); ++call)
        {
            state.reset();
            processor->getStateInformation (state);
            const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
            if (xml == nullptr || ! xml->hasTagName ("Parameters") || xml->getNumChildElements() != 96)
                ++brokenStates;
            else if (knownNames.count (xml->getStringAttribute ("PresetName").toUpperCase()) == 0)
                ++unknownNames;
            if (call % 2 == 0)
            {
                const auto& chunk = chunks[(size_t) (call / 2) % chunks.size()];
                processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
            }
            ++hostCalls;
        }
    });

    // The message thread starts once the host thread runs, and the host thread runs until the
    // message thread is done, so the two overlap however they are scheduled.
    while (hostCalls.load() == 0)
        std::this_thread::yield();

    const auto listedUserPreset = [&manager] (const juce::String& name) -> Preset*
    {
        for (auto* preset : manager.presets)
            if (preset->kind == PresetKind::User && preset->name == name.toUpperCase())
                return preset;
        return nullptr;
    };

    std::set<juce::String> expectedFiles;
    const int callsAtStart = hostCalls.load();
    for (int i = 0; i < 60; ++i)
    {
        const juce::String name ("Stress " + juce::String (i % 4));
        ASSERT_TRUE (manager.savePreset (name, { "bass" })) << i;
        expectedFiles.insert (name + ".tvprs");
        ASSERT_TRUE (manager.selectUserPresetByName (name, true)) << i;
        if (i % 3 == 0)
            manager.scanUserPresets();
        if (i % 2 == 1)
        {
            auto* preset = listedUserPreset (name);
            ASSERT_NE (preset, nullptr) << i;
            ASSERT_TRUE (manager.deletePreset (preset)) << i;
            expectedFiles.erase (name + ".tvprs");
            EXPECT_EQ (listedUserPreset (name), nullptr) << i;
        }
        // Restored selections waiting for the message thread get their turn now and then.
        if (i % 5 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        // Halfway, the host thread has made a call since the loop began, however the threads
        // are scheduled.
        if (i == 30)
            while (hostCalls.load() < callsAtStart + 1)
                std::this_thread::yield();
    }

    const int callsDuringTheLoop = hostCalls.load();
    stop = true;
    host.join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    EXPECT_GE (callsDuringTheLoop, 2);
    EXPECT_EQ (brokenStates.load(), 0);
    EXPECT_EQ (unknownNames.load(), 0);

    // The files on disk are exactly those saved and not deleted: no temporary file, no loss.
    std::set<juce::String> files;
    for (const auto& entry : juce::RangedDirectoryIterator (folders.presetsFolder(), false, "*", juce::File::findFiles))
        files.insert (entry.getFile().getFileName());
    EXPECT_EQ (files, expectedFiles);

    // Once the message thread has caught up, the state names the current preset.
    juce::MemoryBlock finalState;
    processor->getStateInformation (finalState);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (finalState.getData(), (int) finalState.getSize());
    ASSERT_NE (xml, nullptr);
    if (manager.currentPreset != nullptr)
    {
        EXPECT_EQ (xml->getStringAttribute ("PresetName"), manager.currentPreset->name);
    }
    else
    {
        // The preset that played was deleted, or the last restore named a preset its library
        // does not list (the chunks name the factory library, which has no "Stress" preset): the
        // state names that sound, marked as modified, and no listed preset of its library claims it.
        EXPECT_TRUE (xml->getBoolAttribute ("HasPresetBeenModified"));
        const auto stateName = xml->getStringAttribute ("PresetName");
        const bool userLibrary = xml->getStringAttribute ("PresetLibrary") == PresetLibrary::user;
        for (auto* preset : manager.presets)
            EXPECT_FALSE (preset->name == stateName.toUpperCase() && (preset->kind == PresetKind::User) == userLibrary) << stateName;
        EXPECT_NE (stateName, "Default");
    }
    processor.reset();
}
