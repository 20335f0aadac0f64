#include "EffectsViewTestSupport.h"

#include "engine/PresetHost.h"
#include "engine/parameters/ParameterList.h"

namespace
{
class EffectsTestList : public ParameterList
{
public:
    EffectsTestList() : ParameterList (FxIndex::Count)
    {
        using namespace FxIndex;
        placeEntry (new ParameterUI (CompDisplay, "CompDisplay", 2));
        placeEntry (new ParameterUI (CompDisplay2, "CompDisplay2", 2));
        placeEntry (new ParameterUI (CompDisplay3, "CompDisplay3", 1));
        registerParameter (new Parameter (CompThreshold, "CompThreshold", ParameterRange (-60, 0, ParameterUnit::Decibels), -20, 0));
        registerParameter (new Parameter (CompSlope, "CompSlope", ParameterRange (0, 1, ParameterUnit::Decimal), 0.5f, 0));
        placeEntry (new ParameterUI (BandDisplay, "BandDisplay", 2));
        placeEntry (new ParameterUI (BandDisplay2, "BandDisplay2", 2));
        placeEntry (new ParameterUI (BandDisplay3, "BandDisplay3", 2));
        const char* const thresholds[] = { "LowLower", "LowUpper", "MidLower", "MidUpper", "HighLower", "HighUpper" };
        for (int i = 0; i < 6; ++i)
            registerParameter (new Parameter (LowLower + i, thresholds[i], ParameterRange (-60, 0, ParameterUnit::Decibels), i % 2 == 0 ? -40.0f : -20.0f, 0));
        registerParameter (new Parameter (PhaserMix, "PhaserMix", ParameterRange (0, 1, ParameterUnit::Decimal), 0.5f, 0));
        registerParameter (new Parameter (PhaserFrequency, "PhaserFrequency", ParameterRange (20, 20000, ParameterUnit::Frequency), 440, 0));
        registerParameter (new Parameter (ShapeDrive, "ShapeDrive", ParameterRange (-200, 200, ParameterUnit::Decimal), 0, 0));
        registerParameter (new Parameter (ShapeBias, "ShapeBias", ParameterRange (-2, 2, ParameterUnit::Decimal), 0, 0));
        registerParameter (new Parameter (TablePosition, "TablePosition", ParameterRange (0, 100, ParameterUnit::Percent), 0, 1));
        registerParameter (new Parameter (TableSecond, "TableSecond", ParameterRange (-100, 100, ParameterUnit::Decimal), 0, 1));
        registerParameter (new Parameter (MutableA, "MutableA", ParameterRange (0, 1, ParameterUnit::Decimal), 0.5f, 0));
        registerParameter (new Parameter (MutableB, "MutableB", ParameterRange (0, 1, ParameterUnit::Decimal), 0.5f, 0));
        registerParameter (new Parameter (MutableC, "MutableC", ParameterRange (0, 1, ParameterUnit::Decimal), 0.5f, 0));
        placeEntry (new ParameterUI (Tail, "Tail", 1));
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

EffectsTestKernel::EffectsTestKernel()
{
    setParameterList (new EffectsTestList());
}

EffectsTestProcessor::EffectsTestProcessor()
    : PluginProcessor (std::make_unique<EffectsTestKernel>(), "effectstest", std::make_unique<NullPresetHost>(),
                       BusesProperties()
                           .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                           .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

juce::RangedAudioParameter& EffectsTestProcessor::host (int index)
{
    auto* p = parameters.getParameter (juce::String (parameterAt (index)->identifier));
    jassert (p != nullptr);
    return *p;
}

float EffectsTestProcessor::plain (int index)
{
    auto& p = host (index);
    return p.convertFrom0to1 (p.getValue());
}

void EffectsTestProcessor::setPlain (int index, float value)
{
    auto& p = host (index);
    p.setValueNotifyingHost (p.convertTo0to1 (value));
}

void EffectsViewTest::SetUp()
{
    ContainerTest::SetUp();
    fx = std::make_unique<EffectsTestProcessor>();
}

void EffectsViewTest::TearDown()
{
    editor.reset();
    fx.reset();
    ContainerTest::TearDown();
}

void EffectsViewTest::placeFx (UIContainer& container, float w, float h, float x, float y)
{
    editor->addAndMakeVisible (container);
    container.setBounds (editor->units (x), editor->units (y), editor->units (w), editor->units (h));
    container.delegate = editor.get();
    container.attach (fx->parameters);
}

void EffectsViewTest::drag (juce::Component& target, juce::Point<float> from, juce::Point<float> to, bool rightButton)
{
    const auto mods = juce::ModifierKeys (rightButton ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier);
    target.mouseDown (mouseEvent (target, from, mods));
    target.mouseDrag (mouseEvent (target, to, mods));
    target.mouseUp (mouseEvent (target, to, mods));
}

void writeViewPicture (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile ("pictures/views");
    folder.createDirectory();
    auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat().writeImageToStream (image, stream);
}
