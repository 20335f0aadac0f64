#pragma once

#include "../framework/ContainerTestSupport.h"

// A parameter table with what the effect views read: display runs of several entries, threshold
// pairs, a frequency, drag targets and a one-float display slot at the very end of the kernel's
// display storage.
namespace FxIndex
{
enum : int
{
    // The modulation views' entries come first, so that the display runs of the effect views
    // below (which run on to the storage's end) stay as those views' tests count them.
    SeqStep0 = 0,        // SeqStep0...SeqStep15: sixteen steps, 0...1
    EnvAttack = 16,      // 0...100 %, display slot
    EnvDecay = 17,
    EnvSustain = 18,
    EnvRelease = 19,
    ScopeDisplay = 20,   // display, 1 float
    GrainDisplay = 21,   // display, 1 float
    FireflyDisplay = 22, // display, 4 floats: upper and lower wing, two frequencies
    CompDisplay = 23,  // display, 2 floats: threshold, slope
    CompDisplay2 = 24, // display, 2 floats: knee, level
    CompDisplay3 = 25, // display, 1 float: make-up
    CompThreshold = 26,
    CompSlope = 27,
    BandDisplay = 28, // display, 2 floats per entry, three entries: marker and bar of each band
    BandDisplay2 = 29,
    BandDisplay3 = 30,
    LowLower = 31, // -60...0 dB thresholds, lower and upper per band
    LowUpper = 32,
    MidLower = 33,
    MidUpper = 34,
    HighLower = 35,
    HighUpper = 36,
    PhaserMix = 37,
    PhaserFrequency = 38, // 20...20000 Hz
    ShapeDrive = 39,      // -200...200
    ShapeBias = 40,       // -2...2
    TablePosition = 41,   // 0...100, display slot
    TableSecond = 42,     // -100...100, display slot
    MutableA = 43,
    MutableB = 44,
    MutableC = 45,
    Tail = 46, // display, 1 float: the last float of the storage
    Count = 47
};
}

class EffectsTestList : public TestParameterList
{
public:
    static constexpr const char* productIdentifier = "effectstest";
    EffectsTestList();
};

class EffectsTestProcessor : public TableTestProcessor<EffectsTestList>
{
};

// The container fixture over the effects kernel.
class EffectsViewTest : public KernelViewTest<EffectsTestProcessor>
{
protected:
    // Like ContainerTest::place, attached to the effects kernel's tree.
    void placeFx (UIContainer& container, float w, float h, float x = 10.0f, float y = 10.0f) { placeOnView (container, w, h, x, y); }
    // Press, drag and release through a component's own handlers, in its local pixels.
    void drag (juce::Component& target, juce::Point<float> from, juce::Point<float> to, bool rightButton = false);

    // The view processor under the name these tests know it by.
    std::unique_ptr<EffectsTestProcessor>& fx = viewProcessor;
};

// Writes a picture under the build folder's pictures/views.
void writeViewPicture (const juce::Image& image, const juce::String& name);
