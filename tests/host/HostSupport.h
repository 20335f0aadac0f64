#pragma once

#include <chrono>

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

namespace Steinberg::Vst
{
class IComponent;
}

// What every hosting test does with the built module: find it, load it, reach its parameters
// and its state, run blocks.
juce::PluginDescription findDescription();
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double sampleRate, int blockSize);
// How long loading the module and releasing it takes on this machine now, while the user's
// folders hold nothing unusual: the yardstick for loadPluginPromptly.
std::chrono::duration<double> timeOfOrdinaryLoad (double sampleRate, int blockSize);
// loadPlugin under a watchdog, expecting it back within a second of an ordinary load: the module
// reads the user's folders while it starts, and what it finds there must not stall a host.
std::unique_ptr<juce::AudioPluginInstance> loadPluginPromptly (double sampleRate, int blockSize,
                                                                std::chrono::duration<double> ordinaryLoad);
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name);
// The module's VST3 component, as the host holds it.
Steinberg::Vst::IComponent* vst3Component (juce::AudioPluginInstance& plugin);
// The plain value of a parameter as the plug-in stores it in its state.
double storedPlainValue (juce::AudioPluginInstance& plugin, const juce::String& id);
void process (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer, int start, int length);
// Eight blocks of a stereo sine through the plug-in; true when every output sample is finite.
bool processesFiniteAudio (juce::AudioPluginInstance& plugin, int blockSize);

// The plug-in's own state chunk inside the host's saved state, and back.
std::unique_ptr<juce::XmlElement> componentState (juce::AudioPluginInstance& plugin);
void setComponentState (juce::AudioPluginInstance& plugin, const juce::XmlElement& state);
// The plug-in's raw chunk, bytes as given, inside the host's saved state.
void setComponentChunk (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& chunk);
