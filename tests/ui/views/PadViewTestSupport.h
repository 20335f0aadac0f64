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
    Cutoff = 2,    // 20...20000 Hz, display slot (in Hz, as the kernel publishes it)
    Resonance = 3, // -24...24 dB, display slot
    Hold = 4,      // switch
    Freeze = 5,    // switch: the momentary third parameter
    Amount = 6,    // 0...1: a third parameter that automation may set between 0 and 1
    Count = 7
};
}

class PadTestList : public TestParameterList
{
public:
    static constexpr const char* productIdentifier = "padtest";
    PadTestList();
};

class PadTestProcessor : public TableTestProcessor<PadTestList>
{
};

class PadViewTest : public KernelViewTest<PadTestProcessor>
{
protected:
    // Adds the container to the editor host at design units, sets the delegate and attaches it.
    void placePad (UIContainer& container, float w, float h, float x = 10.0f, float y = 10.0f) { placeOnView (container, w, h, x, y); }
    juce::MouseEvent left (juce::Component& target, juce::Point<float> position);
    juce::MouseEvent right (juce::Component& target, juce::Point<float> position);

    // The view processor under the name these tests know it by.
    std::unique_ptr<PadTestProcessor>& pads = viewProcessor;
};

// Writes a picture under the build folder's pictures/pads.
void writePadPicture (const juce::Image& image, const juce::String& name);
