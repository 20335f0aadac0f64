#pragma once

#include "engine/Quessel2DSPKernel.h"
#include "engine/Quessel2Processor.h"
#include "engine/TemporaryHome.h"
#include "engine/parameters/Quessel2ParameterList.h"
#include "platform/FolderProvider.h"
#include "support/UniqueFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>

#ifndef TARVEL_TEST_FACTORY_FOLDER
#error "The product's editor and view tests need the generated factory folder"
#endif

// The product's processor over the factory tables, with its documents, its settings file and
// HOME in a temporary folder: what the editor and view fixtures build on. The processor is not
// prepared; a fixture that plays audio prepares it as its host would.
class ProductProcessorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        root = makeUniqueTemporaryFolder ("tarvel-product");
        home = std::make_unique<TemporaryHome>();
        FolderProvider::setOverrides ({ root.getChildFile ("Documents"), juce::File (TARVEL_TEST_FACTORY_FOLDER),
                                        root.getChildFile ("Config/QANDEL Tarvel.settings") });
        processor = std::make_unique<Quessel2Processor>();
        // The views read what an open editor has the kernel publish.
        kernel().publishDisplay = true;
    }

    // A fixture that owns views or an editor releases them before calling this.
    void TearDown() override
    {
        processor.reset();
        FolderProvider::clearOverrides();
        home.reset();
        root.deleteRecursively();
    }

    // At 48 kHz in blocks of up to 512 samples, what runBlocks plays by default.
    void prepare() { processor->prepareToPlay (48000.0, 512); }

    Quessel2DSPKernel& kernel() const { return processor->getKernel(); }
    Parameter* parameterAt (int index) const { return kernel().parameterList->getParameter (index); }
    juce::RangedAudioParameter& host (int index) const
    {
        return *processor->parameters.getParameter (juce::String (parameterAt (index)->identifier));
    }
    float plain (int index) const { return host (index).convertFrom0to1 (host (index).getValue()); }
    // Sets a host parameter's plain value as the host would.
    void setPlain (int index, float value) const { host (index).setValueNotifyingHost (host (index).convertTo0to1 (value)); }
    // Writes the tree state's values into its ValueTree (and so into the undo manager).
    void flush() const { processor->parameters.copyState(); }
    // Lets JUCE's asynchronous messages run.
    static void pump (int milliseconds = 20) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

    // Fills every channel of a block with a sine of the given amplitude and step (radians per
    // sample) that starts at sample firstSample of the signal, so that blocks join up.
    static void fillSine (juce::AudioBuffer<float>& buffer, std::int64_t firstSample, float amplitude = 0.5f, float step = 0.03f)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, amplitude * std::sin (step * (float) (firstSample + i)));
    }

    // Runs audio blocks of a quiet sine, as a host would; the sine goes on from block to block.
    void runBlocks (int count, int samples = 512)
    {
        juce::AudioBuffer<float> buffer (2, samples);
        juce::MidiBuffer midi;
        for (int b = 0; b < count; ++b)
        {
            fillSine (buffer, (std::int64_t) samples * blockCounter);
            processor->processBlock (buffer, midi);
            ++blockCounter;
        }
    }

    juce::File root;
    std::unique_ptr<TemporaryHome> home;
    std::unique_ptr<Quessel2Processor> processor;
    int blockCounter = 0;
};
