#pragma once

#include "engine/EffectProcessor.h"

#include <atomic>

class Quessel2DSPKernel;
class Quessel2PresetManager;

// The product's processor: stereo "Input" and "Output" buses, the product's kernel and preset
// library, wavetable selection with undo, and its editor.
class Quessel2Processor : public EffectProcessor
{
public:
    Quessel2Processor();

    // The product's editor (Quessel2Editor).
    juce::AudioProcessorEditor* createEditor() override;
    // The parameters, then the wavetable: two undoable table picks in the same transaction.
    void randomiseParameters() override;

    // The undoable table choice; the caller begins the undo transaction. Returns the undo
    // manager's result (true).
    bool selectTable (int index);
    // Loads registry entry index without recording an undo step; false when nothing loaded.
    bool loadTable (int index);
    // Called after a restored state selected its table, on the host's thread: an open editor's
    // table drop-down picks up the current table at its next tick (takePendingTableSelection).
    void updateTableSelector (bool editorPresent);
    // Message thread (the editor's timer): the table index to show, or -1 when nothing changed.
    int takePendingTableSelection() { return pendingTableSelection.exchange (-1); }

    Quessel2DSPKernel& getKernel() const;
    Quessel2PresetManager& getPresetManager() const;

    static BusesProperties makeBuses();

private:
    std::atomic<int> pendingTableSelection { -1 };
};

// One table change on the undo manager: perform loads newIndex, undo loads oldIndex.
class TableUndoableAction : public juce::UndoableAction
{
public:
    TableUndoableAction (Quessel2Processor* owner, int previousIndex, int nextIndex)
        : processor (owner), oldIndex (previousIndex), newIndex (nextIndex)
    {
    }

    // False when newIndex loads nothing, so that no empty step enters the undo history.
    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return 10; }

    Quessel2Processor* processor;
    int oldIndex;
    int newIndex;
};
