/*
 * Hosts the built VST3 module for the tests: it scans the bundle, creates an instance from the
 * description found, and then drives audio and state through JUCE's plug-in interface. State is
 * wrapped twice: the host's XML holds an IComponent element whose base64 text is the plug-in's own
 * chunk, itself XML in JUCE's binary form. Reading peels off both layers, and writing puts a new
 * chunk into a freshly fetched host state. Failed lookups add a test failure or return null, an
 * empty result or NaN, so callers check what they get.
 */
#include "HostSupport.h"
#include "support/ThreadCpuClock.h"
#include "support/Watchdog.h"

#include <chrono>
#include <cmath>

juce::PluginDescription findDescription()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, TARVEL_VST3_BUNDLE);
    if (found.isEmpty())
        return {};
    // Returned as a copy, because the array deletes its entries when the function ends.
    return *found[0];
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double sampleRate, int blockSize)
{
    juce::VST3PluginFormat format;
    juce::String error;
    const auto description = findDescription();
    auto instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);
    // EXPECT, since gtest's ASSERT macros cannot return from a function with a result. A null
    // instance therefore reaches the caller.
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

std::chrono::duration<double> timeOfOrdinaryLoad (double sampleRate, int blockSize)
{
    const auto start = ThreadCpuClock::now();
    // The reset destroys the instance before the clock is read again, so unloading counts towards
    // the yardstick.
    loadPlugin (sampleRate, blockSize).reset();
    return ThreadCpuClock::now() - start;
}

std::unique_ptr<juce::AudioPluginInstance> loadPluginPromptly (double sampleRate, int blockSize,
                                                                std::chrono::duration<double> ordinaryLoad)
{
    using namespace std::chrono_literals;
    const Watchdog watchdog (20s, "loading the module");
    const auto start = ThreadCpuClock::now();
    auto instance = loadPlugin (sampleRate, blockSize);
    // Measured against an ordinary load just before, so that a machine busy with other jobs (or
    // a sanitizer build) moves both alike; what the hostile files cost comes on top.
    EXPECT_LT (ThreadCpuClock::now() - start, ordinaryLoad + 1s);
    return instance;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    // Exact, case-sensitive match on the displayed name; the first hit wins. The 1024 is the
    // length limit, ample to keep names from being cut.
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (1024) == name)
            return parameter;
    ADD_FAILURE() << "no parameter " << name;
    return nullptr;
}

Steinberg::Vst::IComponent* vst3Component (juce::AudioPluginInstance& plugin)
{
    // getExtensions calls back the visit method that fits the plug-in's format; for anything but
    // VST3 the pointer stays null.
    struct Visitor final : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    plugin.getExtensions (visitor);
    return visitor.component;
}

// Looks up the stored id, not the displayed name findParameter uses. NaN marks a missing state or
// parameter: it equals nothing, so a comparison with an expected value fails.
double storedPlainValue (juce::AudioPluginInstance& plugin, const juce::String& id)
{
    const auto xml = componentState (plugin);
    if (xml == nullptr)
        return std::nan ("");
    EXPECT_EQ (xml->getTagName(), "Parameters");
    for (auto* child : xml->getChildIterator())
        if (child->getStringAttribute ("id") == id)
            return child->getDoubleAttribute ("value");
    return std::nan ("");
}

void process (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer, int start, int length)
{
    // Refers to the caller's samples without copying, so output replaces input in place: start 512
    // and length 64 touch samples 512 to 575 only.
    juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
    juce::MidiBuffer midi;
    plugin.processBlock (block, midi);
}

bool processesFiniteAudio (juce::AudioPluginInstance& plugin, int blockSize)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int block = 0; block < 8; ++block)
    {
        // Refilled each time because processing overwrote it. The phase runs on across blocks: at
        // size 512, block 1 starts at sample 512.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, 0.7f * std::sin (0.02f * (float) (block * blockSize + i) + (float) c));
        process (plugin, buffer, 0, blockSize);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                if (! std::isfinite (buffer.getSample (c, i)))
                    return false;
    }
    return true;
}

std::unique_ptr<juce::XmlElement> componentState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    const auto hostXml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (hostXml == nullptr || hostXml->getChildByName ("IComponent") == nullptr)
        return nullptr;
    juce::MemoryBlock component;
    component.fromBase64Encoding (hostXml->getChildByName ("IComponent")->getAllSubText());
    return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
}

void setComponentState (juce::AudioPluginInstance& plugin, const juce::XmlElement& state)
{
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (state, chunk);
    setComponentChunk (plugin, chunk);
}

void setComponentChunk (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& chunk)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    auto hostXml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    ASSERT_NE (hostXml, nullptr);
    auto* component = hostXml->getChildByName ("IComponent");
    ASSERT_NE (component, nullptr);
    // Added text is appended, so the old base64 has to go first or both chunks would be read as
    // one.
    component->deleteAllTextElements();
    component->addTextElement (chunk.toBase64Encoding());

    juce::MemoryBlock updated;
    juce::AudioProcessor::copyXmlToBinary (*hostXml, updated);
    plugin.setStateInformation (updated.getData(), (int) updated.getSize());
}
