#include "ContainerTestSupport.h"

#include "ui/framework/LEDContainer.h"
#include "ui/framework/PeakMeterContainer.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
class LEDContainerTest : public ContainerTest
{
};
class PeakMeterTest : public ContainerTest
{
};

// Rows of a column of the rendered view painted with the full accent colour (the bar), as a
// fraction of the height, and where the bar starts.
struct BarExtent
{
    float fraction;
    int top;
};

BarExtent measureBar (const juce::Image& image, int x)
{
    int rows = 0, top = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        if (image.getPixelAt (x, y).getAlpha() > 0xf0)
        {
            ++rows;
            if (top < 0)
                top = y;
        }
    return { (float) rows / (float) image.getHeight(), top };
}
} // namespace

TEST_F (LEDContainerTest, DecayingLampConsumesEachValueAndFades)
{
    LEDContainer led (processor->entryAt (TestIndex::Activity), "activity");
    place (led, 40, 60);
    led.view->decaying = true;
    auto* slot = processor->slot (TestIndex::Activity);
    ASSERT_EQ (led.view->source, slot);

    slot->store (1.0f);
    const float expected[] = { 1.0f, 0.88f, 0.5198f, 0.0f, 0.0f };
    for (int tick = 0; tick < 5; ++tick)
    {
        deliver();
        led.refresh();
        EXPECT_NEAR (led.view->levels[0], expected[tick], 1e-3f) << tick;
        EXPECT_EQ (slot->load(), 0.0f) << "the flash takes the value";
    }

    // A value the kernel writes again every block keeps the lamp lit.
    for (int tick = 0; tick < 3; ++tick)
    {
        slot->store (1.0f);
        deliver();
        led.refresh();
        EXPECT_EQ (led.view->levels[0], 1.0f);
    }
    // A new value in mid-fade restarts it there.
    deliver();
    led.refresh();
    slot->store (0.3f);
    deliver();
    led.refresh();
    EXPECT_EQ (led.view->levels[0], 0.3f);
}

TEST_F (LEDContainerTest, PlainLampRepaintsOnlyWhenTheValueChanges)
{
    LEDContainer led (processor->entryAt (TestIndex::Activity), "activity");
    place (led, 40, 60);
    auto* slot = processor->slot (TestIndex::Activity);
    slot->store (0.5f);
    deliver();
    led.refresh();
    EXPECT_EQ (led.view->levels[0], 0.5f);
    EXPECT_EQ (slot->load(), 0.5f) << "a plain lamp leaves the slot alone";

    auto& repaints = countRepaints();
    deliver();
    led.refresh();
    deliver();
    led.refresh();
    EXPECT_EQ (repaints.count, 0);
    slot->store (0.7f);
    deliver();
    led.refresh();
    EXPECT_EQ (repaints.count, 1);
}

TEST_F (LEDContainerTest, LampWithoutDisplaySlotStaysDimAndSafe)
{
    // A host parameter without a slot, a display entry of the wrong kind and no entry at all.
    LEDContainer noSlot (processor->entryAt (TestIndex::Power), "power");
    LEDContainer none (nullptr, "none");
    place (noSlot, 40, 60);
    place (none, 40, 60, 60);
    for (auto* led : { &noSlot, &none })
    {
        EXPECT_EQ (led->view->source, nullptr);
        led->view->decaying = true;
        deliver();
        led->refresh();
        EXPECT_EQ (led->view->levels[0], 0.0f);
        // The unlit lamp still shows at 40 % alpha.
        const auto image = renderComponent (*led->view);
        EXPECT_NEAR (image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2).getAlpha(), 102, 3);
    }
}

TEST_F (LEDContainerTest, LampBrightnessFollowsTheLevel)
{
    LEDContainer led (processor->entryAt (TestIndex::Activity), "activity");
    place (led, 40, 60);
    led.setColour (Palette::accentOrange);
    processor->slot (TestIndex::Activity)->store (1.0f);
    deliver();
    led.refresh();
    const auto image = renderComponent (*led.view);
    const auto centre = image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2);
    EXPECT_EQ (centre.getAlpha(), 255);
    EXPECT_EQ (centre.getRed(), 0xff);
    EXPECT_NEAR (centre.getGreen(), 0xa6, 2);
    // The lamp is a circle of 0.6 of the width, centred: the corners stay empty.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
}

TEST (PeakMeterView, BarLengthsForEveryDisplayMode)
{
    struct Case
    {
        const char* what;
        bool decibels, bipolar, fromBottom;
        float value;
        float fraction; // of the height
        float top;      // where the bar starts, as a fraction of the height
    };
    const Case cases[] = {
        { "full scale hangs length 0", true, false, false, 100.0f, 0.0f, -1 },
        { "full scale from bottom", true, false, true, 100.0f, 1.0f, 0.0f },
        { "-20 dBFS from bottom", true, false, true, 80.0f, 0.625f, 0.375f },
        { "-40 dBFS from bottom", true, false, true, 60.0f, 0.25f, 0.75f },
        { "below the floor", true, false, true, 40.0f, 0.0f, -1 },
        { "-40 dBFS hanging", true, false, false, 60.0f, 0.75f, 0.0f },
        { "bipolar top", false, true, false, 1.0f, 0.5f, 0.0f },
        { "bipolar bottom", false, true, false, -1.0f, 0.5f, 0.5f },
        { "bipolar clamped", false, true, false, 1.7f, 0.5f, 0.0f },
        { "bipolar half", false, true, false, 0.5f, 0.25f, 0.25f },
        { "plain negative", false, false, false, -0.3f, 0.0f, -1 },
        { "plain quarter", false, false, false, 0.25f, 0.25f, 0.0f },
        { "plain quarter from bottom: the rest below it", false, false, true, 0.25f, 0.75f, 0.25f },
        { "plain one from bottom: nothing", false, false, true, 1.0f, 0.0f, -1 },
        { "plain zero from bottom: full", false, false, true, 0.0f, 1.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        std::atomic<float> slot[2] { c.value, 0.0f };
        PeakMeterView view;
        view.setSize (100, 200);
        view.decibels = c.decibels;
        view.bipolar = c.bipolar;
        view.fromBottom = c.fromBottom;
        view.source = slot;
        view.sourceCount = 1;
        const auto bar = measureBar (renderComponent (view), 50);
        EXPECT_NEAR (bar.fraction, c.fraction, 0.011f) << c.what;
        if (c.top >= 0)
        {
            EXPECT_NEAR ((float) bar.top / 200.0f, c.top, 0.011f) << c.what;
        }
    }
}

TEST (PeakMeterView, StereoBarsShareTheNarrowWidth)
{
    // 100 wide, narrow, line thickness 1: 60 wide, gap 2, bars 29 wide at 20 and 51.
    std::atomic<float> slot[2] { 0.0f, 0.0f };
    PeakMeterView view;
    view.setSize (100, 50);
    view.stereo = true;
    view.decibels = false;
    view.source = slot;
    view.sourceCount = 2;
    const auto image = renderComponent (view);
    auto alphaAt = [&] (int x) { return image.getPixelAt (x, 25).getAlpha(); };
    EXPECT_EQ (alphaAt (19), 0);
    EXPECT_EQ (alphaAt (20), 0x26);
    EXPECT_EQ (alphaAt (48), 0x26);
    EXPECT_EQ (alphaAt (50), 0);
    EXPECT_EQ (alphaAt (51), 0x26);
    EXPECT_EQ (alphaAt (79), 0x26);
    EXPECT_EQ (alphaAt (80), 0);
}

TEST_F (PeakMeterTest, RefreshRepaintsOnlyOnChange)
{
    PeakMeterContainer meter (processor->entryAt (TestIndex::InputMeter), "input");
    place (meter, 40, 150);
    auto* slot = processor->slot (TestIndex::InputMeter);
    ASSERT_EQ (meter.view->source, slot);
    slot[0].store (70.0f);
    slot[1].store (60.0f);

    auto& repaints = countRepaints();
    deliver();
    meter.refresh();
    EXPECT_EQ (repaints.count, 1) << "the levels start at -1, so the first tick repaints";
    deliver();
    meter.refresh();
    EXPECT_EQ (repaints.count, 1);
    // The second bar's value is read only once the meter is stereo.
    slot[1].store (65.0f);
    deliver();
    meter.refresh();
    EXPECT_EQ (repaints.count, 1);
    meter.view->stereo = true;
    deliver();
    meter.refresh();
    EXPECT_EQ (repaints.count, 2);
    EXPECT_EQ (meter.view->levels[1], 65.0f);
    deliver();
    meter.refresh();
    EXPECT_EQ (repaints.count, 2);
}

// A level change repaints the pixels that differ and little else: every pixel that changes
// between the pictures before and after lies in a repainted rectangle, the rest of the meter is
// left alone, and a change finer than the renderer places an edge repaints nothing.
TEST_F (PeakMeterTest, ALevelChangeRepaintsOnlyWhatChanged)
{
    struct Case
    {
        const char* what;
        bool stereo, decibels, bipolar, fromBottom, horizontal;
        float before[2], after[2];
        bool repaints;
    };
    const Case cases[] = {
        { "decibels from the bottom, both bars rise", true, true, false, true, false, { 60.0f, 70.0f }, { 75.0f, 72.5f }, true },
        { "one bar of two falls", true, true, false, true, false, { 60.0f, 70.0f }, { 60.0f, 55.0f }, true },
        { "hanging from the top", false, true, false, false, false, { 70.0f, 0.0f }, { 90.0f, 0.0f }, true },
        { "bipolar, across the middle", false, false, true, false, false, { 0.5f, 0.0f }, { -0.3f, 0.0f }, true },
        { "dark to lit", false, false, false, false, false, { 0.0f, 0.0f }, { 0.4f, 0.0f }, true },
        { "lit to dark", false, false, false, false, false, { 0.4f, 0.0f }, { -0.2f, 0.0f }, true },
        { "lying", false, false, false, false, true, { 0.2f, 0.0f }, { 0.45f, 0.0f }, true },
        { "by less than the renderer resolves", false, false, false, false, false, { 0.5f, 0.0f }, { 0.5f + 1.0e-6f, 0.0f }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PeakMeterContainer meter (processor->entryAt (TestIndex::InputMeter), "input");
        place (meter, 40, 150);
        auto& view = *meter.view;
        view.stereo = c.stereo;
        view.decibels = c.decibels;
        view.bipolar = c.bipolar;
        view.fromBottom = c.fromBottom;
        view.horizontal = c.horizontal;
        auto* slot = processor->slot (TestIndex::InputMeter);
        slot[0].store (c.before[0]);
        slot[1].store (c.before[1]);
        deliver();
        meter.refresh();
        const juce::Colour background (0xff202020);
        const auto before = renderComponent (view, background);

        const auto areas = repaintsOf (view, [&]
                                       {
                                           slot[0].store (c.after[0]);
                                           slot[1].store (c.after[1]);
                                           deliver();
                                           meter.refresh();
                                       });
        // What is drawn now comes from the levels the refresh took, whatever the slot says.
        slot[0].store (c.before[0]);
        const auto after = renderComponent (view, background);
        slot[0].store (c.after[0]);
        EXPECT_EQ (pixelsChangedOutside (before, after, areas), 0);
        EXPECT_EQ (pixelsChangedOutside (after, renderComponent (view, background), {}), 0) << "drawn from the taken levels";
        if (! c.repaints)
        {
            EXPECT_TRUE (areas.isEmpty());
            continue;
        }
        ASSERT_FALSE (areas.isEmpty());
        EXPECT_TRUE (view.getLocalBounds().contains (areas.getBounds()));
        // Less than half the meter: a moving level is a narrow span of one or two bars.
        int area = 0;
        for (const auto& r : areas)
            area += r.getWidth() * r.getHeight();
        EXPECT_LT (area, view.getWidth() * view.getHeight() / 2) << areas.getBounds().toString();
    }
}

// Two bars whose levels move together change two close spans: the window repaints them as one
// rectangle (every rectangle costs it a clear, a pass of every fill beneath and a copy).
TEST_F (PeakMeterTest, BarsMovingTogetherRepaintAsOneRectangle)
{
    PeakMeterContainer meter (processor->entryAt (TestIndex::InputMeter), "input");
    place (meter, 40, 150);
    meter.view->stereo = true;
    meter.view->decibels = true;
    meter.view->fromBottom = true;
    auto* slot = processor->slot (TestIndex::InputMeter);
    slot[0].store (60.0f);
    slot[1].store (61.0f);
    deliver();
    meter.refresh();

    auto& repaints = countRepaints();
    slot[0].store (64.0f);
    slot[1].store (65.0f);
    deliver();
    meter.refresh();
    EXPECT_EQ (repaints.count, 1);
}

TEST_F (PeakMeterTest, StereoMeterOnAMonoSlotReadsOnlyWhatExists)
{
    PeakMeterContainer meter (processor->entryAt (TestIndex::Activity), "activity");
    place (meter, 40, 150);
    meter.view->stereo = true;
    processor->slot (TestIndex::Activity)->store (90.0f);
    deliver();
    meter.refresh();
    EXPECT_EQ (meter.view->levels[0], 90.0f);
    EXPECT_EQ (meter.view->levels[1], -1.0f);
    renderComponent (meter);
}
