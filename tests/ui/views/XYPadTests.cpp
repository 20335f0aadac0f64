/*
 * Drives the plain XY pad with mouse events, parameter changes and ticks, and checks what it
 * writes, stores and paints; one test builds the pad kinds through the builder instead. Data flows
 * two ways. A press or drag turns a pixel into a position from 0 to 1 and writes both parameters
 * at once. A parameter change waits for deliver(), which moves the position and marks the view
 * dirty, and refresh() then repaints and clears the mark. A left press opens a gesture that the
 * release closes, and the two together make one undo step.
 */
#include "PadViewTestSupport.h"

#include "ui/views/ViewContainerBuilder.h"
#include "ui/framework/look/DesignFont.h"
#include "ui/views/FilterPadView.h"
#include "ui/views/TimeStopPad.h"
#include "ui/views/XYControlView.h"
#include "ui/views/XYMidiPad.h"

namespace
{
using PlainPad = XYControlContainer<XYControlView>;

// This pad has two axes and starts with hold off, so a release moves it; a test that needs the
// point to stay sets hold on the view.
class XYPadTest : public ViewUnderTest<PadViewTest, PlainPad, 200, 150>
{
protected:
    std::unique_ptr<PlainPad> makeContainer() override
    {
        return std::make_unique<PlainPad> (pads->parameterAt (PadIndex::PadX), pads->parameterAt (PadIndex::PadY), "pad");
    }
    // Goes through the container, so the reference is good only as long as the container that pad
    // holds.
    XYControlView& view() { return *pad->view; }

    // The container under test under the name these tests know it by.
    std::unique_ptr<PlainPad>& pad = ViewUnderTest::view;
};

// Brightest red+green+blue in a small square around a point of an image.
int brightnessAround (const juce::Image& image, int x, int y, int radius = 1)
{
    // Takes the brightest pixel and not an average: a thin line that lands one pixel off is still
    // found, and a low result means that the whole square is dark. Radius 1 looks at 3 x 3 pixels,
    // radius 0 at a single one. Points outside the image read as transparent black and add
    // nothing.
    int best = 0;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
        {
            const auto c = image.getPixelAt (x + dx, y + dy);
            best = std::max (best, (int) c.getRed() + c.getGreen() + c.getBlue());
        }
    return best;
}
} // namespace

TEST_F (XYPadTest, ContainerPlacesTheViewInItsContentAreaAndReadsPositionsOnAttach)
{
    const auto& v = view();
    EXPECT_EQ (v.getX(), (int) pad->getLeftMargin());
    // The title lies above the content area, so its height is added to the top here and taken off
    // the view's height below.
    EXPECT_EQ (v.getY(), (int) (pad->titleHeight + pad->getTopMargin()));
    EXPECT_EQ (v.getWidth(), (int) ((float) pad->getWidth() - pad->getLeftMargin() - pad->getRightMargin()));
    EXPECT_EQ (v.getHeight(), (int) ((float) pad->getHeight() - pad->getTopMargin() - pad->getBottomMargin() - pad->titleHeight));
    EXPECT_TRUE (pad->needsRefresh);
    // Defaults 0.25 on 0...1 and 0 on -10...10.
    EXPECT_FLOAT_EQ (v.xPosition, 0.25f);
    // 0 on -10 to 10 is (0 + 10) / 20 = 0.5.
    EXPECT_FLOAT_EQ (v.yPosition, 0.5f);
    EXPECT_NE (v.xDisplay, nullptr) << "x publishes a display slot";
    EXPECT_EQ (v.yDisplay, nullptr);
}

TEST_F (XYPadTest, PressDragAndReleaseWriteBothAxesInOneUndoStep)
{
    auto& v = view();
    v.setSize (200, 100);
    // The start values differ from the defaults and from the points dragged to below, so a correct
    // undo cannot be mistaken for a value left by the drag.
    pads->setPlain (PadIndex::PadX, 0.6f);
    pads->setPlain (PadIndex::PadY, 4.0f);
    flush();
    pads->undoManager.clearUndoHistory();

    // Press at the top-left pixel: (0, 1).
    v.mouseDown (left (v, { 0, 0 }));
    EXPECT_TRUE (v.dragging);
    EXPECT_FLOAT_EQ (pads->plain (PadIndex::PadX), 0.0f);
    EXPECT_FLOAT_EQ (pads->plain (PadIndex::PadY), 10.0f);

    struct Case
    {
        juce::Point<float> at;
        float x, y;
    };
    // Mouse points in the 200 x 100 view with the plain values they must give. (50, 75) is x =
    // 0.25 and y = 1 - 0.75 = 0.25, so Y is -10 + 0.25 x 20 = -5. The next two points lie outside
    // the view, as they can in a drag, and are clamped to its edges.
    const Case cases[] = { { { 50, 75 }, 0.25f, -5.0f }, { { 500, -40 }, 1.0f, 10.0f }, { { -30, 300 }, 0.0f, -10.0f }, { { 100, 50 }, 0.5f, 0.0f } };
    for (const auto& c : cases)
    {
        v.mouseDrag (left (v, c.at));
        EXPECT_NEAR (pads->plain (PadIndex::PadX), c.x, 1e-5f) << c.at.toString();
        // Y gets more slack than X because its range is 20 wide, which magnifies a rounding error
        // in the position.
        EXPECT_NEAR (pads->plain (PadIndex::PadY), c.y, 1e-4f) << c.at.toString();
        EXPECT_GE ((float) v.xPosition, 0.0f);
        EXPECT_LE ((float) v.yPosition, 1.0f);
    }

    // Without hold the release springs to (0, 0): both parameters at their minimum.
    v.mouseUp (left (v, { 100, 50 }));
    EXPECT_FALSE (v.dragging);
    EXPECT_FLOAT_EQ (pads->plain (PadIndex::PadX), 0.0f);
    EXPECT_FLOAT_EQ (pads->plain (PadIndex::PadY), -10.0f);
    EXPECT_FLOAT_EQ (v.xPosition, 0.0f);

    flush();
    ASSERT_TRUE (pads->undoManager.canUndo());
    // The spring on release writes both parameters too and has to belong to the same step: one
    // undo passes over it and returns to 0.6 and 4.
    pads->undoManager.undo();
    flush();
    EXPECT_NEAR (pads->plain (PadIndex::PadX), 0.6f, 1e-6f);
    EXPECT_NEAR (pads->plain (PadIndex::PadY), 4.0f, 1e-5f);
    EXPECT_FALSE (pads->undoManager.canUndo()) << "the whole press and drag is one step";

    // With hold the release leaves the point.
    v.hold = true;
    // Assigning the field, as above, only changes the flag, while setHold (false) below also acts
    // on it.
    v.mouseDown (left (v, { 150, 25 }));
    v.mouseUp (left (v, { 150, 25 }));
    EXPECT_FLOAT_EQ (pads->plain (PadIndex::PadX), 0.75f);
    EXPECT_FLOAT_EQ (pads->plain (PadIndex::PadY), 5.0f);

    // setHold (false) springs back without a mouse.
    v.setHold (false);
    EXPECT_FLOAT_EQ (pads->plain (PadIndex::PadX), 0.0f);
    EXPECT_FLOAT_EQ (pads->plain (PadIndex::PadY), -10.0f);
}

TEST_F (XYPadTest, RightClickOpensTheValueEditorWithBothAxesAndMovesNothing)
{
    auto& v = view();
    v.hold = true;
    pads->setPlain (PadIndex::PadX, 0.4f);
    // Calling the handlers directly bypasses the container's mouse listener, which leaves the
    // view's own reaction to the right button to be checked.
    v.mouseDown (right (v, { 5, 5 }));
    v.mouseDrag (right (v, { 50, 50 }));
    v.mouseUp (right (v, { 50, 50 }));
    EXPECT_FALSE (v.dragging);
    EXPECT_FLOAT_EQ (pads->plain (PadIndex::PadX), 0.4f);
    EXPECT_FLOAT_EQ (pads->plain (PadIndex::PadY), 0.0f);
    EXPECT_TRUE (editor->requests.empty()) << "the view opens no value editor itself";

    // This press does reach the container, and the container is what asks the editor for the
    // values.
    rightClick (v);
    ASSERT_EQ (editor->requests.size(), 1u) << "one request per press, although the container hears it twice";
    const auto& items = editor->requests[0];
    ASSERT_EQ (items.size(), 2u);
    EXPECT_EQ (items[0].title, "PAD X");
    EXPECT_EQ (items[0].parameter, pads->parameterAt (PadIndex::PadX));
    EXPECT_EQ (items[1].title, "PAD Y");
    EXPECT_EQ (items[1].parameter, pads->parameterAt (PadIndex::PadY));
    EXPECT_FLOAT_EQ (pads->plain (PadIndex::PadX), 0.4f);

    // A left press on the container itself changes nothing there.
    pad->mouseDown (left (*pad, { 2, 2 }));
    EXPECT_EQ (editor->requests.size(), 1u);
}

TEST_F (XYPadTest, ParameterChangesMovePositionsAndRepaintOnlyAtTheNextTick)
{
    auto& v = view();
    auto& repaints = countRepaints();
    pad->refresh();
    pad->refresh();
    EXPECT_EQ (repaints.count, 0) << "a tick with nothing changed repaints nothing";

    pads->setPlain (PadIndex::PadY, 5.0f);
    EXPECT_FLOAT_EQ (v.yPosition, 0.5f) << "nothing moves before the bindings deliver";
    deliver();
    // 5 on -10 to 10 is (5 + 10) / 20 = 0.75.
    EXPECT_FLOAT_EQ (v.yPosition, 0.75f);
    EXPECT_TRUE (v.dirty);
    // Delivery only marks the view and leaves painting to refresh(), so several changes between
    // two ticks can share one repaint.
    EXPECT_EQ (repaints.count, 0);
    pad->refresh();
    EXPECT_GT (repaints.count, 0);
    EXPECT_FALSE (v.dirty);

    // Another parameter moves nothing and marks nothing.
    pads->setPlain (PadIndex::Cutoff, 300.0f);
    deliver();
    EXPECT_FLOAT_EQ (v.xPosition, 0.25f);
    EXPECT_FLOAT_EQ (v.yPosition, 0.75f);
    EXPECT_FALSE (v.dirty);

    // Hover marks dirty for the next tick.
    pad->refresh();
    v.mouseEnter (left (v, { 3, 3 }));
    EXPECT_TRUE (v.hovered);
    EXPECT_TRUE (v.dirty);
}

TEST_F (XYPadTest, PositionMappingCopesWithAnEmptyRangeAndMissingAxes)
{
    XYControlView v;
    ParameterBounds empty (nullptr);
    empty.minimum = empty.maximum = 3.0f;
    // With minimum equal to maximum, scaling by the range would divide zero by zero, so the
    // mapping has to answer 0 for such a range.
    EXPECT_EQ (v.positionFromValue (3.0f, 0.5f, empty), 0.0f);

    // Axes that are not in the tree: the pad builds, attaches and drags without writing.
    PlainPad orphan (nullptr, nullptr, "orphan");
    placePad (orphan, 100, 100);
    orphan.view->setSize (100, 100);
    // A press in the middle would write 0.5 to an axis that existed. X in the tree must keep its
    // default of 0.25, which shows that nothing strays there from a pad with null parameters.
    orphan.view->mouseDown (left (*orphan.view, { 50, 50 }));
    orphan.view->mouseUp (left (*orphan.view, { 50, 50 }));
    rightClick (*orphan.view);
    EXPECT_FLOAT_EQ (pads->plain (PadIndex::PadX), 0.25f);
}

TEST_F (XYPadTest, PuckShowsWhileDraggingAndStaysInsideThePad)
{
    auto& v = view();
    v.setSize (200, 120);
    // The puck's size in pixels. It is worked out from the line thickness, which comes from the
    // view's design metrics, so the checks below do not depend on a fixed pixel count.
    const float s = 12.0f * getLineThickness (DesignMetrics::of (v));

    auto idle = renderComponent (v, juce::Colours::black);
    EXPECT_LT (brightnessAround (idle, 100, 60), 30) << "idle: no tint, no puck";

    // Dragged to the bottom-right corner: x = 1 (full accent), y = 0; the puck's centre is kept
    // half its size from both edges.
    v.mouseDown (left (v, { 199, 119 }));
    v.mouseDrag (left (v, { 400, 400 }));
    auto dragged = renderComponent (v, juce::Colours::black);
    // A centre in the corner itself would leave three quarters of the puck outside the pad.
    const int cx = (int) (200.0f - s / 2.0f), cy = (int) (120.0f - s / 2.0f);
    EXPECT_EQ (dragged.getPixelAt (cx, cy).getBlue(), juce::Colour (Palette::accentBlue).getBlue()) << "the puck's accent disc";
    // 0.48 of the size from the centre is just inside the puck's edge at 0.5. Red tells the white
    // rim from the accent, which has hardly any red.
    const auto ring = dragged.getPixelAt ((int) (cx - 0.48f * s), cy);
    EXPECT_GT ((int) ring.getRed(), 0xc0) << "the white rim around it";
    // Tint: accent at 0.7 over black far from the puck.
    const auto tint = dragged.getPixelAt (20, 20);
    // 0.7 x 248 is 173.6, cut to 173; the slack of 4 is for rounding in the blend.
    EXPECT_NEAR ((int) tint.getBlue(), (int) (0.7f * 0xf8), 4);
    EXPECT_LT ((int) tint.getRed(), 10);

    // Without the tint a crosshair of thickness t crosses the whole pad through the puck.
    v.showAxisTint = false;
    auto cross = renderComponent (v, juce::Colours::black);
    // Radius 0 reads single pixels: (cx, 40) on the vertical line, (30, cy) on the horizontal one,
    // and (30, 40) off both, which must stay dark. The drag is still going on, so the puck is
    // painted without another mouse event.
    EXPECT_GT (brightnessAround (cross, cx, 40, 0), 50) << "vertical line above the puck";
    EXPECT_GT (brightnessAround (cross, 30, cy, 0), 50) << "horizontal line left of it";
    EXPECT_LT (brightnessAround (cross, 30, 40, 0), 10);
    v.mouseUp (left (v, { 400, 400 }));
    EXPECT_LT (brightnessAround (renderComponent (v, juce::Colours::black), 100, 60), 30) << "released: hidden again";
}

TEST_F (XYPadTest, FactoryBuildsEveryPadKind)
{
    ViewContainerBuilder builder;
    auto* x = pads->entryAt (PadIndex::PadX);
    auto* y = pads->entryAt (PadIndex::PadY);
    // The first entry becomes the X axis. The list after the kind holds the further parameters,
    // and its order counts: Y first, then the third parameter where the kind takes one.
    std::unique_ptr<UIContainer> plain (builder.build (x, "pad", ContainerKind::XYControl, { y }, {}, {}));
    ASSERT_NE (dynamic_cast<PlainPad*> (plain.get()), nullptr);
    EXPECT_EQ (dynamic_cast<PlainPad*> (plain.get())->view->yParameter, pads->parameterAt (PadIndex::PadY));

    std::unique_ptr<UIContainer> filter (
        builder.build (pads->entryAt (PadIndex::Cutoff), "filter", ContainerKind::Filter, { pads->entryAt (PadIndex::Resonance) }, {}, {}));
    auto* filterPad = dynamic_cast<FilterContainer*> (filter.get());
    ASSERT_NE (filterPad, nullptr);
    // Unlike the plain pad, the filter pad comes with hold on, so a release leaves the cutoff and
    // resonance where they were dragged.
    EXPECT_TRUE (filterPad->view->hold);
    EXPECT_EQ (filterPad->view->yBounds->parameterID, "Resonance");

    std::unique_ptr<UIContainer> stop (builder.build (x, "stop", ContainerKind::TimeStopXYControl, { y, pads->entryAt (PadIndex::Freeze) }, {}, {}));
    auto* stopPad = dynamic_cast<TimeStopXYControlContainer*> (stop.get());
    ASSERT_NE (stopPad, nullptr);
    EXPECT_EQ (stopPad->view->thirdParameter, pads->parameterAt (PadIndex::Freeze));

    std::unique_ptr<UIContainer> midi (builder.build (x, "midi", ContainerKind::XYMidi, { y, pads->entryAt (PadIndex::Hold) }, {}, {}));
    auto* midiPad = dynamic_cast<XYMidiContainer*> (midi.get());
    ASSERT_NE (midiPad, nullptr);
    EXPECT_NE (midiPad->holdButton, nullptr);

    // For this kind the second extra is optional: with Y alone the pad is still built, but without
    // a hold button.
    std::unique_ptr<UIContainer> midiOne (builder.build (x, "midi", ContainerKind::XYMidi, { y }, {}, {}));
    auto* oneExtra = dynamic_cast<XYMidiContainer*> (midiOne.get());
    ASSERT_NE (oneExtra, nullptr);
    EXPECT_EQ (oneExtra->holdButton, nullptr);
    EXPECT_TRUE (oneExtra->needsRefresh);

    // Too few extras is a fault of the description: nothing is built.
    for (int kind : { (int) ContainerKind::XYControl, (int) ContainerKind::Filter, (int) ContainerKind::XYMidi })
        EXPECT_THROW (builder.build (x, "p", kind, {}, {}, {}), std::out_of_range) << kind;
    // One extra is still too few here, because this kind needs both Y and the parameter that a
    // press drives.
    EXPECT_THROW (builder.build (x, "p", ContainerKind::TimeStopXYControl, { y }, {}, {}), std::out_of_range);
}

TEST_F (XYPadTest, PicturesAtThreeSizesWithTheHandle)
{
    for (float height : { 400.0f, 500.0f, 750.0f })
    {
        editor->setEditorHeight (height);
        pad->setBounds (editor->units (10), editor->units (10), editor->units (200), editor->units (150));
        auto& v = view();
        // Hold is off, so the puck shows only between press and release; both pictures have to be
        // taken while the button is down.
        v.mouseDown (left (v, { v.getWidth() * 0.7f, v.getHeight() * 0.35f }));
        writePadPicture (renderComponent (*pad, juce::Colour (Palette::background)), "xy-" + juce::String ((int) height));
        v.showAxisTint = false;
        writePadPicture (renderComponent (*pad, juce::Colour (Palette::background)), "xy-crosshair-" + juce::String ((int) height));
        // Put back before the next round, because the same view serves all three sizes.
        v.showAxisTint = true;
        v.mouseUp (left (v, { v.getWidth() * 0.7f, v.getHeight() * 0.35f }));
    }
}
