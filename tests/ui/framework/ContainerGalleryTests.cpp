/*
 * Builds one container of each framework kind from a fixed table, places them in a test editor,
 * and checks both how they look and when they repaint. buildGallery turns the table into live
 * containers, setLive publishes meter, activity and modulation values, and refresh() carries these
 * into the views. The first test goes through normal, live and greyed states at three editor
 * heights, writing pictures and sampling pixels. The second lets the values settle and then counts
 * repaints, so its counter must start only after the last pending repaint has run.
 */
#include "ContainerTestSupport.h"

#include "ui/views/ViewContainerBuilder.h"
#include "ui/framework/DoubleSliderContainer.h"
#include "ui/framework/DropdownListContainer.h"
#include "ui/framework/LEDContainer.h"
#include "ui/framework/OnOffGroupContainer.h"
#include "ui/framework/PeakMeterContainer.h"
#include "ui/framework/SliderContainer.h"

#include <gtest/gtest.h>

namespace
{
// One control of the gallery: what the factory is asked for and where it sits, in design units
// of a 500-pixel editor.
struct GalleryEntry
{
    // Also names the pictures written and the failing entry in messages, so it has to be unique.
    const char* name;
    int kind;
    int parameter;
    // Parameter indices, resolved to entries only in buildGallery, because the table is built once
    // and each test has its own processor.
    std::vector<int> extras;
    std::vector<std::string> items;
    std::vector<std::uint32_t> colours;
    float x, y, w, h;
    std::uint32_t colour;
};

// The list is static and never changes, so the pointers that Built keeps into it stay valid for
// the whole run. The on-off group lists Power twice, as its main parameter and as its last extra,
// so two of its three switches share one value.
const std::vector<GalleryEntry>& galleryEntries()
{
    using namespace TestIndex;
    static const std::vector<GalleryEntry> entries = {
        { "slider", ContainerKind::Slider, Mix, {}, {}, {}, 10, 10, 60, 220, Palette::accentBlue },
        { "double-slider", ContainerKind::DoubleSlider, LowFreq, { HighFreq }, {}, { Palette::accentGreen, Palette::accentBlue, Palette::accentRed }, 80, 10, 300, 60, Palette::accentBlue },
        { "knob", ContainerKind::Knob, Drive, { Activity }, {}, {}, 80, 80, 90, 110, Palette::accentOrange },
        { "waveform-knob", ContainerKind::WaveformKnob, Drive, {}, { "shape" }, {}, 180, 80, 90, 110, Palette::accentGreen },
        { "on-off", ContainerKind::OnOff, Power, {}, {}, {}, 280, 80, 100, 60, Palette::accentBlue },
        { "on-off-group", ContainerKind::OnOffGroup, Power, { Sync, Power }, { "Power", "Sync", "Again" }, {}, 390, 10, 180, 110, Palette::accentRed },
        { "bit-flags", ContainerKind::BitFlagsGroup, Flags, {}, { "Low", "Mid", "High" }, {}, 390, 130, 180, 110, Palette::lightGrey },
        { "simple-button", ContainerKind::SimpleButton, Power, {}, {}, {}, 280, 150, 100, 40, Palette::accentOrange },
        { "radio", ContainerKind::Radio, Mode, {}, { "Off", "Pre", "Post" }, {}, 580, 10, 100, 150, Palette::accentGreen },
        { "peak-meter", ContainerKind::PeakMeter, InputMeter, {}, {}, {}, 690, 10, 60, 220, Palette::accentGreen },
        { "led", ContainerKind::LED, Activity, {}, {}, {}, 760, 10, 50, 70, Palette::accentRed },
        { "drop-down", ContainerKind::DropdownList, Shape, {}, {}, {}, 80, 200, 190, 60, Palette::accentBlue },
    };
    return entries;
}

class ContainerGallery : public ContainerTest
{
protected:
    struct Built
    {
        // Points into the static table and is not owned.
        const GalleryEntry* entry;
        std::unique_ptr<UIContainer> container;
    };

    std::vector<Built> buildGallery()
    {
        std::vector<Built> built;
        ViewContainerBuilder builder;
        for (const auto& e : galleryEntries())
        {
            std::vector<ParameterBase*> extras;
            for (int i : e.extras)
                extras.push_back (processor->entryAt (i));
            // Comparing with a std::string compares the text and not the two pointers. The button
            // gets the title "Reset"; the others show their entry's name.
            std::unique_ptr<UIContainer> c (builder.build (processor->entryAt (e.parameter), e.name == std::string ("simple-button") ? "Reset" : e.name,
                                                           e.kind, extras, e.items, e.colours));
            EXPECT_NE (c, nullptr) << e.name;
            // The expectation above has recorded the failure; skipping the entry lets the
            // remaining kinds still be built and checked.
            if (c == nullptr)
                continue;
            // Two bars growing upwards are what the pixel checks of the live state rely on.
            if (auto* meter = dynamic_cast<PeakMeterContainer*> (c.get()))
            {
                meter->view->stereo = true;
                meter->view->fromBottom = true;
            }
            // Size and position go in first, so that the first refresh works on a container that
            // is laid out and coloured.
            place (*c, e.w, e.h, e.x, e.y);
            c->setColour (e.colour);
            deliver();
            c->refresh();
            built.push_back ({ &e, std::move (c) });
        }
        return built;
    }

    void setLive()
    {
        // Meter levels and the activity go straight into the slots. The two modulated parameters
        // need both a display value and a flag of 1. In the picture test Drive is set to 0.25 and
        // displayed at 0.8, so the ring has a distance to show.
        auto& k = processor->testKernel();
        processor->slot (TestIndex::InputMeter)[0].store (80.0f);
        processor->slot (TestIndex::InputMeter)[1].store (60.0f);
        processor->slot (TestIndex::Activity)->store (1.0f);
        k.displayValues[TestIndex::Drive]->store (0.8f);
        k.modulatedFlags[TestIndex::Drive]->store (1);
        k.displayValues[TestIndex::Mix]->store (0.85f);
        k.modulatedFlags[TestIndex::Mix]->store (1);
    }

    // The brightest channel value in a row band of an image.
    static int brightestIn (const juce::Image& image, int y0, int y1)
    {
        int best = 0;
        // The band is clipped to the image; one that lies wholly outside gives 0.
        for (int y = std::max (0, y0); y < std::min (image.getHeight(), y1); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                best = std::max ({ best, (int) c.getRed(), (int) c.getGreen(), (int) c.getBlue() });
            }
        return best;
    }
};
} // namespace

TEST_F (ContainerGallery, EveryKindInEveryStateAtThreeEditorHeights)
{
    // Against the 500-unit design these are factors of 0.8, 1 and 1.5, so rounding at sizes other
    // than the design's is covered too.
    for (const float height : { 400.0f, 500.0f, 750.0f })
    {
        SCOPED_TRACE (height);
        editor = std::make_unique<TestEditorHost> (height);
        // The processor outlives each pass, so every value is set again; otherwise the second
        // height would start from the live state the first one left.
        processor->setPlain (TestIndex::Mix, 40.0f);
        processor->setPlain (TestIndex::Drive, 0.25f);
        processor->setPlain (TestIndex::LowFreq, 200.0f);
        processor->setPlain (TestIndex::HighFreq, 5000.0f);
        processor->setPlain (TestIndex::Power, 1.0f);
        processor->setPlain (TestIndex::Sync, 0.0f);
        // 5 is 4 + 1: the first and third flags are on and the middle one is off.
        processor->setPlain (TestIndex::Flags, 5.0f);
        processor->setPlain (TestIndex::Mode, 1.0f);
        processor->setPlain (TestIndex::Shape, 2.0f);
        for (auto* slot : { processor->slot (TestIndex::Drive), processor->slot (TestIndex::Mix), processor->slot (TestIndex::Activity) })
            slot->store (0.0f);
        processor->slot (TestIndex::InputMeter)[0].store (0.0f);
        processor->slot (TestIndex::InputMeter)[1].store (0.0f);
        // With the flags at 0 no modulation may show in the normal pictures.
        processor->testKernel().modulatedFlags[TestIndex::Drive]->store (0);
        processor->testKernel().modulatedFlags[TestIndex::Mix]->store (0);

        auto gallery = buildGallery();
        pump();
        const juce::String suffix = "-" + juce::String ((int) height);

        auto writeAll = [&] (const juce::String& state)
        {
            // Names come out as entry, state and height, for example "knob-live-500"; the sheet
            // shows the whole editor.
            for (auto& b : gallery)
                writePicture (renderComponent (*b.container, juce::Colour (Palette::background)), juce::String (b.entry->name) + "-" + state + suffix);
            writePicture (renderComponent (*editor, juce::Colour (Palette::background)), "sheet-" + state + suffix);
        };

        // Normal: every title is drawn in opaque white.
        writeAll ("normal");
        for (auto& b : gallery)
        {
            if (! b.container->showTitle)
                continue;
            const auto image = renderComponent (*b.container, juce::Colour (Palette::background));
            // White is 255 and the limit is 208, which leaves room for the smoothing of thin
            // strokes.
            EXPECT_GT (brightestIn (image, 0, (int) b.container->titleHeight), 0xd0) << b.entry->name;
        }

        // Live and modulated: meters, the LED, the knob's dot and modulation rings.
        setLive();
        deliver();
        for (auto& b : gallery)
            b.container->refresh();
        // The knob's dot took the activity value; the LED, a plain lamp on the same slot, shows
        // the next one.
        processor->slot (TestIndex::Activity)->store (1.0f);
        for (auto& b : gallery)
            if (dynamic_cast<LEDContainer*> (b.container.get()) != nullptr)
                b.container->refresh();
        writeAll ("live");

        for (auto& b : gallery)
        {
            if (auto* meter = dynamic_cast<PeakMeterContainer*> (b.container.get()))
            {
                // Rising from the bottom: a level of 80 fills 62.5 % of the height, 60 fills 25 %.
                const auto bars = renderComponent (*meter->view);
                const int h = bars.getHeight();
                const int w = bars.getWidth();
                // 30 % and 70 % of the width each fall within one of the two bars.
                const int leftBar = (int) (w * 0.3f), rightBar = (int) (w * 0.7f);
                // Rows count from the top: 0.45 of the height is 55 % up and inside the 62.5 %
                // bar, 0.3 is 70 % up and above it. On the right, 0.8 is 20 % up and inside the 25
                // % bar, 0.7 is 30 % up and above it.
                EXPECT_EQ (bars.getPixelAt (leftBar, (int) (h * 0.45f)).getAlpha(), 255) << "inside the left bar";
                EXPECT_LT (bars.getPixelAt (leftBar, (int) (h * 0.3f)).getAlpha(), 0x30) << "above the left bar";
                EXPECT_EQ (bars.getPixelAt (rightBar, (int) (h * 0.8f)).getAlpha(), 255) << "inside the right bar";
                EXPECT_LT (bars.getPixelAt (rightBar, (int) (h * 0.7f)).getAlpha(), 0x30) << "above the right bar";
                EXPECT_EQ (bars.getPixelAt (leftBar, h - 2).getGreen(), 0xbd);
            }
            if (auto* led = dynamic_cast<LEDContainer*> (b.container.get()))
            {
                const auto lamp = renderComponent (*led->view);
                // The centre must be exactly the accent colour: at full activity the lamp is
                // opaque, with nothing blended in.
                EXPECT_EQ (lamp.getPixelAt (lamp.getWidth() / 2, lamp.getHeight() / 2).getARGB(), Palette::accentRed);
            }
            if (auto* band = dynamic_cast<DoubleSliderContainer*> (b.container.get()))
            {
                const auto strip = renderComponent (*band->view);
                const int y = strip.getHeight() - 3;
                // Halfway between the left edge and the first handle, so in the first colour; the
                // next check reads near the right edge, past the second handle, in the third.
                EXPECT_EQ (strip.getPixelAt (1 + (int) (strip.getWidth() * band->view->firstPosition / 2), y).getARGB(), Palette::accentGreen);
                EXPECT_EQ (strip.getPixelAt (strip.getWidth() - 3, y).getARGB(), Palette::accentRed);
            }
        }

        // Greyed: titles drop to alpha 0x66 over the background.
        for (auto& b : gallery)
            b.container->setGreyedOut (true);
        writeAll ("greyed");
        for (auto& b : gallery)
        {
            if (! b.container->showTitle)
                continue;
            const auto image = renderComponent (*b.container, juce::Colour (Palette::background));
            // Alpha 0x66 is 40 %, so white adds 102 and the limit of 128 leaves 26 for the
            // background. The band stops at 90 % of the title's height, short of what is drawn
            // below it.
            EXPECT_LT (brightestIn (image, 0, (int) (b.container->titleHeight * 0.9f)), 0x80) << b.entry->name;
        }

        // The containers go before the next pass replaces the editor.
        gallery.clear();
    }
}

TEST_F (ContainerGallery, ARefreshWithNothingChangedRepaintsNothing)
{
    auto gallery = buildGallery();
    // A decaying lamp fades over several refreshes, so this covers a view that has to stop
    // repainting by itself.
    for (auto& b : gallery)
        if (auto* led = dynamic_cast<LEDContainer*> (b.container.get()))
            led->view->decaying = true;
    setLive();
    // Let the live values settle: the flashes fade out, the meters take their levels.
    for (int tick = 0; tick < 12; ++tick)
    {
        deliver();
        for (auto& b : gallery)
            b.container->refresh();
    }
    // Repaints still queued from settling run here, before the counter exists, and so cannot be
    // counted below.
    pump();

    // The editor's tick: refresh every container that asks for it.
    auto tick = [&] {
        deliver();
        for (auto& b : gallery)
            if (b.container->needsRefresh)
                b.container->refresh();
    };
    // Held by reference, since the count goes on rising during the ticks that follow.
    auto& repaints = countRepaints();
    for (int i = 0; i < 3; ++i)
        tick();
    EXPECT_EQ (repaints.count, 0);

    // One new published value repaints its container and nothing else.
    processor->slot (TestIndex::InputMeter)[0].store (81.0f);
    // The count was 0 and is not reset, so 1 means exactly one repaint. Moving the left level from
    // 80 to 81 is the only change since the last tick.
    tick();
    EXPECT_EQ (repaints.count, 1);
}
