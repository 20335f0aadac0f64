#include "presets/PresetTestSupport.h"

#include "engine/Quessel2DSPKernel.h"
#include "engine/dsp/RandomGenerator.h"
#include "engine/Quessel2Processor.h"
#include "presets/Quessel2PresetManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

#ifndef TARVEL_TEST_FACTORY_FOLDER
#error "The tests need the generated factory folder"
#endif

namespace P = Quessel2ParameterIndex;

namespace
{
// A product processor over the generated factory tables and a temporary user folder.
struct ProductProcessor : ::testing::Test
{
    ProductProcessor()
    {
        FolderProvider::setOverrides ({ folders.root.getChildFile ("Documents"), juce::File (TARVEL_TEST_FACTORY_FOLDER),
                                        folders.root.getChildFile ("Config/QANDEL Tarvel.settings") });
        processor = std::make_unique<Quessel2Processor>();
    }

    ~ProductProcessor() override { processor.reset(); }

    Quessel2DSPKernel& kernel() const { return processor->getKernel(); }
    juce::RangedAudioParameter& host (const char* id) const { return *processor->parameters.getParameter (id); }

    void setPlain (const char* id, float value) const
    {
        auto& p = host (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    juce::MemoryBlock saveState() const
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return block;
    }

    static std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
    {
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    }

    int tableIndex (const std::string& reference) const
    {
        for (size_t i = 0; i < kernel().tableEntries.size(); ++i)
            if (kernel().tableEntries[i]->category + "/" + kernel().tableEntries[i]->name == reference)
                return (int) i;
        return -1;
    }

    TemporaryFolders folders;
    std::unique_ptr<Quessel2Processor> processor;
};
} // namespace

TEST_F (ProductProcessor, StateChunkCarriesPresetNameModifiedFlagAndTable)
{
    const auto chunk = saveState();
    ASSERT_GT (chunk.getSize(), 9u);
    EXPECT_EQ (std::memcmp (chunk.getData(), "VC2!", 4), 0);
    std::uint32_t length = 0;
    std::memcpy (&length, static_cast<const char*> (chunk.getData()) + 4, 4);
    EXPECT_EQ ((size_t) length, chunk.getSize() - 9);
    EXPECT_EQ (static_cast<const char*> (chunk.getData())[chunk.getSize() - 1], 0);

    const auto xml = xmlOf (chunk);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Parameters");
    EXPECT_EQ (xml->getStringAttribute ("PresetName"), "DEFAULT");
    EXPECT_EQ (xml->getStringAttribute ("HasPresetBeenModified"), "0");
    EXPECT_EQ (xml->getStringAttribute ("Wavetable"), "Basics/Soft Clip 1");
    EXPECT_EQ (xml->getNumChildElements(), 96);

    setPlain ("DryWet", 40.0f);
    EXPECT_EQ (xmlOf (saveState())->getStringAttribute ("HasPresetBeenModified"), "1");
}

TEST_F (ProductProcessor, RestoringAStateBringsBackParametersPresetAndTable)
{
    setPlain ("DryWet", 37.0f);
    setPlain ("Filter1State", 2.0f);
    const int hard = tableIndex ("Basics/Hard Clip");
    ASSERT_GE (hard, 0);
    processor->selectTable (hard);
    ASSERT_TRUE (processor->getPresetManager().selectPresetByName ("WUB WUB WUB", false));
    const auto saved = saveState();

    // Change everything, then restore.
    setPlain ("DryWet", 90.0f);
    setPlain ("Filter1State", 0.0f);
    processor->selectTable (0);
    processor->getPresetManager().selectPresetByName ("DEFAULT", false);
    processor->setStateInformation (saved.getData(), (int) saved.getSize());

    EXPECT_FLOAT_EQ (host ("DryWet").convertFrom0to1 (host ("DryWet").getValue()), 37.0f);
    EXPECT_EQ (kernel().getParameterValue (P::Filter1State), 2.0f);
    EXPECT_EQ (kernel().currentTableIndex.load(), hard);
    ASSERT_NE (processor->getPresetManager().currentPreset, nullptr);
    EXPECT_EQ (processor->getPresetManager().currentPreset->name, "WUB WUB WUB");
    EXPECT_TRUE (processor->getPresetManager().modified) << "the chunk said modified";
    EXPECT_TRUE (kernel().needsReset);

    // Restoring twice gives the same result.
    processor->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (kernel().currentTableIndex.load(), hard);
    EXPECT_EQ (processor->getPresetManager().currentPreset->name, "WUB WUB WUB");
}

TEST_F (ProductProcessor, RestoredFlagsAndNamesFollowTheChunk)
{
    auto xml = xmlOf (saveState());
    xml->setTagName ("parameters");  // lower-case root: accepted
    xml->setAttribute ("HasPresetBeenModified", "0");
    xml->setAttribute ("PresetName", "wub wub wub");
    xml->getChildByAttribute ("id", "DryWet")->setAttribute ("value", 12.0);
    // A parameter the chunk leaves out goes back to its default.
    xml->removeChildElement (xml->getChildByAttribute ("id", "OutputGain"), true);
    setPlain ("OutputGain", -20.0f);

    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (*xml, chunk);
    processor->setStateInformation (chunk.getData(), (int) chunk.getSize());

    EXPECT_FALSE (processor->getPresetManager().modified) << "the chunk's flag overrides the change the restore made";
    EXPECT_EQ (processor->getPresetManager().currentPreset->name, "WUB WUB WUB");
    EXPECT_FLOAT_EQ (host ("DryWet").convertFrom0to1 (host ("DryWet").getValue()), 12.0f);
    EXPECT_FLOAT_EQ (host ("OutputGain").convertFrom0to1 (host ("OutputGain").getValue()), 0.0f);
    EXPECT_EQ (processor->parameters.state.getType().toString(), "Parameters");
}

TEST_F (ProductProcessor, CorruptChunksChangeNothing)
{
    setPlain ("DryWet", 44.0f);
    const auto before = saveState();

    auto validXml = xmlOf (before);
    validXml->setTagName ("Something");
    juce::MemoryBlock otherRoot;
    juce::AudioProcessor::copyXmlToBinary (*validXml, otherRoot);

    juce::MemoryBlock truncated (before.getData(), 8);
    juce::MemoryBlock wrongMagic (before);
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    const char notXml[] = "VC2!\x10\x00\x00\x00this is no xml!!";
    juce::MemoryBlock garbage (notXml, sizeof (notXml));

    for (const auto* chunk : { &otherRoot, &truncated, &wrongMagic, &garbage })
    {
        processor->setStateInformation (chunk->getData(), (int) chunk->getSize());
        EXPECT_FLOAT_EQ (host ("DryWet").convertFrom0to1 (host ("DryWet").getValue()), 44.0f);
    }
    processor->setStateInformation (nullptr, 0);
    EXPECT_EQ (saveState(), before);
}

TEST_F (ProductProcessor, TableSelectionUndoesAndRedoes)
{
    const int count = (int) kernel().tableEntries.size();
    ASSERT_GE (count, 6);
    processor->loadTable (2);
    processor->undoManager.clearUndoHistory();

    processor->undoManager.beginNewTransaction();
    processor->selectTable (5);
    EXPECT_EQ (kernel().currentTableIndex.load(), 5);
    ASSERT_TRUE (processor->undoManager.undo());
    EXPECT_EQ (kernel().currentTableIndex.load(), 2);
    ASSERT_TRUE (processor->undoManager.redo());
    EXPECT_EQ (kernel().currentTableIndex.load(), 5);

    TableUndoableAction action (processor.get(), 1, 2);
    EXPECT_EQ (action.getSizeInUnits(), 10);
    // An index outside the registry loads nothing and leaves no empty step to undo.
    processor->undoManager.beginNewTransaction();
    EXPECT_FALSE (processor->selectTable (count + 3));
    EXPECT_EQ (kernel().currentTableIndex.load(), 5);
    ASSERT_TRUE (processor->undoManager.undo());
    EXPECT_EQ (kernel().currentTableIndex.load(), 2) << "the undo reached the last real table change";
}

TEST_F (ProductProcessor, RandomisingAlsoPicksATableInTheSameTransaction)
{
    const int count = (int) kernel().tableEntries.size();
    RandomGenerator::seed (2024);
    for (int run = 0; run < 20; ++run)
    {
        processor->undoManager.clearUndoHistory();
        processor->randomiseParameters();
        const int index = kernel().currentTableIndex.load();
        EXPECT_GE (index, 0);
        EXPECT_LT (index, count);

        juce::Array<const juce::UndoableAction*> actions;
        processor->undoManager.getActionsInCurrentTransaction (actions);
        int tableActions = 0;
        for (const auto* a : actions)
            tableActions += dynamic_cast<const TableUndoableAction*> (a) != nullptr ? 1 : 0;
        EXPECT_EQ (tableActions, 2);
    }
}

TEST_F (ProductProcessor, RestoredTableReachesAnOpenEditorOnly)
{
    const int hard = tableIndex ("Basics/Hard Clip");
    processor->selectTable (hard);
    const auto saved = saveState();
    processor->selectTable (0);

    processor->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (processor->takePendingTableSelection(), -1) << "no editor, nothing to tell";

    processor->selectTable (0);
    kernel().editorPresent = true;
    processor->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (processor->takePendingTableSelection(), hard);
    EXPECT_EQ (processor->takePendingTableSelection(), -1) << "taken once";
    kernel().editorPresent = false;
}

// The host's one program carries the name of the sound: validators reject a program list whose
// program has no name.
TEST_F (ProductProcessor, TheOneProgramIsNamedAfterTheCurrentPreset)
{
    ASSERT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getProgramName (0), "DEFAULT");
    ASSERT_TRUE (processor->getPresetManager().selectPresetByName ("Wub Wub Wub", false));
    EXPECT_EQ (processor->getProgramName (0), "WUB WUB WUB");
}

// A host that sends an on/off parameter 0.78 has switched it on; restoring a state or loading a
// preset that has it on must leave the host seeing 1, not 0.78 (the parameter tree skips values
// whose plain form did not change). The same holds for every parameter the host moved between
// the steps it reports.
TEST_F (ProductProcessor, AfterARestoreEveryHostParameterReportsTheRestoredValue)
{
    std::vector<juce::RangedAudioParameter*> all, switches;
    for (auto* p : processor->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        ASSERT_NE (ranged, nullptr);
        all.push_back (ranged);
        if (dynamic_cast<juce::AudioParameterBool*> (p) != nullptr)
            switches.push_back (ranged);
    }
    ASSERT_EQ (switches.size(), 10u);
    for (size_t i = 0; i < switches.size(); ++i)
        switches[i]->setValueNotifyingHost (i % 3 == 2 ? 0.0f : 1.0f);
    setPlain ("DryWet", 37.0f);
    const auto saved = saveState();
    const auto savedXml = xmlOf (saved);

    // Raw host values between the steps, as automation sends them.
    const auto moveEverything = [&]
    {
        for (auto* p : all)
            p->setValueNotifyingHost (p->getValue() >= 0.5f ? 0.78f : 0.21f);
    };
    const auto expectRestoredValues = [&] (const char* how)
    {
        for (auto* p : all)
        {
            const auto* child = savedXml->getChildByAttribute ("id", p->paramID);
            ASSERT_NE (child, nullptr) << p->paramID;
            const float restored = p->convertTo0to1 ((float) child->getDoubleAttribute ("value"));
            if (std::find (switches.begin(), switches.end(), p) != switches.end())
                EXPECT_EQ (p->getValue(), restored) << how << " " << p->paramID;
            else
                EXPECT_NEAR (p->getValue(), restored, 1e-6f) << how << " " << p->paramID;
        }
    };

    moveEverything();
    processor->setStateInformation (saved.getData(), (int) saved.getSize());
    expectRestoredValues ("state");

    moveEverything();
    processor->loadPresetState (juce::ValueTree::fromXml (*savedXml));
    expectRestoredValues ("preset");

    // The plain values did not move, so the kernel kept what the restore gave it.
    for (size_t i = 0; i < switches.size(); ++i)
        EXPECT_EQ (kernel().getParameterValue (kernel().parameterList->findParameter (switches[i]->paramID.toStdString())->index),
                   i % 3 == 2 ? 0.0f : 1.0f)
            << switches[i]->paramID;
}

// A state naming a preset that is no longer listed (deleted since, or from another machine)
// holds a sound no stored preset has: on whichever thread it is restored, the state and the
// header call it modified, even when the state itself said it was not.
TEST_F (ProductProcessor, RestoringANameNoLongerListedMarksTheSoundModified)
{
    auto& manager = processor->getPresetManager();
    for (const bool onHostThread : { false, true })
    {
        SCOPED_TRACE (onHostThread ? "host thread" : "message thread");
        ASSERT_TRUE (manager.selectPresetByName ("WUB WUB WUB", false));
        auto chunk = xmlOf (saveState());
        chunk->setAttribute ("PresetName", "no such preset");
        chunk->setAttribute ("HasPresetBeenModified", false);
        juce::MemoryBlock unknown;
        juce::AudioProcessor::copyXmlToBinary (*chunk, unknown);
        if (onHostThread)
        {
            std::thread host ([&] { processor->setStateInformation (unknown.getData(), (int) unknown.getSize()); });
            host.join();
        }
        else
        {
            processor->setStateInformation (unknown.getData(), (int) unknown.getSize());
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_TRUE (manager.isModified());
        EXPECT_TRUE (xmlOf (saveState())->getBoolAttribute ("HasPresetBeenModified"));
    }
}

// A host may save and restore on a thread of its own. The state then reports the restored
// preset at once; the message thread makes it current at its next turn, unless the user picked
// a preset in between.
TEST_F (ProductProcessor, RestoreOnAnotherThreadSelectsThePresetOnTheMessageThread)
{
    auto& manager = processor->getPresetManager();
    ASSERT_TRUE (manager.selectPresetByName ("WUB WUB WUB", false));
    auto chunk = xmlOf (saveState());
    chunk->setAttribute ("PresetName", "menace");
    juce::MemoryBlock menace;
    juce::AudioProcessor::copyXmlToBinary (*chunk, menace);
    chunk->setAttribute ("PresetName", "no such preset");
    juce::MemoryBlock unknown;
    juce::AudioProcessor::copyXmlToBinary (*chunk, unknown);

    const auto restoreElsewhere = [&] (const juce::MemoryBlock& block)
    {
        std::thread host ([&] { processor->setStateInformation (block.getData(), (int) block.getSize()); });
        host.join();
    };
    const auto pumpMessages = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (50); };

    restoreElsewhere (menace);
    EXPECT_EQ (xmlOf (saveState())->getStringAttribute ("PresetName"), "MENACE");
    EXPECT_EQ (manager.currentPreset->name, "WUB WUB WUB") << "only the message thread changes the list's pointers";
    pumpMessages();
    ASSERT_NE (manager.currentPreset, nullptr);
    EXPECT_EQ (manager.currentPreset->name, "MENACE");
    EXPECT_EQ (manager.selectedPreset, manager.currentPreset);
    EXPECT_EQ (manager.statePresetName, "menace");

    // A name not listed here (a project from another machine) keeps its name in the state, with
    // the modified mark, and no listed preset is current; also when it comes before the message
    // thread took a selection an earlier restore left: the two in a row end as they would on
    // the message thread, on the name the second one stored.
    restoreElsewhere (unknown);
    EXPECT_EQ (xmlOf (saveState())->getStringAttribute ("PresetName"), "no such preset");
    pumpMessages();
    EXPECT_EQ (manager.currentPreset, nullptr);
    EXPECT_EQ (xmlOf (saveState())->getStringAttribute ("PresetName"), "no such preset");
    EXPECT_TRUE (manager.isModified());
    ASSERT_TRUE (manager.selectPresetByName ("WUB WUB WUB", false));
    restoreElsewhere (menace);
    restoreElsewhere (unknown);
    pumpMessages();
    EXPECT_EQ (manager.currentPreset, nullptr);
    EXPECT_EQ (xmlOf (saveState())->getStringAttribute ("PresetName"), "no such preset");

    // The user's choice after the restore wins over the restore still waiting.
    ASSERT_TRUE (manager.selectPresetByName ("DEFAULT", false));
    restoreElsewhere (menace);
    ASSERT_TRUE (manager.selectPresetByName ("HARD", false));
    pumpMessages();
    EXPECT_EQ (manager.currentPreset->name, "HARD");
    EXPECT_EQ (xmlOf (saveState())->getStringAttribute ("PresetName"), "HARD");

    // So does a preset loaded directly, as a browser would.
    restoreElsewhere (menace);
    Preset* fold = nullptr;
    for (auto* preset : manager.presets)
        if (preset->name == "FOLD")
            fold = preset;
    ASSERT_NE (fold, nullptr);
    ASSERT_TRUE (manager.loadPreset (fold));
    pumpMessages();
    EXPECT_EQ (manager.currentPreset, fold);
    EXPECT_EQ (xmlOf (saveState())->getStringAttribute ("PresetName"), "FOLD");
}
