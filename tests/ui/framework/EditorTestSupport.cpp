/*
 * Supplies the small two-page design that the editor tests open, the fixture functions that create
 * and drop the editor, and a pixel check for painted sections. The design describes the same
 * parameters twice: createPages() places them in sections, and createControlDescriptions() says
 * which control each one gets, both keyed by parameter index. Rules set up in the constructor then
 * tie controls to the values of other parameters. expectSectionsDrawn() works on a finished
 * picture and recomputes the colours a section should have from its own colour and the editor's
 * background.
 */
#include "EditorTestSupport.h"
#include "ui/shell/ShellChrome.h"
#include "ui/views/ViewContainerBuilder.h"

#include <array>

namespace
{
// Given to Routes in place of one of the ContainerKind values.
constexpr int unknownKind = 99;
} // namespace

EditorTestDesign::EditorTestDesign()
{
    using namespace TestIndex;
    logo = juce::XmlDocument::parse (R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 40 10">)"
                                     R"(<rect x="0" y="0" width="40" height="10" rx="3" fill="#eee2df"/></svg>)");

    // Shape is enabled while Mode is 1 or 2, the "Pre" and "Post" buttons, and greyed at 0, "Off".
    EnableCondition modeOn;
    modeOn.parameterIndex = Mode;
    modeOn.values = { 1, 2 };
    shapeRule = new EnableRule ({ modeOn }, { Shape });
    // The list position is the value of Sync: at 0 LowFreq is visible, at 1 HighFreq.
    rateSwitch = new VisibilitySwitch (Sync, { { LowFreq }, { HighFreq } });
}

EditorTestDesign::~EditorTestDesign() = default;

// Sections and pages are owned by this design; the returned pages and the entries in them are
// plain pointers. The design has to outlive whoever uses them, and a second call replaces the
// objects and leaves pointers from the first call dangling.
std::vector<Page*> EditorTestDesign::createPages()
{
    using namespace TestIndex;
    // Power, the last argument, is the parameter that switches this section: with it off, Drive
    // and Shape are greyed. The other sections pass -1 and have no such parameter.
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
    // The output page is built either way; with singlePage set it is just not handed out.
    if (singlePage)
        return { tone.get() };
    return { tone.get(), outputPage.get() };
}

std::map<int, ControlDescription> EditorTestDesign::createControlDescriptions()
{
    using namespace TestIndex;
    // Every parameter placed by createPages() needs an entry here, including HighFreq, which
    // appears there only as a companion of LowFreq. Power and Activity have entries as well,
    // although they are named by the drive section and not by a cell.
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
    // The editor works on the processor by plain pointer, so it must be gone before the base
    // fixture cleans up.
    editorUnderTest.reset();
    ContainerTest::TearDown();
}

Editor& EditorTest::open()
{
    // The new editor is complete before the assignment destroys the previous one, so both exist
    // for a moment unless the old one was closed first. The returned reference is good until
    // editorUnderTest is replaced or reset.
    editorUnderTest = std::make_unique<Editor> (processor.get(), new EditorTestDesign(), new ViewContainerBuilder(), ShellChrome());
    return *editorUnderTest;
}

void writeEditorPicture (const juce::Image& image, const juce::String& name)
{
    writePictureTo ("pictures/editor", image, name);
}

// Picture pixels are addressed with editor coordinates, so the picture must show the whole editor
// at a scale of 1.
void expectSectionsDrawn (const juce::Image& picture, const juce::Component& editor, const Page& page, const juce::String& where)
{
    const juce::Colour background (Palette::background);
    // The wash of colour c at alpha a (of 255) laid over the editor's background.
    const auto washed = [&background] (juce::Colour c, float alpha)
    {
        // Blends one channel: over a background of 20, a colour value of 255 at alpha 54 gives 20
        // + 235 * 54 / 255, about 69.8. The result stays a float so that rounding does not eat
        // into the tolerance.
        const auto mix = [alpha] (juce::uint8 under, juce::uint8 over) { return (float) under + ((float) over - (float) under) * alpha / 255.0f; };
        return std::array<float, 3> { mix (background.getRed(), c.getRed()), mix (background.getGreen(), c.getGreen()),
                                      mix (background.getBlue(), c.getBlue()) };
    };
    const auto expectNear = [&picture, &where] (juce::Point<int> at, std::array<float, 3> expected, float tolerance, const juce::String& what)
    {
        const auto pixel = picture.getPixelAt (at.x, at.y);
        EXPECT_NEAR ((float) pixel.getRed(), expected[0], tolerance) << where << ": " << what << " at " << at.toString();
        EXPECT_NEAR ((float) pixel.getGreen(), expected[1], tolerance) << where << ": " << what << " at " << at.toString();
        EXPECT_NEAR ((float) pixel.getBlue(), expected[2], tolerance) << where << ": " << what << " at " << at.toString();
    };

    for (const auto& entry : page.entries)
    {
        const auto* section = entry.section;
        // Such entries paint no wash, so there is nothing to compare.
        if (section == nullptr || ! section->drawsBackground)
            continue;
        const juce::String name = "section \"" + juce::String (section->title) + "\"";
        EXPECT_TRUE (page.isVisible() && section->isVisible()) << where << ": " << name << " is shown";
        // The expectation above has already recorded the failure; sampling a hidden section would
        // just add misleading colour errors.
        if (! section->isVisible())
            continue;
        const auto area = editor.getLocalArea (section, section->getLocalBounds());
        const juce::Colour colour (section->colour);
        // The samples lie up to 3 pixels inside the edges, so the area must be larger than that. A
        // failed ASSERT leaves the whole function, and the sections after this one are not
        // checked.
        ASSERT_GT (area.getWidth(), 8) << where << ": " << name;
        ASSERT_GT (area.getHeight(), 8) << where << ": " << name;

        // Just under the top edge, in the right margin: the wash at its strongest (alpha 54).
        expectNear ({ area.getRight() - 3, area.getY() + 1 }, washed (colour, 54.0f), 4.0f, name + " wash at its top");
        // Half-way down the left margin: fading linearly towards alpha 3 at the bottom.
        const int y = area.getCentreY();
        const float bottom = (float) std::max (0, area.getHeight() - 2);
        // The fade runs from 1 pixel below the top to 2 above the full height. For a height of
        // 102, bottom is 100 and the centre is 51 down, so the fraction is 50 / 99 and the alpha
        // about 28.2. The size check above keeps the divisor at 6 or more.
        const float fraction = ((float) (y - area.getY()) - 1.0f) / (bottom - 1.0f);
        expectNear ({ area.getX() + 1, y }, washed (colour, 54.0f + (3.0f - 54.0f) * fraction), 4.0f, name + " wash half-way down");

        // The title: letters in the section's colour along its title line.
        if (juce::String (section->title).trim().isEmpty())
            continue;
        // Cut to the picture so that the loops read no pixel outside it.
        const auto line = editor.getLocalArea (section->titleLabel.get(), section->titleLabel->getLocalBounds()).getIntersection (picture.getBounds());
        int lettered = 0;
        for (int py = line.getY(); py < line.getBottom(); ++py)
            for (int px = line.getX(); px < line.getRight(); ++px)
            {
                const auto pixel = picture.getPixelAt (px, py);
                // A pixel counts as part of a letter when all three channels are within 40 of the
                // section's colour, which leaves out the fainter blended edges of the glyphs. The
                // channels are promoted to int before subtracting, so the differences can be
                // negative.
                if (std::abs (pixel.getRed() - colour.getRed()) < 40 && std::abs (pixel.getGreen() - colour.getGreen()) < 40
                    && std::abs (pixel.getBlue() - colour.getBlue()) < 40)
                    ++lettered;
            }
        // Asks for as many coloured pixels as the line is high, 14 for a line of 14. That proves
        // letters are there without depending on the exact glyph shapes.
        EXPECT_GE (lettered, line.getHeight()) << where << ": the title of " << name;
    }
}
