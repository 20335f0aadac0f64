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

class ModTestList : public TestParameterList
{
public:
    static constexpr const char* productIdentifier = "modtest";
    ModTestList();
};

class ModTestProcessor : public TableTestProcessor<ModTestList>
{
};

class ModViewTest : public KernelViewTest<ModTestProcessor>
{
protected:
    void placeMod (UIContainer& container, float w, float h, float x = 10.0f, float y = 10.0f) { placeOnView (container, w, h, x, y); }
    juce::ModifierKeys left() const { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier); }
    juce::ModifierKeys right() const { return juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier); }

    // The view processor under the name these tests know it by.
    std::unique_ptr<ModTestProcessor>& mod = viewProcessor;
};

// Writes a picture under the build folder's pictures/views-mod.
void writeModPicture (const juce::Image& image, const juce::String& name);
