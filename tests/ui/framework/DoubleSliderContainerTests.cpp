/*
 * Drives a two-marker range slider with synthetic mouse events and checks the two parameters
 * behind it, the undo history, the readouts and the painted pixels. Marker places are fractions of
 * the view's width: setPositions turns fractions into plain parameter values, at() turns them into
 * mouse events, and first() and second() turn the parameters back into fractions. Values set from
 * outside pass through deliver() and, where the display is checked, through refresh() on the
 * slider. All cases share the processor and editor of the base fixture.
 */
#include "ContainerTestSupport.h"

#include "ui/framework/DoubleSliderContainer.h"

#include <gtest/gtest.h>

namespace
{
class DoubleSliderTest : public ContainerTest
{
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        // LowFreq drives the first marker and HighFreq the second. The three colours belong, in
        // order, to the part left of the first marker, the band between the markers and the part
        // right of the second.
        slider = std::make_unique<DoubleSliderContainer> (processor->parameterAt (TestIndex::LowFreq), processor->parameterAt (TestIndex::HighFreq),
                                                          "band", std::vector<std::uint32_t> { 0xff54bd61, 0xff00b8f8, 0xffff6759 });
        place (*slider, 300, 60);
    }
    void TearDown() override
    {
        // The slider was built on parameters of the processor, so it goes before the base fixture
        // takes its own objects down.
        slider.reset();
        ContainerTest::TearDown();
    }

    void setPositions (float first, float second)
    {
        // Each fraction is converted with the bounds of its own marker, so the two parameters may
        // have different ranges.
        processor->setPlain (TestIndex::LowFreq, DoubleSliderView::valueAt (first, *slider->view->firstBounds));
        processor->setPlain (TestIndex::HighFreq, DoubleSliderView::valueAt (second, *slider->view->secondBounds));
        deliver();
    }
    // Builds an event at a fraction of the view's width, always 10 pixels down; 0.5 is the middle
    // of the view whatever its size.
    juce::MouseEvent at (float fraction, bool right = false)
    {
        const auto mods = juce::ModifierKeys (right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier);
        return mouseEvent (*slider->view, { fraction * (float) slider->view->getWidth(), 10.0f }, mods);
    }
    // Reads the parameter and not the view's firstPosition, so a check on it proves that a drag
    // reached the processor.
    float first() { return DoubleSliderView::positionOf (processor->plain (TestIndex::LowFreq), *slider->view->firstBounds); }
    float second() { return DoubleSliderView::positionOf (processor->plain (TestIndex::HighFreq), *slider->view->secondBounds); }

    std::unique_ptr<DoubleSliderContainer> slider;
};
} // namespace

TEST_F (DoubleSliderTest, AttachStartsTheMarkersAtTheHostValues)
{
    // 200 and 5000 are the values the two parameters hold before any test writes to them.
    EXPECT_NEAR (slider->view->firstPosition, DoubleSliderView::positionOf (200.0f, *slider->view->firstBounds), 1e-5f);
    EXPECT_NEAR (slider->view->secondPosition, DoubleSliderView::positionOf (5000.0f, *slider->view->secondBounds), 1e-5f);
    // A logarithmic axis: 632 Hz (the geometric middle of 20 and 20000) sits half way.
    EXPECT_NEAR (DoubleSliderView::positionOf (632.4555f, *slider->view->firstBounds), 0.5f, 1e-4f);
}

TEST_F (DoubleSliderTest, PressPicksMarkerOrBand)
{
    struct Case
    {
        float first, second, press;
        int mode;
    };
    // Modes are 0 for the first marker, 1 for the second and 2 for the band. With markers at 0.3
    // and 0.7, a press at 0.5 is far from both and takes the band, while 0.33 takes the first
    // marker. A press at 0.9, outside the band, takes the second. In the last row 0.5 lies inside
    // the band but just 0.03 from the first marker, and the marker wins.
    const Case cases[] = { { 0.3f, 0.7f, 0.5f, 2 }, { 0.3f, 0.7f, 0.33f, 0 }, { 0.3f, 0.7f, 0.9f, 1 }, { 0.47f, 0.7f, 0.5f, 0 } };
    for (const auto& c : cases)
    {
        setPositions (c.first, c.second);
        slider->view->mouseDown (at (c.press));
        EXPECT_EQ (slider->view->dragMode, c.mode) << c.press;
        slider->view->mouseUp (at (c.press));
        // Mode 3 means that no drag is running.
        EXPECT_EQ (slider->view->dragMode, 3);
    }
}

TEST_F (DoubleSliderTest, BandDragMovesBothValuesInOneUndoStep)
{
    setPositions (0.3f, 0.7f);
    // Set-up writes are flushed and dropped from the history, so that the undo below can take back
    // nothing but the drag.
    processor->flush();
    processor->undoManager.clearUndoHistory();

    slider->view->mouseDown (at (0.5f));
    slider->view->mouseDrag (at (0.55f));
    slider->view->mouseDrag (at (0.6f));
    slider->view->mouseUp (at (0.6f));
    // The pointer went from 0.5 to 0.6, and both markers moved by that same 0.1: 0.3 to 0.4 and
    // 0.7 to 0.8.
    EXPECT_NEAR (first(), 0.4f, 2e-3f);
    EXPECT_NEAR (second(), 0.8f, 2e-3f);

    processor->flush();
    ASSERT_TRUE (processor->undoManager.canUndo());
    processor->undoManager.undo();
    processor->flush();
    EXPECT_NEAR (first(), 0.3f, 2e-3f);
    EXPECT_NEAR (second(), 0.7f, 2e-3f);
    EXPECT_FALSE (processor->undoManager.canUndo()) << "the whole drag was one transaction";
}

TEST_F (DoubleSliderTest, BandDragStopsAMarkerAtTheEnd)
{
    setPositions (0.1f, 0.5f);
    slider->view->mouseDown (at (0.3f));
    slider->view->mouseDrag (at (0.1f));
    // A drag of -0.2 would put the first marker at -0.1, so it stops at 0. The second still moves
    // the full distance, from 0.5 to 0.3, which narrows the band from 0.4 to 0.3.
    EXPECT_NEAR (slider->view->firstPosition, 0.0f, 1e-4f);
    EXPECT_NEAR (slider->view->secondPosition, 0.3f, 2e-3f);
    slider->view->mouseUp (at (0.1f));
}

TEST_F (DoubleSliderTest, RightButtonMovesNothingAndOpensTwoRows)
{
    setPositions (0.3f, 0.7f);
    const float low = processor->plain (TestIndex::LowFreq);
    // 0.31 is close enough to the marker at 0.3 for a left press to grab it, so it is the button
    // that keeps the value still.
    slider->view->mouseDown (at (0.31f, true));
    slider->view->mouseDrag (at (0.2f, true));
    slider->view->mouseUp (at (0.2f, true));
    EXPECT_EQ (processor->plain (TestIndex::LowFreq), low);

    rightClick (*slider->view);
    ASSERT_EQ (editor->requests.size(), 1u);
    ASSERT_EQ (editor->requests[0].size(), 2u);
    EXPECT_EQ (editor->requests[0][0].title, "LOW FREQ");
    EXPECT_EQ (editor->requests[0][0].parameter, processor->parameterAt (TestIndex::LowFreq));
    EXPECT_EQ (editor->requests[0][1].title, "HIGH FREQ");
    EXPECT_EQ (editor->requests[0][1].parameter, processor->parameterAt (TestIndex::HighFreq));
}

TEST_F (DoubleSliderTest, HostChangesShowAtTheNextRefreshWithRoundedReadouts)
{
    auto& repaints = countRepaints();
    // One round of deliver and refresh uses up what attaching left pending; the count taken after
    // it is the baseline for an idle round.
    deliver();
    slider->refresh();
    const int before = repaints.count;
    deliver();
    slider->refresh();
    EXPECT_EQ (repaints.count, before) << "nothing changed, nothing repainted";

    std::thread host ([this] { processor->setPlain (TestIndex::LowFreq, 439.6f); });
    // Joining before deliver() makes the write from the other thread certain to be there when it
    // is picked up.
    host.join();
    deliver();
    slider->refresh();
    EXPECT_GT (repaints.count, before);
    EXPECT_NEAR (slider->view->firstPosition, DoubleSliderView::positionOf (439.6f, *slider->view->firstBounds), 1e-5f);

    // Null removes the editor's cached component image before the render; the repaint counter is
    // not read after this point.
    editor->setCachedComponentImage (nullptr);
    renderComponent (*slider);
    EXPECT_EQ (slider->view->firstLabel->getText(), "440 Hz");
    EXPECT_EQ (slider->view->secondLabel->getText(), "5000 Hz");
}

TEST_F (DoubleSliderTest, PaintsThePartsInTheirColours)
{
    setPositions (0.25f, 0.75f);
    deliver();
    slider->refresh();
    const auto image = renderComponent (*slider->view);
    const int y = image.getHeight() / 2;
    const int w = image.getWidth();
    // The OR forces full alpha on the sampled pixel, so this check compares red, green and blue
    // alone. With markers at a quarter and three quarters, w / 8 is the middle of the left part
    // and 7 * w / 8 the middle of the right one.
    EXPECT_EQ (image.getPixelAt (w / 8, y).getARGB() | 0xff000000u, 0xff54bd61u);
    EXPECT_EQ (image.getPixelAt (w / 2, y + image.getHeight() / 3 + 1).getARGB(), 0xff00b8f8u);
    EXPECT_EQ (image.getPixelAt (7 * w / 8, image.getHeight() - 3).getARGB(), 0xffff6759u);
    // The markers are white bars at the two positions.
    EXPECT_EQ (image.getPixelAt (w / 4, y).getARGB(), 0xffffffffu);
    EXPECT_EQ (image.getPixelAt (3 * w / 4, y).getARGB(), 0xffffffffu);
}
