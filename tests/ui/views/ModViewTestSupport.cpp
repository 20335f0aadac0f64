#include "ModViewTestSupport.h"

#include "engine/PresetHost.h"
#include "engine/parameters/ParameterList.h"

namespace
{
class ModTestList : public ParameterList
{
public:
    ModTestList() : ParameterList (ModIndex::Count)
    {
        using namespace ModIndex;
        for (int i = 0; i <= 16; ++i)
            registerParameter (new Parameter (Step0 + i, "Step" + std::to_string (i), ParameterRange (0, 10, ParameterUnit::Decimal), 5, 0));
        registerParameter (new Parameter (Attack, "EnvAttack", ParameterRange (0, 100, ParameterUnit::Percent), 20, 1));
        registerParameter (new Parameter (Decay, "EnvDecay", ParameterRange (0, 100, ParameterUnit::Percent), 40, 0));
        registerParameter (new Parameter (Sustain, "EnvSustain", ParameterRange (0, 100, ParameterUnit::Percent), 60, 0));
        registerParameter (new Parameter (Release, "EnvRelease", ParameterRange (0, 100, ParameterUnit::Percent), 50, 0));
        registerParameter (new Parameter (Velocity, "EnvVelocity", ParameterRange (0, 1, ParameterUnit::Decimal), 0.5f, 0));
        placeEntry (new ParameterUI (Scope, "Scope", 1));
        placeEntry (new ParameterUI (Grains, "Grains", 1));
        placeEntry (new ParameterUI (Firefly, "Firefly", 4));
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

ModTestKernel::ModTestKernel()
{
    setParameterList (new ModTestList());
}

ModTestProcessor::ModTestProcessor()
    : PluginProcessor (std::make_unique<ModTestKernel>(), "modtest", std::make_unique<NullPresetHost>(),
                       BusesProperties()
                           .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                           .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

juce::RangedAudioParameter& ModTestProcessor::host (int index)
{
    auto* p = parameters.getParameter (juce::String (parameterAt (index)->identifier));
    jassert (p != nullptr);
    return *p;
}

float ModTestProcessor::plain (int index)
{
    auto& p = host (index);
    return p.convertFrom0to1 (p.getValue());
}

void ModTestProcessor::setPlain (int index, float value)
{
    auto& p = host (index);
    p.setValueNotifyingHost (p.convertTo0to1 (value));
}

void ModViewTest::SetUp()
{
    ContainerTest::SetUp();
    mod = std::make_unique<ModTestProcessor>();
}

void ModViewTest::TearDown()
{
    editor.reset();
    mod.reset();
    ContainerTest::TearDown();
}

void ModViewTest::placeMod (UIContainer& container, float w, float h, float x, float y)
{
    editor->addAndMakeVisible (container);
    container.delegate = editor.get();
    container.setBounds (editor->units (x), editor->units (y), editor->units (w), editor->units (h));
    container.attach (mod->parameters);
}

void writeModPicture (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile ("pictures/views-mod");
    folder.createDirectory();
    auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat().writeImageToStream (image, stream);
}
