#pragma once

#include "ui/framework/DropdownListContainer.h"
#include "ui/framework/Editor.h"
#include "ui/framework/SimpleButtonContainer.h"

#include <array>
#include <memory>
#include <vector>

class CurveSequencerContainer;
class DoubleFilterContainer;
class DoubleFilterView;
class Quessel2DSPKernel;
class Quessel2Processor;
struct TableEntry;

// The product's editor: the Editor built from Quessel2Design, plus what the design cannot say.
// It fills the wavetable drop-down from the table registry and turns a pick into an undoable
// table change, keeps the drop-down on the kernel's table when presets, undo or randomisation
// change it, hands the table-waveshaper view the kernel's display curves, feeds the filter
// graph the filters' modes and types, queues the motion sequencer's settings for the step grid,
// levels the steps on "RESET" and adjusts the look of a few controls.
//
// Threads: everything runs on the message thread; the filter graph and the step grid follow
// their parameters through the editor's bindings.
class Quessel2Editor : public Editor,
                       public DropdownListContainerDelegate,
                       public SimpleButtonContainerDelegate
{
public:
    explicit Quessel2Editor (Quessel2Processor* processor);
    ~Quessel2Editor() override;

    void timerCallback() override;
    void itemSelected (DropdownListContainer* container, int index, std::string text) override;
    void buttonClicked (SimpleButtonContainer* container) override;

    // The drop-down's entries for a registry: a heading wherever the category changes (none for
    // leading entries without one), then the table's name; item k is table index k.
    static std::vector<DropdownItem> tableDropdownItems (const std::vector<std::unique_ptr<TableEntry>>& entries);

    // Curve codes the filter graph draws for each type choice of filter 1 and filter 2.
    static constexpr std::array<std::array<int, 3>, 2> filterTypeCodeTable { { { 1, 4, 3 }, { 0, 4, 3 } } };
    // Steps per quarter-note beat of each sequencer resolution choice ("Off" gives 0).
    static constexpr std::array<float, 13> sequencerResolutionTable { 0.0f,  0.0625f, 0.125f, 0.25f, 0.5f,  1.0f, 2.0f,
                                                                      3.0f,  4.0f,    6.0f,   8.0f,  16.0f, 32.0f };

    // The settings last handed to the step grid (message thread), and how many times one was.
    struct SequencerSettings
    {
        int length = 16;
        float stepsPerBeat = 1.0f;
        float randomness = 0.0f;
        bool snapToGrid = false;
        int applied = 0;
    };

    Quessel2Processor* quesselProcessor = nullptr;
    Quessel2DSPKernel* kernel = nullptr;
    DropdownListContainer* tableDropdown = nullptr;
    UIContainer* tableView = nullptr;
    // The step grid and the filter graph (null only if the factory built none).
    CurveSequencerContainer* sequencerContainer = nullptr;
    DoubleFilterContainer* filterGraph = nullptr;
    SequencerSettings sequencerSettings;
    int lastTableIndex = 0;

private:
    void subscribeFilterGraph();
    void subscribeStepGrid();
    void applySequencerChange (int parameterIndex, float value);
    void resetStepParameters();

    std::vector<ParameterBindings::Subscription> feedSubscriptions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Quessel2Editor)
};
