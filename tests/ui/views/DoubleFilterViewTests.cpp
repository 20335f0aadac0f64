#include "ProductViewFixture.h"

#include "engine/dsp/BiquadCoefficients.h"
#include "engine/dsp/RangeConverters.h"
#include "ui/views/DoubleFilterView.h"

#include <complex>
#include <limits>

namespace P = Quessel2ParameterIndex;

namespace
{
// |H(e^jw)| of one section, straight from the transfer function.
double sectionMagnitude (const BiquadCoefficients& c, double hertz, double rate)
{
    const auto z = std::polar (1.0, 2.0 * juce::MathConstants<double>::pi * hertz / rate);
    const auto zi = 1.0 / z;
    const auto h = ((double) c.b0 + (double) c.b1 * zi + (double) c.b2 * zi * zi) / (1.0 + (double) c.a1 * zi + (double) c.a2 * zi * zi);
    return std::abs (h);
}

// The y of the drawn curve at pixel column i (the path's line-to at x == i).
float curveYAt (const juce::Path& path, int column)
{
    juce::Path::Iterator it (path);
    while (it.next())
        if (it.elementType == juce::Path::Iterator::lineTo && it.x1 == (float) column)
            return it.y1;
    ADD_FAILURE() << "no point at column " << column;
    return 0.0f;
}
} // namespace

class DoubleFilterViewTest : public ProductViewTest
{
protected:
    void SetUp() override
    {
        ProductViewTest::SetUp();
        container = buildFilterGraph();
        ASSERT_NE (container, nullptr);
        graph = dynamic_cast<DoubleFilterContainer*> (container.get());
        ASSERT_NE (graph, nullptr);
        place (*graph, 560.0f, 250.0f);
        graph->setColour (0xff00b8f8);
        graph->hideTitle();
    }

    void TearDown() override
    {
        container.reset();
        ProductViewTest::TearDown();
    }

    DoubleFilterView& view() const { return *graph->view; }

    // One filter's host settings: state (0 off, 1 Pre, 2 Post), type index, frequency,
    // resonance and gain.
    struct FilterSetting
    {
        float state, type, frequency, resonance, gain;
    };

    void setFilters (const FilterSetting& filter1, const FilterSetting& filter2)
    {
        setPlain (P::Filter1State, filter1.state);
        setPlain (P::Filter1Type, filter1.type);
        setPlain (P::Filter1Freq, filter1.frequency);
        setPlain (P::Filter1Res, filter1.resonance);
        setPlain (P::Filter1Gain, filter1.gain);
        setPlain (P::Filter2State, filter2.state);
        setPlain (P::Filter2Type, filter2.type);
        setPlain (P::Filter2Freq, filter2.frequency);
        setPlain (P::Filter2Res, filter2.resonance);
        setPlain (P::Filter2Gain, filter2.gain);
    }

    // What the product editor does when the filter states and types change: the view's first
    // filter is Filter 2, its second Filter 1.
    void applyStatesAndTypes()
    {
        static const int filter1Codes[] = { BiquadFilterType::HighPass, BiquadFilterType::Bell, BiquadFilterType::Notch };
        static const int filter2Codes[] = { BiquadFilterType::LowPass, BiquadFilterType::Bell, BiquadFilterType::Notch };
        view().setFilterStates (ContainerSupport::roundToInt (plain (P::Filter2State)) != 0,
                                filter2Codes[juce::jlimit (0, 2, ContainerSupport::roundToInt (plain (P::Filter2Type)))],
                                ContainerSupport::roundToInt (plain (P::Filter1State)) != 0,
                                filter1Codes[juce::jlimit (0, 2, ContainerSupport::roundToInt (plain (P::Filter1Type)))]);
        graph->refresh();
    }

    juce::Image render() { return renderComponent (view(), juce::Colour (Palette::background)); }

    std::unique_ptr<UIContainer> container;
    DoubleFilterContainer* graph = nullptr;
};

TEST_F (DoubleFilterViewTest, FactorySortsTheProductsFiltersFilter2First)
{
    EXPECT_EQ (view().first.parameters.frequency, entry (P::Filter2Freq));
    EXPECT_EQ (view().first.parameters.resonance, entry (P::Filter2Res));
    EXPECT_EQ (view().first.parameters.gain, entry (P::Filter2Gain));
    EXPECT_EQ (view().second.parameters.frequency, entry (P::Filter1Freq));
    EXPECT_EQ (view().second.parameters.gain, entry (P::Filter1Gain));
    EXPECT_EQ (view().first.toggle, nullptr);
    EXPECT_TRUE (graph->needsRefresh);
    // Both gains and their display slots are bound, each record on its own.
    EXPECT_NE (view().first.gainParameter, nullptr);
    EXPECT_NE (view().second.gainParameter, nullptr);
    EXPECT_NE (view().second.gainSlot, nullptr);
    EXPECT_EQ (view().first.handleColour.getARGB(), 0xff2ac3f9u);
    EXPECT_EQ (view().second.handleColour.getARGB(), 0xff0099ceu);
}

// The engine runs every filter as two identical sections in series: the drawn curve is the
// product of both filters' squared section magnitudes, within 0.1 dB of the analytic response.
TEST_F (DoubleFilterViewTest, DrawnCurveIsTheCascadedResponseOfBothFilters)
{
    struct Case
    {
        FilterSetting filter1, filter2;
    };
    const Case cases[] = {
        { { 1, 0, 300, 6, 0 }, { 2, 0, 5000, 3, 0 } },      // HighPass and LowPass, resonant
        { { 1, 1, 1000, -3, 9 }, { 2, 1, 6000, 2, -7.5f } }, // two bells
        { { 1, 2, 2000, 0, 0 }, { 2, 0, 12000, -3, 0 } },    // notch and low pass
    };
    for (const auto& c : cases)
    {
        setFilters (c.filter1, c.filter2);
        applyStatesAndTypes();
        render();

        BiquadCoefficients filter1, filter2;
        filter1.compute (plain (P::Filter1Freq), plain (P::Filter1Res), plain (P::Filter1Gain), view().second.typeCode);
        filter2.compute (plain (P::Filter2Freq), plain (P::Filter2Res), plain (P::Filter2Gain), view().first.typeCode);
        const int w = view().getWidth();
        const float h = (float) view().getHeight();
        bool sawBoost = false;
        for (const int column : { w / 10, w / 4, w / 2, (2 * w) / 3, (5 * w) / 6 })
        {
            const double hertz = 12.0 * std::pow (2.0, (double) column * 11.0 / (double) w);
            const double m1 = sectionMagnitude (filter1, hertz, 44100.0), m2 = sectionMagnitude (filter2, hertz, 44100.0);
            const double expected = juce::jlimit (-24.0, 24.0, 20.0 * std::log10 (m1 * m1 * m2 * m2));
            const double drawn = (h - curveYAt (view().responsePath, column)) * 48.0 / h - 24.0;
            EXPECT_NEAR (drawn, expected, 0.1) << "column " << column << " at " << hertz << " Hz";
            sawBoost = sawBoost || std::abs (expected) > 1.0;
        }
        EXPECT_TRUE (sawBoost) << "the probes should see the filters act";
    }
}

// The handle sits at its frequency and, for a bell, at its gain; a press there picks it, and a
// drag moves frequency and gain within their ranges as one undo step.
TEST_F (DoubleFilterViewTest, BellHandleIsDrawnHitAndDraggedAtItsGain)
{
    // Filter 1 a high pass, Filter 2 a bell whose resonance is far from its gain: a handle
    // placed at the resonance would be low.
    setFilters ({ 1, 0, 100, 0, 0 }, { 1, 1, 3000, -12, 15 });
    applyStatesAndTypes();
    const auto image = render();

    const float w = (float) view().getWidth(), h = (float) view().getHeight();
    const float x = w * std::log2 (3000.0f / 12.0f) / 11.0f;
    const float y = h - h / 48.0f * (15.0f + 24.0f);
    EXPECT_TRUE (near (image.getPixelAt ((int) x, (int) y), view().first.handleColour))
        << image.getPixelAt ((int) x, (int) y).toDisplayString (true);

    processor->parameters.copyState();
    const float resonanceBefore = plain (P::Filter2Res);
    const float frequencyBefore = plain (P::Filter2Freq), gainBefore = plain (P::Filter2Gain), filter1Before = plain (P::Filter1Freq);
    view().mouseDown (mouseEvent (view(), { x + 1.0f, y + 1.0f }, left()));
    EXPECT_TRUE (view().draggingFirst) << "the press at the drawn bell handle picks the bell";
    view().mouseDrag (mouseEvent (view(), { 0.75f * w, 0.25f * h }, left()));
    view().mouseUp (mouseEvent (view(), { 0.75f * w, 0.25f * h }, left()));
    processor->parameters.copyState();

    // Frequency linear in notes over the parameter's range, gain linear over its range.
    const auto& bounds = *view().first.frequencyBounds;
    const float note = frequencyToNote (bounds.minimum) + (frequencyToNote (bounds.maximum) - frequencyToNote (bounds.minimum)) * 0.75f;
    EXPECT_NEAR (plain (P::Filter2Freq), noteToFrequency (note), noteToFrequency (note) * 0.002f);
    EXPECT_NEAR (plain (P::Filter2Gain), -24.0f + 48.0f * 0.75f, 0.05f);
    EXPECT_EQ (plain (P::Filter2Res), resonanceBefore);
    EXPECT_EQ (plain (P::Filter1Freq), filter1Before);

    // A drag far outside the view stays within the ranges.
    processor->undoManager.beginNewTransaction();
    view().mouseDown (mouseEvent (view(), { 0.75f * w, 0.25f * h }, left()));
    view().mouseDrag (mouseEvent (view(), { 3.0f * w, -5.0f * h }, left()));
    processor->parameters.copyState();
    EXPECT_NEAR (plain (P::Filter2Freq), host (P::Filter2Freq).getNormalisableRange().end, 1.0f);
    EXPECT_EQ (plain (P::Filter2Gain), 24.0f);

    // Each press is one undo step.
    processor->undoManager.undo();
    processor->parameters.copyState();
    EXPECT_NEAR (plain (P::Filter2Gain), 12.0f, 0.05f);
    processor->undoManager.undo();
    processor->parameters.copyState();
    EXPECT_EQ (plain (P::Filter2Freq), frequencyBefore);
    EXPECT_EQ (plain (P::Filter2Gain), gainBefore);
}

TEST_F (DoubleFilterViewTest, NonBellHandleDragSetsResonanceAndOnlyEnabledFiltersArePicked)
{
    setPlain (P::Filter1State, 2.0f);
    setPlain (P::Filter2State, 0.0f);
    setPlain (P::Filter1Type, 0.0f);
    applyStatesAndTypes();
    render();
    const float w = (float) view().getWidth(), h = (float) view().getHeight();
    const float gainBefore = plain (P::Filter1Gain);
    // Only Filter 1 is on: any press takes it, wherever Filter 2's handle would be.
    view().mouseDown (mouseEvent (view(), { 0.9f * w, 0.5f * h }, left()));
    EXPECT_FALSE (view().draggingFirst);
    view().mouseDrag (mouseEvent (view(), { 0.1f * w, 0.0f }, left()));
    view().mouseUp (mouseEvent (view(), { 0.1f * w, 0.0f }, left()));
    EXPECT_EQ (plain (P::Filter1Res), host (P::Filter1Res).getNormalisableRange().end);
    EXPECT_EQ (plain (P::Filter1Gain), gainBefore);
    EXPECT_LT (plain (P::Filter1Freq), 60.0f);

    // With neither on, a press changes nothing.
    setPlain (P::Filter1State, 0.0f);
    applyStatesAndTypes();
    const float freq = plain (P::Filter1Freq);
    view().mouseDown (mouseEvent (view(), { 0.5f * w, 0.5f * h }, left()));
    view().mouseDrag (mouseEvent (view(), { 0.8f * w, 0.2f * h }, left()));
    EXPECT_FALSE (view().dragging);
    EXPECT_EQ (plain (P::Filter1Freq), freq);

    // A right press is the value editor's, not a drag.
    setPlain (P::Filter1State, 1.0f);
    applyStatesAndTypes();
    view().mouseDown (mouseEvent (view(), { 0.5f * w, 0.5f * h }, right()));
    EXPECT_FALSE (view().dragging);
}

TEST_F (DoubleFilterViewTest, RightClickOpensBothFrequenciesFilter1First)
{
    const auto centre = view().getBounds().getCentre().toFloat();
    graph->mouseDown (mouseEvent (*graph, centre, right()));
    ASSERT_EQ (editor->requests.size(), 1u);
    ASSERT_EQ (editor->requests[0].size(), 2u);
    EXPECT_EQ (editor->requests[0][0].title, "FILTER1 FREQ");
    EXPECT_EQ (editor->requests[0][0].parameter, entry (P::Filter1Freq));
    EXPECT_EQ (editor->requests[0][1].title, "FILTER2 FREQ");
    graph->mouseDown (mouseEvent (*graph, centre, left()));
    EXPECT_EQ (editor->requests.size(), 1u);
}

// Modulation shows as the fainter curve and in the labels; an unchanged tick rebuilds and
// repaints nothing.
TEST_F (DoubleFilterViewTest, RefreshFollowsDisplaySlotsAndIsFreeWhenNothingChanged)
{
    setPlain (P::Filter1State, 1.0f);
    setPlain (P::Filter2State, 1.0f);
    applyStatesAndTypes();
    render();
    auto& counter = countRepaints();
    graph->refresh();
    render();
    const int builds = view().curveBuilds;
    counter.count = 0;
    for (int i = 0; i < 10; ++i)
        graph->refresh();
    EXPECT_EQ (counter.count, 0);
    render();
    EXPECT_EQ (view().curveBuilds, builds) << "an idle refresh keeps the cached curves";

    // The engine moves Filter 2 to 440 Hz and -6 dB resonance.
    view().first.frequencySlot->store (440.0f);
    view().first.resonanceSlot->store (-6.0f);
    graph->refresh();
    EXPECT_GT (counter.count, 0);
    render();
    EXPECT_GT (view().curveBuilds, builds);
    EXPECT_EQ (view().first.label->getText(), "440 Hz\n-6.0 dB");
    EXPECT_FALSE (view().modulatedPath.isEmpty());

    // A NaN from the engine repaints once, draws a neutral setting, and is not a change forever.
    view().first.gainSlot->store (std::numeric_limits<float>::quiet_NaN());
    graph->refresh();
    render();
    counter.count = 0;
    graph->refresh();
    EXPECT_EQ (counter.count, 0);
    juce::Path::Iterator it (view().modulatedPath);
    while (it.next())
        ASSERT_TRUE (std::isfinite (it.y1));
}

TEST_F (DoubleFilterViewTest, NonFiniteHostValuesPlaceTheHandleAtANeutralSetting)
{
    setFilters ({ 1, 0, 1000, 0, 0 }, { 1, 0, 1000, 0, 0 });
    applyStatesAndTypes();
    render();
    const int neutralX = view().first.hitX, neutralY = view().first.hitY;
    // A host may hand NaN to a parameter (JUCE's range passes it on); the handle's pixel
    // position is an int.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    host (P::Filter2Freq).setValue (nan);
    host (P::Filter2Res).setValue (nan);
    ASSERT_TRUE (std::isnan (ContainerSupport::plainValueOf (host (P::Filter2Freq))));
    view().setFilterStates (true, BiquadFilterType::LowPass, true, BiquadFilterType::HighPass);
    graph->refresh();
    render();
    EXPECT_NEAR (view().first.hitX, neutralX, 1);
    EXPECT_NEAR (view().first.hitY, neutralY, 1);
    juce::Path::Iterator it (view().responsePath);
    while (it.next())
        ASSERT_TRUE (std::isfinite (it.x1) && std::isfinite (it.y1));
}

namespace
{
// A graph over the test processor's two frequencies, each filter switched by the parameter given.
class DoubleFilterSwitches : public testing::Test
{
protected:
    void attachGraph (int firstSwitch, int secondSwitch)
    {
        FilterHandleParameters a, b;
        a.frequency = processor.parameterAt (TestIndex::LowFreq);
        a.enable = processor.parameterAt (firstSwitch);
        b.frequency = processor.parameterAt (TestIndex::HighFreq);
        b.enable = processor.parameterAt (secondSwitch);
        graph = std::make_unique<DoubleFilterContainer> (a, b, "");
        editor.addAndMakeVisible (*graph);
        graph->setBounds (10, 10, 600, 300);
        graph->attach (*bindings);
    }

    TemporaryHome home;
    ContainerTestProcessor processor;
    TestEditorHost editor;
    std::unique_ptr<ParameterBindings> bindings = makeBindings (processor);
    std::unique_ptr<DoubleFilterContainer> graph;
};
} // namespace

// A filter switch that is a boolean host parameter drives the toggles and the enabled flags of
// both records.
TEST_F (DoubleFilterSwitches, BooleanEnableParametersFollowTheHost)
{
    ASSERT_NE (dynamic_cast<juce::AudioParameterBool*> (&processor.host (TestIndex::Power)), nullptr);
    attachGraph (TestIndex::Power, TestIndex::Sync);
    ASSERT_NE (graph->view->first.toggle, nullptr);
    ASSERT_NE (graph->view->second.toggle, nullptr);
    EXPECT_TRUE (graph->view->first.enabled);   // Power defaults to on
    EXPECT_FALSE (graph->view->second.enabled); // Sync to off

    processor.setPlain (TestIndex::Power, 0.0f);
    processor.setPlain (TestIndex::Sync, 1.0f);
    bindings->deliverPending();
    EXPECT_FALSE (graph->view->first.enabled);
    EXPECT_TRUE (graph->view->second.enabled);
    graph->refresh();
    auto image = renderComponent (*graph, juce::Colour (Palette::background));
    EXPECT_FALSE (graph->view->second.handlePath.isEmpty());
    EXPECT_TRUE (graph->view->first.handlePath.isEmpty());
}

// One switch named by both filters is followed once and turns both.
TEST_F (DoubleFilterSwitches, ASwitchBothFiltersShareTurnsBoth)
{
    attachGraph (TestIndex::Power, TestIndex::Power);
    for (const bool on : { false, true, false })
    {
        processor.setPlain (TestIndex::Power, on ? 1.0f : 0.0f);
        bindings->deliverPending();
        EXPECT_EQ (graph->view->first.enabled, on);
        EXPECT_EQ (graph->view->second.enabled, on);
    }
}

// Pictures of the graph at the three editor sizes with the engine running: both filters Pre and
// Post, every type, and Filter 2 swept by an LFO (the fainter curve and the labels follow it).
TEST_F (DoubleFilterViewTest, PicturesAtEveryEditorSizeWithTheEngineRunning)
{
    struct Look
    {
        const char* name;
        FilterSetting filter1, filter2;
        bool modulated;
    };
    const Look looks[] = {
        { "hp-pre_lp-post_lfo", { 1, 0, 120, 6, 0 }, { 2, 0, 4000, 4, 0 }, true },
        { "bell-post_bell-pre", { 2, 1, 250, -3, 9 }, { 1, 1, 5000, 2, -8 }, false },
        { "notch-pre_notch-post_lfo", { 1, 2, 400, -3, 0 }, { 2, 2, 7000, 0, 0 }, true },
        { "hp-post_off", { 2, 0, 800, 12, 0 }, { 0, 0, 8000, 0, 0 }, false },
    };
    prepareAudio();
    for (const float height : { 400.0f, 500.0f, 750.0f })
    {
        editor->setEditorHeight (height);
        graph->setBounds (editor->units (10), editor->units (10), editor->units (560), editor->units (250));
        for (const auto& look : looks)
        {
            setFilters (look.filter1, look.filter2);
            setPlain (P::Lfo1State, look.modulated ? 1.0f : 0.0f);
            setDestination (P::Lfo1Destination1, "Filter2Freq");
            setPlain (P::Lfo1Amount1, 12.0f);
            setPlain (P::Lfo1FreeRate, 0.5f);
            runAudio (40);
            applyStatesAndTypes();
            const auto image = renderComponent (*graph, juce::Colour (Palette::background));
            writeViewPicture (image, juce::String ("double-filter_") + look.name + "_" + juce::String ((int) height));
            if (look.modulated)
            {
                EXPECT_NE (view().first.lastFrequency, plain (P::Filter2Freq)) << "the LFO moves Filter 2";
            }
            EXPECT_FALSE (view().responsePath.isEmpty());
        }
    }
}

// Each record's gain is looked up on its own: a graph where only one filter has a gain binds
// that one, and a bell without a gain is moved by its resonance.
TEST_F (DoubleFilterViewTest, RecordsWithAndWithoutGainEachBindWhatTheyHave)
{
    for (const bool firstHasGain : { true, false })
    {
        FilterHandleParameters a, b;
        a.frequency = dynamic_cast<Parameter*> (entry (P::Filter2Freq));
        a.resonance = dynamic_cast<Parameter*> (entry (P::Filter2Res));
        b.frequency = dynamic_cast<Parameter*> (entry (P::Filter1Freq));
        b.resonance = dynamic_cast<Parameter*> (entry (P::Filter1Res));
        (firstHasGain ? a : b).gain = dynamic_cast<Parameter*> (entry (firstHasGain ? P::Filter2Gain : P::Filter1Gain));
        DoubleFilterContainer partial (a, b, "");
        place (partial, 560.0f, 250.0f);
        auto& v = *partial.view;
        EXPECT_EQ (v.first.gainParameter != nullptr, firstHasGain);
        EXPECT_EQ (v.second.gainParameter != nullptr, ! firstHasGain);
        EXPECT_EQ (v.second.gainSlot != nullptr, ! firstHasGain);

        // Only the second filter, a bell, is on: the drag moves its gain when it has one.
        v.setFilterStates (false, BiquadFilterType::LowPass, true, BiquadFilterType::Bell);
        partial.refresh();
        renderComponent (partial);
        const float resonance = plain (P::Filter1Res), gain = plain (P::Filter1Gain);
        v.mouseDown (mouseEvent (v, { 0.5f * (float) v.getWidth(), 0.0f }, left()));
        v.mouseUp (mouseEvent (v, { 0.5f * (float) v.getWidth(), 0.0f }, left()));
        if (firstHasGain)
        {
            EXPECT_EQ (plain (P::Filter1Res), host (P::Filter1Res).getNormalisableRange().end);
            EXPECT_EQ (plain (P::Filter1Gain), gain);
        }
        else
        {
            EXPECT_EQ (plain (P::Filter1Gain), 24.0f);
            EXPECT_EQ (plain (P::Filter1Res), resonance);
        }
        editor->removeChildComponent (&partial);
    }
}
