#include "EffectsViewTestSupport.h"
#include "GalleryDesign.h"

#include "ui/views/CompressorViews.h"
#include "ui/views/MultibandCompressorView.h"
#include "ui/views/MutableContainer.h"
#include "ui/views/PhaserView.h"
#include "ui/views/WaveshaperView.h"
#include "ui/views/WavetableView.h"

#include <cmath>
#include <set>
#include <typeinfo>

namespace
{
class GalleryDesignTest : public EffectsViewTest
{
};
} // namespace

// Builds every view the gallery places the way the editor does (descriptions, factory, attach),
// lays them out side by side and paints them with live display values at the three editor sizes.
TEST_F (GalleryDesignTest, EveryEffectKindIsBuiltFromTheDesignAndPaints)
{
    GalleryDesign design;
    const auto descriptions = design.createControlDescriptions();
    ASSERT_EQ (descriptions.size(), GalleryDesign::rows().size());

    ContainerBuilder builder;
    std::vector<std::unique_ptr<UIContainer>> views;
    std::set<int> kinds;
    float totalWeight = 0.0f;
    for (const auto& row : GalleryDesign::rows())
    {
        const auto& d = descriptions.at (row.parameterIndex);
        std::vector<ParameterBase*> extras;
        for (int index : d.extraParameterIndices)
            extras.push_back (fx->entryAt (index));
        views.emplace_back (builder.build (fx->entryAt (row.parameterIndex), d.label, d.controlType, extras, d.items, d.itemColours));
        ASSERT_NE (views.back(), nullptr) << row.label << " (kind " << row.kind << ") was skipped";
        kinds.insert (row.kind);
        totalWeight += row.widthWeight;
    }
    const std::set<int> effectKinds { ContainerKind::WaveshaperView, ContainerKind::PhaserView, ContainerKind::Mutable, ContainerKind::WavetableView,
                                      ContainerKind::CompressorView, ContainerKind::MultibandCompressor, ContainerKind::DoubleCompressorView };
    for (int kind : effectKinds)
        EXPECT_TRUE (kinds.count (kind) != 0) << "kind " << kind << " is not placed";

    EXPECT_NE (dynamic_cast<CompressorViewContainer*> (views[0].get()), nullptr);
    EXPECT_NE (dynamic_cast<DoubleCompressorViewContainer*> (views[1].get()), nullptr);
    EXPECT_NE (dynamic_cast<MultibandCompressorContainer*> (views[2].get()), nullptr);
    EXPECT_NE (dynamic_cast<PhaserViewContainer*> (views[3].get()), nullptr);
    EXPECT_NE (dynamic_cast<WaveshaperViewContainer*> (views[4].get()), nullptr);
    EXPECT_NE (dynamic_cast<WavetableViewContainer*> (views[5].get()), nullptr);
    EXPECT_NE (dynamic_cast<MutableContainer*> (views[6].get()), nullptr);

    // Live values for the pictures.
    for (int i = 0; i < 5; ++i)
        fx->slot (FxIndex::CompDisplay)[i].store (std::initializer_list<float> { -28, 0.3f, 6, 90, 3 }.begin()[i]);
    for (int i = 0; i < 6; ++i)
        fx->slot (FxIndex::BandDisplay)[i].store (-15.0f - 5.0f * (float) i);
    fx->slot (FxIndex::Tail)->store (-24.0f);
    auto* phaser = static_cast<PhaserViewContainer*> (views[3].get());
    const float centres[] { 66, 84 }, spreads[] { 26, 22 };
    phaser->notchCentres = centres;
    phaser->notchSpreadDb = spreads;
    phaser->notchCount = 3;
    static_cast<WaveshaperViewContainer*> (views[4].get())->window->shapeType = 2;

    // What a product's editor hands the table view and the mutable container after building them.
    constexpr int frames = 6;
    auto curves = std::make_unique<std::atomic<float>[]> ((size_t) (frames * 400));
    for (int f = 0; f < frames; ++f)
        for (int k = 0; k < 400; ++k)
            curves[(size_t) (f * 400 + k)] = std::sin (juce::MathConstants<float>::twoPi * (float) k / 400.0f * (float) (1 + f / 2)) * (1.0f - 0.1f * (float) f);
    std::atomic<int> frameCount { frames };
    std::atomic<bool> tableChanged { true };
    static_cast<WavetableViewContainer*> (views[5].get())->setTableDisplay ({ curves.get(), frames, &frameCount, &tableChanged });
    fx->slot (FxIndex::TablePosition)->store (0.4f);
    auto* mutableView = static_cast<MutableContainer*> (views[6].get());
    MutableRowSpec volume { 0, -60, 0, " dB", nullptr, nullptr, -1 };
    MutableRowEntry first { "LEVEL", &volume }, second { "SCALE", &volume };
    MutableContainer::RowSpecs specs { { "Volume", { &first, &second } } };
    mutableView->rowSpecs = &specs;
    mutableView->knobs[0]->setVisible (true);
    mutableView->scaleButtons->setVisible (true);
    mutableView->rows.push_back (std::make_unique<MutableRow> (MutableRow { mutableView->knobs[0].get(), 3 }));
    mutableView->rows.push_back (std::make_unique<MutableRow> (MutableRow { mutableView->scaleButtons.get(), 2 }));
    mutableView->needsRefresh = true;

    for (float editorHeight : { 400.0f, 500.0f, 750.0f })
    {
        editor->setEditorHeight (editorHeight);
        const float unitWidth = 960.0f / totalWeight;
        float x = 10.0f;
        for (size_t i = 0; i < views.size(); ++i)
        {
            const float w = unitWidth * GalleryDesign::rows()[i].widthWeight;
            if (views[i]->getParentComponent() == nullptr)
                placeFx (*views[i], w - 6.0f, 200.0f, x);
            else
                views[i]->setBounds (editor->units (x), editor->units (10), editor->units (w - 6.0f), editor->units (200));
            views[i]->setColour (0xff00b8f8);
            x += w;
        }
        for (auto& view : views)
            if (view->needsRefresh)
                view->refresh();
        fx->setPlain (FxIndex::MutableA, 0.3f + editorHeight / 2000.0f);
        for (auto& view : views)
            if (view->needsRefresh)
                view->refresh();
        const auto image = renderComponent (*editor);
        writeViewPicture (image.getClippedImage (juce::Rectangle<int> (0, 0, editor->getWidth(), editor->units (220))),
                          "gallery-" + juce::String ((int) editorHeight));
    }
}
