/*
 * Wires the controls that the base Editor has already built to the kernel and the processor. The
 * constructor looks containers up by parameter index, gives them their tables, curves, grid lines
 * and starting values, and then subscribes to the parameters that the filter graph and the step
 * grid follow. Table changes take another path: the timer polls the kernel's table index and moves
 * the drop-down to it. Table picks and the fallback step reset open an undo transaction first,
 * then go out through the processor. A container can be absent or of another type, so the pointers
 * are tested before use.
 */
#include "ui/product/Quessel2Editor.h"

#include "engine/Quessel2DSPKernel.h"
#include "engine/Quessel2Processor.h"
#include "engine/parameters/Quessel2ParameterIndex.h"
#include "engine/dsp/ProcessBlock.h"
#include "presets/Quessel2PresetManager.h"
#include "presets/TableEntry.h"
#include "ui/framework/ContainerSupport.h"
#include "ui/framework/PeakMeterContainer.h"
#include "ui/framework/RadioContainer.h"
#include "ui/product/Quessel2Design.h"
#include "ui/shell/ShellChrome.h"
#include "ui/views/ViewContainerBuilder.h"
#include "ui/views/CurveSequencer.h"
#include "ui/views/DoubleFilterView.h"
#include "ui/views/TableWaveshaperView.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace P = Quessel2ParameterIndex;
// The containers' rounding: NaN and infinities (a host may set anything) read as 0, never as an
// out-of-range conversion to int.
using ContainerSupport::roundToInt;

namespace
{
// Looks up with find, because operator[] on the map would insert a null entry for a missing index.
// A missing container and one of another type both come back as null, so callers need a single
// test.
template <typename Container>
Container* containerAs (std::map<int, UIContainer*>& containers, int index)
{
    const auto found = containers.find (index);
    return found == containers.end() ? nullptr : dynamic_cast<Container*> (found->second);
}
} // namespace

std::vector<DropdownItem> Quessel2Editor::tableDropdownItems (const std::vector<std::unique_ptr<TableEntry>>& entries)
{
    std::vector<DropdownItem> items;
    // Starts empty, so leading entries with an empty category get no heading. Only the previous
    // category is remembered: A, A, B, A gives headings before the first, third and fourth tables,
    // because a category that returns later is announced again.
    std::string lastCategory;
    for (const auto& entry : entries)
    {
        if (entry == nullptr)
            continue;
        if (entry->category != lastCategory)
        {
            items.push_back ({ entry->category, true });
            lastCategory = entry->category;
        }
        items.push_back ({ entry->name, false });
    }
    return items;
}

Quessel2Editor::Quessel2Editor (Quessel2Processor* processorToUse)
    : Editor (processorToUse, new Quessel2Design(), new ViewContainerBuilder(), ShellChrome()),
      quesselProcessor (processorToUse),
      kernel (&processorToUse->getKernel())
{
    // The timer compares against this value, so if the kernel plays any table but 0, the first
    // tick shows its index again.
    lastTableIndex = 0;
    sequencerContainer = containerAs<CurveSequencerContainer> (containers, P::SequencerStep01Value);
    filterGraph = containerAs<DoubleFilterContainer> (containers, P::FilterViewParameter);

    // Levels stand on the bottom edge, two bars each.
    for (const int index : { (int) P::InputMeter, (int) P::OutputMeter })
        if (auto* meter = containerAs<PeakMeterContainer> (containers, index))
        {
            meter->view->stereo = true;
            meter->view->fromBottom = true;
        }

    tableDropdown = containerAs<DropdownListContainer> (containers, P::TableId);
    if (tableDropdown != nullptr)
    {
        // The items go in before the index is shown, because the index refers to a place among
        // them.
        tableDropdown->delegate = this;
        tableDropdown->setItems (tableDropdownItems (kernel->tableEntries));
        tableDropdown->showIndex (kernel->currentTableIndex.load());
    }

    // The count test keeps operator[] from adding an empty entry to the map. The pointer stays a
    // plain UIContainer because the timer only calls refresh on it; the cast below is needed for
    // the table setup alone.
    tableView = containers.count (P::WaveshaperPosition) != 0 ? containers[P::WaveshaperPosition] : nullptr;
    if (auto* view = dynamic_cast<TableWaveshaperViewContainer*> (tableView))
    {
        view->setTableDisplay (kernel);
        // A window left in 3D opens in 3D.
        view->setViewModeFlag (&kernel->tableViewMode);
        view->setColour (Palette::accentRed);
    }

    // The curves are drawn again for the table the kernel plays.
    kernel->tableDisplayChanged.store (true);
    quesselProcessor->loadTable (kernel->currentTableIndex.load());

    // The graph's first filter is filter 2, its second filter 1.
    if (filterGraph != nullptr && filterGraph->view != nullptr)
    {
        // The row is the filter number less one, the column the rounded type choice. Clamping to
        // 0..2 keeps the lookup inside the table: a Filter1Type of 0 gives code 1, a Filter2Type
        // of 0 gives code 0, and a value of 2.7 rounds to 3, is clamped to 2 and gives code 3.
        const auto typeCode = [this] (int filter, int index)
        { return filterTypeCodeTable[(std::size_t) filter][(std::size_t) std::clamp (roundToInt (getParameterValue (index)), 0, 2)]; };
        filterGraph->view->setFilterStates (roundToInt (getParameterValue (P::Filter2State)) != 0, typeCode (1, P::Filter2Type),
                                            roundToInt (getParameterValue (P::Filter1State)) != 0, typeCode (0, P::Filter1Type));
        subscribeFilterGraph();
    }

    for (const int index : { (int) P::Lfo1Waveform, (int) P::Lfo2Waveform })
        if (auto* radio = containerAs<RadioContainer> (containers, index))
        {
            radio->lookAndFeel.iconMode = true;
            radio->repaint();
        }

    for (const int index : { (int) P::Lfo1Meter, (int) P::Lfo2Meter, (int) P::EnvelopeFollowerMeter })
        if (auto* meter = containerAs<PeakMeterContainer> (containers, index))
        {
            meter->view->stereo = false;
            meter->view->decibels = false;
            meter->view->fromBottom = true;
            if (index == P::EnvelopeFollowerMeter)
                meter->view->narrow = true;
            else
                meter->view->bipolar = true;
        }

    if (auto* grid = containerAs<UIContainer> (containers, P::SequencerGridSnap))
    {
        grid->marginFlags[3] = false;
        // Setting the flag is a plain assignment that moves nothing, so the layout is run again by
        // hand.
        grid->resized();
    }

    if (sequencerContainer != nullptr)
    {
        std::vector<GridLine> lines;
        for (int i = 0; i <= 24; ++i)
            lines.emplace_back ((float) i / 24.0f, juce::String(), 0.4f);
        sequencerContainer->setGridLines (std::move (lines));
        sequencerContainer->setResetValueAndBaseline (0.5f, 0.5f);
    }

    // buttonClicked does not look at which button called it, so this delegate suits only the reset
    // button.
    if (auto* reset = containerAs<SimpleButtonContainer> (containers, P::SequencerReset))
        reset->delegate = this;

    // The play position and output level the kernel publishes for the sequencer's feedback slot.
    if (sequencerContainer != nullptr && (std::size_t) P::SequencerFeedback < kernel->displayValues.size())
        sequencerContainer->setFeedbackSlot (kernel->displayValues[P::SequencerFeedback]);

    subscribeStepGrid();

    for (const int index : { P::TableId, P::DCBlockerState, P::HardClipState, P::InputMeter, P::OutputMeter, P::Filter1State,
                             P::Filter1Type, P::FilterViewParameter, P::Filter2State, P::Filter2Type, P::Lfo1Meter, P::Lfo1Waveform,
                             P::Lfo1SyncMode, P::Lfo1NoTriplets, P::Lfo2Meter, P::Lfo2Waveform, P::Lfo2SyncMode, P::Lfo2NoTriplets,
                             P::EnvelopeFollowerMeter, P::SequencerStep01Value })
        if (auto* container = containerAs<UIContainer> (containers, index))
            container->hideTitle();

    for (const int index : { P::Lfo1Destination1, P::Lfo1Destination2, P::Lfo2Destination1, P::Lfo2Destination2,
                             P::EnvelopeFollowerDestination1, P::EnvelopeFollowerDestination2, P::SequencerDestination1,
                             P::SequencerDestination2 })
        if (auto* dropdown = containerAs<DropdownListContainer> (containers, index))
            dropdown->hideArrows();

    // The filter graph shows the filter knobs' modulation.
    for (const int index : { P::Filter1Freq, P::Filter1Res, P::Filter1Gain, P::Filter2Freq, P::Filter2Res, P::Filter2Gain })
        if (auto* container = containerAs<UIContainer> (containers, index))
            container->showsModulation = false;

    // Set last, once the controls are wired up. The destructor body clears it before any member or
    // the base class is destroyed.
    kernel->editorPresent.store (true);
}

Quessel2Editor::~Quessel2Editor()
{
    kernel->editorPresent.store (false);
}

void Quessel2Editor::subscribeFilterGraph()
{
    // Filter 1 is the graph's second filter, filter 2 its first. Each field is stored before the
    // repaint flag that announces it.
    auto* view = filterGraph->view.get();
    // The callback holds a raw pointer to the view. Its subscription is stored in a member of this
    // class, and those are destroyed before the base class, which holds the container map.
    const auto follow = [this, view] (int index, std::function<void (int rounded)> store)
    {
        feedSubscriptions.push_back (bindings->subscribe (index, [view, store] (float value)
                                                          {
                                                              store (roundToInt (value));
                                                              view->needsRepaint = true;
                                                          }));
    };
    // Brings any rounded value into the three columns of the type table, as in the constructor.
    // Choices 1 and 2 give codes 4 and 3 for both filters; only choice 0 differs between the rows.
    const auto choice = [] (int rounded) { return (std::size_t) std::clamp (rounded, 0, 2); };
    follow (P::Filter1State, [view] (int rounded) { view->second.enabled = rounded != 0; });
    follow (P::Filter2State, [view] (int rounded) { view->first.enabled = rounded != 0; });
    follow (P::Filter1Type, [view, choice] (int rounded) { view->second.typeCode = filterTypeCodeTable[0][choice (rounded)]; });
    follow (P::Filter2Type, [view, choice] (int rounded) { view->first.typeCode = filterTypeCodeTable[1][choice (rounded)]; });
}

void Quessel2Editor::subscribeStepGrid()
{
    // The grid starts with the sequencer's current length, resolution, randomness and snap, and
    // follows them.
    for (const int index : { P::SequencerLength, P::SequencerResolution, P::SequencerRandomness, P::SequencerGridSnap })
    {
        applySequencerChange (index, getParameterValue (index));
        // The index is captured by value, because the loop variable is gone by the time the
        // callback runs.
        feedSubscriptions.push_back (bindings->subscribe (index, [this, index] (float value) { applySequencerChange (index, value); }));
    }
}

void Quessel2Editor::timerCallback()
{
    // The drop-down follows the kernel's table when undo, redo, presets or randomisation
    // change it; noted before the containers refresh, so it shows on this tick.
    const int restored = quesselProcessor->takePendingTableSelection();
    const int current = kernel->currentTableIndex.load();
    // A restored selection can name the table that was already noted, for example 3 while
    // lastTableIndex is 3. The index comparison alone would miss it and leave the drop-down as it
    // was. The restored number only triggers the update; the index shown is the kernel's.
    if (current != lastTableIndex || restored >= 0)
    {
        lastTableIndex = current;
        if (tableDropdown != nullptr)
        {
            tableDropdown->showIndex (current);
        }
    }

    Editor::timerCallback();

    // The flag is read here and not reset, so refresh runs on each tick for as long as it stays
    // set.
    if (tableView != nullptr && kernel->foldDisplayChanged.load())
        tableView->refresh();
}

// Serves both the starting values and later changes. Each setting is stored even when there is no
// step grid, and only the hand-over to the grid is skipped.
void Quessel2Editor::applySequencerChange (int parameterIndex, float value)
{
    auto* grid = sequencerContainer;
    switch (parameterIndex)
    {
        case P::SequencerResolution:
            // The clamp matches the table's 13 entries. Choice 0 gives 0 steps per beat, choice 5
            // gives 1 and choice 8 gives 4.
            sequencerSettings.stepsPerBeat = sequencerResolutionTable[(std::size_t) std::clamp (roundToInt (value), 0, 12)];
            if (grid != nullptr)
                grid->setStepsPerBeat (sequencerSettings.stepsPerBeat);
            break;
        case P::SequencerGridSnap:
            sequencerSettings.snapToGrid = roundToInt (value) != 0;
            if (grid != nullptr)
                grid->setSnapToGrid (sequencerSettings.snapToGrid);
            break;
        case P::SequencerLength:
            // The length never drops below one step: 0, or a NaN that rounds to 0, becomes 1, and
            // 20 becomes 16.
            sequencerSettings.length = std::clamp (roundToInt (value), 1, 16);
            if (grid != nullptr)
                grid->setLength (sequencerSettings.length);
            break;
        case P::SequencerRandomness:
            // The parameter is a percentage and the grid takes a fraction, so 25 becomes 0.25. A
            // value that is not finite counts as 0.
            sequencerSettings.randomness = DspMath::finiteOr (value, 0.0f) / 100.0f;
            if (grid != nullptr)
                grid->setRandomness (sequencerSettings.randomness);
            break;
        default:
            return;
    }
    // Reached only for the four parameters above; another index returns from the default case
    // uncounted.
    ++sequencerSettings.applied;
}

void Quessel2Editor::itemSelected (DropdownListContainer*, int index, std::string)
{
    // Opened before the table changes, so that the pick does not merge with the preceding edit
    // into one undo step.
    processor->undoManager.beginNewTransaction();
    if (quesselProcessor->selectTable (index))
        return;

    // Nothing changed: the drop-down goes back to the table that plays, and the user hears why.
    const int playing = kernel->currentTableIndex.load();
    if (tableDropdown != nullptr)
        tableDropdown->showIndex (playing);
    const auto& entries = kernel->tableEntries;
    // An index outside the registry gives an empty name, so the message can be built even when no
    // table matches.
    const auto nameAt = [&entries] (int i)
    { return i >= 0 && i < (int) entries.size() ? juce::String::fromUTF8 (entries[(size_t) i]->name.c_str()) : juce::String(); };
    header->showAlert ("Could not load the table \"" + nameAt (index) + "\": it "
                       + quesselProcessor->getPresetManager().getTableProblem() + ". \"" + nameAt (playing) + "\" plays on.");
}

// The grid resets its own steps when there is one; without it the parameters are set directly.
void Quessel2Editor::buttonClicked (SimpleButtonContainer*)
{
    if (sequencerContainer != nullptr)
        sequencerContainer->resetSteps();
    else
        resetStepParameters();
}

void Quessel2Editor::resetStepParameters()
{
    // Every step to half its range, as one undo step; steps already there send nothing.
    processor->undoManager.beginNewTransaction();
    auto* list = kernel->parameterList.get();
    for (int k = 0; k < 16; ++k)
    {
        // Step values lie two indices apart, from offset 0 for the first step to offset 30 for the
        // sixteenth. The parameters at the odd offsets between them are left alone.
        auto* step = list->getParameter (P::SequencerStep01Value + 2 * k);
        if (step == nullptr)
            continue;
        auto* host = processor->parameters.getParameter (juce::String (step->identifier));
        if (host == nullptr)
            continue;
        // Half the range is counted from the minimum, so a range of -1 to 1 gives 0 and a range of
        // 0 to 1 gives 0.5.
        const float target = step->minimum + 0.5f * (step->maximum - step->minimum);
        // The host parameter keeps a value from 0 to 1. It is converted to the step's own units
        // for the comparison, and the target is converted back before it is sent.
        if (host->convertFrom0to1 (host->getValue()) != target)
            host->setValueNotifyingHost (host->convertTo0to1 (target));
    }
}
