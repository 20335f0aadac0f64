#include "HostSupport.h"

#include <cmath>

juce::PluginDescription findDescription()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, TARVEL_VST3_BUNDLE);
    if (found.isEmpty())
        return {};
    return *found[0];
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double sampleRate, int blockSize)
{
    juce::VST3PluginFormat format;
    juce::String error;
    const auto description = findDescription();
    auto instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (1024) == name)
            return parameter;
    ADD_FAILURE() << "no parameter " << name;
    return nullptr;
}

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
    juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
    juce::MidiBuffer midi;
    plugin.processBlock (block, midi);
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
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    auto hostXml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    ASSERT_NE (hostXml, nullptr);
    auto* component = hostXml->getChildByName ("IComponent");
    ASSERT_NE (component, nullptr);

    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (state, chunk);
    component->deleteAllTextElements();
    component->addTextElement (chunk.toBase64Encoding());

    juce::MemoryBlock updated;
    juce::AudioProcessor::copyXmlToBinary (*hostXml, updated);
    plugin.setStateInformation (updated.getData(), (int) updated.getSize());
}
