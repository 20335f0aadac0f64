/*
 * Runs the processor and its editor against a throwaway home and lets a test drive both by
 * parameter index, timer tick and audio block. SetUp makes the processor but no editor, so open()
 * has to be called before design() or tick(). A parameter index is looked up in the kernel's list,
 * and the identifier found there leads to the host-side parameter that plain() and setPlain() use.
 */
#pragma once

#include "../framework/ContainerTestSupport.h"

#include "engine/Quessel2DSPKernel.h"
#include "engine/Quessel2Processor.h"
#include "engine/parameters/Quessel2ParameterList.h"
#include "platform/FolderProvider.h"
#include "support/UniqueFolder.h"
#include "ui/framework/Page.h"
#include "ui/framework/Section.h"
#include "ui/shell/Quessel2Design.h"
#include "ui/shell/Quessel2Editor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

// The product's processor with the factory tables in a temporary home, and its editor.
class Quessel2EditorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        root = makeUniqueTemporaryFolder ("tarvel-product-editor");
        home = std::make_unique<TemporaryHome>();
        // The overrides stand before the processor is built, so folders it looks up during
        // construction already resolve to the temporary ones.
        FolderProvider::setOverrides ({ root.getChildFile ("Documents"), juce::File (TARVEL_TEST_FACTORY_FOLDER),
                                        root.getChildFile ("Config/QANDEL Tarvel.settings") });
        processor = std::make_unique<Quessel2Processor>();
        processor->prepareToPlay (48000.0, 512);
    }

    void TearDown() override
    {
        // The editor holds a raw pointer to the processor, so it goes first. The folder overrides
        // outlast both, and the files are deleted last.
        editor.reset();
        processor.reset();
        FolderProvider::clearOverrides();
        home.reset();
        root.deleteRecursively();
    }

    Quessel2Editor& open (int width = 1000, int height = 500)
    {
        // Dropping the old editor first keeps two editors from being alive on one processor. A
        // reference from an earlier open() dangles after this.
        editor.reset();
        editor = std::make_unique<Quessel2Editor> (processor.get());
        editor->setSize (width, height);
        return *editor;
    }

    Quessel2DSPKernel& kernel() { return processor->getKernel(); }
    Quessel2Design& design() { return static_cast<Quessel2Design&> (*editor->design); }
    Parameter* parameterAt (int index) { return kernel().parameterList->getParameter (index); }
    juce::RangedAudioParameter& host (int index) { return *processor->parameters.getParameter (juce::String (parameterAt (index)->identifier)); }
    float plain (int index) { return host (index).convertFrom0to1 (host (index).getValue()); }
    // Takes a value in the parameter's own range. The host interface works in 0 to 1, so it is
    // normalised here, and plain() converts back.
    void setPlain (int index, float value) { host (index).setValueNotifyingHost (host (index).convertTo0to1 (value)); }
    void tick() { editor->timerCallback(); }
    void flush() { processor->parameters.copyState(); }
    static void pump (int milliseconds = 20) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

    // Audio blocks of a quiet sine, as a host runs them.
    void runBlocks (int count, int samples = 512)
    {
        juce::AudioBuffer<float> buffer (2, samples);
        juce::MidiBuffer midi;
        for (int b = 0; b < count; ++b)
        {
            // The buffer is refilled for each block because processBlock works in place. The phase
            // counts on from earlier blocks: with 512 samples, block 1 starts at sample 512, so
            // the sine has no jump while the block size stays the same.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < samples; ++i)
                    buffer.setSample (c, i, 0.5f * std::sin (0.03f * (float) (i + samples * blockCounter)));
            processor->processBlock (buffer, midi);
            ++blockCounter;
        }
    }

    juce::File root;
    std::unique_ptr<TemporaryHome> home;
    std::unique_ptr<Quessel2Processor> processor;
    std::unique_ptr<Quessel2Editor> editor;
    int blockCounter = 0;
};
