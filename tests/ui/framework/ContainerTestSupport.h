#pragma once

#include "engine/PluginProcessor.h"
#include "engine/TemporaryHome.h"
#include "engine/parameters/ParameterList.h"
#include "support/RepaintCounter.h"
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

// A test parameter table whose index set is its registered parameters, in registration order.
class TestParameterList : public ParameterList
{
public:
    using ParameterList::ParameterList;
    std::vector<int> getIndexSet() override;
};

// A kernel that does nothing but hold a parameter table: what the container and view tests bind
// to. TableTestKernel below hands it a table of a given type.
class ParameterTestKernel : public DSPKernel
{
public:
    void reset() override {}
    void parameterChanged (int, float) override {}

protected:
    explicit ParameterTestKernel (ParameterList* list) { setParameterList (list); }
};

// A processor around a test kernel, with stereo buses and no preset library: its tree state is
// what the containers and views attach to. It has no editor and lets audio through untouched.
class KernelTestProcessor : public PluginProcessor
{
public:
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

protected:
    KernelTestProcessor (std::unique_ptr<DSPKernel> kernelToUse, std::string productIdentifier);
};

// The kernel that holds a test table of the given type, and the processor around it. The table
// names the processor (its productIdentifier); its constructor registers the parameters.
template <class Table>
class TableTestKernel : public ParameterTestKernel
{
public:
    TableTestKernel() : ParameterTestKernel (new Table()) {}
};

template <class Table>
class TableTestProcessor : public KernelTestProcessor
{
public:
    TableTestProcessor() : KernelTestProcessor (std::make_unique<TableTestKernel<Table>>(), Table::productIdentifier) {}
};

class ContainerTestList : public TestParameterList
{
public:
    static constexpr const char* productIdentifier = "containertest";
    ContainerTestList();
};

using ContainerTestKernel = TableTestKernel<ContainerTestList>;

class ContainerTestProcessor : public TableTestProcessor<ContainerTestList>
{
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

// Adds the container to the editor host at (x, y, w, h) in design units, sets the host as its
// delegate and attaches it to the tree state.
void placeContainer (TestEditorHost& editor, UIContainer& container, juce::AudioProcessorValueTreeState& state, float w, float h,
                     float x = 10.0f, float y = 10.0f);
// A mouse event on the target at a time of its own (counted on by eventCounter), so handlers that
// drop a press they already heard do not mistake two presses for one.
juce::MouseEvent makeMouseEvent (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods, int& eventCounter,
                                 int clicks = 1);
// A right press and release in the middle of a component as JUCE delivers a real one: the
// component's handlers, and on the press every container above it.
void deliverRightClick (juce::Component& target, int& eventCounter);
// Installs a repaint counter on the editor host (owned by the host).
RepaintCounter& installRepaintCounter (juce::Component& editorHost);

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
    // Clears the undo history, runs a gesture, flushes the tree state and reports how many undo
    // steps it left (ten at most); they are undone and redone, so the values are those after
    // the gesture.
    int undoStepsOf (const std::function<void()>& gesture);

    std::unique_ptr<TemporaryHome> home;
    std::unique_ptr<ContainerTestProcessor> processor;
    std::unique_ptr<TestEditorHost> editor;
    int eventCounter = 0;
};

// The container fixture with a processor around another test kernel beside the container tests'
// own: the one the views under test attach to.
template <class Processor>
class KernelViewTest : public ContainerTest
{
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        viewProcessor = std::make_unique<Processor>();
    }

    void TearDown() override
    {
        editor.reset();
        viewProcessor.reset();
        ContainerTest::TearDown();
    }

    // Like place, attached to the view processor's tree.
    void placeOnView (UIContainer& container, float w, float h, float x, float y)
    {
        placeContainer (*editor, container, viewProcessor->parameters, w, h, x, y);
    }

    // Writes the view processor's tree state values into its ValueTree (and so into the undo manager).
    void flush() { viewProcessor->flush(); }

    std::unique_ptr<Processor> viewProcessor;
};

// A view fixture over one container under test: made by makeContainer when the test starts and
// placed at width x height design units, released first when it ends (before the processor it
// listens to goes).
template <class Base, class Container, int width, int height>
class ViewUnderTest : public Base
{
protected:
    void SetUp() override
    {
        Base::SetUp();
        view = makeContainer();
        this->placeOnView (*view, (float) width, (float) height, 10.0f, 10.0f);
    }

    void TearDown() override
    {
        view.reset();
        Base::TearDown();
    }

    virtual std::unique_ptr<Container> makeContainer() = 0;

    std::unique_ptr<Container> view;
};

// Renders a component with its children into an ARGB image the size of its bounds, over a
// transparent background or over the given colour.
juce::Image renderComponent (juce::Component& component);
juce::Image renderComponent (juce::Component& component, juce::Colour background);
// Runs a change with a recorder on the component and hands back where it asked to be
// repainted, in its own coordinates.
juce::RectangleList<int> repaintsOf (juce::Component& component, const std::function<void()>& change);
// How many pixels differ between two pictures of one size outside the given areas: a partial
// repaint that leaves any of them out leaves a stale picture on screen.
int pixelsChangedOutside (const juce::Image& before, const juce::Image& after, const juce::RectangleList<int>& areas);
// Writes a picture as name.png into the folder (a path below the build folder).
void writePictureTo (const juce::String& folder, const juce::Image& image, const juce::String& name);
// Writes a picture under the build folder's pictures/containers.
void writePicture (const juce::Image& image, const juce::String& name);
