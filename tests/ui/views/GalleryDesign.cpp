/*
 * Builds a test design from two tables, one of titled sections and one of placed views, and
 * supplies the data the views need to show something. createPages turns the tables into sections
 * and pages, which the design owns, and createControlDescriptions tells what control belongs to
 * each parameter. Once an editor has built its containers, GalleryFeeds finds them by parameter
 * index and hands them curves, rows, a sample and grains, largely as pointers into itself. Live
 * values then go to the test kernel's display slots and parameters.
 */
#include "GalleryDesign.h"

#include "EffectsViewTestSupport.h"
#include "SampleViewTestSupport.h"

#include "ui/framework/Editor.h"
#include "ui/framework/Page.h"
#include "ui/framework/Section.h"
#include "ui/framework/look/Palette.h"
#include "ui/views/FireflyView.h"
#include "ui/views/GranulizerView.h"
#include "ui/views/MultiOscilloscopeView.h"
#include "ui/views/MutableContainer.h"
#include "ui/views/PhaserView.h"
#include "ui/views/SampleViewContainer.h"
#include "ui/views/WaveshaperView.h"
#include "ui/views/WavetableView.h"

#include <cmath>

namespace
{
// In a namespace of their own: the functions that use the names say so, and the names meet no
// other source's.
namespace GallerySections
{
// The order must match the table in sections(), because a row's section number is used as an index
// into it: Oscilloscope is 8, and entry 8 of the table is the oscilloscope section. A name added
// in one place alone would move the views after it into the wrong section.
enum GallerySectionIndex : int
{
    Dynamics,
    Multiband,
    Phaser,
    Waveshaper,
    Wavetable,
    Mutable,
    Steps,
    Envelope,
    Oscilloscope,
    Granulizer,
    Firefly,
    Pads,
    Sample
};
} // namespace GallerySections

// Gives null both when no container is filed under the index and when the one found is of another
// class, so callers test the pointer and leave out what the editor did not build.
template <typename Container>
Container* containerAs (Editor& editor, int index)
{
    const auto it = editor.containers.find (index);
    return it == editor.containers.end() ? nullptr : dynamic_cast<Container*> (it->second);
}
} // namespace

GalleryDesign::GalleryDesign()
{
    width = 1000;
    height = 500;
}

GalleryDesign::~GalleryDesign()
{
    // The pages hold the sections as children: pages go first.
    builtPages.clear();
    builtSections.clear();
}

// A name's position is the page number used in sections(), and createPages makes one page for each
// name.
const std::vector<std::string>& GalleryDesign::pageNames()
{
    static const std::vector<std::string> names { "EFFECTS", "MODULATION", "PADS" };
    return names;
}

// The fields are page, title, colour, width weight and page row. On the first page the weights are
// 2.0 + 1.6 + 1.4 = 5 above and 1.3 + 2.4 + 1.3 = 5 below; on the second they are 3 + 2 and three
// times 5/3.
const std::vector<GallerySection>& GalleryDesign::sections()
{
    // Both rows of a page add up to the same width, so neither leaves a gap at the right.
    static const std::vector<GallerySection> table {
        { 0, "Dynamics", Palette::accentOrange, 2.0f, 0 },
        { 0, "Multiband", Palette::accentGreen, 1.6f, 0 },
        { 0, "Phaser", Palette::accentBlue, 1.4f, 0 },
        { 0, "Waveshaper", Palette::accentRed, 1.3f, 1 },
        { 0, "Wavetable", Palette::accentBlue, 2.4f, 1 },
        { 0, "Mutable", Palette::lightGrey, 1.3f, 1 },
        { 1, "Step sequencer", Palette::accentBlue, 3.0f, 0 },
        { 1, "Envelope", Palette::accentOrange, 2.0f, 0 },
        { 1, "Oscilloscope", Palette::accentGreen, 5.0f / 3.0f, 1 },
        { 1, "Granulizer", Palette::accentRed, 5.0f / 3.0f, 1 },
        { 1, "Firefly", Palette::lightGrey, 5.0f / 3.0f, 1 },
        { 2, "XY pads", Palette::accentBlue, 1.0f, 0 },
        { 2, "Sample", Palette::accentGreen, 1.0f, 1 },
    };
    return table;
}

// The parameter index is the key under which the editor files a container, so no two rows may
// share one. The extra indices are free to repeat: CompSlope is an extra of the compressor and the
// key of the xy pad. An empty label makes handOver hide the view's caption.
const std::vector<GalleryRow>& GalleryDesign::rows()
{
    using namespace FxIndex;
    using namespace GallerySections;
    static const std::vector<GalleryRow> table {
        { Dynamics, CompDisplay, "compressor", ContainerKind::CompressorView, { CompThreshold, CompSlope } },
        { Dynamics, Tail, "double compressor", ContainerKind::DoubleCompressorView, {} },
        { Multiband, BandDisplay, "", ContainerKind::MultibandCompressor, { LowLower, LowUpper, MidLower, MidUpper, HighLower, HighUpper } },
        { Phaser, PhaserMix, "", ContainerKind::PhaserView, { PhaserFrequency } },
        { GallerySections::Waveshaper, ShapeDrive, "", ContainerKind::WaveshaperView, { ShapeDrive, ShapeBias } },
        { Wavetable, TablePosition, "", ContainerKind::WavetableView, { TableSecond } },
        { Mutable, MutableA, "", ContainerKind::Mutable, { MutableB, MutableC } },
        { Steps, SeqStep0, "", ContainerKind::StepSequencer,
          { SeqStep0 + 1, SeqStep0 + 2, SeqStep0 + 3, SeqStep0 + 4, SeqStep0 + 5, SeqStep0 + 6, SeqStep0 + 7, SeqStep0 + 8, SeqStep0 + 9,
            SeqStep0 + 10, SeqStep0 + 11, SeqStep0 + 12, SeqStep0 + 13, SeqStep0 + 14, SeqStep0 + 15 } },
        { Envelope, EnvAttack, "", ContainerKind::ADSR, { EnvDecay, EnvSustain, EnvRelease } },
        { Oscilloscope, ScopeDisplay, "", ContainerKind::MultiOscilloscope, {} },
        { Granulizer, GrainDisplay, "", ContainerKind::GranulizerView, {} },
        { Firefly, FireflyDisplay, "", ContainerKind::FireflyView, {} },
        { Pads, CompSlope, "xy pad", ContainerKind::XYControl, { ShapeBias } },
        { Pads, PhaserFrequency, "filter pad", ContainerKind::Filter, { MidUpper } },
        { Pads, LowUpper, "xy midi", ContainerKind::XYMidi, { HighLower, MidLower } },
        { Pads, MutableB, "time stop", ContainerKind::TimeStopXYControl, { MutableC, TableSecond } },
        // Reverse, level, start, end, marker, mode, marker switch, fade: the effects kernel's
        // parameters stand in for a sample player's.
        { Sample, CompDisplay2, "", ContainerKind::SampleView, { MutableB, CompThreshold, TablePosition, TableSecond, TablePosition, MutableC, MutableA, TablePosition } },
    };
    return table;
}

std::vector<Page*> GalleryDesign::createPages()
{
    // An empty page list means nothing has been built yet. The sections come first because the
    // page entries point to them.
    if (builtPages.empty())
    {
        const auto& sectionTable = sections();
        for (std::size_t s = 0; s < sectionTable.size(); ++s)
        {
            std::vector<LayoutColumn> columns;
            for (const auto& row : rows())
            {
                // The rows of one section become its columns in table order: Pads collects four,
                // Phaser one.
                if (row.section != (int) s)
                    continue;
                LayoutCell cell;
                cell.parameterIndex = row.parameterIndex;
                cell.height = 1.0f;
                LayoutColumn column;
                column.cells.push_back (cell);
                column.widthWeight = row.widthWeight;
                columns.push_back (std::move (column));
            }
            const auto& section = sectionTable[s];
            // Sections are added in table order, one for each entry, so builtSections[s] belongs
            // to sections()[s]. Both the page loop below and sectionAt rely on that.
            builtSections.push_back (std::make_unique<Section> (std::move (columns), section.title, section.colour, -1));
        }

        for (int page = 0; page < (int) pageNames().size(); ++page)
        {
            std::vector<PageEntry> entries;
            for (std::size_t s = 0; s < sectionTable.size(); ++s)
                if (sectionTable[s].page == page)
                    // A second row starts under the page's first section, at the left edge.
                    entries.push_back ({ builtSections[s].get(), sectionTable[s].widthWeight, sectionTable[s].pageRow, 1.0f, 0 });
            builtPages.push_back (std::make_unique<Page> (std::move (entries), pageNames()[(std::size_t) page]));
        }
    }

    // The caller gets plain pointers in a new vector; the pages themselves stay with the design
    // and go when it does.
    std::vector<Page*> result;
    for (auto& page : builtPages)
        result.push_back (page.get());
    return result;
}

// Uses the same parameter index as the layout cells in createPages, so cell and description of a
// view meet under one key.
std::map<int, ControlDescription> GalleryDesign::createControlDescriptions()
{
    std::vector<std::pair<int, ControlDescription>> entries;
    for (const auto& row : rows())
        entries.push_back ({ row.parameterIndex, ControlDescription (row.label, row.kind, row.extraIndices, {}, { false, false }, {}) });
    return makeControlDescriptions (std::move (entries));
}

// Both entries point to the volume spec, so it must exist before them. Members are initialised in
// the order the class declares them, not the order written here, and volume has to stay ahead of
// level and scale there.
GalleryFeeds::GalleryFeeds()
    : curves (std::make_unique<std::atomic<float>[]> ((std::size_t) (tableFrames * pointsPerFrame))),
      volume (std::make_unique<MutableRowSpec> (MutableRowSpec { 0, -60, 0, " dB", nullptr, nullptr, -1 })),
      level (std::make_unique<MutableRowEntry> (MutableRowEntry { "LEVEL", volume.get() })),
      scale (std::make_unique<MutableRowEntry> (MutableRowEntry { "SCALE", volume.get() })),
      sample (makeTestSample (20000))
{
    // Frames lie one after another, so frame 2 starts at 2 * 400 = 800. The whole-number division
    // f / 2 gives the frames 1, 1, 2, 2, 3 and 3 sine cycles, while the amplitude falls from 1.0
    // to 0.5, which makes all six curves differ.
    for (int f = 0; f < tableFrames; ++f)
        for (int k = 0; k < pointsPerFrame; ++k)
            curves[(std::size_t) (f * pointsPerFrame + k)]
                = std::sin (juce::MathConstants<float>::twoPi * (float) k / (float) pointsPerFrame * (float) (1 + f / 2)) * (1.0f - 0.1f * (float) f);
    mutableSpecs = { { "Volume", { level.get(), scale.get() } } };
}

// Defined here and not in the header, where MutableRowSpec and MutableRowEntry are just declared:
// unique_ptr needs the complete types to delete them.
GalleryFeeds::~GalleryFeeds() = default;

// Call it once for an editor, after its containers exist. The mutable rows and the grains are
// appended, so a second call would add them again. Views that are not found are passed over.
void GalleryFeeds::handOver (Editor& editor)
{
    using namespace FxIndex;
    // A view alone in its section goes without a caption: the section's title names it, and the
    // view takes the caption's line too.
    for (const auto& row : GalleryDesign::rows())
        if (const auto it = editor.containers.find (row.parameterIndex); row.label.empty() && it != editor.containers.end())
            it->second->hideTitle();
    if (auto* phaser = containerAs<PhaserViewContainer> (editor, PhaserMix))
    {
        phaser->notchCentres = notchCentres;
        phaser->notchSpreadDb = notchSpreadDb;
        phaser->notchCount = 3;
        phaser->repaint();
    }
    if (auto* shaper = containerAs<WaveshaperViewContainer> (editor, ShapeDrive))
        shaper->window->shapeType = 2;
    // The view receives addresses of this object's curves, frame count and change flag, so the
    // feeds must not go before the editor.
    if (auto* table = containerAs<WavetableViewContainer> (editor, TablePosition))
        table->setTableDisplay ({ curves.get(), tableFrames, &frameCount, &tableChanged });
    if (auto* mutableView = containerAs<MutableContainer> (editor, MutableA))
    {
        mutableView->rowSpecs = &mutableSpecs;
        // Each row shows its entry's title; the scale switch's buttons need the whole row.
        mutableView->knobs[0]->setTitle (level->title);
        mutableView->knobs[0]->setVisible (true);
        mutableView->scaleButtons->hideTitle();
        mutableView->scaleButtons->setVisible (true);
        mutableView->rows.push_back (std::make_unique<MutableRow> (MutableRow { mutableView->knobs[0].get(), 5 }));
        mutableView->rows.push_back (std::make_unique<MutableRow> (MutableRow { mutableView->scaleButtons.get(), 4 }));
        // Comes after both rows are in the list and their controls are visible, so that the layout
        // takes in the two of them.
        mutableView->layoutRows();
        mutableView->needsRefresh = true;
    }
    if (auto* sampleView = containerAs<SampleViewContainer> (editor, CompDisplay2))
        showSample (*sampleView->sampleView, sample);
    if (auto* scope = containerAs<MultiOscilloscopeContainer> (editor, ScopeDisplay))
        scope->view->advance (900);
    if (auto* granulizer = containerAs<GranulizerViewContainer> (editor, GrainDisplay))
        for (int i = 0; i < 40; ++i)
        {
            // The values come from formulas and not from a random source, so the picture is the
            // same on each run. Depth runs from 3000 to 49800. The progress of grain 3 is 21 % 10
            // = 1, so 0.1 + 0.05 = 0.15; ten grains in a row pass through ten different values
            // from 0.05 to 0.95, none at the very start or end.
            Grain g;
            g.depthPosition = 3000.0f + 1200.0f * (float) i;
            g.length = 5000.0f;
            g.horizontal = std::sin ((float) i * 1.7f) * 12.0f;
            g.vertical = 0.5f + 0.4f * std::cos ((float) i * 0.8f);
            g.colourIndex = i % 4;
            g.thickness = 0.4f;
            g.progress = (float) ((i * 7) % 10) / 10.0f + 0.05f;
            granulizer->grainsView->grains.push_back (g);
        }
    if (auto* firefly = containerAs<FireflyViewContainer> (editor, FireflyDisplay))
    {
        // The flag turns the upper wings green when the view is next refreshed and drawn.
        firefly->active = true;
        firefly->needsRefresh = true;
    }
}

// Two routes are used: display values are stored straight into the kernel's slots, the rest are
// set as parameters. Some parameters feed several views, since rows() uses them more than once:
// MutableA belongs to the mutable view and is also an extra of the sample view.
void GalleryFeeds::publishDisplayValues (EffectsTestProcessor& fx)
{
    using namespace FxIndex;
    const float compressor[] { -28, 0.3f, 6, 90, 3 };
    for (int i = 0; i < 5; ++i)
        fx.slot (CompDisplay)[i].store (compressor[i]);
    // Steps down from -15 to -40 by 5, so the six band values are all different.
    for (int i = 0; i < 6; ++i)
        fx.slot (BandDisplay)[i].store (-15.0f - 5.0f * (float) i);
    fx.slot (Tail)->store (-24.0f);
    fx.slot (TablePosition)->store (0.4f);
    // In the order the view reads them: upper wings, lower wings, first and second frequency.
    const float firefly[] { 0.15f, 0.55f, 220.0f, 330.0f };
    for (int i = 0; i < 4; ++i)
        fx.slot (FireflyDisplay)[i].store (firefly[i]);
    // The wave stays between 0 and 1: step 0 is at 0.5, step 2 at about 0.99.
    for (int i = 0; i < 16; ++i)
        fx.setPlain (SeqStep0 + i, 0.5f + 0.5f * std::sin ((float) i * 0.9f));
    fx.setPlain (EnvAttack, 30.0f);
    fx.setPlain (EnvSustain, 45.0f);
    fx.setPlain (MutableA, 0.55f);
    // The sample view's level: the sample at nearly full scale.
    fx.setPlain (CompThreshold, -3.0f);
}
