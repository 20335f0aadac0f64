/*
 * Opens the real editor over the gallery design and checks what it builds and draws. One test goes
 * through the row table and compares class, parent section and page of each container, then
 * measures the layout at three editor sizes. The other fills the views through GalleryFeeds, runs
 * a timer tick by hand and looks at the colours in a snapshot of every page. The tables of
 * GalleryDesign are the reference for both, and the fixture keeps the editor shorter-lived than
 * the feeds and the effects processor it uses.
 */
#include "EffectsViewTestSupport.h"
#include "GalleryDesign.h"

#include "ui/framework/Editor.h"
#include "ui/framework/Page.h"
#include "ui/framework/Section.h"
#include "ui/views/ADSRView.h"
#include "ui/views/CompressorViews.h"
#include "ui/views/FilterPadView.h"
#include "ui/views/FireflyView.h"
#include "ui/views/GranulizerView.h"
#include "ui/views/MultiOscilloscopeView.h"
#include "ui/views/MultibandCompressorView.h"
#include "ui/views/MutableContainer.h"
#include "ui/views/PhaserView.h"
#include "ui/views/SampleViewContainer.h"
#include "ui/views/StepSequencerView.h"
#include "ui/views/TimeStopPad.h"
#include "ui/views/WaveshaperView.h"
#include "ui/views/WavetableView.h"
#include "ui/views/XYControlView.h"
#include "ui/views/XYMidiPad.h"
#include "ui/shell/ShellChrome.h"
#include "ui/views/ViewContainerBuilder.h"

#include <map>
#include <set>
#include <typeindex>
#include <typeinfo>

namespace
{
// The concrete container class the factory builds for each view kind.
const std::map<int, std::type_index>& expectedContainerClasses()
{
    // Holds std::type_index because a std::type_info cannot be copied into a map. A view kind
    // added to the gallery's rows needs an entry here as well, or the comparison of the two sets
    // of kinds fails.
    static const std::map<int, std::type_index> table {
        { ContainerKind::XYControl, typeid (XYControlContainer<XYControlView>) },
        { ContainerKind::TimeStopXYControl, typeid (TimeStopXYControlContainer) },
        { ContainerKind::XYMidi, typeid (XYMidiContainer) },
        { ContainerKind::Filter, typeid (FilterContainer) },
        { ContainerKind::MultiOscilloscope, typeid (MultiOscilloscopeContainer) },
        { ContainerKind::GranulizerView, typeid (GranulizerViewContainer) },
        { ContainerKind::StepSequencer, typeid (StepSequencerContainer) },
        { ContainerKind::WaveshaperView, typeid (WaveshaperViewContainer) },
        { ContainerKind::PhaserView, typeid (PhaserViewContainer) },
        { ContainerKind::Mutable, typeid (MutableContainer) },
        { ContainerKind::ADSR, typeid (ADSRContainer) },
        { ContainerKind::FireflyView, typeid (FireflyViewContainer) },
        { ContainerKind::WavetableView, typeid (WavetableViewContainer) },
        { ContainerKind::CompressorView, typeid (CompressorViewContainer) },
        { ContainerKind::MultibandCompressor, typeid (MultibandCompressorContainer) },
        { ContainerKind::DoubleCompressorView, typeid (DoubleCompressorViewContainer) },
        { ContainerKind::SampleView, typeid (SampleViewContainer) },
    };
    return table;
}

class GalleryEditorTest : public EffectsViewTest
{
protected:
    void TearDown() override
    {
        // The editor was built on the processor of the base fixture, so it has to go before the
        // base tears down.
        galleryEditor.reset();
        EffectsViewTest::TearDown();
    }

    Editor& open()
    {
        // Calling open again replaces the previous editor, and references to it or its design no
        // longer hold.
        galleryEditor = std::make_unique<Editor> (fx.get(), new GalleryDesign(), new ViewContainerBuilder(), ShellChrome());
        return *galleryEditor;
    }
    // Needs open() first, as there is no editor until then. The static cast holds because open()
    // is the one place that makes the editor, and it passes a GalleryDesign.
    GalleryDesign& design() { return static_cast<GalleryDesign&> (*galleryEditor->design); }

    // The feeds outlive the editor.
    GalleryFeeds feeds;
    // Members are destroyed in reverse order, so its place after the feeds keeps them alive longer
    // even without the reset in TearDown.
    std::unique_ptr<Editor> galleryEditor;
};
} // namespace

// The real editor over the gallery design builds one container of the expected class for every
// row, none skipped and nothing else, each inside its own section on its own page with room to
// draw at all three editor sizes; nothing on a page overlaps.
TEST_F (GalleryEditorTest, EditorBuildsEveryViewKindInItsSection)
{
    std::set<int> placedKinds;
    for (const auto& row : GalleryDesign::rows())
        placedKinds.insert (row.kind);
    std::set<int> expectedKinds;
    for (const auto& [kind, type] : expectedContainerClasses())
        expectedKinds.insert (kind);
    ASSERT_EQ (placedKinds, expectedKinds) << "the gallery places every view kind once";
    // Sets drop duplicates, so the comparison above would still pass with one kind placed twice.
    // The row count exposes that: 18 rows against 17 kinds.
    ASSERT_EQ (GalleryDesign::rows().size(), expectedKinds.size());

    auto& e = open();
    // An ASSERT, because the loop below uses the design's page number as an index into the names.
    ASSERT_EQ (e.design->pages.size(), GalleryDesign::pageNames().size());
    for (std::size_t p = 0; p < e.design->pages.size(); ++p)
        EXPECT_EQ (e.design->pages[p]->name, GalleryDesign::pageNames()[p]);
    // Together with the lookup of every row below, the equal count shows that no extra container
    // was built.
    EXPECT_EQ (e.containers.size(), GalleryDesign::rows().size()) << "a container for every row and for nothing else";
    EXPECT_TRUE (e.pageSelector->isVisible());
    EXPECT_EQ (e.pageSelector->buttons.size(), GalleryDesign::pageNames().size());

    for (const auto& row : GalleryDesign::rows())
    {
        SCOPED_TRACE ("kind " + std::to_string (row.kind));
        const auto it = e.containers.find (row.parameterIndex);
        ASSERT_NE (it, e.containers.end()) << "kind " << row.kind << " was skipped";
        auto* container = it->second;
        // typeid on the dereferenced pointer gives the object's actual class, so a class derived
        // from the expected one fails here, where a dynamic_cast would let it through.
        EXPECT_EQ (std::type_index (typeid (*container)), expectedContainerClasses().at (row.kind));
        auto* section = design().sectionAt ((std::size_t) row.section);
        ASSERT_NE (section, nullptr);
        EXPECT_EQ (container->getParentComponent(), section);
        // The section keeps its title in capitals: "Step sequencer" in the table is "STEP
        // SEQUENCER" here.
        EXPECT_EQ (section->title, toUpperCaseBytes (GalleryDesign::sections()[(std::size_t) row.section].title));
        EXPECT_EQ (section->getParentComponent(), e.design->pages[(std::size_t) GalleryDesign::sections()[(std::size_t) row.section].page]);
    }

    for (const auto size : { juce::Point<int> (800, 400), juce::Point<int> (1000, 500), juce::Point<int> (1500, 750) })
    {
        // setSize lays the components out before it returns, so the bounds can be read without
        // running the message loop.
        e.setSize (size.x, size.y);
        for (std::size_t p = 0; p < e.design->pages.size(); ++p)
        {
            e.pageSelected ((int) p);
            auto* page = e.design->pages[p];
            for (auto* other : e.design->pages)
                EXPECT_EQ (other->isVisible(), other == page);
            EXPECT_TRUE (e.getLocalBounds().contains (page->getBounds()));
            // Collects the views already seen on this page. Each new one is compared with those
            // before it, which covers every pair once.
            std::vector<juce::Rectangle<int>> onPage;
            for (const auto& row : GalleryDesign::rows())
            {
                if (GalleryDesign::sections()[(std::size_t) row.section].page != (int) p)
                    continue;
                SCOPED_TRACE ("kind " + std::to_string (row.kind) + " at " + std::to_string (size.x));
                auto* container = e.containers.at (row.parameterIndex);
                auto* section = design().sectionAt ((std::size_t) row.section);
                EXPECT_TRUE (container->isVisible());
                EXPECT_FALSE (section->getBounds().isEmpty());
                EXPECT_TRUE (page->getLocalBounds().contains (section->getBounds()));
                // Below the section's title line, inside the section.
                EXPECT_GT (container->getWidth(), size.y / 10);
                EXPECT_GT (container->getHeight(), size.y / 10);
                EXPECT_TRUE (section->getLocalBounds().contains (container->getBounds()));
                EXPECT_GE ((float) container->getY(), section->titleHeight);
                // Neighbouring cells share at most the one pixel the cells round up by.
                const auto onPageBounds = container->getBounds() + section->getPosition();
                for (const auto& other : onPage)
                    EXPECT_FALSE (onPageBounds.reduced (1).intersects (other.reduced (1)));
                onPage.push_back (onPageBounds);
            }
            // Without this a page that has no rows would pass, as the checks above would never run
            // for it.
            EXPECT_FALSE (onPage.empty());
        }
    }
}

// Every page rendered through the editor with live values, at the three editor sizes; a tick
// between hand-over and picture, as the editor's timer would run.
TEST_F (GalleryEditorTest, PicturesOfEveryPageAtThreeSizes)
{
    auto& e = open();
    // The containers must exist by now, which is why this follows open().
    feeds.handOver (e);
    feeds.publishDisplayValues (*fx);
    for (const auto size : { juce::Point<int> (800, 400), juce::Point<int> (1000, 500), juce::Point<int> (1500, 750) })
    {
        e.setSize (size.x, size.y);
        for (std::size_t p = 0; p < e.design->pages.size(); ++p)
        {
            e.pageSelected ((int) p);
            // Every pad pressed at a point of its own, so that each shows its handle.
            std::vector<XYControlView*> pads;
            // The cast finds the plain pad and classes derived from it. isParentOf looks through
            // all levels, which is needed because a container's direct parent is its section and
            // not the page.
            for (auto& [index, container] : e.containers)
                for (auto* child : container->getChildren())
                    if (auto* pad = dynamic_cast<XYControlView*> (child); pad != nullptr && e.design->pages[p]->isParentOf (container))
                    {
                        // The press, at 65 % of the width and 30 % of the height, is held while
                        // the picture is taken; the release comes after it.
                        pad->mouseDown (mouseEvent (*pad, { pad->getWidth() * 0.65f, pad->getHeight() * 0.3f },
                                                    juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
                        pads.push_back (pad);
                    }
            // No message loop runs in this test, so the timer would not fire by itself and the
            // published values would not reach the views before the snapshot.
            e.timerCallback();
            const auto image = e.createComponentSnapshot (e.getLocalBounds());
            // The clipping below takes component coordinates as pixels, which works when the
            // snapshot is exactly as wide as the editor.
            ASSERT_EQ (image.getWidth(), size.x);
            // Every section shows something of its own: the picture inside it is not one flat colour.
            for (const auto& entry : e.design->pages[p]->entries)
            {
                // The section's bounds are relative to its page, and the page's position moves
                // them into the editor and so into the image.
                const auto area = entry.section->getBoundsInParent() + e.design->pages[p]->getPosition();
                const auto clip = image.getClippedImage (area);
                std::set<juce::uint32> colours;
                // Looking at every third pixel of every third row reads about a ninth of the area,
                // which keeps the check quick at the largest size.
                for (int y = 0; y < clip.getHeight(); y += 3)
                    for (int x = 0; x < clip.getWidth(); x += 3)
                        colours.insert (clip.getPixelAt (x, y).getARGB());
                EXPECT_GT (colours.size(), 20u) << entry.section->title;
            }
            // The name carries page and size, such as gallery-editor-effects-800x400, so no
            // picture replaces another from the same run.
            writeViewPicture (image, "gallery-editor-" + juce::String (juce::String (GalleryDesign::pageNames()[p]).toLowerCase()) + "-"
                                         + juce::String (size.x) + "x" + juce::String (size.y));
            // Releases the pads before the next page or size, so that no drag is left open when
            // they are pressed again.
            for (auto* pad : pads)
                pad->mouseUp (mouseEvent (*pad, { 1, 1 }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
        }
    }
}
