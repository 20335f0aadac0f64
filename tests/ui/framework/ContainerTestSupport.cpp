/*
 * Supplies what the container tests stand on: a parameter table, a processor around it, a host
 * component in place of the editor, and helpers that click, count repaints, count undo steps and
 * render. The fixture builds these in order of dependence and releases them in reverse. Placing a
 * container joins the parts: it becomes a child of the host, takes its size from the host's
 * metrics and attaches to the bindings made from the processor. Free functions do most of the
 * work, so fixtures with another processor can share them, and the fixture's methods pass in its
 * own editor, bindings and event counter.
 */
#include "ContainerTestSupport.h"

#include "engine/PresetHost.h"
#include "engine/parameters/ParameterList.h"
#include "ui/framework/look/Palette.h"

namespace
{
// An index outside the table gives an empty text instead of reading past the array.
std::string modeText (int index)
{
    static const char* const texts[] = { "Off", "Pre", "Post" };
    return index >= 0 && index < 3 ? texts[index] : "";
}

std::string shapeText (int index)
{
    static const char* const texts[] = { "Hard", "Soft", "Fold", "Wrap" };
    return index >= 0 && index < 4 ? texts[index] : "";
}

} // namespace

// Host parameters go through registerParameter, the display-only entries through placeEntry. Every
// index below Count gets exactly one entry, so a new index needs a line here too.
ContainerTestList::ContainerTestList() : TestParameterList (TestIndex::Count)
{
    using namespace TestIndex;
    registerParameter (new Parameter (Drive, "Drive", ParameterRange (0, 1, ParameterUnit::Decimal, { ParameterFlags::ShowModulated }), 0.25f, 1));
    registerParameter (new Parameter (Power, "Power", ParameterRange (0, 1, ParameterUnit::Switch, { ParameterFlags::Stepped }), 1, 0));
    ParameterRange mode (0, 2, ParameterUnit::Integer, { ParameterFlags::Stepped });
    // The text function is set on the range before the parameter is constructed from it.
    mode.valueToText = modeText;
    registerParameter (new Parameter (Mode, "Mode", mode, 0, 0));
    // The default 5 is binary 101: the first and third flags start on, the second off.
    registerParameter (new Parameter (Flags, "Flags", ParameterRange (0, 7, ParameterUnit::Integer, { ParameterFlags::Stepped }), 5, 0));
    registerParameter (new Parameter (LowFreq, "LowFreq", ParameterRange (20, 20000, ParameterUnit::Frequency, { ParameterFlags::LinearFrequency }), 200, 0));
    registerParameter (new Parameter (HighFreq, "HighFreq", ParameterRange (20, 20000, ParameterUnit::Frequency, { ParameterFlags::LinearFrequency }), 5000, 0));
    placeEntry (new ParameterUI (InputMeter, "InputMeter", 2));
    placeEntry (new ParameterUI (Activity, "Activity", 1));
    ParameterRange shape (0, 3, ParameterUnit::Integer, { ParameterFlags::Stepped });
    shape.valueToText = shapeText;
    registerParameter (new Parameter (Shape, "Shape", shape, 1, 0));
    registerParameter (new Parameter (Mix, "Mix", ParameterRange (0, 100, ParameterUnit::Percent), 50, 1));
    registerParameter (new Parameter (Routes, "Routes", ParameterRange (0, 6, ParameterUnit::Integer, { ParameterFlags::Stepped }), 0, 0));
    registerParameter (new Parameter (Sync, "Sync", ParameterRange (0, 1, ParameterUnit::Switch, { ParameterFlags::Stepped }), 0, 0));
}

// Follows the order of registration, not of the index values: Routes (11) is registered before
// Sync (10).
std::vector<int> TestParameterList::getIndexSet()
{
    std::vector<int> set;
    for (auto* p : registered)
        set.push_back (p->index);
    return set;
}

KernelTestProcessor::KernelTestProcessor (std::unique_ptr<DSPKernel> kernelToUse, std::string productIdentifierToUse)
    : PluginProcessor (std::move (kernelToUse), std::move (productIdentifierToUse), std::make_unique<NullPresetHost>(),
                       BusesProperties()
                           .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                           .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

// Finds the parameter in the tree state by its identifier. The index must belong to a parameter
// registered there, as the result is dereferenced.
juce::RangedAudioParameter& KernelTestProcessor::host (int index)
{
    auto* p = parameters.getParameter (juce::String (parameterAt (index)->identifier));
    jassert (p != nullptr);
    return *p;
}

// The host side holds values normalised to 0...1, so the parameter's own range converts back: on a
// linear range of 0 to 100, 0.25 reads as 25.
float KernelTestProcessor::plain (int index)
{
    auto& p = host (index);
    return p.convertFrom0to1 (p.getValue());
}

// The inverse of plain. Listeners are called on the calling thread before this returns, which is
// how the stress test brings automation in from its second thread.
void KernelTestProcessor::setPlain (int index, float value)
{
    auto& p = host (index);
    p.setValueNotifyingHost (p.convertTo0to1 (value));
}

TestEditorHost::TestEditorHost (float editorHeight)
{
    setEditorHeight (editorHeight);
    setVisible (true);
}

// The host is twice as wide as high: 500 gives 1000 x 500. Containers already placed keep their
// bounds, since units are turned into pixels only at placement.
void TestEditorHost::setEditorHeight (float editorHeight)
{
    // The metrics come before the size, because setSize may call layout code at once and that must
    // see the new height.
    metrics = DesignMetrics::compute (editorHeight, true, false);
    setSize (juce::roundToInt (editorHeight * 2.0f), juce::roundToInt (editorHeight));
}

void TestEditorHost::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (Palette::background));
}

void ContainerTest::SetUp()
{
    // The home must exist before the processor, which writes its settings file there.
    home = std::make_unique<TemporaryHome>();
    processor = std::make_unique<ContainerTestProcessor>();
    bindings = makeBindings (*processor);
    editor = std::make_unique<TestEditorHost>();
}

void ContainerTest::TearDown()
{
    // The reverse of SetUp: the bindings are made from the processor's parameters and its kernel's
    // list, so they go before it.
    editor.reset();
    bindings.reset();
    processor.reset();
    home.reset();
}

// The host does not take ownership: the caller keeps the container alive. Parent, bounds and
// delegate are set before attach, so they are in place for anything attaching sets off.
void placeContainer (TestEditorHost& editor, UIContainer& container, ParameterBindings& bindings, float w, float h, float x, float y)
{
    editor.addAndMakeVisible (container);
    container.setBounds (editor.units (x), editor.units (y), editor.units (w), editor.units (h));
    container.delegate = &editor;
    container.attach (bindings);
}

std::unique_ptr<ParameterBindings> makeBindings (PluginProcessor& processor)
{
    return std::make_unique<ParameterBindings> (processor.parameters, *processor.kernel->parameterList);
}

juce::MouseEvent makeMouseEvent (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods, int& eventCounter,
                                 int clicks)
{
    // Counting up before use puts each event 100 ms after the previous one: the first at +100, the
    // second at +200.
    const auto time = juce::Time (1700000000000LL + (++eventCounter) * 100);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods, juce::MouseInputSource::defaultPressure,
                             0.0f, 0.0f, 0.0f, 0.0f, &target, &target, time, position, time, clicks, false);
}

void deliverRightClick (juce::Component& target, int& eventCounter)
{
    // What JUCE does for a real press: the component's handler, then its mouse listeners (the
    // container listens to all of its children).
    const auto centre = target.getLocalBounds().getCentre().toFloat();
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    // One event serves the target and every container above it, so all of them see the same time
    // and can tell it is a single press. Its position stays in the target's coordinates.
    const auto down = makeMouseEvent (target, centre, right, eventCounter);
    target.mouseDown (down);
    // A container listens to itself as well, so a press on its own surface reaches it twice.
    for (auto* c = &target; c != nullptr; c = c->getParentComponent())
        if (auto* container = dynamic_cast<UIContainer*> (c))
            container->mouseDown (down);
    target.mouseUp (makeMouseEvent (target, centre, right, eventCounter));
}

RepaintCounter& installRepaintCounter (juce::Component& editorHost)
{
    // The component takes ownership, so the returned reference is good only until the host goes or
    // gets another cached image.
    auto* counter = new RepaintCounter();
    editorHost.setCachedComponentImage (counter);
    // Installing it repaints the host once.
    counter->count = 0;
    return *counter;
}

void ContainerTest::place (UIContainer& container, float w, float h, float x, float y)
{
    placeContainer (*editor, container, *bindings, w, h, x, y);
}

juce::MouseEvent ContainerTest::mouseEvent (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods)
{
    return makeMouseEvent (target, position, mods, eventCounter);
}

// Calls the target's own handlers only. Unlike rightClick, it does not pass the press on to the
// containers above.
void ContainerTest::leftClick (juce::Component& target)
{
    const auto centre = target.getLocalBounds().getCentre().toFloat();
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    target.mouseDown (mouseEvent (target, centre, left));
    target.mouseUp (mouseEvent (target, centre, left));
}

void ContainerTest::rightClick (juce::Component& target)
{
    deliverRightClick (target, eventCounter);
}

// Must be called on the message thread, as it runs the dispatch loop there.
void ContainerTest::pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

RepaintCounter& ContainerTest::countRepaints()
{
    return installRepaintCounter (*editor);
}

int ContainerTest::undoStepsOf (const std::function<void()>& gesture)
{
    auto& undo = processor->undoManager;
    // Changes still waiting from before the gesture are written first, so that clearing the
    // history drops them and they are not counted as the gesture's.
    processor->flush();
    undo.clearUndoHistory();
    gesture();
    // The gesture's parameter changes reach the undo manager only when the tree state is flushed.
    processor->flush();
    int steps = 0;
    // The limit keeps the loop finite: a gesture that left 12 steps reports 10.
    while (undo.canUndo() && steps < 10)
    {
        undo.undo();
        ++steps;
    }
    // Redoes exactly what was undone, as nothing new was recorded in between.
    while (undo.canRedo())
        undo.redo();
    processor->flush();
    return steps;
}

juce::Image renderComponent (juce::Component& component)
{
    // At least 1 x 1, because an image without width or height cannot be drawn into. The last
    // argument clears it to transparent.
    juce::Image image (juce::Image::ARGB, std::max (1, component.getWidth()), std::max (1, component.getHeight()), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, false);
    return image;
}

juce::Image renderComponent (juce::Component& component, juce::Colour background)
{
    juce::Image image (juce::Image::ARGB, std::max (1, component.getWidth()), std::max (1, component.getHeight()), true);
    juce::Graphics g (image);
    // Over an opaque background, pictures compare by the colour seen on screen rather than by
    // colour and alpha.
    g.fillAll (background);
    component.paintEntireComponent (g, false);
    return image;
}

juce::RectangleList<int> repaintsOf (juce::Component& component, const std::function<void()>& change)
{
    // The component owns the recorder and drops any cached image it had, so a repaint counter on
    // the same component would be lost.
    auto* recorder = new RepaintRecorder (component);
    component.setCachedComponentImage (recorder);
    // Installing it repaints the component whole.
    recorder->areas.clear();
    change();
    // Copied before the next line, which deletes the recorder.
    const auto areas = recorder->areas;
    component.setCachedComponentImage (nullptr);
    return areas;
}

// Both pictures must have the same size, as the first sets the bounds. With no areas every
// differing pixel counts; if 5 differ and 3 of them lie inside an area, the result is 2.
int pixelsChangedOutside (const juce::Image& before, const juce::Image& after, const juce::RectangleList<int>& areas)
{
    int changed = 0;
    for (int y = 0; y < before.getHeight(); ++y)
        for (int x = 0; x < before.getWidth(); ++x)
            if (before.getPixelAt (x, y) != after.getPixelAt (x, y) && ! areas.containsPoint ({ x, y }))
                ++changed;
    return changed;
}

void writePictureTo (const juce::String& folder, const juce::Image& image, const juce::String& name)
{
    // Relative to the build folder (the one above the test program's), wherever it was started
    // from, as the look tests' pictures: every picture under <build>/pictures, none in the source
    // tree.
    const auto directory = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                               .getParentDirectory()
                               .getParentDirectory()
                               .getChildFile (folder);
    directory.createDirectory();
    auto file = directory.getChildFile (name + ".png");
    // A file output stream opens an existing file at its end, so an old picture has to go first or
    // the new one would be appended to it.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat().writeImageToStream (image, stream);
}

void writePicture (const juce::Image& image, const juce::String& name)
{
    writePictureTo ("pictures/containers", image, name);
}
