/*
 * Drives linear sliders and knobs as a host and a user would, and checks their layout, their
 * writes to the parameter and their repaints. Mouse events go straight into the slider's handlers
 * and come out as plain values and undo steps. Host changes travel the other way and reach the
 * slider on deliver(). Modulation and activity values are stored in a display slot, which
 * refresh() reads into the look-and-feel or the activity level. The fixture's processor and editor
 * are shared within a test, so stored flags, slots and recorded requests carry over from one step
 * to the next.
 */
#include "ContainerTestSupport.h"

#include "ui/framework/SliderContainer.h"
#include "ui/framework/look/DesignFont.h"
#include "support/WindowPixels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace
{
// Adds mouse gestures to the common container fixture. They call the slider's handlers directly,
// so a test needs neither a real pointer nor a window with focus.
class SliderTest : public ContainerTest
{
protected:
    // Builds one event at position now for a gesture that was pressed at down. The target is both
    // the event's component and its originator, so the positions are in the target's own
    // coordinates.
    juce::MouseEvent drag (juce::Component& target, juce::Point<float> down, juce::Point<float> now, bool dragged,
                           juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
    {
        // Each event is stamped 100 ms after the one before it, so a run of events has strictly
        // rising times that do not depend on the machine's clock.
        const auto time = juce::Time (1700000000000LL + (++eventCounter) * 100);
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), now, mods, juce::MouseInputSource::defaultPressure, 0.0f,
                                 0.0f, 0.0f, 0.0f, &target, &target, time, down, time, 1, dragged);
    }

    // Drags the control upwards by dy pixels through its own handlers.
    void dragUp (juce::Slider& slider, float dy, juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
    {
        // Starting from the centre leaves room on both sides, and y grows downwards, so an upward
        // drag subtracts dy. For dy = 40 the pointer is pressed at the centre, moves to 20 and
        // then 40 pixels above it, and is released there.
        const auto start = slider.getLocalBounds().getCentre().toFloat();
        const auto end = start.translated (0.0f, -dy);
        slider.mouseDown (drag (slider, start, start, false, mods));
        // The drag takes two moves rather than one, so a control that opened an undo step for each
        // move would be caught by the tests that expect a single step.
        slider.mouseDrag (drag (slider, start, start.translated (0.0f, -dy / 2), true, mods));
        slider.mouseDrag (drag (slider, start, end, true, mods));
        slider.mouseUp (drag (slider, start, end, true, mods));
    }
};
} // namespace

TEST_F (SliderTest, KnobFillsTheAreaBelowTheTitleAndASliderKeepsItsMargins)
{
    KnobContainer knob (processor->parameterAt (TestIndex::Drive), "drive", {});
    SliderContainer slider (processor->parameterAt (TestIndex::Mix), "mix", {});
    place (knob, 90, 110);
    place (slider, 60, 200, 120);
    // The knob has no margins around it: it takes the full width, and the height from the title
    // down to the bottom edge, cut to whole pixels.
    const float title = knob.getTitleHeight();
    EXPECT_EQ (knob.slider->getBounds(), juce::Rectangle<int> (0, (int) title, knob.getWidth(), (int) ((float) knob.getHeight() - title)));

    // The linear slider is inset by m at the left and right and by 2m above and below, with the
    // title on top of that.
    const float m = 0.5f * getDoubleMargin (editor->metrics);
    const int w = (int) ((float) slider.getWidth() - 2 * m);
    // The height is cut to whole pixels twice, and the order matters. With a height of 200, 4m =
    // 10.5 and a title of 14.2, 189.5 becomes 189 and then 174.8 becomes 174, while a single cut
    // of 175.3 would give 175.
    const int h = (int) ((float) (int) ((float) slider.getHeight() - 4 * m) - title);
    EXPECT_EQ (slider.slider->getBounds(), juce::Rectangle<int> ((slider.getWidth() - w) / 2, (int) (title + 2 * m), w, h));
}

TEST_F (SliderTest, DragAndWheelChangeTheHostValueInOneUndoStepEach)
{
    struct Case
    {
        const char* what;
        bool knob;
    };
    for (const Case c : { Case { "slider", false }, Case { "knob", true } })
    {
        // Held through the base class, so that the same steps run on both kinds of control.
        std::unique_ptr<SliderContainer> control;
        if (c.knob)
            control = std::make_unique<KnobContainer> (processor->parameterAt (TestIndex::Mix), "mix", std::vector<std::string>());
        else
            control = std::make_unique<SliderContainer> (processor->parameterAt (TestIndex::Mix), "mix", std::vector<std::string>());
        place (*control, 90, 200);
        // Starting at 50 leaves room above, so that first the drag and then the wheel can raise
        // the value.
        processor->setPlain (TestIndex::Mix, 50.0f);
        pump();

        // A press, two moves and a release have to be grouped into one gesture. One undo then
        // takes back the whole drag, not just its last move.
        EXPECT_EQ (undoStepsOf ([&] { dragUp (*control->slider, 40.0f); }), 1) << c.what;
        EXPECT_GT (processor->plain (TestIndex::Mix), 50.0f) << c.what;

        const float afterDrag = processor->plain (TestIndex::Mix);
        // The wheel event carries no button modifier, because JUCE's slider ignores the wheel
        // while a mouse button is down. A wheel turn has no press or release to bracket it, yet it
        // must still make exactly one undo step.
        EXPECT_EQ (undoStepsOf ([&] {
                       const auto centre = control->slider->getLocalBounds().getCentre().toFloat();
                       juce::MouseWheelDetails wheel { 0.0f, 0.5f, false, false, false };
                       control->slider->mouseWheelMove (drag (*control->slider, centre, centre, false, {}), wheel);
                   }),
                   1)
            << c.what;
        // The strict comparison also relies on the drag having stopped short of the top of the
        // range; at the end there would be nothing left for the wheel to add.
        EXPECT_GT (processor->plain (TestIndex::Mix), afterDrag) << c.what;

        // The right button moves nothing and asks for the value editor.
        const float before = processor->plain (TestIndex::Mix);
        // The editor is shared by both cases, so requests left from the slider would otherwise be
        // counted for the knob. From here on the count covers the right-button drag and the right
        // click together, and they must make one request between them.
        editor->requests.clear();
        dragUp (*control->slider, 40.0f, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
        EXPECT_EQ (processor->plain (TestIndex::Mix), before) << c.what;
        rightClick (*control->slider);
        ASSERT_EQ (editor->requests.size(), 1u) << c.what;
        // The request shows the title in capitals, though the control was given "mix".
        EXPECT_EQ (editor->requests[0][0].title, "MIX");
        EXPECT_EQ (editor->requests[0][0].parameter, processor->parameterAt (TestIndex::Mix));
    }
}

TEST_F (SliderTest, HostChangesFromAnotherThreadReachTheControl)
{
    KnobContainer knob (processor->parameterAt (TestIndex::Mix), "mix", {});
    place (knob, 90, 110);
    // The thread is joined before anything is checked, so the write is certainly over. What the
    // checks below see is then a matter of delivery, not of timing.
    std::thread automation ([this] { processor->setPlain (TestIndex::Mix, 80.0f); });
    automation.join();
    pump();
    EXPECT_FALSE (std::abs (knob.slider->getValue() - 80.0) < 1e-3) << "the other thread only marks the change";
    // Delivery alone moves the knob; the parameter's value does not wait for a refresh(), unlike
    // the modulation value in the tests below.
    deliver();
    EXPECT_NEAR (knob.slider->getValue(), 80.0, 1e-3);
}

TEST_F (SliderTest, ModulationDisplayRepaintsOnlyOnANewValue)
{
    // Drive has a display slot and Shape has none. needsRefresh follows from that, so a control
    // with nothing to poll can be left out of the periodic refresh.
    KnobContainer knob (processor->parameterAt (TestIndex::Drive), "drive", {});
    SliderContainer noSlot (processor->parameterAt (TestIndex::Shape), "shape", { "Hard", "Soft", "Fold", "Wrap" });
    place (knob, 90, 110);
    place (noSlot, 60, 200, 120);
    EXPECT_TRUE (knob.needsRefresh);
    EXPECT_FALSE (noSlot.needsRefresh) << "no display slot, nothing to poll";
    EXPECT_NE (knob.binding, nullptr);

    auto* slot = processor->slot (TestIndex::Drive);
    // The modulation display has two inputs, both stored here as a kernel would: a flag that says
    // the parameter is modulated, and the slot with the position to show.
    processor->testKernel().modulatedFlags[TestIndex::Drive]->store (1);
    slot->store (0.6f);

    // Counting starts only now, after the controls were placed, so the repaints caused by laying
    // them out are not included. The count runs on to the end of the test: 1 for 0.6, 2 after NaN,
    // 3 for 0.6 again.
    auto& repaints = countRepaints();
    deliver();
    knob.refresh();
    EXPECT_EQ (repaints.count, 1);
    EXPECT_TRUE (knob.lookAndFeel.modulated);
    EXPECT_EQ (knob.lookAndFeel.modulationValue, 0.6f);
    // Two more ticks with the same 0.6 in the slot must leave the count at 1.
    deliver();
    knob.refresh();
    deliver();
    knob.refresh();
    EXPECT_EQ (repaints.count, 1);

    // A kernel that keeps publishing NaN shows it once, not on every tick.
    slot->store (std::numeric_limits<float>::quiet_NaN());
    // NaN compares unequal even to itself, so a plain "has it changed" comparison would repaint on
    // each of these three ticks and bring the count to 4 instead of 2.
    deliver();
    knob.refresh();
    deliver();
    knob.refresh();
    deliver();
    knob.refresh();
    EXPECT_EQ (repaints.count, 2);
    slot->store (0.6f);
    deliver();
    knob.refresh();
    EXPECT_EQ (repaints.count, 3);

    // With the display switched off, the new 0.7 in the slot must not cause a repaint, so the
    // count stays at 3.
    knob.showsModulation = false;
    slot->store (0.7f);
    deliver();
    knob.refresh();
    EXPECT_EQ (repaints.count, 3);
}

// A moving modulation mark repaints its own strip of the control (the ring of a knob), never
// the title, and every pixel that changes lies inside what was repainted.
TEST_F (SliderTest, AModulationChangeRepaintsOnlyTheMarksArea)
{
    // All three controls show Drive, so one flag and one slot feed them all. The horizontal one
    // gets its style before it is placed, so that it is laid out and drawn lying from the start.
    KnobContainer knob (processor->parameterAt (TestIndex::Drive), "drive", {});
    SliderContainer upright (processor->parameterAt (TestIndex::Drive), "drive", {});
    SliderContainer lying (processor->parameterAt (TestIndex::Drive), "drive", {});
    lying.slider->setSliderStyle (juce::Slider::LinearHorizontal);
    place (knob, 90, 110);
    place (upright, 60, 200, 120);
    place (lying, 200, 60, 200);
    processor->testKernel().modulatedFlags[TestIndex::Drive]->store (1);
    auto* slot = processor->slot (TestIndex::Drive);

    // A knob's ring spans most of the control, hence its generous share. A linear slider's mark
    // needs only a strip: for a control of 60 by 200 pixels, 0.25 allows 3000 of the 12000.
    const struct
    {
        const char* what;
        SliderContainer* control;
        // The most of the control's area the repaint may take.
        float share;
    } cases[] { { "knob", &knob, 0.9f }, { "upright slider", &upright, 0.25f }, { "lying slider", &lying, 0.25f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const juce::Colour background (0xff202020);
        // A long move up, a long move down, and a step of 0.0001 that is too small to count on a
        // visible change but must still ask for a repaint.
        for (const auto& [from, to] : { std::pair { 0.1f, 0.8f }, std::pair { 0.8f, 0.3f }, std::pair { 0.3f, 0.3001f } })
        {
            // The control first settles on the starting position, so that the picture taken before
            // the change shows the mark there and the recorded repaints belong to the one move.
            slot->store (from);
            deliver();
            c.control->refresh();
            const auto before = renderComponent (*c.control, background);
            // C++17 does not let a lambda capture a structured binding, so the value is copied
            // into target.
            const auto areas = repaintsOf (*c.control, [&, target = to]
                                           {
                                               slot->store (target);
                                               deliver();
                                               c.control->refresh();
                                           });
            const auto after = renderComponent (*c.control, background);
            EXPECT_EQ (pixelsChangedOutside (before, after, areas), 0) << from << " to " << to;
            // Only the long moves are sure to change pixels. With an empty list of areas the
            // helper counts every changed pixel, which shows that the check above did not pass
            // merely because no mark was drawn.
            if (to - from > 0.1f || from - to > 0.1f)
            {
                EXPECT_GT (pixelsChangedOutside (before, after, {}), 0) << "the mark is drawn and moves";
            }
            // An empty list would pass both the area limit and the title check below, so it has to
            // stop the test here.
            ASSERT_FALSE (areas.isEmpty());
            int area = 0;
            for (const auto& r : areas)
                area += r.getWidth() * r.getHeight();
            // Adding up the single rectangles measures what is really repainted; their common
            // bounds could be far larger. If two of them overlapped, the sum would only come out
            // too high, so the limit still holds.
            EXPECT_LE ((float) area, c.share * (float) (c.control->getWidth() * c.control->getHeight())) << areas.getBounds().toString();
            const juce::Rectangle<int> title (0, 0, c.control->getWidth(), (int) c.control->getTitleHeight());
            EXPECT_FALSE (areas.intersects (title)) << areas.getBounds().toString();
        }
    }
}

// A linear slider's mark that moves repaints the strip it can cover and nothing else of the
// control: every changed pixel lies inside, when the mark moves a little, crosses the value
// position, appears and goes.
TEST_F (SliderTest, AMovingMarkRepaintsEveryPixelItChanges)
{
    SliderContainer upright (processor->parameterAt (TestIndex::Drive), "drive", {});
    SliderContainer lying (processor->parameterAt (TestIndex::Drive), "drive", {});
    lying.slider->setSliderStyle (juce::Slider::LinearHorizontal);
    place (upright, 60, 200, 120);
    place (lying, 200, 60, 200);
    auto* flag = processor->testKernel().modulatedFlags[TestIndex::Drive];
    auto* slot = processor->slot (TestIndex::Drive);
    const juce::Colour background (0xff202020);

    // Each case stores its own starting flag and position, so the cases do not depend on their
    // order. When the mark goes, the slot moves to 0.70 as well, but the pixels to repaint are
    // those at 0.94, where the mark was last drawn.
    const struct
    {
        const char* what;
        float from, to;
        bool shownBefore, shownAfter;
    } cases[] { { "a small move", 0.60f, 0.62f, true, true },
                { "across the value position", 0.05f, 0.95f, true, true },
                { "back a little", 0.95f, 0.94f, true, true },
                { "the mark goes", 0.94f, 0.70f, true, false },
                { "the mark comes back", 0.70f, 0.72f, false, true } };
    for (auto* control : { &upright, &lying })
    {
        SCOPED_TRACE (control == &lying ? "lying" : "upright");
        const bool horizontal = control == &lying;
        // The size of the slider at right angles to its track: the height of a lying one, the
        // width of an upright one.
        const float across = (float) (horizontal ? control->slider->getHeight() : control->slider->getWidth());
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            flag->store (c.shownBefore ? 1 : 0);
            slot->store (c.from);
            // No deliver() is needed in this test: refresh() by itself reads the flag and the
            // slot.
            control->refresh();
            const auto before = renderComponent (*control, background);
            const auto areas = repaintsOf (*control, [&]
                                           {
                                               flag->store (c.shownAfter ? 1 : 0);
                                               slot->store (c.to);
                                               control->refresh();
                                           });
            const auto after = renderComponent (*control, background);
            // If the picture did not change at all, the next check would pass without proving
            // anything.
            ASSERT_GT (pixelsChangedOutside (before, after, {}), 0) << "the mark changed";
            EXPECT_EQ (pixelsChangedOutside (before, after, areas), 0);
            // Across the track only the mark's strip, not the title or the rest of the control.
            const auto bounds = areas.getBounds();
            // The strip may be a tenth of the slider's cross size plus 4 pixels for rounding and
            // smoothed edges: for a slider 40 pixels wide, 8 pixels.
            EXPECT_LE ((float) (horizontal ? bounds.getHeight() : bounds.getWidth()), 0.1f * across + 4.0f) << bounds.toString();
        }
    }
}

// On screen a slider paints only what was asked for since it last painted, often after several
// refreshes: a picture kept that way, over a run of mark moves (small steps, a jump across the
// value position and its text, a mark that goes and comes back), stays the slider's whole picture
// at every paint, and a mark that keeps moving asks for little more than the stretch it moved.
TEST_F (SliderTest, AMarkRepaintedWhereAskedStaysTheWholePictureOverManyMoves)
{
    // The value is set further down without notification, so the slider's listeners hear nothing
    // of it. It is only there to place the thumb and its text in the path of the marks.
    SliderContainer upright (processor->parameterAt (TestIndex::Drive), "drive", {});
    SliderContainer lying (processor->parameterAt (TestIndex::Drive), "drive", {});
    lying.slider->setSliderStyle (juce::Slider::LinearHorizontal);
    place (upright, 60, 200, 120);
    place (lying, 200, 60, 200);
    // The value sits low on the track, so that marks cross it and the value text beside it.
    for (auto* control : { &upright, &lying })
        control->slider->setValue (control->slider->getMinimum() + 0.3 * (control->slider->getMaximum() - control->slider->getMinimum()),
                                   juce::dontSendNotification);
    auto* flag = processor->testKernel().modulatedFlags[TestIndex::Drive];
    auto* slot = processor->slot (TestIndex::Drive);
    const juce::Colour background (0xff202020);

    struct Step
    {
        float at;
        bool shown;
    };
    // Each frame is the refreshes between two paints.
    const std::vector<std::vector<Step>> frames { { { 0.50f, true } },
                                                  { { 0.52f, true }, { 0.55f, true } },
                                                  { { 0.10f, true } },
                                                  { { 0.90f, true }, { 0.20f, true }, { 0.33f, true } },
                                                  { { 0.31f, true } },
                                                  { { 0.60f, false } },
                                                  { { 0.65f, true }, { 0.64f, true } },
                                                  { { 0.05f, true }, { 0.06f, false }, { 0.70f, true } } };
    for (auto* control : { &upright, &lying })
    {
        SCOPED_TRACE (control == &lying ? "lying" : "upright");
        const bool horizontal = control == &lying;
        // The kept picture starts out complete, with the mark at 0.4. From here on it is changed
        // only inside the areas the control asks for.
        flag->store (1);
        slot->store (0.4f);
        control->refresh();
        auto screen = renderComponent (*control, background);
        int frameIndex = 0;
        for (const auto& frame : frames)
        {
            SCOPED_TRACE (frameIndex++);
            // Areas from all refreshes of a frame add up. In the frame 0.90, 0.20, 0.33 the
            // picture still shows the mark at 0.10 from the frame before, so both 0.10 and 0.33
            // must be covered. A control that cleared only the position of its last refresh would
            // leave the mark at 0.10 behind.
            const auto areas = repaintsOf (*control, [&]
                                           {
                                               for (const auto& step : frame)
                                               {
                                                   flag->store (step.shown ? 1 : 0);
                                                   slot->store (step.at);
                                                   control->refresh();
                                               }
                                           });
            {
                // As a window repaints: the control painted anew, clipped to what it asked for.
                juce::Graphics g (screen);
                // The call returns false when nothing is left to paint, and the picture then stays
                // as it was.
                if (g.reduceClipRegion (areas))
                {
                    // The old picture is wiped inside the clip first; otherwise the previous mark
                    // would show through wherever the control paints nothing or paints
                    // translucently.
                    g.fillAll (background);
                    control->paintEntireComponent (g, false);
                }
            }
            const auto whole = renderComponent (*control, background);
            // A fill cut by a clip edge may round a pixel's smoothing a level or two apart; a
            // stale mark or a text left in another colour differs by far more.
            EXPECT_EQ (differingRgbPixels (screen, whole, 3), 0);
            // The next frame starts from the full picture, so the tolerated rounding differences
            // cannot add up over the frames.
            screen = whole;
        }

        // Two small steps of a shown mark ask for a few pixels along the track, not the strip.
        flag->store (1);
        slot->store (0.50f);
        control->refresh();
        const auto areas = repaintsOf (*control, [&]
                                       {
                                           slot->store (0.51f);
                                           control->refresh();
                                           slot->store (0.52f);
                                           control->refresh();
                                       });
        const auto bounds = areas.getBounds();
        const float along = (float) (horizontal ? control->slider->getWidth() : control->slider->getHeight());
        // The limit is the distance moved, 0.02 of the track, plus 4 pixels for the mark's own
        // thickness and rounding. On a track of 150 pixels that is 7 pixels.
        EXPECT_LE ((float) (horizontal ? bounds.getWidth() : bounds.getHeight()), 0.02f * along + 4.0f) << bounds.toString();
    }
}

// A published position outside the control's range is shown at its end; one that is not finite
// shows no mark, and painting stays sound either way.
TEST_F (SliderTest, ModulationOutsideTheRangeOrNotFiniteStaysOnTheControl)
{
    KnobContainer knob (processor->parameterAt (TestIndex::Drive), "drive", {});
    SliderContainer slider (processor->parameterAt (TestIndex::Drive), "drive", {});
    place (knob, 90, 110);
    place (slider, 60, 200, 120);
    processor->testKernel().modulatedFlags[TestIndex::Drive]->store (1);
    auto* slot = processor->slot (TestIndex::Drive);

    // Finite positions are clamped to 0...1, so 1.7 shows as 1 and -0.4 as 0. NaN and both
    // infinities clear the mark and leave the shown value at 0. The last case, 0.25, proves that a
    // mark comes back after them.
    const struct
    {
        float published;
        bool marked;
        float shown;
    } cases[] { { 1.7f, true, 1.0f }, { -0.4f, true, 0.0f }, { std::nanf (""), false, 0.0f }, { INFINITY, false, 0.0f }, { -INFINITY, false, 0.0f }, { 0.25f, true, 0.25f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.published);
        slot->store (c.published);
        // The cast gives both entries of the list the same pointer type, without which the loop's
        // list would not compile.
        for (SliderContainer* control : { (SliderContainer*) &knob, &slider })
        {
            deliver();
            control->refresh();
            EXPECT_EQ (control->lookAndFeel.modulated, c.marked);
            EXPECT_EQ (control->lookAndFeel.modulationValue, c.shown);
        }
        // The picture is not examined; painting both controls with this position just has to run
        // through.
        renderComponent (*editor);
    }

    // A slot stuck at NaN repaints once, not on every tick.
    slot->store (std::nanf (""));
    deliver();
    knob.refresh();
    // The first refresh with NaN is done before counting starts, which is why 0 is expected here
    // and not 1.
    auto& repaints = countRepaints();
    deliver();
    knob.refresh();
    deliver();
    knob.refresh();
    EXPECT_EQ (repaints.count, 0);
}

// A published value lights the dot at that level, and each refresh without a new value takes it
// one step down until it is dark.
TEST_F (SliderTest, ActivityDotFlashesOncePerPublishedValueAndFades)
{
    KnobContainer knob (processor->parameterAt (TestIndex::Drive), "drive", {});
    knob.activityParameter = static_cast<ParameterUI*> (processor->entryAt (TestIndex::Activity));
    place (knob, 90, 110);
    auto* slot = processor->slot (TestIndex::Activity);
    // The activity parameter was set before the knob was placed; by now the knob must have found
    // the slot that belongs to it.
    ASSERT_EQ (knob.activitySlot, slot);

    slot->store (1.0f);
    // The fade starts gently and speeds up: the first step takes off 0.04, the next 0.07, and the
    // one from 0.3948 to 0.1596 about 0.235. The eighth refresh ends at exactly 0.
    const float expected[] = { 1.0f, 0.96f, 0.8899f, 0.7753f, 0.6075f, 0.3948f, 0.1596f, 0.0f };
    for (int tick = 0; tick < 8; ++tick)
    {
        deliver();
        knob.refresh();
        EXPECT_NEAR (knob.activityLevel, expected[tick], 1e-3f) << tick;
        // Reading the slot also empties it. If the 1.0 stayed there, every tick would light the
        // dot anew and it would never fade.
        EXPECT_EQ (slot->load(), 0.0f);
    }
    auto& repaints = countRepaints();
    deliver();
    knob.refresh();
    EXPECT_EQ (repaints.count, 0) << "a dark dot with nothing new repaints nothing";

    slot->store (1.0f);
    deliver();
    knob.refresh();
    deliver();
    knob.refresh();
    // At this point the level is 0.96 and would fade to 0.8899 next. The new value replaces it
    // even though it is lower, so the level is not the larger of the two.
    slot->store (0.5f);
    deliver();
    knob.refresh();
    EXPECT_EQ (knob.activityLevel, 0.5f) << "a new value in mid-fade restarts it";
}

TEST_F (SliderTest, ActivityDotSitsAtTheKnobsTopRight)
{
    KnobContainer knob (processor->parameterAt (TestIndex::Drive), "drive", {});
    knob.activityParameter = static_cast<ParameterUI*> (processor->entryAt (TestIndex::Activity));
    place (knob, 90, 110);
    knob.setColour (Palette::accentGreen);

    // These bounds are relative to the container, and so is the picture taken of it below, so the
    // point needs no conversion.
    const auto bounds = knob.slider->getBounds();
    const float m = 0.5f * getDoubleMargin (editor->metrics);
    // The dot touches the top and right sides of the square around the knob's circle. For r = 40
    // its diameter is 9.6, and its centre lies 40 - 4.8 = 35.2 pixels to the right of the knob's
    // centre and as far above it.
    const float r = (float) std::min (bounds.getWidth() / 2, bounds.getHeight() / 2) - 2 * m;
    const float d = 0.24f * r;
    const auto dotCentre = juce::Point<float> ((float) bounds.getCentreX() + r - d / 2, (float) bounds.getCentreY() - r + d / 2).toInt();

    auto dotAlpha = [&] { return renderComponent (knob).getPixelAt (dotCentre.x, dotCentre.y); };
    // The picture is taken without a background colour, so the dot's own opacity can be read from
    // it: 0.4 x 255 = 102.
    EXPECT_NEAR (dotAlpha().getAlpha(), 102, 3) << "an unlit dot shows at 40 %";
    processor->slot (TestIndex::Activity)->store (1.0f);
    deliver();
    knob.refresh();
    const auto lit = dotAlpha();
    EXPECT_EQ (lit.getAlpha(), 255);
    EXPECT_NEAR (lit.getGreen(), 0xbd, 3);
}

// Greying and the accent colour are kept apart: a colour set while the control is greyed is stored
// as given, and ending the grey state does not have to restore it.
TEST_F (SliderTest, GreyingReachesTheLookAndFeel)
{
    SliderContainer slider (processor->parameterAt (TestIndex::Mix), "mix", {});
    place (slider, 60, 200);
    slider.setGreyedOut (true);
    EXPECT_TRUE (slider.lookAndFeel.greyedOut);
    slider.setColour (Palette::accentRed);
    EXPECT_EQ (slider.lookAndFeel.accentColour, juce::Colour (Palette::accentRed));
    slider.setGreyedOut (false);
    EXPECT_FALSE (slider.lookAndFeel.greyedOut);
}

TEST_F (SliderTest, WaveformKnobShowsItsDrawingAndCopesWithoutOne)
{
    WaveformKnobContainer shaped (processor->parameterAt (TestIndex::Drive), "drive", "sine");
    WaveformKnobContainer plain (processor->parameterAt (TestIndex::Drive), "drive", "");
    place (shaped, 90, 110);
    place (plain, 90, 110, 120);
    // The third argument is the name of the drawing, not an item list as in the other controls: it
    // ends up in styleName, and styles stays empty.
    EXPECT_TRUE (shaped.lookAndFeel.shapeStyle);
    EXPECT_EQ (shaped.lookAndFeel.styleName, "sine");
    EXPECT_EQ (shaped.slider->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_TRUE (shaped.lookAndFeel.styles.empty());
    // Neither picture is compared with anything; the point is that both knobs can be painted.
    renderComponent (shaped);
    renderComponent (plain);
}

TEST_F (SliderTest, AParameterTheTreeDoesNotHoldLeavesTheControlUnbound)
{
    // This parameter has Drive's index but an ID the parameter tree does not know. The binding
    // therefore stays null, while the display slot, which goes by index, is still found.
    Parameter stray (TestIndex::Drive, "NotInTheTree", ParameterRange (0, 1, ParameterUnit::Decimal), 0, 1);
    KnobContainer knob (&stray, "stray", {});
    place (knob, 90, 110);
    EXPECT_EQ (knob.binding, nullptr);
    // Without a binding there is nothing to write to; the whole drag must still run through.
    dragUp (*knob.slider, 30.0f);
    // Its modulation display still works: the slot is found by index.
    processor->slot (TestIndex::Drive)->store (0.9f);
    deliver();
    knob.refresh();
    EXPECT_EQ (knob.lookAndFeel.modulationValue, 0.9f);
}
