#pragma once

#include "../framework/ContainerTestSupport.h"

// A parameter table with what the effect views read: display runs of several entries, threshold
// pairs, a frequency, drag targets and a one-float display slot at the very end of the kernel's
// display storage.
namespace FxIndex
{
enum : int
{
    CompDisplay = 0,  // display, 2 floats: threshold, slope
    CompDisplay2 = 1, // display, 2 floats: knee, level
    CompDisplay3 = 2, // display, 1 float: make-up
    CompThreshold = 3,
    CompSlope = 4,
    BandDisplay = 5, // display, 2 floats per entry, three entries: marker and bar of each band
    BandDisplay2 = 6,
    BandDisplay3 = 7,
    LowLower = 8, // -60...0 dB thresholds, lower and upper per band
    LowUpper = 9,
    MidLower = 10,
    MidUpper = 11,
    HighLower = 12,
    HighUpper = 13,
    PhaserMix = 14,
    PhaserFrequency = 15, // 20...20000 Hz
    ShapeDrive = 16,      // -200...200
    ShapeBias = 17,       // -2...2
    TablePosition = 18,   // 0...100, display slot
    TableSecond = 19,     // -100...100, display slot
    MutableA = 20,
    MutableB = 21,
    MutableC = 22,
    Tail = 23, // display, 1 float: the last float of the storage
    Count = 24
};
}

class EffectsTestKernel : public DSPKernel
{
public:
    EffectsTestKernel();
    void reset() override {}
    void parameterChanged (int, float) override {}
};

class EffectsTestProcessor : public PluginProcessor
{
public:
    EffectsTestProcessor();
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    void processAudioSegment (juce::AudioBuffer<float>&, std::int64_t, std::int64_t) override {}

    Parameter* parameterAt (int index) { return kernel->parameterList->getParameter (index); }
    ParameterBase* entryAt (int index) { return kernel->parameterList->byIndex[(std::size_t) index]; }
    juce::RangedAudioParameter& host (int index);
    float plain (int index);
    void setPlain (int index, float value);
    std::atomic<float>* slot (int index) { return kernel->displayValues[(std::size_t) index]; }
    DSPKernel& testKernel() { return *kernel; }
};

// The container fixture over the effects kernel.
class EffectsViewTest : public ContainerTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Like ContainerTest::place, attached to the effects kernel's tree.
    void placeFx (UIContainer& container, float w, float h, float x = 10.0f, float y = 10.0f);
    // Press, drag and release through a component's own handlers, in its local pixels.
    void drag (juce::Component& target, juce::Point<float> from, juce::Point<float> to, bool rightButton = false);
    // Writes the tree state's values into its ValueTree (and so into the undo manager).
    void flush() { fx->parameters.copyState(); }

    std::unique_ptr<EffectsTestProcessor> fx;
};

// Writes a picture under the build folder's pictures/views.
void writeViewPicture (const juce::Image& image, const juce::String& name);
