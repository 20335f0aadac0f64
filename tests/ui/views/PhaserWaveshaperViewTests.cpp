/*
 * Checks the phaser's notch view and the waveshaper's curve view against worked numbers: where
 * frequencies, notches and curve points land, what a mouse drag writes to the parameters, and
 * which parameter lists the container builder accepts. Each fixture supplies its view through
 * makeContainer(); the tests then set fields on it or send it mouse events and read the outcome
 * from returned paths, rendered pixels or the plain values in fx. The phaser fixture's two arrays
 * are shared with the view by pointer once a test assigns them, so later writes to them change
 * what is drawn. The picture loops assert nothing and only write images.
 */
#include "EffectsViewTestSupport.h"

#include "ui/views/ViewContainerBuilder.h"
#include "ui/views/PhaserView.h"
#include "ui/views/WaveshaperView.h"

#include <cmath>

namespace
{
class PhaserViewTest : public ViewUnderTest<EffectsViewTest, PhaserViewContainer, 300, 150>
{
protected:
    std::unique_ptr<PhaserViewContainer> makeContainer() override
    {
        // The mix is the container's main parameter and the frequency is the one a drag moves.
        return std::make_unique<PhaserViewContainer> (fx->parameterAt (FxIndex::PhaserMix), fx->parameterAt (FxIndex::PhaserFrequency), "phaser");
    }

    // Horizontal centres of the notch rectangles of one row (0 upper, 1 lower), as fractions.
    std::vector<float> notchesOfRow (int row)
    {
        // With h = 200, a rectangle starting at y <= 100 belongs to the upper row. A notch is
        // notchWidth x 0.0022 of the width wide: at notchWidth 10 that is 22 of 1000 units, so 11
        // are added to the left edge to reach the centre.
        const float w = 1000.0f, h = 200.0f;
        std::vector<float> found;
        const auto path = view->makeNotchPath (w, h);
        for (juce::Path::Iterator it (path); it.next();)
            // A rectangle starts at its bottom-left corner: the upper row's at half the height.
            if (it.elementType == juce::Path::Iterator::startNewSubPath && ((int) it.y1 <= (int) h / 2) == (row == 0))
                found.push_back ((it.x1 + view->notchWidth * 0.5f * w * 0.0022f) / w);
        return found;
    }

    // Centres are note numbers, 69 being 440 Hz and 81 an octave above; spreads are in dB. Index 0
    // is the upper row and 1 the lower.
    float centres[2] { 69.0f, 81.0f };
    float spreads[2] { 24.0f, 24.0f };
};

class WaveshaperViewTest : public ViewUnderTest<EffectsViewTest, WaveshaperViewContainer, 200, 200>
{
protected:
    std::unique_ptr<WaveshaperViewContainer> makeContainer() override
    {
        // The mix is again the main parameter, which is why the value editor is expected to ask
        // for it and not for the drive or the bias.
        return std::make_unique<WaveshaperViewContainer> (fx->parameterAt (FxIndex::PhaserMix), fx->parameterAt (FxIndex::ShapeDrive),
                                                          fx->parameterAt (FxIndex::ShapeBias), "shaper");
    }
};
} // namespace

TEST_F (PhaserViewTest, FrequencyGridSitsOnTheLogarithmicScale)
{
    // A position is (note - 13) / 125, held within 0...1. For 1000 Hz the note is 69 + 12 log2
    // (1000 / 440) = 83.21, giving 0.5617; 5 Hz lies below note 13 and ends at 0.
    const std::pair<float, float> cases[] = { { 20, 0.0199f }, { 100, 0.2428f }, { 1000, 0.5617f }, { 10000, 0.8806f }, { 20000, 0.9766f }, { 5, 0 }, { 1e6f, 1 },
                                              // no frequency at all pins to the left edge
                                              { 0, 0 }, { -10, 0 } };
    for (const auto& [hertz, position] : cases)
        EXPECT_NEAR (view->positionOf (hertz), position, 1e-4f) << hertz;
    EXPECT_EQ (view->minorFrequencies.size(), 22u);

    // Pixel probes a quarter of the way down, clear of the centre line: the strong line at
    // 1 kHz is brighter than the faint one at 2 kHz, which is brighter than the gap between.
    const auto image = renderComponent (*view, juce::Colours::black);
    const int w = image.getWidth(), y = image.getHeight() / 4 + 3;
    auto brightness = [&] (float hertz) {
        const int x = (int) (w * view->positionOf (hertz));
        // Takes the brightest of three neighbouring columns, since the cast to int can land one
        // pixel beside a thin line.
        int best = 0;
        for (int dx = -1; dx <= 1; ++dx)
            best = std::max (best, (int) image.getPixelAt (x + dx, y).getGreen());
        return best;
    };
    EXPECT_GT (brightness (1000), brightness (2000));
    EXPECT_GT (brightness (2000), brightness (1400));
}

TEST_F (PhaserViewTest, NotchesSitOnTheirRowsCentresAndSpread)
{
    EXPECT_TRUE (view->makeNotchPath (100, 100).isEmpty()) << "no notches until both arrays are given";
    // The array decays to a pointer, so the view reads the fixture's own values from here on.
    view->notchCentres = centres;
    EXPECT_TRUE (view->makeNotchPath (100, 100).isEmpty());
    view->notchSpreadDb = spreads;

    // The count is still at its default, which gives one notch exactly on its row's centre: (69 -
    // 13) / 125 = 0.448 and (81 - 13) / 125 = 0.544.
    auto upper = notchesOfRow (0), lower = notchesOfRow (1);
    ASSERT_EQ (upper.size(), 1u);
    ASSERT_EQ (lower.size(), 1u);
    EXPECT_NEAR (upper[0], 0.448f, 1e-3f) << "440 Hz";
    EXPECT_NEAR (lower[0], 0.544f, 1e-3f) << "880 Hz";

    // Two notches at +-0.5493 s, four at +-0.9730 s and +-0.2554 s, s = 1.3 at a 24 dB spread.
    struct Case
    {
        int count;
        std::vector<float> offsets;
    };
    // The offsets are atanh (1 - (2k + 1) / count): for four notches atanh of 0.75, 0.25, -0.25
    // and -0.75. They run from the highest notch to the lowest, and the loop below compares by
    // index, so the order in which the path adds its rectangles matters too.
    const Case cases[] = { { 2, { 0.5493f, -0.5493f } }, { 3, { 0.8047f, 0.0f, -0.8047f } }, { 4, { 0.9730f, 0.2554f, -0.2554f, -0.9730f } } };
    for (const auto& c : cases)
    {
        view->notchCount = c.count;
        upper = notchesOfRow (0);
        ASSERT_EQ (upper.size(), c.offsets.size());
        // For count 4 and k = 0: 69 + 1.3 x 0.9730 = 70.265, and (70.265 - 13) / 125 = 0.4581.
        for (size_t k = 0; k < upper.size(); ++k)
            EXPECT_NEAR (upper[k], (69.0f + 1.3f * c.offsets[k] - 13.0f) / 125.0f, 1e-4f) << c.count << " " << k;
    }

    // A centre below the lowest note draws nothing in its row; a NaN centre neither.
    centres[0] = 10.0f;
    centres[1] = std::nanf ("");
    // A single notch has no offset, so the upper one would stand at (10 - 13) / 125 = -0.024, left
    // of the view.
    view->notchCount = 1;
    EXPECT_TRUE (view->makeNotchPath (1000, 200).isEmpty());

    // The upper notch shows in the gradient's colour at its place.
    centres[0] = 69.0f;
    // Moves the lower notch to (120 - 13) / 125 = 0.856, far from the column probed below, so that
    // the lower half is empty there.
    centres[1] = 120.0f;
    // Makes the notch 0.022 of the width wide, enough for the truncated pixel position to fall
    // inside it.
    view->notchWidth = 10.0f;
    const auto image = renderComponent (*view, juce::Colours::black);
    const auto notch = image.getPixelAt ((int) (image.getWidth() * 0.448f), image.getHeight() / 4);
    EXPECT_GT (notch.getGreen(), 0x60) << "between blue-green and yellow near the middle";
    EXPECT_EQ (image.getPixelAt ((int) (image.getWidth() * 0.448f), image.getHeight() * 3 / 4 - 2).getAlpha(), 0xff);
    EXPECT_LT (image.getPixelAt ((int) (image.getWidth() * 0.448f), image.getHeight() * 3 / 4 - 2).getGreen(), 0x40) << "no notch below";
}

TEST_F (PhaserViewTest, HorizontalDragMovesTheFrequencyBySemitonesInOneUndoStep)
{
    fx->setPlain (FxIndex::PhaserFrequency, 440.0f);
    flush();
    // Cleared after 440 Hz is set, so that the drag is the only step undo can reach.
    fx->undoManager.clearUndoHistory();
    // Two pixels a semitone: the events' whole-pixel positions hit it exactly.
    view->setSize (254, 150);
    const int w = view->getWidth();
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

    view->mouseDown (mouseEvent (*view, { 20, 30 }, left));
    // The view's width stands for 127 semitones. At 254 pixels the pointer moves from 20 to 22,
    // which is one semitone, or 466.16 Hz.
    view->mouseDrag (mouseEvent (*view, { 20.0f + (float) w / 127.0f, 80 }, left));
    EXPECT_NEAR (fx->plain (FxIndex::PhaserFrequency), 440.0f * std::pow (2.0f, 1.0f / 12.0f), 0.5f) << "one semitone; vertical moves ignored";
    // 24 pixels from the press are 12 semitones, an octave above 440 Hz.
    view->mouseDrag (mouseEvent (*view, { 20.0f + 12.0f * (float) w / 127.0f, 30 }, left));
    EXPECT_NEAR (fx->plain (FxIndex::PhaserFrequency), 880.0f, 1.0f);
    view->mouseDrag (mouseEvent (*view, { 5000, 30 }, left));
    EXPECT_EQ (fx->plain (FxIndex::PhaserFrequency), 20000.0f) << "clamped to the range";
    view->mouseUp (mouseEvent (*view, { 5000, 30 }, left));

    flush();
    ASSERT_TRUE (fx->undoManager.canUndo());
    // One undo has to cross all three drag events and land on the value from before the press; a
    // step for each event would stop at 880 Hz.
    fx->undoManager.undo();
    flush();
    EXPECT_NEAR (fx->plain (FxIndex::PhaserFrequency), 440.0f, 0.01f);
    EXPECT_FALSE (fx->undoManager.canUndo());

    // The right button opens no value editor and drags nothing.
    rightClick (*view);
    drag (*view, { 20, 30 }, { 200, 30 }, true);
    EXPECT_TRUE (editor->requests.empty());
    EXPECT_NEAR (fx->plain (FxIndex::PhaserFrequency), 440.0f, 0.01f);

    // Without the frequency in the tree nothing moves.
    PhaserViewContainer orphan (fx->parameterAt (FxIndex::PhaserMix), nullptr, "orphan");
    placeFx (orphan, 300, 150);
    drag (orphan, { 20, 30 }, { 200, 30 });
    EXPECT_NEAR (fx->plain (FxIndex::PhaserFrequency), 440.0f, 0.01f);
}

TEST_F (PhaserViewTest, PicturesAtThreeSizesWithMovingNotches)
{
    view->notchCentres = centres;
    view->notchSpreadDb = spreads;
    view->notchCount = 4;
    view->notchWidth = 6.0f;
    for (float height : { 400.0f, 500.0f, 750.0f })
    {
        editor->setEditorHeight (height);
        // The bounds are set again after each height because units() converts design units by the
        // editor's current height.
        view->setBounds (editor->units (10), editor->units (10), editor->units (300), editor->units (150));
        for (int k = 0; k < 3; ++k)
        {
            // The upper centre climbs through 60, 74 and 88 while the lower falls through 90, 80
            // and 70, so the rows pass each other between the second and third picture.
            centres[0] = 60.0f + 14.0f * (float) k;
            centres[1] = 90.0f - 10.0f * (float) k;
            spreads[0] = 18.0f + 6.0f * (float) k;
            spreads[1] = 30.0f - 4.0f * (float) k;
            // The new values arrive through the shared arrays, without a call that would tell the
            // view of them.
            view->repaint();
            writeViewPicture (renderComponent (*view, juce::Colour (Palette::background)), "phaser-" + juce::String ((int) height) + "-" + juce::String (k));
        }
    }
}

TEST_F (WaveshaperViewTest, ShapesFollowTheirFormulasAndEdges)
{
    auto& w = *view->window;
    struct Case
    {
        int type;
        float amount;
        int i; // input i / 62.5
        float expected;
    };
    // Point i = 40 is the input 0.64, inside the clipping range; i = -100 and i = 100 are the
    // curve's ends at -1.6 and 1.6.
    const float x40 = 40.0f / 62.5f;
    // Worked for type 6 at 0.64: 4 x 0.2621 - 3 x 0.64 = -0.871. Type 2 at 1.6 gives 0.664 / 0.462
    // = 1.437, which a clamp to 1 would fail.
    const Case cases[] = {
        { 0, 1, -100, -1.0f },                                            // hard clip outside -1...1
        { 0, 1, 40, x40 },
        { 1, 1, 80, 1.0f },
        { 2, 0, 100, std::tanh (0.8f) / std::tanh (0.5f) },               // not clamped
        { 4, 1, -100, std::sin (-0.8f * 3.14159265f) },                    // -0.588 at the left edge
        { 5, 1, -100, 1.0f },                                             // +1 on both sides
        { 7, 1, 100, 1.0f },
        { 6, 1, 40, 4.0f * x40 * x40 * x40 - 3.0f * x40 },
        { 9, 0, 100, 1.6f },                                              // b = 0: the line y = x
    };
    for (const auto& c : cases)
    {
        w.shapeType = c.type;
        w.shapeAmount = c.amount;
        EXPECT_NEAR (w.shape ((float) c.i / 62.5f, c.i), c.expected, 1e-4f) << c.type << " at " << c.i;
    }

    // The default curve: from (0, Y(-1)) along the flat clip, the diagonal, to (w, Y(+1)).
    w.shapeType = 0;
    // The height of 320 covers 3.2 units, so one unit is 100 pixels and zero lies at 160. The
    // clipped curve therefore spans 60 to 260.
    auto path = w.makeTransferCurve (320, 320);
    const auto bounds = path.getBounds();
    EXPECT_NEAR (bounds.getY(), 160.0f - 100.0f, 1e-3f);
    EXPECT_NEAR (bounds.getBottom(), 160.0f + 100.0f, 1e-3f);

    // Types 10 and 11 build their own points; an unknown type draws none.
    for (int type : { 10, 11 })
    {
        w.shapeType = type;
        EXPECT_FALSE (w.makeTransferCurve (320, 320).isEmpty()) << type;
    }
    // 12 and -1 are the nearest values outside the known types 0 to 11.
    w.shapeType = 12;
    EXPECT_TRUE (w.makeTransferCurve (320, 320).isEmpty());
    w.shapeType = -1;
    EXPECT_TRUE (w.makeTransferCurve (320, 320).isEmpty());

    // Ripple with rate 0 adds 0.3 sin(0.1 x 5 pi y) on top of the shape.
    w.shapeType = 0;
    w.rippleDepth = 1.0f;
    path = w.makeTransferCurve (320, 320);
    juce::Path::Iterator it (path);
    // The path's starting point comes first and i = -100 second, so i = 40 is reached by the 142nd
    // call. The assertion stops the test before a path that is too short is read past its end.
    for (int k = 0; k <= 141; ++k)
        ASSERT_TRUE (it.next());
    // Point i = 40 (the 142nd element): y = 0.64 plus the ripple.
    const float y = x40 + 0.3f * std::sin ((float) (5.0 * 0.0 + 0.1) * 15.707964f * x40);
    // The ripple is 0.3 sin (1.0053) = 0.2533, so y = 0.8933 and the point lies at 70.67.
    EXPECT_NEAR (it.y1, 160.0f - y * 100.0f, 1e-3f);
}

TEST_F (WaveshaperViewTest, DragsMoveBothParametersAndTheRightButtonOpensTheValueEditor)
{
    flush();
    fx->undoManager.clearUndoHistory();
    auto& w = *view->window;
    // The distances below are taken from the window's real size, so the expected values hold
    // whatever pixel size the editor gives it.
    const float h = (float) w.getHeight(), width = (float) w.getWidth();
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    w.mouseDown (mouseEvent (w, { 10, 150 }, left));
    w.mouseDrag (mouseEvent (w, { 10, 150.0f - h / 3.2f }, left));
    EXPECT_NEAR (fx->plain (FxIndex::ShapeDrive), 100.0f, 0.5f) << "up by h / 3.2 adds 100";
    // Back at the press height the drive returns to 0, while the horizontal distance alone sets
    // the bias.
    w.mouseDrag (mouseEvent (w, { 10.0f + width * 0.5f, 150.0f }, left));
    EXPECT_NEAR (fx->plain (FxIndex::ShapeBias), 0.8f, 0.01f) << "half the width adds 0.8";
    EXPECT_NEAR (fx->plain (FxIndex::ShapeDrive), 0.0f, 0.5f);
    w.mouseDrag (mouseEvent (w, { 10, -4000 }, left));
    EXPECT_EQ (fx->plain (FxIndex::ShapeDrive), 200.0f) << "clamped";
    flush();
    // A single undo must take back every drag event since the press, the clamped one included.
    fx->undoManager.undo();
    flush();
    EXPECT_EQ (fx->plain (FxIndex::ShapeDrive), 0.0f);
    EXPECT_FALSE (fx->undoManager.canUndo()) << "one transaction per press and drag";

    drag (w, { 10, 150 }, { 10, 10 }, true);
    EXPECT_EQ (fx->plain (FxIndex::ShapeDrive), 0.0f);
    rightClick (w);
    ASSERT_EQ (editor->requests.size(), 1u);
    ASSERT_EQ (editor->requests[0].size(), 1u);
    EXPECT_EQ (editor->requests[0][0].parameter, fx->parameterAt (FxIndex::PhaserMix));

    // Built without drag parameters: draws, moves nothing, shows no marker.
    ViewContainerBuilder builder;
    // The builder returns a raw pointer that the caller owns, so it goes straight into a
    // unique_ptr.
    std::unique_ptr<UIContainer> bare (builder.build (fx->entryAt (FxIndex::PhaserMix), "bare", ContainerKind::WaveshaperView, {}, {}, {}));
    auto* shaper = dynamic_cast<WaveshaperViewContainer*> (bare.get());
    ASSERT_NE (shaper, nullptr);
    placeFx (*shaper, 200, 200);
    drag (*shaper->window, { 10, 150 }, { 100, 10 });
    EXPECT_EQ (fx->plain (FxIndex::ShapeDrive), 0.0f);
    // Painted once before the marker path is checked, so the check covers the state after drawing.
    renderComponent (*shaper);
    EXPECT_TRUE (shaper->window->markerPath.isEmpty());

    std::unique_ptr<UIContainer> phaser (builder.build (fx->entryAt (FxIndex::PhaserMix), "phaser", ContainerKind::PhaserView,
                                                       { fx->entryAt (FxIndex::PhaserFrequency) }, {}, {}));
    ASSERT_NE (dynamic_cast<PhaserViewContainer*> (phaser.get()), nullptr);
    // The phaser needs its frequency as an extra parameter. The waveshaper accepts an empty list,
    // as above, but not the drive without the bias.
    EXPECT_THROW (builder.build (fx->entryAt (FxIndex::PhaserMix), "p", ContainerKind::PhaserView, {}, {}, {}), std::out_of_range);
    EXPECT_THROW (builder.build (fx->entryAt (FxIndex::PhaserMix), "s", ContainerKind::WaveshaperView, { fx->entryAt (FxIndex::ShapeDrive) }, {}, {}),
                  std::out_of_range);
}

TEST_F (WaveshaperViewTest, GreyedCurveFadesAndPicturesShowEveryType)
{
    // This colour has no red and nearly full blue, so blue is the channel compared below.
    view->setColour (0xff00b8f8);
    view->window->markerLevel = 0.5f;
    auto& w = *view->window;
    // Type 0 crosses the window's centre; probe that pixel.
    auto centreOf = [&] {
        const auto image = renderComponent (w, juce::Colours::black);
        // Three pixels right and three up stays on the line y = x that type 0 draws through the
        // middle of the square window.
        return image.getPixelAt (image.getWidth() / 2 + 3, image.getHeight() / 2 - 3);
    };
    const auto lit = centreOf();
    view->setGreyedOut (true);
    const auto greyedPixel = centreOf();
    EXPECT_GT (lit.getBlue(), greyedPixel.getBlue());
    // Greyed out means dimmer but still visible.
    EXPECT_GT (greyedPixel.getBlue(), 0x20);
    view->setGreyedOut (false);

    for (float height : { 400.0f, 500.0f, 750.0f })
    {
        editor->setEditorHeight (height);
        view->setBounds (editor->units (10), editor->units (10), editor->units (200), editor->units (200));
        for (int type = 0; type < 12; ++type)
        {
            w.shapeType = type;
            w.shapeAmount = 0.3f + 0.05f * (float) type;
            // Only type 3 is drawn with ripple; the others show their bare shape. Depth is set for
            // every type, so type 3's value does not carry over to type 4.
            w.rippleDepth = type == 3 ? 0.4f : 0.0f;
            w.rippleRate = 0.5f;
            w.markerLevel = 0.2f + 0.05f * (float) type;
            writeViewPicture (renderComponent (*view, juce::Colour (Palette::background)),
                              "waveshaper-" + juce::String ((int) height) + "-type" + juce::String (type));
        }
    }
}
