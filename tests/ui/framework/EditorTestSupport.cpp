#include "EditorTestSupport.h"

namespace
{
constexpr int unknownKind = 99;
} // namespace

EditorTestDesign::EditorTestDesign()
{
    using namespace TestIndex;
    logo = juce::XmlDocument::parse (R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 40 10">)"
                                     R"(<rect x="0" y="0" width="40" height="10" rx="3" fill="#eee2df"/></svg>)");

    EnableCondition modeOn;
    modeOn.parameterIndex = Mode;
    modeOn.values = { 1, 2 };
    shapeRule = new EnableRule ({ modeOn }, { Shape });
    rateSwitch = new VisibilitySwitch (Sync, { { LowFreq }, { HighFreq } });
}

EditorTestDesign::~EditorTestDesign() = default;

std::vector<Page*> EditorTestDesign::createPages()
{
    using namespace TestIndex;
    drive = std::make_unique<Section> (std::vector<LayoutColumn> { layoutColumn ({ layoutCell (Drive, 2.0f), layoutCell (Mode, 1.0f) }, 1.0f),
                                                                   layoutColumn ({ layoutCell (Shape, 1.0f) }, 1.0f) },
                                       "Drive", Palette::accentRed, Power);
    drive->meterParameterIndex = Activity;
    filter = std::make_unique<Section> (
        std::vector<LayoutColumn> { layoutColumn ({ layoutCell (Sync, 1.0f), layoutCell (LowFreq, 2.0f, 0.0f, 1.0f, { HighFreq }) }, 1.0f),
                                    layoutColumn ({ layoutCell (InputMeter, 3.0f) }, 0.5f) },
        "Filter", Palette::accentGreen, -1);
    output = std::make_unique<Section> (std::vector<LayoutColumn> { layoutColumn ({ layoutCell (Mix, 1.0f), layoutCell (Routes, 1.0f) }, 1.0f) },
                                        "Output", Palette::accentOrange, -1);
    tone = std::make_unique<Page> (std::vector<PageEntry> { { drive.get(), 1.0f, 0, 1.0f, 0 }, { filter.get(), 1.0f, 0, 1.0f, 0 } }, "TONE");
    outputPage = std::make_unique<Page> (std::vector<PageEntry> { { output.get(), 1.0f, 0, 1.0f, 0 } }, "OUTPUT");
    if (singlePage)
        return { tone.get() };
    return { tone.get(), outputPage.get() };
}

std::map<int, ControlDescription> EditorTestDesign::createControlDescriptions()
{
    using namespace TestIndex;
    return makeControlDescriptions ({
        { Drive, ControlDescription ("Drive", ContainerKind::Knob, {}, {}, { false, false }, {}) },
        { Power, ControlDescription ("Power", ContainerKind::OnOff, {}, {}, { false, false }, {}) },
        { Mode, ControlDescription ("Mode", ContainerKind::Radio, {}, { "Off", "Pre", "Post" }, { false, false }, {}) },
        { Shape, ControlDescription ("Shape", ContainerKind::DropdownList, {}, {}, { false, false }, {}) },
        { Activity, ControlDescription ("Activity", ContainerKind::LED, {}, {}, { false, false }, {}) },
        { Sync, ControlDescription ("Sync", ContainerKind::OnOff, {}, { "Sync", "Free" }, { false, false }, {}) },
        { LowFreq, ControlDescription ("Rate", ContainerKind::Slider, { HighFreq }, {}, { false, true }, {}) },
        { HighFreq, ControlDescription ("Synced rate", ContainerKind::Slider, {}, {}, { false, true }, {}) },
        { InputMeter, ControlDescription ("In", ContainerKind::PeakMeter, {}, {}, { true, false }, {}) },
        { Mix, ControlDescription ("Mix", ContainerKind::Slider, {}, {}, { false, false }, {}) },
        { Routes, ControlDescription ("Routes", unknownKind, {}, {}, { false, false }, {}) },
    });
}

void EditorTest::TearDown()
{
    editorUnderTest.reset();
    ContainerTest::TearDown();
}

Editor& EditorTest::open()
{
    editorUnderTest = std::make_unique<Editor> (processor.get(), new EditorTestDesign(), new ContainerBuilder());
    return *editorUnderTest;
}

void writeEditorPicture (const juce::Image& image, const juce::String& name)
{
    writePictureTo ("pictures/editor", image, name);
}
