#pragma once

#include "../framework/ContainerTestSupport.h"

// A parameter table with what the modulation views read: sixteen steps and one more, an envelope
// with a velocity amount, and display-only entries for the oscilloscope, the granulizer and the
// firefly (four floats).
namespace ModIndex
{
enum : int
{
    Step0 = 0, // Step0...Step16: 0...10, Step16 the seventeenth, which stays hidden
    Attack = 17, // 0...100 %, display slot
    Decay = 18,
    Sustain = 19,
    Release = 20,
    Velocity = 21, // "EnvVelocity", 0...1
    Scope = 22,    // display only, one float
    Grains = 23,   // display only, one float
    Firefly = 24,  // display only, four floats: upper, lower, frequency 1, frequency 2
    Count = 25
};
}

class ModTestKernel : public DSPKernel
{
public:
    ModTestKernel();
    void reset() override {}
    void parameterChanged (int, float) override {}
};

class ModTestProcessor : public PluginProcessor
{
public:
    ModTestProcessor();
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    void processAudioSegment (juce::AudioBuffer<float>&, std::int64_t, std::int64_t) override {}

    Parameter* parameterAt (int index) { return kernel->parameterList->getParameter (index); }
    ParameterBase* entryAt (int index) { return kernel->parameterList->byIndex[(std::size_t) index]; }
    juce::RangedAudioParameter& host (int index);
    float plain (int index);
    void setPlain (int index, float value);
    std::atomic<float>* slot (int index) { return kernel->displayValues[(std::size_t) index]; }
};

class ModViewTest : public ContainerTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    void placeMod (UIContainer& container, float w, float h, float x = 10.0f, float y = 10.0f);
    void flush() { mod->parameters.copyState(); }
    juce::ModifierKeys left() const { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier); }
    juce::ModifierKeys right() const { return juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier); }

    std::unique_ptr<ModTestProcessor> mod;
};

// Writes a picture under the build folder's pictures/views-mod.
void writeModPicture (const juce::Image& image, const juce::String& name);
