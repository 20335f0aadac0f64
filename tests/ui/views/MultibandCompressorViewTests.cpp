#include "EffectsViewTestSupport.h"

#include "ui/views/MultibandCompressorView.h"

#include <limits>

namespace
{
class MultibandViewTest : public ViewUnderTest<EffectsViewTest, MultibandCompressorContainer, 300, 200>
{
protected:
    std::unique_ptr<MultibandCompressorContainer> makeContainer() override
    {
        return makeView (FxIndex::BandDisplay);
    }

    std::unique_ptr<MultibandCompressorContainer> makeView (int displayIndex)
    {
        std::vector<Parameter*> thresholds;
        for (int i = FxIndex::LowLower; i <= FxIndex::HighUpper; ++i)
            thresholds.push_back (fx->parameterAt (i));
        return std::make_unique<MultibandCompressorContainer> (fx->entryAt (displayIndex), thresholds, "bands");
    }

    MultibandCompressorBandView& low() { return *view->bands[0]->view; }
    // The mouse height of a plain value in the low band (-60...0 dB over the view's height).
    float yOf (float db) { return (float) low().getHeight() * (-db / 60.0f); }
    juce::MouseEvent at (float db, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        return mouseEvent (low(), { 5.0f, yOf (db) }, mods);
    }
    void setLow (float lower, float upper)
    {
        fx->setPlain (FxIndex::LowLower, lower);
        fx->setPlain (FxIndex::LowUpper, upper);
    }
};
} // namespace

TEST_F (MultibandViewTest, PressPicksTheLinesByDistance)
{
    struct Case
    {
        float lower, upper, press;
        std::vector<int> targets;
    };
    const Case cases[] = {
        { -40, -20, -10, { FxIndex::LowUpper } },                     // above the upper line
        { -40, -20, -22, { FxIndex::LowUpper } },                     // within 3 of the upper
        { -40, -20, -38, { FxIndex::LowLower } },                     // within 3 of the lower
        { -40, -20, -50, { FxIndex::LowLower } },                     // below the lower line
        { -40, -20, -30, { FxIndex::LowUpper, FxIndex::LowLower } },  // between: both
        { -30, -28, -29, { FxIndex::LowUpper } },                     // near both: the upper wins
        { -30, -30, -30, { FxIndex::LowUpper } },                     // equal thresholds
    };
    for (const auto& c : cases)
    {
        setLow (c.lower, c.upper);
        low().mouseDown (at (c.press));
        ASSERT_EQ (low().dragTargets.size(), c.targets.size()) << c.press;
        for (size_t i = 0; i < c.targets.size(); ++i)
            EXPECT_EQ (low().dragTargets[i].parameter, &fx->host (c.targets[i])) << c.press;
        low().mouseUp (at (c.press));
        EXPECT_TRUE (low().dragTargets.empty());
    }
}

TEST_F (MultibandViewTest, DragsMoveTogetherAndPushWithoutCrossingInOneUndoStep)
{
    setLow (-40, -20);
    flush();
    fx->undoManager.clearUndoHistory();

    // Between the lines: both move by the same amount.
    low().mouseDown (at (-30));
    low().mouseDrag (at (-24));
    EXPECT_NEAR (fx->plain (FxIndex::LowLower), -34.0f, 0.3f);
    EXPECT_NEAR (fx->plain (FxIndex::LowUpper), -14.0f, 0.3f);
    low().mouseUp (at (-24));
    flush();
    ASSERT_TRUE (fx->undoManager.canUndo());
    fx->undoManager.undo();
    flush();
    EXPECT_NEAR (fx->plain (FxIndex::LowUpper), -20.0f, 0.01f);
    EXPECT_FALSE (fx->undoManager.canUndo()) << "one transaction per press and drag";

    // The upper line dragged below the lower one drags it down.
    setLow (-40, -20);
    low().mouseDown (at (-20));
    low().mouseDrag (at (-50));
    EXPECT_NEAR (fx->plain (FxIndex::LowUpper), -50.0f, 0.3f);
    EXPECT_EQ (fx->plain (FxIndex::LowLower), fx->plain (FxIndex::LowUpper));
    low().mouseUp (at (-50));

    // The lower line pushed above the upper one pushes it up.
    setLow (-40, -20);
    low().mouseDown (at (-40));
    low().mouseDrag (at (-5));
    EXPECT_NEAR (fx->plain (FxIndex::LowLower), -5.0f, 0.3f);
    EXPECT_EQ (fx->plain (FxIndex::LowUpper), fx->plain (FxIndex::LowLower));
    low().mouseUp (at (-5));

    // Beyond the view the values stay in range; the right button moves nothing.
    setLow (-40, -20);
    low().mouseDown (at (-20));
    low().mouseDrag (mouseEvent (low(), { 5.0f, -500.0f }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (fx->plain (FxIndex::LowUpper), 0.0f);
    low().mouseUp (at (0));
    setLow (-40, -20);
    drag (low(), { 5.0f, yOf (-20) }, { 5.0f, yOf (-5) }, true);
    EXPECT_NEAR (fx->plain (FxIndex::LowUpper), -20.0f, 0.01f);
}

TEST_F (MultibandViewTest, HoverHighlightsAndRightClickEditsTheBandsPair)
{
    setLow (-40, -20);
    low().mouseMove (at (-30));
    EXPECT_TRUE (low().upperHovered && low().lowerHovered);
    low().mouseMove (at (-41));
    EXPECT_TRUE (! low().upperHovered && low().lowerHovered);
    low().mouseExit (at (-41));
    EXPECT_FALSE (low().upperHovered || low().lowerHovered);

    rightClick (*view->bands[1]->view);
    ASSERT_EQ (editor->requests.size(), 1u) << "one value editor for one press";
    ASSERT_EQ (editor->requests[0].size(), 2u);
    EXPECT_EQ (editor->requests[0][0].parameter, fx->parameterAt (FxIndex::MidLower));
    EXPECT_EQ (editor->requests[0][1].parameter, fx->parameterAt (FxIndex::MidUpper));
    EXPECT_EQ (editor->requests[0][0].title, "MID LOWER");
}

TEST_F (MultibandViewTest, BandsShareTheWidthAndReadTheirOwnDisplayFloats)
{
    view->setBounds (0, 0, 301, 200);
    EXPECT_EQ (view->bands[0]->getBounds(), juce::Rectangle<int> (0, 0, 100, 200));
    EXPECT_EQ (view->bands[1]->getX(), 100);
    EXPECT_EQ (view->bands[2]->getRight(), 300) << "one pixel short of the right edge";

    fx->slot (FxIndex::BandDisplay2)[0] = -12.0f;
    fx->slot (FxIndex::BandDisplay2)[1] = -6.0f;
    auto& repaints = countRepaints();
    view->refresh();
    EXPECT_EQ (view->bands[1]->view->markerLevel, -12.0f);
    EXPECT_EQ (view->bands[1]->view->barLevel, -6.0f);
    EXPECT_EQ (view->bands[0]->view->markerLevel, 0.0f);
    EXPECT_GT (repaints.count, 0);
    repaints.count = 0;
    view->refresh();
    EXPECT_EQ (repaints.count, 0) << "an idle tick repaints nothing";

    // A threshold moved by the host repaints at the next tick, once.
    fx->setPlain (FxIndex::HighUpper, -3.0f);
    deliver();
    view->refresh();
    EXPECT_GT (repaints.count, 0);
    repaints.count = 0;
    view->refresh();
    EXPECT_EQ (repaints.count, 0);
}

TEST_F (MultibandViewTest, ShortDisplayRunsAndNonFiniteLevelsDrawNothingWrong)
{
    // A display slot with one float left in the storage covers no band's two floats.
    auto shortView = makeView (FxIndex::Tail);
    placeFx (*shortView, 300, 200);
    for (auto& band : shortView->bands)
        EXPECT_EQ (band->displaySlot.first, nullptr);
    shortView->refresh();
    renderComponent (*shortView);

    // From the last band entry on, the run holds its two floats, the two table slots and the
    // tail's one: five floats cover two bands, not the third.
    auto partial = makeView (FxIndex::BandDisplay3);
    placeFx (*partial, 300, 200);
    EXPECT_NE (partial->bands[0]->displaySlot.first, nullptr);
    EXPECT_NE (partial->bands[1]->displaySlot.first, nullptr);
    EXPECT_EQ (partial->bands[2]->displaySlot.first, nullptr);

    const float levels[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 1e30f };
    for (float level : levels)
    {
        fx->slot (FxIndex::BandDisplay)[0] = level;
        fx->slot (FxIndex::BandDisplay)[1] = level;
        view->refresh();
        const float n = low().fractionOf (level);
        EXPECT_TRUE (n >= 0.0f && n <= 1.0f) << level;
        const auto image = renderComponent (*view->bands[0], juce::Colours::black);
        EXPECT_GT (image.getWidth(), 1);
    }

    // A band squeezed to no width paints and takes presses without dividing by zero.
    view->setBounds (0, 0, 0, 0);
    renderComponent (*view);
    low().mouseDown (at (-30));
    low().mouseDrag (at (-20));
    low().mouseUp (at (-20));
}

TEST_F (MultibandViewTest, GreyedBandsShowNoMetersAndPixelProbesFindTheShades)
{
    view->setColour (0xff00b8f8);
    setLow (-40, -20);
    fx->slot (FxIndex::BandDisplay)[0] = -30.0f;
    fx->slot (FxIndex::BandDisplay)[1] = -45.0f;
    view->refresh();
    auto& band = low();
    const int w = band.getWidth(), h = band.getHeight();
    auto image = renderComponent (band, juce::Colours::black);
    const int cx = w / 2, edgeX = w / 8;
    // Below the lower line (-40 dB at two thirds of the height) the lighter shade, above the upper
    // line (-20 dB at a third) the darker one, and between them nothing.
    const auto below = image.getPixelAt (edgeX, (int) (h * 0.8f));
    const auto above = image.getPixelAt (edgeX, (int) (h * 0.15f));
    const auto between = image.getPixelAt (edgeX, h / 2);
    EXPECT_GT (below.getGreen(), above.getGreen()) << "the lighter shade is below";
    EXPECT_GT (above.getBlue(), 0x20);
    EXPECT_EQ (between.getBlue(), 0);
    // The level bar (green) rises from the bottom to -45 dB at three quarters of the height.
    const auto bar = image.getPixelAt (cx, (int) (h * 0.9f));
    EXPECT_EQ (bar, juce::Colour (0xff54bd61));
    // The orange marker sits at -30 dB, half the height.
    const auto marker = image.getPixelAt (cx, h / 2 + 1);
    EXPECT_EQ (marker, juce::Colour (0xffffa600));

    view->setGreyedOut (true);
    image = renderComponent (band, juce::Colours::black);
    EXPECT_NE (image.getPixelAt (cx, (int) (h * 0.9f)), juce::Colour (0xff54bd61)) << "no meters while greyed";
    EXPECT_NE (image.getPixelAt (cx, h / 2 + 1), juce::Colour (0xffffa600));
}

TEST_F (MultibandViewTest, PicturesAtThreeSizesWithMovingLevels)
{
    fx->setPlain (FxIndex::LowLower, -45);
    fx->setPlain (FxIndex::LowUpper, -12);
    fx->setPlain (FxIndex::MidLower, -38);
    fx->setPlain (FxIndex::MidUpper, -18);
    fx->setPlain (FxIndex::HighLower, -30);
    fx->setPlain (FxIndex::HighUpper, -8);
    view->setColour (0xff977be4);
    for (float height : { 400.0f, 500.0f, 750.0f })
    {
        editor->setEditorHeight (height);
        view->setBounds (editor->units (10), editor->units (10), editor->units (300), editor->units (220));
        for (int k = 0; k < 2; ++k)
        {
            for (int b = 0; b < 3; ++b)
            {
                fx->slot (FxIndex::BandDisplay + b)[0] = -10.0f - 8.0f * (float) b - 12.0f * (float) k;
                fx->slot (FxIndex::BandDisplay + b)[1] = -20.0f - 7.0f * (float) b - 10.0f * (float) k;
            }
            view->refresh();
            low().mouseMove (at (-11));
            writeViewPicture (renderComponent (*view, juce::Colour (Palette::background)),
                              "multiband-" + juce::String ((int) height) + "-" + juce::String (k));
            low().mouseExit (at (-11));
        }
        view->setGreyedOut (true);
        writeViewPicture (renderComponent (*view, juce::Colour (Palette::background)), "multiband-" + juce::String ((int) height) + "-greyed");
        view->setGreyedOut (false);
    }
}
