#pragma once

#include "../framework/ContainerTestSupport.h"

// The parameters the pads bind to: two plain axes, a filter's cutoff and resonance with display
// slots, a hold switch, and a momentary third parameter as a switch and as a float.
namespace PadIndex
{
enum : int
{
    PadX = 0,      // 0...1, display slot
    PadY = 1,      // -10...10
    Cutoff = 2,    // 20...20000 Hz, display slot (a note number)
    Resonance = 3, // -24...24 dB, display slot
    Hold = 4,      // switch
    Freeze = 5,    // switch: the momentary third parameter
    Amount = 6,    // 0...1: a third parameter that automation may set between 0 and 1
    Count = 7
};
}

class PadTestKernel : public DSPKernel
{
public:
    PadTestKernel();
    void reset() override {}
    void parameterChanged (int, float) override {}
};

class PadTestProcessor : public PluginProcessor
{
public:
    PadTestProcessor();
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    void processAudioSegment (juce::AudioBuffer<float>&, std::int64_t, std::int64_t) override {}

    Parameter* parameterAt (int index) { return kernel->parameterList->getParameter (index); }
    ParameterBase* entryAt (int index) { return kernel->parameterList->byIndex[(std::size_t) index]; }
    juce::RangedAudioParameter& host (int index);
    float plain (int index);
    void setPlain (int index, float value);
    std::atomic<float>* slot (int index) { return kernel->displayValues[(std::size_t) index]; }
};

class PadViewTest : public ContainerTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Adds the container to the editor host at design units, sets the delegate and attaches it.
    void placePad (UIContainer& container, float w, float h, float x = 10.0f, float y = 10.0f);
    juce::MouseEvent left (juce::Component& target, juce::Point<float> position);
    juce::MouseEvent right (juce::Component& target, juce::Point<float> position);
    void flush() { pads->parameters.copyState(); }

    std::unique_ptr<PadTestProcessor> pads;
};

// Writes a picture under the build folder's pictures/pads.
void writePadPicture (const juce::Image& image, const juce::String& name);
