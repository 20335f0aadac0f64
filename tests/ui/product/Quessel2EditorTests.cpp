#include "Quessel2EditorTestSupport.h"
#include "support/ShellParts.h"

#include "presets/TableEntry.h"
#include "ui/framework/PeakMeterContainer.h"
#include "ui/framework/RadioContainer.h"
#include "ui/shell/ControlEditorOverlay.h"
#include "ui/views/CurveSequencer.h"
#include "ui/views/DoubleFilterView.h"

#include <limits>
#include <map>
#include <set>
#include <thread>

namespace P = Quessel2ParameterIndex;

namespace
{
// Where a cell lies inside its section, in the section's own units: the column's start and the
// sum of the column weights across, the cell's top (after its gap) and the largest column total
// down, and the cell's size in those units.
struct CellPlace
{
    int index;
    int section; // position in Quessel2Design::sections
    float columnStart, weightSum, top, columnTotal, widthUnits, height;
};

std::vector<CellPlace> expectedCells()
{
    std::vector<CellPlace> cells {
        // "PRE"
        { P::InputGain, 0, 0, 1, 0, 33, 1, 10 },
        { P::InputMeter, 0, 0, 1, 10, 33, 1, 23 },
        // "WAVESHAPER": the view spans all four columns under the drop-down's row
        { P::WaveshaperPosition, 1, 0, 4, 1, 11, 4, 10 },
        { P::TableId, 1, 1, 4, 0, 11, 2, 1 },
        // "MIX"
        { P::OutputGain, 2, 0, 2, 0, 33, 1, 10 },
        { P::DryWet, 2, 0, 2, 10, 33, 1, 17 },
        { P::DCBlockerState, 2, 0, 2, 27, 33, 1, 3 },
        { P::HardClipState, 2, 0, 2, 30, 33, 1, 3 },
        { P::OutputMeter, 2, 1, 2, 0, 33, 1, 33 },
        // "ENVELOPE FOLLOWER"
        { P::EnvelopeFollowerMeter, 8, 0, 8.25f, 0, 3, 0.75f, 3 },
        { P::EnvelopeFollowerGain, 8, 0.75f, 8.25f, 0, 3, 1.5f, 3 },
        { P::EnvelopeFollowerAttack, 8, 2.25f, 8.25f, 0, 3, 3, 1 },
        { P::EnvelopeFollowerDestination2, 8, 2.25f, 8.25f, 2, 3, 3, 1 },
        { P::EnvelopeFollowerAmount1, 8, 5.25f, 8.25f, 1, 3, 3, 1 },
        // "MOTION SEQUENCER"
        // " ": the graph fills its section
        { P::FilterViewParameter, 3, 0, 4, 0, 1, 4, 1 },
        { P::SequencerLength, 9, 0, 12, 0, 3, 1, 1 },
        { P::SequencerStep01Value, 9, 1, 12, 0, 3, 9, 3 },
        { P::SequencerResolution, 9, 0, 12, 1, 3, 1, 1 },
        { P::SequencerGridSnap, 9, 0, 12, 2, 3, 1, 0.7f },
        { P::SequencerReset, 9, 0, 12, 2.7f, 3, 1, 0.3f },
        { P::SequencerRandomness, 9, 10, 12, 0, 3, 1, 1 },
        { P::SequencerDestination2, 9, 10, 12, 2, 3, 1, 1 },
        { P::SequencerAmount1, 9, 11, 12, 1, 3, 1, 1 },
    };
    // "FILTER 1" and "FILTER 2": the second filter's indices are six further on.
    for (const auto& [offset, section] : { std::pair { 0, 4 }, std::pair { 6, 5 } })
        for (const auto& [index, column, top, height] : { std::tuple { (int) P::Filter1State, 0, 0, 5 }, std::tuple { (int) P::Filter1Freq, 0, 5, 4 },
                                                          std::tuple { (int) P::Filter1Gain, 0, 9, 4 }, std::tuple { (int) P::Filter1Type, 1, 0, 5 },
                                                          std::tuple { (int) P::Filter1Res, 1, 5, 4 }, std::tuple { (int) P::Filter1Mix, 1, 9, 4 } })
            cells.push_back ({ index + offset, section, (float) column, 2, (float) top, 13, 1, (float) height });
    // "LFO 1" and "LFO 2": fourteen indices apart; the two rates share one cell.
    for (const auto& [offset, section] : { std::pair { 0, 6 }, std::pair { 14, 7 } })
        for (const auto& [index, start, widthUnits, top, height] :
             { std::tuple { (int) P::Lfo1Meter, 0.0f, 0.72f, 0.0f, 3.0f }, std::tuple { (int) P::Lfo1Waveform, 0.72f, 3.0f, 0.0f, 2.0f },
               std::tuple { (int) P::Lfo1TimeShape, 0.72f, 3.0f, 2.0f, 1.0f }, std::tuple { (int) P::Lfo1SyncMode, 3.72f, 3.0f, 0.0f, 1.5f },
               std::tuple { (int) P::Lfo1NoTriplets, 3.72f, 3.0f, 1.5f, 0.5f }, std::tuple { (int) P::Lfo1TimeOffset, 3.72f, 3.0f, 2.0f, 1.0f },
               std::tuple { (int) P::Lfo1FreeRate, 6.72f, 3.0f, 0.0f, 1.0f }, std::tuple { (int) P::Lfo1SyncRate, 6.72f, 3.0f, 0.0f, 1.0f },
               std::tuple { (int) P::Lfo1Destination1, 6.72f, 3.0f, 1.0f, 1.0f }, std::tuple { (int) P::Lfo1Destination2, 6.72f, 3.0f, 2.0f, 1.0f },
               std::tuple { (int) P::Lfo1Smooth, 9.72f, 3.0f, 0.0f, 1.0f }, std::tuple { (int) P::Lfo1Amount1, 9.72f, 3.0f, 1.0f, 1.0f },
               std::tuple { (int) P::Lfo1Amount2, 9.72f, 3.0f, 2.0f, 1.0f } })
            cells.push_back ({ index + offset, section, start, 12.72f, top, 3, widthUnits, height });
    return cells;
}

} // namespace

// Every described parameter has its container in the section that lists it, at the bounds the
// section's columns give it (a 1000 x 500 editor).
TEST_F (Quessel2EditorTest, EveryControlSitsInItsSectionCell)
{
    open();
    auto& d = design();
    std::map<int, const Section*> sectionOf;
    for (const auto& section : d.sections)
        for (const int index : section->getParameterIndices())
            sectionOf[index] = section.get();

    for (const auto& [index, description] : d.createControlDescriptions())
    {
        ASSERT_EQ (editor->containers.count (index), 1u) << index;
        EXPECT_EQ (editor->containers.at (index)->getParentComponent(), sectionOf.at (index)) << index;
    }

    for (const auto& cell : expectedCells())
    {
        SCOPED_TRACE (cell.index);
        ASSERT_EQ (editor->containers.count (cell.index), 1u);
        const auto& section = *d.sections[(std::size_t) cell.section];
        const auto content = section.contentBounds.toFloat();
        const float title = section.titleHeight;
        const float horizontal = content.getWidth() / cell.weightSum;
        const float vertical = (content.getHeight() - title) / cell.columnTotal;
        const juce::Rectangle<float> expected (content.getX() + cell.columnStart * horizontal, content.getY() + title + cell.top * vertical,
                                               cell.widthUnits * horizontal + 1.0f, cell.height * vertical + 1.0f);
        const auto actual = editor->containers.at (cell.index)->getBounds();
        EXPECT_NEAR (actual.getX(), std::floor (expected.getX()), 1.0);
        EXPECT_NEAR (actual.getY(), std::floor (expected.getY()), 1.0);
        EXPECT_NEAR (actual.getWidth(), std::floor (expected.getWidth()), 1.0);
        EXPECT_NEAR (actual.getHeight(), std::floor (expected.getHeight()), 1.0);
        EXPECT_GT (actual.getWidth(), 10);
        EXPECT_GT (actual.getHeight(), 5);
    }

    // The sections share their page's width by weight and take its full height.
    for (auto* page : d.createPages())
    {
        float total = 0.0f;
        for (const auto& entry : page->entries)
            total += entry.widthWeight;
        float x = 0.0f;
        for (const auto& entry : page->entries)
        {
            const float w = (float) page->getWidth() * entry.widthWeight / total;
            EXPECT_NEAR (entry.section->getX(), x, 1.0) << entry.section->title;
            EXPECT_NEAR (entry.section->getWidth(), w, 1.0) << entry.section->title;
            EXPECT_EQ (entry.section->getHeight(), page->getHeight());
            x += w;
        }
        EXPECT_GT (page->getWidth(), 900);
    }
}

TEST_F (Quessel2EditorTest, LooksAdjustedAfterConstruction)
{
    open();
    auto& c = editor->containers;
    for (const int index : { P::TableId, P::DCBlockerState, P::InputMeter, P::Filter1State, P::Lfo2Waveform, P::EnvelopeFollowerMeter })
        EXPECT_FALSE (c.at (index)->showTitle) << index;
    for (const int index : { P::InputGain, P::Filter1Freq, P::Lfo1FreeRate, P::SequencerLength })
        EXPECT_TRUE (c.at (index)->showTitle) << index;
    for (const int index : { P::Lfo1Destination1, P::SequencerDestination2 })
        EXPECT_FALSE (dynamic_cast<DropdownListContainer&> (*c.at (index)).showArrows) << index;
    EXPECT_TRUE (dynamic_cast<DropdownListContainer&> (*c.at (P::TableId)).showArrows);
    for (const int index : { P::Filter1Freq, P::Filter2Gain })
        EXPECT_FALSE (c.at (index)->showsModulation);
    EXPECT_TRUE (c.at (P::Filter1Mix)->showsModulation);
    EXPECT_TRUE (dynamic_cast<RadioContainer&> (*c.at (P::Lfo1Waveform)).lookAndFeel.iconMode);
    EXPECT_FALSE (c.at (P::SequencerGridSnap)->marginFlags[3]);
    EXPECT_TRUE (c.at (P::SequencerGridSnap)->marginFlags[2]);

    struct Meter
    {
        int index;
        bool stereo, decibels, bipolar, fromBottom;
    };
    for (const auto& m : { Meter { P::InputMeter, true, true, false, true }, Meter { P::OutputMeter, true, true, false, true },
                           Meter { P::Lfo1Meter, false, false, true, true }, Meter { P::EnvelopeFollowerMeter, false, false, false, true } })
    {
        auto& view = *dynamic_cast<PeakMeterContainer&> (*c.at (m.index)).view;
        EXPECT_EQ (view.stereo, m.stereo) << m.index;
        EXPECT_EQ (view.decibels, m.decibels) << m.index;
        EXPECT_EQ (view.bipolar, m.bipolar) << m.index;
        EXPECT_EQ (view.fromBottom, m.fromBottom) << m.index;
    }
}

TEST_F (Quessel2EditorTest, TableDropdownItemsFollowTheRegistryCategories)
{
    const auto entry = [] (std::string category, std::string name)
    {
        auto e = std::make_unique<TableEntry>();
        e->category = std::move (category);
        e->name = std::move (name);
        return e;
    };
    std::vector<std::unique_ptr<TableEntry>> entries;
    entries.push_back (entry ("", "Loose"));
    entries.push_back (entry ("Basic", "Sine"));
    entries.push_back (entry ("Basic", "Saw"));
    entries.push_back (entry ("Bent", "Fold"));
    entries.push_back (entry ("Bent", "Twist"));
    const auto items = Quessel2Editor::tableDropdownItems (entries);
    const std::vector<std::pair<std::string, bool>> expected { { "Loose", false }, { "Basic", true }, { "Sine", false }, { "Saw", false },
                                                              { "Bent", true },   { "Fold", false }, { "Twist", false } };
    ASSERT_EQ (items.size(), expected.size());
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ (items[i].text, expected[i].first) << i;
        EXPECT_EQ (items[i].isSectionHeader, expected[i].second) << i;
    }
    EXPECT_TRUE (Quessel2Editor::tableDropdownItems ({}).empty());
}

// The drop-down lists the registered tables, picks with one undo step each, and follows the
// table when undo, redo or a restored state changes it.
TEST_F (Quessel2EditorTest, TableDropdownSelectsWithUndoAndFollowsTheKernel)
{
    const int count = (int) kernel().tableEntries.size();
    ASSERT_GE (count, 4) << "the factory tables are registered";
    open();
    auto& dropdown = *editor->tableDropdown;
    EXPECT_EQ (dropdown.comboBox->getNumItems(), count);
    for (int k = 0; k < count; ++k)
        EXPECT_EQ (dropdown.comboBox->getItemText (k).toStdString(), kernel().tableEntries[(std::size_t) k]->name) << k;
    tick();
    const int initial = kernel().currentTableIndex.load();
    EXPECT_EQ (dropdown.comboBox->getSelectedId(), initial + 1);
    ASSERT_NE (initial, 3);

    editor->itemSelected (&dropdown, 3, "");
    EXPECT_EQ (kernel().currentTableIndex.load(), 3);
    editor->itemSelected (&dropdown, count - 1, "");
    EXPECT_EQ (kernel().currentTableIndex.load(), count - 1);
    tick();
    EXPECT_EQ (dropdown.comboBox->getSelectedId(), count);

    ASSERT_TRUE (processor->undoManager.undo());
    EXPECT_EQ (kernel().currentTableIndex.load(), 3);
    tick();
    EXPECT_EQ (dropdown.comboBox->getSelectedId(), 4);
    ASSERT_TRUE (processor->undoManager.undo());
    EXPECT_EQ (kernel().currentTableIndex.load(), initial);
    tick();
    EXPECT_EQ (dropdown.comboBox->getSelectedId(), initial + 1);
    ASSERT_TRUE (processor->undoManager.redo());
    tick();
    EXPECT_EQ (dropdown.comboBox->getSelectedId(), 4);

    // A restored state (what a preset load does) brings its own table.
    editor->itemSelected (&dropdown, 2, "");
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    editor->itemSelected (&dropdown, 1, "");
    tick();
    EXPECT_EQ (dropdown.comboBox->getSelectedId(), 2);
    processor->setStateInformation (state.getData(), (int) state.getSize());
    runBlocks (1);
    tick();
    EXPECT_EQ (kernel().currentTableIndex.load(), 2);
    EXPECT_EQ (dropdown.comboBox->getSelectedId(), 3);
}

TEST_F (Quessel2EditorTest, ResetLevelsTheStepsInOneUndoStep)
{
    open();
    for (int k = 0; k < 16; ++k)
        setPlain (P::SequencerStep01Value + 2 * k, k % 2 == 0 ? parameterAt (P::SequencerStep01Value)->maximum : parameterAt (P::SequencerStep01Value)->minimum);
    flush();
    processor->undoManager.beginNewTransaction();
    const auto* step = parameterAt (P::SequencerStep01Value);
    const float half = step->minimum + 0.5f * (step->maximum - step->minimum);

    auto& reset = dynamic_cast<SimpleButtonContainer&> (*editor->containers.at (P::SequencerReset));
    ASSERT_EQ (reset.delegate, editor.get());
    reset.delegate->buttonClicked (&reset);
    flush();
    for (int k = 0; k < 16; ++k)
        EXPECT_FLOAT_EQ (plain (P::SequencerStep01Value + 2 * k), half) << k;

    ASSERT_TRUE (processor->undoManager.undo());
    flush();
    for (int k = 0; k < 16; ++k)
        EXPECT_FLOAT_EQ (plain (P::SequencerStep01Value + 2 * k), k % 2 == 0 ? step->maximum : step->minimum) << k;
    ASSERT_TRUE (processor->undoManager.redo());
    flush();

    // Already level: nothing is sent to the host.
    struct Counter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { ++changes; }
        void parameterGestureChanged (int, bool) override {}
        int changes = 0;
    } counter;
    for (int k = 0; k < 16; ++k)
        host (P::SequencerStep01Value + 2 * k).addListener (&counter);
    reset.delegate->buttonClicked (&reset);
    for (int k = 0; k < 16; ++k)
        host (P::SequencerStep01Value + 2 * k).removeListener (&counter);
    EXPECT_EQ (counter.changes, 0);
}

// Sequencer settings reach the grid on the next tick, the last of a burst once; the filter
// graph hears the filters' modes and types at the same delivery.
TEST_F (Quessel2EditorTest, ListenerFeedsTheStepGridQueueAndTheFilterGraph)
{
    open();
    tick();
    const int applied = editor->sequencerSettings.applied;
    tick();
    EXPECT_EQ (editor->sequencerSettings.applied, applied); // nothing pending, nothing applied

    struct Case
    {
        int index;
        float value;
        int length;
        float stepsPerBeat, randomness;
        bool snap;
    };
    for (const auto& c : { Case { P::SequencerResolution, 7, -1, 3.0f, -1, false }, Case { P::SequencerResolution, 0, -1, 0.0f, -1, false },
                           Case { P::SequencerLength, 5, 5, -1, -1, false }, Case { P::SequencerRandomness, 25, -1, -1, 0.25f, false },
                           Case { P::SequencerGridSnap, 1, -1, -1, -1, true } })
    {
        // A burst from another thread: applied once, with the last value.
        std::thread automation ([&]
                                {
                                    for (int i = 0; i < 20; ++i)
                                        setPlain (c.index, i % 2 == 0 ? c.value : parameterAt (c.index)->minimum);
                                    setPlain (c.index, c.value);
                                });
        automation.join();
        const int before = editor->sequencerSettings.applied;
        tick();
        EXPECT_EQ (editor->sequencerSettings.applied, before + 1) << c.index;
        const auto& s = editor->sequencerSettings;
        if (c.length >= 0)
        {
            EXPECT_EQ (s.length, c.length);
        }
        if (c.stepsPerBeat >= 0)
        {
            EXPECT_FLOAT_EQ (s.stepsPerBeat, c.stepsPerBeat);
        }
        if (c.randomness >= 0)
        {
            EXPECT_FLOAT_EQ (s.randomness, c.randomness);
        }
        if (c.index == P::SequencerGridSnap)
        {
            EXPECT_EQ (s.snapToGrid, c.snap);
        }
        // The grid itself took them.
        ASSERT_NE (editor->sequencerContainer, nullptr);
        EXPECT_EQ (editor->sequencerContainer->length, s.length);
        EXPECT_FLOAT_EQ (editor->sequencerContainer->stepsPerBeat, s.stepsPerBeat);
    }

    // The graph's first filter is filter 2; the delivery itself marks it for repaint.
    ASSERT_NE (editor->filterGraph, nullptr);
    auto& graph = *editor->filterGraph->view;
    const auto setAndDeliver = [this] (int index, float value)
    {
        setPlain (index, value);
        editor->bindings->deliverPending();
    };
    graph.needsRepaint = false;
    setAndDeliver (P::Filter1Type, 2); // "Notch"
    EXPECT_EQ (graph.second.typeCode, 3);
    EXPECT_TRUE (std::exchange (graph.needsRepaint, false));
    setAndDeliver (P::Filter2Type, 0); // "LowPass"
    EXPECT_EQ (graph.first.typeCode, 0);
    setAndDeliver (P::Filter2Type, 1); // "Bell"
    EXPECT_EQ (graph.first.typeCode, 4);
    setAndDeliver (P::Filter1Type, 0); // "HighPass"
    EXPECT_EQ (graph.second.typeCode, 1);
    setAndDeliver (P::Filter2State, 2);
    EXPECT_TRUE (graph.first.enabled);
    setAndDeliver (P::Filter1State, 0);
    EXPECT_FALSE (graph.second.enabled);
    graph.needsRepaint = false;
    setAndDeliver (P::DryWet, 30);
    EXPECT_FALSE (graph.needsRepaint); // other parameters leave the graph alone
}

// A listener value that is not a number (a host may set anything) reads as 0 everywhere the
// product editor turns it into a state, a choice or a level: never a converted NaN, never a NaN
// handed on to the step grid.
TEST_F (Quessel2EditorTest, NonFiniteListenerValuesReadAsZero)
{
    open();
    tick();
    ASSERT_NE (editor->filterGraph, nullptr);
    ASSERT_NE (editor->sequencerContainer, nullptr);
    auto& graph = *editor->filterGraph->view;

    for (const float value : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity() })
    {
        // From a known state, as the tree reports it.
        for (const auto& [index, known] : { std::pair { (int) P::Filter1State, 2.0f }, std::pair { (int) P::Filter2State, 2.0f },
                                            std::pair { (int) P::Filter1Type, 2.0f }, std::pair { (int) P::Filter2Type, 2.0f },
                                            std::pair { (int) P::SequencerLength, 5.0f }, std::pair { (int) P::SequencerResolution, 7.0f },
                                            std::pair { (int) P::SequencerRandomness, 25.0f }, std::pair { (int) P::SequencerGridSnap, 1.0f } })
            editor->bindings->markChanged (index, known);
        tick();
        ASSERT_TRUE (graph.first.enabled);
        ASSERT_TRUE (graph.second.enabled);
        ASSERT_EQ (editor->sequencerSettings.length, 5);
        ASSERT_FLOAT_EQ (editor->sequencerSettings.randomness, 0.25f);

        for (const int index : { P::Filter1State, P::Filter2State, P::Filter1Type, P::Filter2Type, P::SequencerLength,
                                 P::SequencerResolution, P::SequencerRandomness, P::SequencerGridSnap })
            editor->bindings->markChanged (index, value);
        tick();

        // Filter 1 is the graph's second filter; choice 0 is each filter's first type.
        EXPECT_FALSE (graph.second.enabled) << value;
        EXPECT_FALSE (graph.first.enabled) << value;
        EXPECT_EQ (graph.second.typeCode, Quessel2Editor::filterTypeCodeTable[0][0]) << value;
        EXPECT_EQ (graph.first.typeCode, Quessel2Editor::filterTypeCodeTable[1][0]) << value;

        const auto& s = editor->sequencerSettings;
        EXPECT_EQ (s.length, 1) << value; // 0 steps is raised to the shortest sequence
        EXPECT_FLOAT_EQ (s.stepsPerBeat, 0.0f) << value;
        EXPECT_FLOAT_EQ (s.randomness, 0.0f) << value;
        EXPECT_FALSE (s.snapToGrid) << value;
        for (const auto& step : editor->sequencerContainer->steps)
            EXPECT_EQ (step->randomness, 0.0f) << value;
    }
}

TEST_F (Quessel2EditorTest, EnableRulesAndRateSwitchesThroughTheEditor)
{
    open();
    auto& c = editor->containers;
    setPlain (P::Filter1Type, 1); // "Bell"
    setPlain (P::Filter1State, 0);
    tick();
    for (const int index : { P::Filter1Type, P::Filter1Freq, P::Filter1Res, P::Filter1Gain, P::Filter1Mix })
        EXPECT_TRUE (c.at (index)->greyedOut) << index;
    setPlain (P::Filter1State, 1);
    tick();
    for (const int index : { P::Filter1Type, P::Filter1Freq, P::Filter1Res, P::Filter1Gain, P::Filter1Mix })
        EXPECT_FALSE (c.at (index)->greyedOut) << index;
    setPlain (P::Filter1Type, 2);
    tick();
    EXPECT_TRUE (c.at (P::Filter1Gain)->greyedOut);
    EXPECT_FALSE (c.at (P::Filter1Freq)->greyedOut);

    // LFO: "Beat" shows the synced rate exactly as "Sync" does; "NO TRIPLETS" follows state and mode.
    setPlain (P::Lfo1State, 1);
    for (const auto& [mode, synced] : { std::pair { 0, false }, std::pair { 1, true }, std::pair { 2, true }, std::pair { 0, false } })
    {
        setPlain (P::Lfo1SyncMode, (float) mode);
        tick();
        EXPECT_EQ (c.at (P::Lfo1SyncRate)->isVisible(), synced) << mode;
        EXPECT_EQ (c.at (P::Lfo1FreeRate)->isVisible(), ! synced) << mode;
        EXPECT_EQ (c.at (P::Lfo1NoTriplets)->greyedOut, ! synced) << mode;
    }
    setPlain (P::Lfo1SyncMode, 1);
    setPlain (P::Lfo1State, 0);
    tick();
    EXPECT_TRUE (c.at (P::Lfo1NoTriplets)->greyedOut);
    EXPECT_TRUE (c.at (P::Lfo1Smooth)->greyedOut); // the section's power switch greys it all
}

// A right-click opens the value editor with the control's own parameters: one row for a knob,
// the position and the fold for the table view; a click on RESET opens nothing.
TEST_F (Quessel2EditorTest, RightClickOpensTheValueEditorWithTheControlsRows)
{
    open();
    const auto rightClick = [this] (UIContainer& target)
    {
        const auto centre = target.getLocalBounds().getCentre().toFloat();
        const auto time = juce::Time::getCurrentTime();
        const juce::MouseEvent press (juce::Desktop::getInstance().getMainMouseSource(), centre,
                                      juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), juce::MouseInputSource::defaultPressure,
                                      0.0f, 0.0f, 0.0f, 0.0f, &target, &target, time, centre, time, 1, false);
        shellValueEditor (*editor).setVisible (false);
        shellValueEditor (*editor).rowData.clear();
        target.mouseDown (press);
    };
    const auto ids = [this]
    {
        std::vector<juce::String> result;
        for (const auto& row : shellValueEditor (*editor).rowData)
            result.push_back (row.target->getParameterID());
        return result;
    };

    rightClick (*editor->containers.at (P::InputGain));
    EXPECT_TRUE (shellValueEditor (*editor).isVisible());
    EXPECT_EQ (ids(), (std::vector<juce::String> { "InputGain" }));

    rightClick (*editor->containers.at (P::WaveshaperPosition));
    EXPECT_TRUE (shellValueEditor (*editor).isVisible());
    EXPECT_EQ (ids(), (std::vector<juce::String> { "WaveshaperPosition", "WaveshaperFold" }));

    rightClick (*editor->containers.at (P::SequencerReset));
    EXPECT_FALSE (shellValueEditor (*editor).isVisible());
}

// Without any registered table the drop-down is empty and its pending selection selects
// nothing; a pick or an arrow step that reaches the editor anyway changes nothing.
TEST_F (Quessel2EditorTest, AnEmptyTableRegistryLeavesTheDropdownEmpty)
{
    processor.reset();
    const auto empty = root.getChildFile ("NoFactory");
    ASSERT_TRUE (empty.createDirectory());
    FolderProvider::setOverrides ({ root.getChildFile ("Documents"), empty, root.getChildFile ("Config/QANDEL Tarvel.settings") });
    processor = std::make_unique<Quessel2Processor>();
    processor->prepareToPlay (48000.0, 512);
    ASSERT_TRUE (kernel().tableEntries.empty());

    open();
    tick();
    tick();
    EXPECT_EQ (editor->tableDropdown->comboBox->getNumItems(), 0);
    EXPECT_EQ (editor->tableDropdown->comboBox->getSelectedId(), 0);
    editor->itemSelected (editor->tableDropdown, 0, "");
    tick();
    EXPECT_EQ (kernel().currentTableIndex.load(), 0);
    EXPECT_FALSE (processor->undoManager.canUndo());
}

// Once the audio stops and the meters have fallen, the editor's ticks repaint nothing on any
// page: the meters, modulated controls and live views repaint only when what they show changes.
// A host change then repaints again, so the count is not blind.
TEST_F (Quessel2EditorTest, QuietTicksRepaintNothingOnEveryPage)
{
    for (const int index : { P::Lfo1State, P::Lfo2State, P::EnvelopeFollowerState, P::SequencerState, P::Filter1State })
        setPlain (index, 1);
    setPlain (P::Lfo1Destination1, 3);
    setPlain (P::Lfo1Amount1, 60);
    setPlain (P::SequencerDestination1, 4);
    setPlain (P::SequencerAmount1, 70);
    open();
    editor->setVisible (true);
    runBlocks (40);
    tick();

    for (int page = 0; page < (int) design().pages.size(); ++page)
    {
        SCOPED_TRACE (design().pages[(std::size_t) page]->name);
        editor->pageSelected (page);
        // Meters fall and peak holds run out over a few seconds of ticks.
        for (int i = 0; i < 300; ++i)
            tick();
        auto& counter = installRepaintCounter (*editor);
        for (int i = 0; i < 10; ++i)
            tick();
        EXPECT_EQ (counter.count, 0);
        editor->setCachedComponentImage (nullptr);
    }

    auto& counter = installRepaintCounter (*editor);
    setPlain (P::SequencerLength, plain (P::SequencerLength) == 16.0f ? 8.0f : 16.0f);
    tick();
    EXPECT_GT (counter.count, 0);
    editor->setCachedComponentImage (nullptr);
}

// The modulators' meters as the user reads them: dark while their modulator is off, whatever
// the input; the envelope follower's bar, once it runs, stands from the bottom as high as the
// envelope (its slot holds one minus the envelope).
TEST_F (Quessel2EditorTest, ModulatorMetersAreDarkWhileOffAndTheFollowerShowsItsEnvelope)
{
    open();
    editor->pageSelected (2);
    const auto meterOf = [this] (int index) -> PeakMeterView& { return *dynamic_cast<PeakMeterContainer&> (*editor->containers.at (index)).view; };
    // Rows of the bar's middle column drawn in the meter's own colour (its track is far fainter).
    const auto litRows = [] (PeakMeterView& view, int& lowest)
    {
        const auto image = renderComponent (view, juce::Colour (Palette::background));
        int rows = 0;
        lowest = -1;
        for (int y = 0; y < image.getHeight(); ++y)
        {
            const auto pixel = image.getPixelAt (image.getWidth() / 2, y);
            const auto accent = view.accentColour;
            if (std::abs (pixel.getRed() - accent.getRed()) <= 12 && std::abs (pixel.getGreen() - accent.getGreen()) <= 12
                && std::abs (pixel.getBlue() - accent.getBlue()) <= 12)
            {
                ++rows;
                lowest = y;
            }
        }
        return rows;
    };

    for (const int state : { P::Lfo1State, P::Lfo2State, P::EnvelopeFollowerState })
        setPlain (state, 0);
    runBlocks (16);
    tick();
    for (const int index : { P::Lfo1Meter, P::Lfo2Meter, P::EnvelopeFollowerMeter })
    {
        int lowest = 0;
        EXPECT_EQ (litRows (meterOf (index), lowest), 0) << index;
    }

    setPlain (P::EnvelopeFollowerState, 1);
    runBlocks (16);
    tick();
    auto& follower = meterOf (P::EnvelopeFollowerMeter);
    const float envelope = 1.0f - follower.source[0].load();
    ASSERT_GT (envelope, 0.05f) << "the fixture's sine moves the follower";
    ASSERT_LT (envelope, 0.95f);
    int lowest = 0;
    const int rows = litRows (follower, lowest);
    EXPECT_NEAR ((float) rows, envelope * (float) follower.getHeight(), 2.0f);
    EXPECT_GE (lowest, follower.getHeight() - 2) << "standing on the bottom edge";
}

// The table list as it opens on screen: long enough for two columns, and every column starts
// with a category heading, so no table stands under another category's tables without its own.
TEST_F (Quessel2EditorTest, TableListOpensWithEveryColumnUnderAHeading)
{
    open();
    const auto entries = Quessel2Editor::tableDropdownItems (kernel().tableEntries);
    ASSERT_GE (kernel().tableEntries.size(), 20u) << "the factory tables fill two columns";
    auto& dropdown = *editor->tableDropdown;
    dropdown.comboBox->showPopup();

    juce::Component* menu = nullptr;
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* c = juce::Desktop::getInstance().getComponent (i); c != nullptr && c->getName() == "menu" && c->isVisible())
            menu = c;
    ASSERT_NE (menu, nullptr) << "the pop-up is on screen";
    writePictureTo ("pictures/product-editor", menu->createComponentSnapshot (menu->getLocalBounds(), true, 1.0f), "table-list");
    // Its rows, in the list's order: headings and tables.
    ASSERT_EQ ((std::size_t) menu->getNumChildComponents(), entries.size());
    std::map<int, std::vector<std::size_t>> columns; // by left edge, rows top-down
    for (std::size_t i = 0; i < entries.size(); ++i)
        columns[menu->getChildComponent ((int) i)->getX()].push_back (i);
    EXPECT_GE (columns.size(), 2u);
    for (const auto& [x, rows] : columns)
    {
        auto top = rows.front();
        for (const auto row : rows)
            if (menu->getChildComponent ((int) row)->getY() < menu->getChildComponent ((int) top)->getY())
                top = row;
        EXPECT_TRUE (entries[top].isSectionHeader) << "the column at x = " << x << " starts with " << entries[top].text;
    }

    juce::PopupMenu::dismissAllActiveMenus();
    pump (50);
}

// Every destination drop-down of the product lists its destinations in the colour of the section
// each destination's control lives in, as the editor shows them: "None" in the background colour,
// so it reads as an empty entry.
TEST_F (Quessel2EditorTest, DestinationItemsTakeTheColourOfTheirSection)
{
    open();
    // The sections' colours, by where each destination's control sits in the design.
    const auto expectedColour = [] (const juce::String& id) -> juce::uint32
    {
        if (id == "None")
            return 0xff1d1d1d;
        if (id == "InputGain")
            return 0xff54bd61; // "PRE"
        if (id.startsWith ("Waveshaper"))
            return 0xffff6759; // "WAVESHAPER", the fold inside the position's control
        if (id == "OutputGain" || id == "DryWet")
            return 0xffd3d3d3; // "MIX"
        if (id.startsWith ("Filter1") || id.startsWith ("Filter2") || id.startsWith ("Sequencer"))
            return 0xff00b8f8; // the filter sections, "MOTION SEQUENCER"
        if (id.startsWith ("Lfo1"))
            return 0xff54bd61; // "LFO 1"
        if (id.startsWith ("Lfo2"))
            return 0xffff6759; // "LFO 2"
        if (id.startsWith ("EnvelopeFollower"))
            return 0xffffa600; // "ENVELOPE FOLLOWER"
        return 0xffeee2df;
    };
    for (const int index : { P::Lfo1Destination1, P::Lfo1Destination2, P::Lfo2Destination1, P::Lfo2Destination2, P::EnvelopeFollowerDestination1,
                             P::EnvelopeFollowerDestination2, P::SequencerDestination1, P::SequencerDestination2 })
    {
        auto* dropdown = dynamic_cast<DropdownListContainer*> (editor->containers.at (index));
        ASSERT_NE (dropdown, nullptr) << index;
        EXPECT_TRUE (dropdown->useItemColours) << index;
        int seen = 0;
        std::set<juce::uint32> colours;
        for (juce::PopupMenu::MenuItemIterator it (*dropdown->comboBox->getRootMenu()); it.next();)
        {
            const auto& item = it.getItem();
            if (item.itemID == 0)
                continue;
            // The item shows the destination's identifier split at its capitals.
            const auto id = item.text.removeCharacters (" ");
            EXPECT_EQ (item.colour.getARGB(), expectedColour (id)) << index << ": " << item.text;
            colours.insert (item.colour.getARGB());
            ++seen;
        }
        EXPECT_EQ (seen, dropdown->items.size()) << index;
        EXPECT_GE (seen, 14) << index << ": None and the common destinations at least";
        EXPECT_GE (colours.size(), 5u) << index << ": the destinations of several sections";
    }
}
