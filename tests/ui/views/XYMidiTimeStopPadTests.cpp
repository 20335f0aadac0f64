/*
 * Drives two kinds of XY pad with simulated mouse events and parameter changes, then checks
 * parameters, view state and rendered pixels. One pad stays put or springs to the centre, as a
 * hold parameter decides; the other raises a third parameter while pressed and clears it on
 * release. Mouse actions write parameters at once, but a change from the parameter side moves a
 * view only after deliver(), and refresh() stands for the editor's tick, so the order of these
 * calls is part of what is tested. X runs from 0 to 1 and Y from -10 to 10, growing upwards.
 */
#include "PadViewTestSupport.h"

#include "engine/dsp/AllocationCounter.h"

#include "ui/views/TimeStopPad.h"
#include "ui/views/XYMidiPad.h"

#include <thread>

namespace
{
// Builds no pad up front: each test makes its own, so it can choose whether a hold switch exists
// and set parameters before the pad attaches and reads them.
class XYMidiPadTest : public PadViewTest
{
protected:
    std::unique_ptr<XYMidiContainer> makePad (bool withHold)
    {
        return std::make_unique<XYMidiContainer> (pads->parameterAt (PadIndex::PadX), pads->parameterAt (PadIndex::PadY),
                                                  withHold ? pads->parameterAt (PadIndex::Hold) : nullptr, "midi");
    }
};

// The pad from makeContainer has the boolean Freeze as its third parameter; a test that needs
// another one builds a second pad through makePad.
class TimeStopPadTest : public ViewUnderTest<PadViewTest, TimeStopXYControlContainer, 200, 160>
{
protected:
    std::unique_ptr<TimeStopXYControlContainer> makeContainer() override
    {
        return makePad (PadIndex::Freeze);
    }
    // The index picks the parameter that a press drives. The axes are the same for each pad made
    // here, so two pads in one test move the same X and Y.
    std::unique_ptr<TimeStopXYControlContainer> makePad (int third)
    {
        return std::make_unique<TimeStopXYControlContainer> (pads->parameterAt (PadIndex::PadX), pads->parameterAt (PadIndex::PadY),
                                                             pads->parameterAt (third), "stop");
    }

    // The container under test under the name these tests know it by.
    std::unique_ptr<TimeStopXYControlContainer>& pad = ViewUnderTest::view;
};

// Runs from 0 for black to 765 for white and leaves alpha out. On this scale the limits in the
// tests read as near white (above 600) and nearly black (below 100).
int brightness (juce::Colour c)
{
    return (int) c.getRed() + c.getGreen() + c.getBlue();
}
} // namespace

TEST_F (XYMidiPadTest, HoldDecidesWhetherTheReleaseSpringsToTheCentre)
{
    auto pad = makePad (true);
    placePad (*pad, 200, 160);
    auto& v = *pad->view;
    // Sized by hand so that pixels turn into round fractions: (150, 25) in 200 x 100 is x = 0.75
    // and y = 1 - 0.25 = 0.75, which is 5 on -10 to 10.
    v.setSize (200, 100);
    EXPECT_TRUE (v.hold) << "the hold parameter starts on";

    v.mouseDown (left (v, { 150, 25 }));
    v.mouseUp (left (v, { 150, 25 }));
    EXPECT_FLOAT_EQ (pads->plain (PadIndex::PadX), 0.75f);
    EXPECT_FLOAT_EQ (pads->plain (PadIndex::PadY), 5.0f);

    // Switching hold off springs back as the change is delivered, through the parameter.
    pads->setPlain (PadIndex::Hold, 0.0f);
    deliver();
    EXPECT_FALSE (v.hold);
    EXPECT_FLOAT_EQ (pads->plain (PadIndex::PadX), 0.5f);
    EXPECT_FLOAT_EQ (pads->plain (PadIndex::PadY), 0.0f);
    EXPECT_TRUE (v.dirty);

    // With hold off, x = 20 / 200 = 0.1 lasts only while the button is down; the release writes
    // the centre to both axes.
    v.mouseDown (left (v, { 20, 90 }));
    EXPECT_FLOAT_EQ (pads->plain (PadIndex::PadX), 0.1f);
    v.mouseUp (left (v, { 20, 90 }));
    EXPECT_FLOAT_EQ (pads->plain (PadIndex::PadX), 0.5f) << "released without hold: mid-range";
    EXPECT_FLOAT_EQ (pads->plain (PadIndex::PadY), 0.0f);

    // Switching hold on changes nothing else.
    pads->setPlain (PadIndex::Hold, 1.0f);
    deliver();
    EXPECT_TRUE (v.hold);
    EXPECT_FLOAT_EQ (pads->plain (PadIndex::PadX), 0.5f);
}

TEST_F (XYMidiPadTest, AttachTakesTheHoldParameterAsItStands)
{
    struct Case
    {
        float normalised;
        bool hold;
    };
    // Rounding is half away from zero: exactly 0.5 counts as on.
    const Case cases[] = { { 0.0f, false }, { 0.5f, true }, { 1.0f, true } };
    for (const auto& c : cases)
    {
        // Off-centre values, set before the pad exists: attaching with hold off has to pull both
        // to the middle, attaching with hold on has to leave them. Each case needs a fresh pad,
        // because the hold value is picked up on attach.
        pads->setPlain (PadIndex::PadX, 0.9f);
        pads->setPlain (PadIndex::PadY, -7.0f);
        pads->host (PadIndex::Hold).setValueNotifyingHost (c.normalised);
        auto pad = makePad (true);
        placePad (*pad, 200, 160);
        EXPECT_EQ ((bool) pad->view->hold, c.hold) << c.normalised;
        EXPECT_FLOAT_EQ (pads->plain (PadIndex::PadX), c.hold ? 0.9f : 0.5f) << c.normalised;
        EXPECT_FLOAT_EQ (pads->plain (PadIndex::PadY), c.hold ? -7.0f : 0.0f) << c.normalised;
    }
}

TEST_F (XYMidiPadTest, WithoutAHoldParameterThePadHoldsForEver)
{
    auto pad = makePad (false);
    placePad (*pad, 200, 160);
    auto& v = *pad->view;
    v.setSize (200, 100);
    EXPECT_EQ (pad->holdButton, nullptr);
    // x = 40 / 200 = 0.2 and y = 1 - 0.75 = 0.25, which is -5. Both must outlast the release and
    // the later change of the hold parameter.
    v.mouseDown (left (v, { 40, 75 }));
    v.mouseUp (left (v, { 40, 75 }));
    EXPECT_FLOAT_EQ (pads->plain (PadIndex::PadX), 0.2f);
    EXPECT_FLOAT_EQ (pads->plain (PadIndex::PadY), -5.0f);
    pads->setPlain (PadIndex::Hold, 0.0f);
    deliver();
    EXPECT_FLOAT_EQ (pads->plain (PadIndex::PadX), 0.2f) << "no switch, no listener on the hold parameter";
    // No expectation follows these calls: they only have to get through while holdButton is null.
    pad->setGreyedOut (true);
    pad->setColour (0xffff6759);
    pad->resized();
}

TEST_F (XYMidiPadTest, SwitchSitsInTheBottomRightCornerAndFollowsGreyAndColour)
{
    auto pad = makePad (true);
    placePad (*pad, 200, 160);
    const auto content = pad->view->getBounds();
    const auto sw = pad->holdButton->getBounds();
    // Both rectangles are in the container's coordinates and can be compared directly. One pixel
    // of slack covers rounding.
    EXPECT_NEAR (sw.getRight(), content.getRight(), 1);
    EXPECT_NEAR (sw.getBottom(), content.getBottom(), 1);
    EXPECT_NEAR (sw.getWidth(), content.getWidth() / 10, 1);
    EXPECT_NEAR (sw.getHeight(), content.getHeight() * 15 / 100, 1);
    EXPECT_FALSE (pad->holdButton->showTitle);
    // A press there reaches the switch, which lies over the pad.
    EXPECT_EQ (pad->getComponentAt (sw.getCentre()), pad->holdButton->getComponentAt (sw.getCentre() - sw.getPosition()));

    pad->setGreyedOut (true);
    EXPECT_TRUE (pad->view->greyedOut);
    EXPECT_TRUE (pad->holdButton->greyedOut);
    pad->setColour (0xffff6759);
    EXPECT_EQ (pad->view->accentColour, juce::Colour (0xffff6759));
    EXPECT_EQ (pad->holdButton->accentColour, juce::Colour (0xffff6759));
}

TEST_F (XYMidiPadTest, HoldHeardOffTheMessageThreadSpringsBackAtTheNextTick)
{
    auto pad = makePad (true);
    placePad (*pad, 200, 160);
    pads->setPlain (PadIndex::PadX, 0.9f);
    std::thread automation ([&] { pads->setPlain (PadIndex::Hold, 0.0f); });
    // Joining first means the change is complete before X is read, so the unchanged 0.9 shows that
    // the spring was put off and not merely late.
    automation.join();
    EXPECT_FLOAT_EQ (pads->plain (PadIndex::PadX), 0.9f) << "not written from the automation thread";
    deliver();
    pad->refresh();
    EXPECT_FALSE (pad->view->hold);
    EXPECT_FLOAT_EQ (pads->plain (PadIndex::PadX), 0.5f);
}

TEST_F (XYMidiPadTest, ChangesOffTheMessageThreadAllocateNothing)
{
    // Under automation the tree reports changes on the audio thread: the axis and hold parameters
    // are marked there without building strings or allocating.
    auto pad = makePad (true);
    placePad (*pad, 200, 160);
    auto& padBindings = *viewBindings;
    // The look-ups by name are done here, outside the counted stretch, which covers the marking
    // alone.
    const int x = padBindings.indexOf ("PadX"), y = padBindings.indexOf ("PadY"), hold = padBindings.indexOf ("Hold"), other = padBindings.indexOf ("Cutoff");
    auto markOnAutomationThread = [&] (std::initializer_list<std::pair<int, float>> changes)
    {
        // Starts at -1, so the expected 0 can only come from the counter.
        long allocations = -1;
        std::thread automation ([&] {
            // Lives inside the thread's body, so that whatever starting the thread allocates stays
            // out of the count.
            ScopedAllocationCounter counter;
            for (const auto& [index, value] : changes)
                padBindings.markChanged (index, value);
            allocations = counter.count();
        });
        automation.join();
        return allocations;
    };

    // No parameter is set here: the marks carry the values. Once delivered, -5 on -10 to 10 shows
    // as (-5 + 10) / 20 = 0.25. Cutoff is not one of this pad's parameters and goes along to cover
    // that path as well.
    EXPECT_EQ (markOnAutomationThread ({ { x, 0.75f }, { y, -5.0f }, { other, 1.0f } }), 0);
    deliver();
    EXPECT_FLOAT_EQ (pad->view->xPosition, 0.75f);
    EXPECT_FLOAT_EQ (pad->view->yPosition, 0.25f);

    EXPECT_EQ (markOnAutomationThread ({ { hold, 0.0f } }), 0);
    EXPECT_TRUE (pad->view->hold) << "nothing changes before the editor's tick";
    deliver();
    pad->refresh();
    EXPECT_FALSE (pad->view->hold) << "the hold change arrives at the next tick";
}

TEST_F (XYMidiPadTest, PicturesAtThreeSizesWithThePuck)
{
    auto pad = makePad (true);
    placePad (*pad, 200, 160);
    for (float height : { 400.0f, 500.0f, 750.0f })
    {
        // The height has to come first, because the bounds below are converted from design units
        // for the current editor height.
        editor->setEditorHeight (height);
        pad->setBounds (editor->units (10), editor->units (10), editor->units (200), editor->units (160));
        auto& v = *pad->view;
        // Hold starts on, so the release leaves the puck at this point and the picture can be
        // searched for it.
        v.mouseDown (left (v, { v.getWidth() * 0.3f, v.getHeight() * 0.4f }));
        v.mouseUp (left (v, { v.getWidth() * 0.3f, v.getHeight() * 0.4f }));
        const auto image = renderComponent (*pad, juce::Colour (Palette::background));
        writePadPicture (image, "xymidi-" + juce::String ((int) height));
        // The image shows the whole container, so the view's position inside it is added to the
        // puck's point inside the view.
        const auto centre = v.getBounds().getPosition() + juce::Point<int> ((int) (v.getWidth() * 0.3f), (int) (v.getHeight() * 0.4f));
        EXPECT_EQ (image.getPixelAt (centre.x, centre.y).getBlue(), juce::Colour (Palette::accentBlue).getBlue()) << "puck after release";
    }
}

TEST_F (TimeStopPadTest, PressSetsTheThirdParameterAndReleaseClearsItKeepingTheAxes)
{
    auto& v = *pad->view;
    v.setSize (200, 100);
    // Pending changes go out before the history is cleared, so that the gesture below is the only
    // step an undo can find.
    flush();
    pads->undoManager.clearUndoHistory();

    v.mouseDown (left (v, { 50, 25 }));
    EXPECT_FLOAT_EQ (pads->plain (PadIndex::Freeze), 1.0f) << "a boolean third parameter works";
    EXPECT_FLOAT_EQ (pads->plain (PadIndex::PadX), 0.25f);
    EXPECT_FLOAT_EQ (pads->plain (PadIndex::PadY), 5.0f);
    deliver();
    EXPECT_TRUE (v.dirty) << "the bindings deliver the third parameter";
    renderComponent (v);
    // The sum is 1512.5 and the label drops the half. It is read after a render, so the text
    // belongs to the picture just drawn.
    EXPECT_EQ (v.timeLabel->getText(), "1512ms") << "0.75 x 1950 + 50";
    // The bottom edge is y = 0, the short end of the time range: 0 x 1950 + 50 = 50 ms.
    v.mouseDrag (left (v, { 150, 100 }));
    renderComponent (v);
    EXPECT_EQ (v.timeLabel->getText(), "50ms");

    v.mouseUp (left (v, { 150, 100 }));
    EXPECT_FLOAT_EQ (pads->plain (PadIndex::Freeze), 0.0f);
    EXPECT_FLOAT_EQ (pads->plain (PadIndex::PadX), 0.75f) << "the axes keep the last drag";
    EXPECT_FLOAT_EQ (pads->plain (PadIndex::PadY), -10.0f);
    // Here the drawing and the values part: the view's point returns to 0 while the parameters
    // keep 0.75 and -10.
    EXPECT_FLOAT_EQ (v.xPosition, 0.0f);
    // The drag's own writes arrive after the release: the drawing stays at rest.
    deliver();
    pad->refresh();
    EXPECT_FLOAT_EQ (v.xPosition, 0.0f);
    EXPECT_FLOAT_EQ (v.yPosition, 0.0f);
    renderComponent (v);
    EXPECT_TRUE (v.timeLabel->getText().isEmpty());

    flush();
    pads->undoManager.undo();
    flush();
    // 0.25 is both the starting value of X and what the press wrote, so it takes the empty history
    // below to tell one step from two.
    EXPECT_FLOAT_EQ (pads->plain (PadIndex::PadX), 0.25f);
    EXPECT_FALSE (pads->undoManager.canUndo()) << "one step for press, drag and release";

    // The right button does nothing in the view and opens the value editor with the axes.
    v.mouseDown (right (v, { 50, 50 }));
    EXPECT_FLOAT_EQ (pads->plain (PadIndex::Freeze), 0.0f);
    rightClick (v);
    ASSERT_EQ (editor->requests.size(), 1u);
    EXPECT_EQ (editor->requests[0].size(), 2u);
}

TEST_F (TimeStopPadTest, SquareGrowsAndTheBoxShowsOnlyAtExactlyOne)
{
    auto& v = *pad->view;
    v.setSize (300, 200);
    auto squareEdge = [&] {
        // Bright pixels along the middle row, left of the centre.
        const auto image = renderComponent (v, juce::Colours::black);
        // Walks left from the centre until a pixel is no longer near white, which gives half the
        // square's side in pixels.
        int x = 150;
        while (x > 0 && brightness (image.getPixelAt (x - 1, 100)) > 600)
            --x;
        return 150 - x;
    };
    const int small = squareEdge();
    // At rest the side is the view's height divided by 3.6, so half of it is about 27.8 pixels.
    // With the third parameter at 1 the divisor is 3.4, which gives about 29.4.
    EXPECT_NEAR (small, 200.0f / 3.6f / 2.0f, 1.5f);

    // A float third parameter driven by automation: between 0 and 1 it shows the time, no box.
    auto amountPad = makePad (PadIndex::Amount);
    placePad (*amountPad, 200, 160);
    auto& a = *amountPad->view;
    a.setSize (300, 200);
    // The point is set on the view directly, because a press would drive the third parameter
    // itself. y = 1 is the long end: 1950 + 50 = 2000 ms.
    a.yPosition = 1.0f;
    a.xPosition = 1.0f;
    pads->setPlain (PadIndex::Amount, 0.5f);
    auto half = renderComponent (a, juce::Colours::black);
    EXPECT_EQ (a.timeLabel->getText(), "2000ms");
    // A point on the box's right edge at half its height; the box is measured upwards from the
    // bottom of the 200 pixel high view.
    const int bx = (int) (a.boxMargin + a.boxWidth), by = (int) (200 - a.boxMargin - a.boxHeight / 2);
    EXPECT_LT (brightness (half.getPixelAt (bx, by)), 100) << "no box edge";
    // There is no deliver() between setting the parameter and rendering: the picture has to follow
    // the value as it stands.
    pads->setPlain (PadIndex::Amount, 1.0f);
    auto full = renderComponent (a, juce::Colours::black);
    EXPECT_GT (brightness (full.getPixelAt (bx, by)), 300) << "the box's right edge";

    pads->setPlain (PadIndex::Freeze, 1.0f);
    EXPECT_NEAR (squareEdge(), 200.0f / 3.4f / 2.0f, 1.5f);
}

TEST_F (TimeStopPadTest, PulsingRepaintsEveryTickAndAWedgeHidesPartOfTheRing)
{
    auto& v = *pad->view;
    v.setSize (200, 200);
    auto& repaints = countRepaints();
    pad->refresh();
    EXPECT_EQ (repaints.count, 0);
    EXPECT_EQ (v.pulseCounter, 0);
    // The counter moves one step per refresh only while this is set, so an idle pad asks for no
    // repaints.
    v.pulsing = true;
    for (int i = 0; i < 3; ++i)
        pad->refresh();
    EXPECT_EQ (v.pulseCounter, 3);
    EXPECT_GE (repaints.count, 3);
    v.pulsing = false;

    // The ring's thick part sits just left of 12 o'clock: a quarter wedge (12 to 3 o'clock) hides it.
    const int x = 100 - 5, y = (int) (200 * 0.1f);
    const auto whole = renderComponent (v, juce::Colours::black);
    EXPECT_GT (whole.getPixelAt (x, y).getBlue(), 0xc0);
    v.wedgeFraction = 0.25f;
    const auto quarter = renderComponent (v, juce::Colours::black);
    EXPECT_LT (quarter.getPixelAt (x, y).getBlue(), 0x20);
    // 0.387 x 200 x 0.7071 is 54.7, cut to 54, so this looks at pixel (154, 46), 45 degrees up and
    // right of the centre. It has to stay lit with the wedge on.
    EXPECT_GT (quarter.getPixelAt (100 + (int) (0.387f * 200 * 0.7071f), 100 - (int) (0.387f * 200 * 0.7071f)).getBlue(), 0xc0) << "half past one";
}

TEST_F (TimeStopPadTest, RingPassesItsTellingPointsAndTapersToNothing)
{
    const auto ring = TimeStopXYControlView::makeRingPath();
    // Points on the inner and outer edge, in a square of about 100 x 100. The gap between the
    // edges grows clockwise: about 4.2 at 3 o'clock, 8.2 at 6, 12.7 at 9 and 16.4 on reaching 12.
    // The point at y = 12.08 lies midway between the two edges there.
    const juce::Point<float> outline[] = { { 49.8f, 20.27f }, { 16.87f, 50.24f }, { 49.8f, 84.28f }, { 86.94f, 50.23f }, { 49.81f, 12.08f },
                                           { 91.14f, 50.23f }, { 49.79f, 92.46f }, { 4.22f, 50.23f }, { 49.76f, 3.9f } };
    juce::Point<float> nearest;
    for (const auto& p : outline)
    {
        // The return value, a distance along the path, is not needed; the point itself comes back
        // through nearest.
        ring.getNearestPoint (p, nearest);
        EXPECT_LT (nearest.getDistanceFrom (p), 0.6f) << p.toString();
    }
    // Thick just left of 12 o'clock, thin just right of it; the middle is empty.
    EXPECT_TRUE (ring.contains (45.0f, 10.0f));
    EXPECT_TRUE (ring.contains (47.0f, 22.0f) || ring.contains (47.0f, 18.0f));
    EXPECT_FALSE (ring.contains (55.0f, 6.0f));
    EXPECT_FALSE (ring.contains (50.0f, 50.0f));
    EXPECT_TRUE (ring.contains (8.0f, 50.0f)) << "9 o'clock, between the edges";
}

TEST_F (TimeStopPadTest, PicturesAtThreeSizesIdleAndPressed)
{
    for (float height : { 400.0f, 500.0f, 750.0f })
    {
        editor->setEditorHeight (height);
        pad->setBounds (editor->units (10), editor->units (10), editor->units (200), editor->units (160));
        auto& v = *pad->view;
        pad->refresh();
        writePadPicture (renderComponent (*pad, juce::Colour (Palette::background)), "timestop-idle-" + juce::String ((int) height));
        v.mouseDown (left (v, { v.getWidth() * 0.8f, v.getHeight() * 0.3f }));
        pad->refresh();
        writePadPicture (renderComponent (*pad, juce::Colour (Palette::background)), "timestop-pressed-" + juce::String ((int) height));
        // The release puts the pad back at rest, so that the next size starts with a true idle
        // picture. Nothing is asserted in this test; the pictures are its result.
        v.mouseUp (left (v, { v.getWidth() * 0.8f, v.getHeight() * 0.3f }));
    }
}
