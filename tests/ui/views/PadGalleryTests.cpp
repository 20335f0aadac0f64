/*
 * Takes the gallery's rows, keeps those whose kind is a pad, and builds each through the factory
 * from its description, with fx supplying the parameters. The finished containers stay alive
 * across three editor sizes and are only resized between them. Each pass sets the bounds first,
 * since the press points are fractions of a pad's size, then presses, refreshes, paints and
 * releases.
 */
#include "EffectsViewTestSupport.h"
#include "GalleryDesign.h"

#include "ui/views/FilterPadView.h"
#include "ui/views/TimeStopPad.h"
#include "ui/views/XYMidiPad.h"
#include "ui/views/ViewContainerBuilder.h"

#include <set>

namespace
{
class PadGalleryTest : public EffectsViewTest
{
};
} // namespace

// The gallery's pad rows built from its descriptions through the factory, attached to the
// effects kernel's tree and painted together, each with its handle, at the three editor sizes.
TEST_F (PadGalleryTest, EveryPadKindIsPlacedBuiltAndPainted)
{
    GalleryDesign design;
    const auto descriptions = design.createControlDescriptions();
    const std::set<int> padKinds { ContainerKind::XYControl, ContainerKind::Filter, ContainerKind::XYMidi, ContainerKind::TimeStopXYControl };
    ViewContainerBuilder builder;
    std::vector<std::unique_ptr<UIContainer>> views;
    std::set<int> placed;
    for (const auto& row : GalleryDesign::rows())
    {
        // The row only selects by kind and parameter index; label, type and extra parameters come
        // from the description.
        if (padKinds.count (row.kind) == 0)
            continue;
        const auto& d = descriptions.at (row.parameterIndex);
        std::vector<ParameterBase*> extras;
        for (int index : d.extraParameterIndices)
            extras.push_back (fx->entryAt (index));
        views.emplace_back (builder.build (fx->entryAt (row.parameterIndex), d.label, d.controlType, extras, d.items, d.itemColours));
        ASSERT_NE (views.back(), nullptr) << row.label;
        placed.insert (row.kind);
    }
    // The set shows that no pad kind is missing, and the count of four that none appears twice.
    // The casts below also depend on the order of the gallery's rows.
    EXPECT_EQ (placed, padKinds);
    ASSERT_EQ (views.size(), 4u);
    EXPECT_NE (dynamic_cast<XYControlContainer<XYControlView>*> (views[0].get()), nullptr);
    EXPECT_NE (dynamic_cast<FilterContainer*> (views[1].get()), nullptr);
    EXPECT_NE (dynamic_cast<XYMidiContainer*> (views[2].get()), nullptr);
    EXPECT_NE (dynamic_cast<TimeStopXYControlContainer*> (views[3].get()), nullptr);

    for (float editorHeight : { 400.0f, 500.0f, 750.0f })
    {
        editor->setEditorHeight (editorHeight);
        for (size_t i = 0; i < views.size(); ++i)
        {
            // A step of 240 leaves gaps of 10 between pads 230 wide. The last starts at 730 and
            // ends at 960, inside the 980 units cut out for the picture.
            const float x = 10.0f + 240.0f * (float) i;
            // Only the first pass attaches the view; later ones recompute its bounds, because
            // units() follows the editor height.
            if (views[i]->getParentComponent() == nullptr)
                placeFx (*views[i], 230.0f, 160.0f, x);
            else
                views[i]->setBounds (editor->units (x), editor->units (10), editor->units (230), editor->units (160));
            views[i]->setColour (i == 1 ? 0xff977be4 : 0xff00b8f8);
        }
        // Press every pad at a point of its own so that each shows its handle.
        std::vector<juce::Component*> pads;
        // The pad is a child of its container, so the press goes straight to the child, in its own
        // coordinates.
        for (auto& view : views)
            for (auto* child : view->getChildren())
                if (auto* pad = dynamic_cast<XYControlView*> (child))
                {
                    const auto at = juce::Point<float> (pad->getWidth() * 0.65f, pad->getHeight() * 0.3f);
                    pad->mouseDown (mouseEvent (*pad, at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
                    pads.push_back (pad);
                }
        ASSERT_EQ (pads.size(), 4u);
        for (auto& view : views)
            view->refresh();
        const auto image = renderComponent (*editor);
        writeViewPicture (image.getClippedImage (juce::Rectangle<int> (0, 0, editor->units (980), editor->units (180))),
                          "gallery-pads-" + juce::String ((int) editorHeight));
        // The release ends this pass's press, so the next size starts with a fresh one.
        for (auto* pad : pads)
            pad->mouseUp (mouseEvent (*pad, { 1, 1 }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    }
}
