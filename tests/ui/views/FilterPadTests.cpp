/*
 * Checks the filter pad: its readout, the response curve over a logarithmic frequency axis,
 * dragging, and the second curve that follows the display slots. Values travel from a parameter or
 * slot through deliver() or refresh() into the view, and a paint then builds the cached paths, so
 * a test has to refresh and paint before it looks at them. An emptied path is a cache that the
 * next paint fills again. The first fixture uses a test kernel, while the last test runs the
 * product's engine and compares the curve's peak with the frequency it publishes.
 */
#include "PadViewTestSupport.h"
#include "ProductViewFixture.h"

#include "engine/dsp/BiquadCoefficients.h"
#include "engine/dsp/RangeConverters.h"
#include "ui/views/FilterPadView.h"
#include "ui/views/ViewContainerBuilder.h"

#include <cmath>
#include <complex>
#include <limits>

namespace
{
// The numbers are the pad's width and height, 240 by 160.
class FilterPadTest : public ViewUnderTest<PadViewTest, FilterContainer, 240, 160>
{
protected:
    std::unique_ptr<FilterContainer> makeContainer() override
    {
        return std::make_unique<FilterContainer> (pads->parameterAt (PadIndex::Cutoff), pads->parameterAt (PadIndex::Resonance), "filter");
    }
    // Hides the base's member of the same name, which holds the container; this is the FilterView
    // inside it. It dereferences pad, so the container must exist.
    FilterView& view() { return *pad->view; }
    // Builds the caches as a paint does.
    juce::Image paintNow() { return renderComponent (view(), juce::Colours::black); }

    // The container under test under the name these tests know it by.
    std::unique_ptr<FilterContainer>& pad = ViewUnderTest::view;
};

// The vertices of a path, in order.
std::vector<juce::Point<float>> verticesOf (const juce::Path& path)
{
    // Keeps only sub-path starts and line ends. Curve and close elements are skipped, so the count
    // equals the drawn vertices only for paths made of straight lines.
    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator it (path); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.emplace_back (it.x1, it.y1);
    return points;
}
} // namespace

TEST_F (FilterPadTest, ReadoutShowsTheParametersClampedToTheDrawnRange)
{
    struct Case
    {
        float cutoff, resonance;
        const char* text;
    };
    const Case cases[] = { { 1000, 0, "F: 1000Hz / Q: 0.00dB" }, { 440, -3.5f, "F: 440Hz / Q: -3.50dB" }, { 20000, 24, "F: 20000Hz / Q: 24.00dB" } };
    for (const auto& c : cases)
    {
        pads->setPlain (PadIndex::Cutoff, c.cutoff);
        pads->setPlain (PadIndex::Resonance, c.resonance);
        // The order matters: deliver() passes the parameter change on, refresh() updates the view,
        // and the text is read after the paint.
        deliver();
        pad->refresh();
        paintNow();
        EXPECT_EQ (view().readout->getText(), c.text);
    }
    view().updateReadout (1000.0f, std::min (30.0f, 24.0f));
    EXPECT_EQ (view().readout->getText(), "F: 1000Hz / Q: 24.00dB");
}

TEST_F (FilterPadTest, ResponseFollowsTheBiquadAcrossFloatingPointOctaves)
{
    // 100 pixels is no multiple of 11 octaves: each column must still sit at 12 * 2^(11 px / w).
    auto& v = view();
    // 480 pixels for -24 to 24 dB make 10 pixels per dB, with 0 dB at y = 240.
    v.setSize (100, 480);
    const auto path = v.computeResponsePath (1000.0f, 0.0f);
    const auto points = verticesOf (path);
    ASSERT_EQ (points.size(), 1u + 100u + 1u) << "start, one vertex per column, bottom-right corner";
    EXPECT_EQ (points.front(), juce::Point<float> (0.0f, 480.0f));
    EXPECT_EQ (points.back(), juce::Point<float> (100.0f, 480.0f)) << "type 0: straight down to the corner";

    BiquadCoefficients c;
    // The coefficients come from the engine's own class, so this checks the drawn curve against
    // the design and not the design itself.
    c.compute (1000.0f, 0.0f, 0.0f, 0);
    for (int px : { 10, 50, 70, 80, 90 })
    {
        // Column 50 stands for 12 * 2^5.5, about 543 Hz, and column 10 for about 26 Hz. The cap
        // matters towards the right edge, where 11 full octaves would reach 24576 Hz, above half
        // the 44100 Hz sample rate used below.
        const double f = std::min (12.0 * std::pow (2.0, px * 11.0 / 100.0), FilterView::highestFrequency);
        const double w = juce::MathConstants<double>::pi * f / 22050.0;
        // The magnitude is the transfer function on the unit circle: z1 and z2 are delays of one
        // and two samples at angle w, and the denominator's leading coefficient is 1.
        const auto z1 = std::polar (1.0, -w), z2 = std::polar (1.0, -2.0 * w);
        const double m = std::abs ((double) c.b0 + (double) c.b1 * z1 + (double) c.b2 * z2) / std::abs (1.0 + (double) c.a1 * z1 + (double) c.a2 * z2);
        // Gain is capped at 24 dB, which gives y = 0, the top edge.
        const double y = 480.0 - 10.0 * (24.0 + std::min (20.0 * std::log10 (m), 24.0));
        // Vertex 0 is the start in the bottom-left corner, so column px is vertex px + 1.
        EXPECT_NEAR (points[(size_t) px + 1].y, y, 0.05) << px;
    }
    EXPECT_NEAR (points[11].y, 240.0f, 2.0f) << "far below the cutoff: 0 dB at mid-height";

    // Any other type closes through the 0 dB level at the right edge.
    v.typeCode = BiquadFilterType::HighPass;
    const auto high = verticesOf (v.computeResponsePath (1000.0f, 0.0f));
    EXPECT_EQ (high[high.size() - 2], juce::Point<float> (100.0f, 240.0f));
    EXPECT_EQ (high.back(), juce::Point<float> (100.0f, 480.0f));
}

TEST_F (FilterPadTest, DragMovesCutoffInNotesAndReleaseKeepsIt)
{
    auto& v = view();
    v.setSize (240, 160);
    pads->setPlain (PadIndex::Cutoff, 500.0f);
    flush();
    // Drops the undo step of setting 500 Hz, so that the gesture below is all that can be undone.
    pads->undoManager.clearUndoHistory();

    // y = 40 of 160 lies a quarter below the top, so the resonance is 24 - 0.25 * 48 = 12 dB.
    v.mouseDown (left (v, { 120, 40 }));
    // The middle in notes is the geometric mean, sqrt (20 * 20000), about 632 Hz; the middle in
    // hertz would be 10010.
    const float middle = noteToFrequency (0.5f * (frequencyToNote (20.0f) + frequencyToNote (20000.0f)));
    EXPECT_NEAR (pads->plain (PadIndex::Cutoff), middle, middle * 1e-4f) << "half-way in notes, not in hertz";
    EXPECT_NEAR (pads->plain (PadIndex::Resonance), 12.0f, 1e-4f) << "resonance linear";
    // x = 600 lies far outside the 240-pixel view, so the position has to be clamped to the edge.
    v.mouseDrag (left (v, { 600, 40 }));
    EXPECT_NEAR (pads->plain (PadIndex::Cutoff), 20000.0f, 2.0f) << "right edge: the axis maximum";
    v.mouseUp (left (v, { 600, 40 }));
    EXPECT_NEAR (pads->plain (PadIndex::Cutoff), 20000.0f, 2.0f) << "the filter pad holds";

    flush();
    // A single undo takes back the whole gesture, press and drag together, and leaves no further
    // step.
    pads->undoManager.undo();
    flush();
    EXPECT_NEAR (pads->plain (PadIndex::Cutoff), 500.0f, 0.01f);
    EXPECT_FALSE (pads->undoManager.canUndo());

    rightClick (v);
    ASSERT_EQ (editor->requests.size(), 1u);
    EXPECT_EQ (editor->requests[0][0].title, "CUTOFF");
    EXPECT_EQ (editor->requests[0][1].title, "RESONANCE");
}

TEST_F (FilterPadTest, DisplayValuesRebuildBothCurvesOnlyWhenTheyChange)
{
    auto& v = view();
    ASSERT_NE (v.xDisplay, nullptr);
    // Writes the slots directly, as the engine would; the parameters keep their own values, so the
    // two curves must differ.
    pads->slot (PadIndex::Cutoff)->store (2000.0f);
    pads->slot (PadIndex::Resonance)->store (6.0f);
    pad->refresh();
    paintNow();
    EXPECT_FALSE (v.modulatedPath.isEmpty()) << "live: the modulated curve is built";
    const auto modulated = v.modulatedPath;
    EXPECT_NE (modulated.getBounds(), v.responsePath.getBounds());

    auto& repaints = countRepaints();
    pad->refresh();
    EXPECT_EQ (repaints.count, 0) << "nothing changed";
    EXPECT_FALSE (v.responsePath.isEmpty());

    // Near 2000 neighbouring floats are about 0.00012 apart, so adding 0.001 gives a different
    // value and even this small step must count as a change. NaN follows as a change from a
    // number.
    const float changes[] = { 2000.0f + 1e-3f, std::nanf ("") };
    for (float value : changes)
    {
        pads->slot (PadIndex::Cutoff)->store (value);
        pad->refresh();
        EXPECT_TRUE (v.responsePath.isEmpty()) << value;
        EXPECT_TRUE (v.modulatedPath.isEmpty()) << value;
        // Fills both caches again; without this the next round would find the paths empty whatever
        // refresh() did.
        paintNow();
    }
    // A slot that stays NaN does not repaint on every tick.
    const int before = repaints.count;
    // NaN compares unequal even to itself, so a plain comparison with the last value would report
    // a change on each refresh.
    pad->refresh();
    EXPECT_EQ (repaints.count, before);
}

TEST_F (FilterPadTest, GreyingRemovesTheModulatedCurveAndFadesTheFill)
{
    auto& v = view();
    // The parameter stays at 200 Hz while the slot says 8000 Hz, which puts the two curves far
    // apart.
    pads->setPlain (PadIndex::Cutoff, 200.0f);
    pads->slot (PadIndex::Cutoff)->store (8000.0f);
    pad->refresh();
    const auto live = paintNow();
    // Between the two cutoffs, low in the pad, only the modulated curve's fill is there.
    const int x = (int) (v.getWidth() * std::log2 (2000.0 / 12.0) / 11.0), y = v.getHeight() * 3 / 4;
    EXPECT_GT (live.getPixelAt (x, y).getBlue(), 0x10);
    // 50 Hz lies below both cutoffs, about 19 % across, so this pixel near the bottom is filled
    // with or without the modulated curve.
    const int below = (int) (v.getWidth() * std::log2 (50.0 / 12.0) / 11.0);
    const int opaque = live.getPixelAt (below, v.getHeight() - 4).getBlue();

    pad->setGreyedOut (true);
    EXPECT_TRUE (v.greyedOut);
    // Empties the cache so that the next paint builds the response again in the greyed state.
    v.responsePath.clear();
    const auto grey = paintNow();
    EXPECT_LT (grey.getPixelAt (x, y).getBlue(), 0x08) << "no modulated curve";
    EXPECT_LT (grey.getPixelAt (below, v.getHeight() - 4).getBlue(), opaque) << "faded gradient";
    EXPECT_TRUE (v.modulatedPath.isEmpty());

    writePadPicture (live, "filter-live");
}

TEST_F (FilterPadTest, PicturesAtThreeSizes)
{
    pads->setPlain (PadIndex::Cutoff, 1200.0f);
    pads->setPlain (PadIndex::Resonance, 9.0f);
    pads->slot (PadIndex::Cutoff)->store (2600.0f);
    pads->slot (PadIndex::Resonance)->store (4.0f);
    for (float height : { 400.0f, 500.0f, 750.0f })
    {
        editor->setEditorHeight (height);
        // Laid out after setEditorHeight(), so that units() converts for the new height.
        pad->setBounds (editor->units (10), editor->units (10), editor->units (240), editor->units (160));
        pad->refresh();
        writePadPicture (renderComponent (*pad, juce::Colour (Palette::background)), "filter-" + juce::String ((int) height));
        pad->setGreyedOut (true);
        pad->refresh();
        view().responsePath.clear();
        writePadPicture (renderComponent (*pad, juce::Colour (Palette::background)), "filter-greyed-" + juce::String ((int) height));
        // Back to the live state, with an empty cache, before the next height is drawn.
        pad->setGreyedOut (false);
        view().responsePath.clear();
    }
}

TEST_F (FilterPadTest, NonFiniteValuesDrawANeutralResponse)
{
    // NaN from a host parameter or a display slot: std::min and std::max let it through to the
    // design, and a path of NaN points reaches JUCE's edge table.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // The reference curve: 1000 Hz and 0 dB are what two NaN inputs must give, vertex for vertex.
    const auto neutral = verticesOf (view().computeResponsePath (1000.0f, 0.0f));
    for (auto [frequency, resonance] : { std::pair { nan, nan }, std::pair { nan, 0.0f }, std::pair { 1000.0f, nan }, std::pair { inf, -inf } })
    {
        const auto drawn = verticesOf (view().computeResponsePath (frequency, resonance));
        ASSERT_EQ (drawn.size(), neutral.size());
        for (const auto& point : drawn)
            ASSERT_TRUE (std::isfinite (point.x) && std::isfinite (point.y));
    }
    EXPECT_EQ (verticesOf (view().computeResponsePath (nan, nan)), neutral);

    // Through the bindings: the point keeps its place.
    const float x = view().xPosition;
    viewBindings->markChanged (viewBindings->indexOf ("Cutoff"), nan);
    deliver();
    // This also fails if NaN reaches xPosition, since NaN equals nothing.
    EXPECT_FLOAT_EQ (view().xPosition, x);
}

// The pad over the product's own filter, fed by the product's kernel: what the engine publishes
// in the frequency's display slot is what the pad draws the modulated curve at.
class FilterPadOnTheProductTest : public ProductViewTest
{
protected:
    void TearDown() override
    {
        // The pad goes first, because its view points at display slots of the kernel that the base
        // fixture looks after.
        pad.reset();
        ProductViewTest::TearDown();
    }

    std::unique_ptr<UIContainer> pad;
};

TEST_F (FilterPadOnTheProductTest, ModulatedCurvePeaksAtTheFrequencyTheKernelPublishes)
{
    namespace P = Quessel2ParameterIndex;
    ViewContainerBuilder builder;
    pad.reset (builder.build (entry (P::Filter1Freq), "filter", ContainerKind::Filter, { entry (P::Filter1Res) }, {}, {}));
    // The builder returns a plain UIContainer; the cast confirms that ContainerKind::Filter
    // produced the filter pad before its view is used.
    auto* filter = dynamic_cast<FilterContainer*> (pad.get());
    ASSERT_NE (filter, nullptr);
    place (*filter, 240.0f, 160.0f);
    auto& view = *filter->view;
    ASSERT_NE (view.xDisplay, nullptr);
    ASSERT_NE (view.yDisplay, nullptr);

    // A low-pass with a clear resonant peak, somewhere in the middle of the pad.
    setPlain (P::Filter1State, 1.0f);
    setPlain (P::Filter1Freq, 2500.0f);
    setPlain (P::Filter1Res, 12.0f);
    prepareAudio();
    // The slot is read only after audio has run, because it is the engine that publishes the
    // frequency.
    runAudio (8);

    const float published = view.xDisplay->load();
    ASSERT_NEAR (published, 2500.0f, 2.5f) << "the engine's slot holds the frequency as the parameter shows it";
    filter->refresh();
    renderComponent (view, juce::Colours::black);
    ASSERT_FALSE (view.modulatedPath.isEmpty());

    // The highest point of the modulated curve stands over the published cutoff on the pad's
    // logarithmic axis: 12 Hz at the left edge, 11 octaves across.
    float peakX = -1.0f, peakY = std::numeric_limits<float>::max();
    // Smaller y is higher on screen. The strict comparison keeps the leftmost vertex when several
    // share the top value.
    for (const auto& point : verticesOf (view.modulatedPath))
        if (point.y < peakY)
        {
            peakY = point.y;
            peakX = point.x;
        }
    // log2 (2500 / 12) is about 7.7 octaves, so the peak belongs about 70 % across. On a 240-pixel
    // view the tolerance of 3 pixels is about 0.14 octaves, or 10 % in frequency.
    const float cutoffX = (float) view.getWidth() * (float) std::log2 (2500.0 / 12.0) / 11.0f;
    EXPECT_NEAR (peakX, cutoffX, 3.0f);
    EXPECT_LT (peakY, 0.5f * (float) view.getHeight()) << "above 0 dB at the resonance";
}
