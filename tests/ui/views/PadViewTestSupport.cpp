#include "PadViewTestSupport.h"

#include "engine/PresetHost.h"
#include "engine/parameters/ParameterList.h"

namespace
{
class PadTestList : public ParameterList
{
public:
    PadTestList() : ParameterList (PadIndex::Count)
    {
        using namespace PadIndex;
        registerParameter (new Parameter (PadX, "PadX", ParameterRange (0, 1, ParameterUnit::Decimal), 0.25f, 1));
        registerParameter (new Parameter (PadY, "PadY", ParameterRange (-10, 10, ParameterUnit::Decimal), 0, 0));
        registerParameter (
            new Parameter (Cutoff, "Cutoff", ParameterRange (20, 20000, ParameterUnit::Frequency, { ParameterFlags::LinearFrequency }), 1000, 1));
        registerParameter (new Parameter (Resonance, "Resonance", ParameterRange (-24, 24, ParameterUnit::Decibels), 0, 1));
        registerParameter (new Parameter (Hold, "Hold", ParameterRange (0, 1, ParameterUnit::Switch, { ParameterFlags::Stepped }), 1, 0));
        registerParameter (new Parameter (Freeze, "Freeze", ParameterRange (0, 1, ParameterUnit::Switch, { ParameterFlags::Stepped }), 0, 0));
        registerParameter (new Parameter (Amount, "Amount", ParameterRange (0, 1, ParameterUnit::Decimal), 0, 0));
    }

    std::vector<int> getIndexSet() override
    {
        std::vector<int> set;
        for (auto* p : registered)
            set.push_back (p->index);
        return set;
    }
};
} // namespace

PadTestKernel::PadTestKernel()
{
    setParameterList (new PadTestList());
}

PadTestProcessor::PadTestProcessor()
    : PluginProcessor (std::make_unique<PadTestKernel>(), "padtest", std::make_unique<NullPresetHost>(),
                       BusesProperties()
                           .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                           .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

juce::RangedAudioParameter& PadTestProcessor::host (int index)
{
    auto* p = parameters.getParameter (juce::String (parameterAt (index)->identifier));
    jassert (p != nullptr);
    return *p;
}

float PadTestProcessor::plain (int index)
{
    auto& p = host (index);
    return p.convertFrom0to1 (p.getValue());
}

void PadTestProcessor::setPlain (int index, float value)
{
    auto& p = host (index);
    p.setValueNotifyingHost (p.convertTo0to1 (value));
}

void PadViewTest::SetUp()
{
    ContainerTest::SetUp();
    pads = std::make_unique<PadTestProcessor>();
}

void PadViewTest::TearDown()
{
    editor.reset();
    pads.reset();
    ContainerTest::TearDown();
}

void PadViewTest::placePad (UIContainer& container, float w, float h, float x, float y)
{
    editor->addAndMakeVisible (container);
    container.setBounds (editor->units (x), editor->units (y), editor->units (w), editor->units (h));
    container.delegate = editor.get();
    container.attach (pads->parameters);
}

juce::MouseEvent PadViewTest::left (juce::Component& target, juce::Point<float> position)
{
    return mouseEvent (target, position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
}

juce::MouseEvent PadViewTest::right (juce::Component& target, juce::Point<float> position)
{
    return mouseEvent (target, position, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
}

void writePadPicture (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile ("pictures/pads");
    folder.createDirectory();
    auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat().writeImageToStream (image, stream);
}
