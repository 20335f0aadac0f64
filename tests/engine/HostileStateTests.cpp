#include "presets/PresetTestSupport.h"
#include "support/StateChunk.h"
#include "support/ThreadCpuClock.h"
#include "support/Watchdog.h"

#include "engine/Quessel2DSPKernel.h"
#include "engine/Quessel2Processor.h"
#include "presets/Quessel2PresetManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>

#ifndef TARVEL_TEST_FACTORY_FOLDER
#error "The tests need the generated factory folder"
#endif

namespace
{
using namespace std::chrono_literals;

// State chunks a host hands back from elsewhere: old projects, other machines, broken files.
struct HostileState : ::testing::Test
{
    HostileState()
    {
        FolderProvider::setOverrides ({ folders.root.getChildFile ("Documents"), juce::File (TARVEL_TEST_FACTORY_FOLDER),
                                        folders.root.getChildFile ("Config/QANDEL Tarvel.settings") });
        processor = std::make_unique<Quessel2Processor>();
        processor->setRateAndBufferSizeDetails (48000.0, 256);
        processor->prepareToPlay (48000.0, 256);
    }

    ~HostileState() override { processor.reset(); }

    juce::MemoryBlock saveState() const
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return block;
    }

    // Restores a chunk within a second of restoring the processor's own state just before: a
    // busy machine (or a sanitizer build) slows both alike, and what the chunk costs comes on top.
    void restore (const juce::MemoryBlock& chunk) const
    {
        const auto own = saveState();
        ThreadCpuClock::duration ordinary {};
        {
            const Watchdog watchdog (10s, "setStateInformation of the processor's own state");
            const auto start = ThreadCpuClock::now();
            processor->setStateInformation (own.getData(), (int) own.getSize());
            ordinary = ThreadCpuClock::now() - start;
        }
        const Watchdog watchdog (10s, "setStateInformation");
        const auto start = ThreadCpuClock::now();
        processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
        EXPECT_LT (ThreadCpuClock::now() - start, ordinary + 1s);
    }

    const Parameter& parameter (const std::string& id) const
    {
        const auto* found = processor->getKernel().parameterList->findParameter (id);
        EXPECT_NE (found, nullptr) << id;
        return *found;
    }

    float plain (const std::string& id) const
    {
        auto& p = *processor->parameters.getParameter (id);
        return p.convertFrom0to1 (p.getValue());
    }

    // A few blocks of a steady sine; every output sample must be finite.
    void expectFiniteOutput() const
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int block = 0; block < 8; ++block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (c, i, 0.7f * std::sin (0.03f * (float) (block * 256 + i)));
            processor->processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << "block " << block << " sample " << i;
        }
    }

    TemporaryFolders folders;
    std::unique_ptr<Quessel2Processor> processor;
};
} // namespace

// JUCE reads "nan" and "inf" as numbers: a value that is not a finite number is the parameter's
// default, one outside the range is clamped, and neither reaches the audio or the next save.
TEST_F (HostileState, ValuesAreFiniteAndInRange)
{
    enum Expect { Default, Minimum, Maximum, Exact };
    struct Case
    {
        const char* id;
        const char* text;
        Expect expect;
        float exact = 0.0f;
    };
    const Case cases[] {
        { "DryWet", "nan", Default },
        { "OutputGain", "inf", Default },
        { "InputGain", "-inf", Default },
        { "Filter1Freq", "NaN", Default },
        { "Filter2Freq", "1e999", Default },
        { "Filter1Res", "", Default },
        { "Filter2Res", "12abc", Default },
        { "WaveshaperFold", "0x10", Default },
        { "Filter1Gain", "1e30", Maximum },
        { "Filter2Gain", "-1e30", Minimum },
        { "Filter1Mix", " 40 ", Exact, 40.0f },
        { "Filter2Mix", "2.5e1", Exact, 25.0f },
    };

    // Start away from every default, so that "back to the default" is visible.
    auto xml = juce::AudioProcessor::getXmlFromBinary (saveState().getData(), (int) saveState().getSize());
    ASSERT_NE (xml, nullptr);
    for (const auto& c : cases)
    {
        auto* child = xml->getChildByAttribute ("id", c.id);
        ASSERT_NE (child, nullptr) << c.id;
        child->setAttribute ("value", c.text);
    }
    // Unknown and repeated entries: the first of a parameter counts, others are dropped.
    xml->createNewChildElement ("PARAM")->setAttribute ("id", "NoSuchParameter");
    auto* repeated = xml->createNewChildElement ("PARAM");
    repeated->setAttribute ("id", "DryWet");
    repeated->setAttribute ("value", "7");
    xml->createNewChildElement ("Other")->setAttribute ("value", "nan");

    for (const auto& c : cases)
        processor->parameters.getParameter (c.id)->setValueNotifyingHost (0.37f);

    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (*xml, chunk);
    restore (chunk);

    for (const auto& c : cases)
    {
        const auto& p = parameter (c.id);
        const float expected = c.expect == Default ? p.defaultValue : c.expect == Minimum ? p.minimum : c.expect == Maximum ? p.maximum : c.exact;
        // The host parameter snaps a plain value to its own grid; compare after the same snap.
        auto& host = *processor->parameters.getParameter (c.id);
        const float snapped = host.convertFrom0to1 (host.convertTo0to1 (expected));
        EXPECT_FLOAT_EQ (plain (c.id), snapped) << c.id << " = \"" << c.text << "\"";
        EXPECT_TRUE (std::isfinite (processor->getKernel().getParameterValue (p.index))) << c.id;
    }

    const auto saved = juce::AudioProcessor::getXmlFromBinary (saveState().getData(), (int) saveState().getSize());
    ASSERT_NE (saved, nullptr);
    int children = 0;
    for (auto* child : saved->getChildIterator())
    {
        ++children;
        const auto value = child->getStringAttribute ("value");
        EXPECT_TRUE (std::isfinite (value.getDoubleValue()) && ! value.containsIgnoreCase ("nan") && ! value.containsIgnoreCase ("inf"))
            << child->getStringAttribute ("id") << " saved as " << value;
        EXPECT_NE (child->getStringAttribute ("id"), "NoSuchParameter");
    }
    EXPECT_EQ (children, (int) processor->getKernel().parameterList->registered.size());
    expectFiniteOutput();
}

// The shapes that made JUCE's parser loop, read past its buffer or copy a negative size. A
// chunk that is refused changes nothing; one that is well-formed restores what it says.
TEST_F (HostileState, MalformedChunksReturnAndChangeNothing)
{
    processor->parameters.getParameter ("DryWet")->setValueNotifyingHost (0.25f);
    const auto before = saveState();

    const std::string refused[] {
        "<Parameters>\xc3",                                          // invalid UTF-8 at the very end
        "<Parameters><PARAM id=\"DryWet\" value=\"\xff\"/></Parameters>",
        "<P>&#x",                                                    // unfinished character reference
        "<Parameters><PARAM id=\"DryWet\" value=\"&#x",
        "<!DOCTYPE Parameters [",                                   // unterminated internal subset
        "<!DOCTYPE Parameters [<!ENTITY a \"b\">]><Parameters/>",
        "<!DOCTYPE Parameters SYSTEM \"/dev/zero\"><Parameters>&e;</Parameters>",
        "<Parameters><PARAM id=\"DryWet\" value=\"1\"></Parameters>",
        std::string ("<Parameters>\0</Parameters>", 25),
    };
    for (const auto& text : refused)
    {
        restore (xmlStateChunk (text));
        EXPECT_EQ (saveState(), before) << text;
    }

    // Well-formed, so it restores: a chunk that names no parameter brings back the defaults.
    restore (xmlStateChunk ("<Parameters><?pi?>x</Parameters>"));
    EXPECT_FLOAT_EQ (plain ("DryWet"), parameter ("DryWet").defaultValue);
    expectFiniteOutput();
}
