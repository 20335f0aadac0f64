#pragma once

#include "engine/PluginProcessor.h"
#include "engine/TemporaryHome.h"
#include "ui/framework/UIContainer.h"
#include "ui/framework/look/DesignMetrics.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A small parameter table with one parameter of every sort the containers bind to.
namespace TestIndex
{
enum : int
{
    Drive = 0,      // 0...1, display slot, shown modulated
    Power = 1,      // switch
    Mode = 2,       // integer 0...2 with texts
    Flags = 3,      // integer 0...7: three bit flags
    LowFreq = 4,    // 20...20000 Hz
    HighFreq = 5,   // 20...20000 Hz
    InputMeter = 6, // display only, two floats
    Activity = 7,   // display only, one float
    Shape = 8,      // integer 0...3 with texts
    Mix = 9,        // 0...100 %, display slot
    Sync = 10,      // switch
    Routes = 11,    // integer 0...6: two bit flags, all on is 3
    Count = 12
};
}

class ContainerTestKernel : public DSPKernel
{
public:
    ContainerTestKernel();
    void reset() override {}
    void parameterChanged (int, float) override {}
};

// A processor around that kernel: its tree state is what the containers attach to.
class ContainerTestProcessor : public PluginProcessor
{
public:
    ContainerTestProcessor();
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    void processAudioSegment (juce::AudioBuffer<float>&, std::int64_t, std::int64_t) override {}

    DSPKernel& testKernel() { return *kernel; }
    Parameter* parameterAt (int index) { return kernel->parameterList->getParameter (index); }
    ParameterBase* entryAt (int index) { return kernel->parameterList->byIndex[(std::size_t) index]; }
    juce::RangedAudioParameter& host (int index);
    float plain (int index);
    // Sets a host parameter's plain value as the host would.
    void setPlain (int index, float value);
    std::atomic<float>* slot (int index) { return kernel->displayValues[(std::size_t) index]; }
    // Writes the tree state's values into its ValueTree (and so into the undo manager).
    void flush() { parameters.copyState(); }
};

// Stands in for the editor: provides the design metrics for an editor of a given height, and
// records what containers ask of it.
class TestEditorHost : public juce::Component, public DesignMetricsProvider, public UIContainerDelegate
{
public:
    explicit TestEditorHost (float editorHeight = 500.0f);
    const DesignMetrics& getDesignMetrics() const noexcept override { return metrics; }
    void showControlEditor (std::vector<ControlEditorItem> items) override { requests.push_back (std::move (items)); }
    void setEditorHeight (float editorHeight);
    void paint (juce::Graphics& g) override;

    // Design units (of a 500-pixel editor) to this editor's pixels.
    int units (float designUnits) const { return juce::roundToInt (designUnits * metrics.currentHeight / 500.0f); }

    DesignMetrics metrics;
    std::vector<std::vector<ControlEditorItem>> requests;
};

// Counts repaint requests that reach the editor host: installed as the host's cached image, it
// hears every repaint of a visible component inside it. The host then paints nothing itself, so
// tests install it only to count.
class RepaintCounter : public juce::CachedComponentImage
{
public:
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { ++count; return true; }
    bool invalidate (const juce::Rectangle<int>&) override { ++count; return true; }
    void releaseResources() override {}

    int count = 0;
};

// The fixture every container test uses: a temporary home (the processor writes its settings
// file), the processor and an editor host 500 pixels high.
class ContainerTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds the container to the host at (x, y, w, h) in design units, sets the host as its
    // delegate and attaches it to the tree state.
    void place (UIContainer& container, float w, float h, float x = 10.0f, float y = 10.0f);

    juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods);
    // A press and release of the left button in the middle of a component, through its handlers.
    void leftClick (juce::Component& target);
    void rightClick (juce::Component& target);
    // Lets JUCE's asynchronous messages run.
    static void pump (int milliseconds = 20);
    // Installs a repaint counter on the editor host (owned by the host).
    RepaintCounter& countRepaints();

    std::unique_ptr<TemporaryHome> home;
    std::unique_ptr<ContainerTestProcessor> processor;
    std::unique_ptr<TestEditorHost> editor;
    int eventCounter = 0;
};

// Renders a component with its children into an ARGB image the size of its bounds, over a
// transparent background or over the given colour.
juce::Image renderComponent (juce::Component& component);
juce::Image renderComponent (juce::Component& component, juce::Colour background);
// Writes a picture under the build folder's pictures/containers.
void writePicture (const juce::Image& image, const juce::String& name);
