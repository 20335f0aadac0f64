/*
 * Connects table choices to the kernel and the preset manager. A direct load goes straight to the
 * preset manager; an undoable one is wrapped in an action whose perform and undo both come back
 * through loadTable. A load announced by the preset manager only leaves the index in an atomic for
 * the editor to collect.
 */
#include "engine/Quessel2Processor.h"

#include "engine/Quessel2DSPKernel.h"
#include "engine/dsp/RandomGenerator.h"
#include "presets/Quessel2PresetManager.h"
#include "ui/product/Quessel2Editor.h"

Quessel2Processor::Quessel2Processor()
    : EffectProcessor (std::make_unique<Quessel2DSPKernel>(), "qndltarvel", std::make_unique<Quessel2PresetManager>(), makeBuses())
{
    getPresetManager().onTableChanged = [this] (bool editorPresent) { updateTableSelector (editorPresent); };
}

juce::AudioProcessor::BusesProperties Quessel2Processor::makeBuses()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

Quessel2DSPKernel& Quessel2Processor::getKernel() const
{
    // The cast is unchecked and relies on the constructor giving the base this kernel type.
    return static_cast<Quessel2DSPKernel&> (*kernel);
}

Quessel2PresetManager& Quessel2Processor::getPresetManager() const
{
    return static_cast<Quessel2PresetManager&> (*presetManager);
}

juce::AudioProcessorEditor* Quessel2Processor::createEditor()
{
    return new Quessel2Editor (this);
}

bool Quessel2Processor::loadTable (int index)
{
    return getPresetManager().loadTable (index);
}

bool Quessel2Processor::selectTable (int index)
{
    // The undo manager owns the action and performs it at once, so the index to return to is read
    // beforehand.
    return undoManager.perform (new TableUndoableAction (this, getKernel().currentTableIndex.load(), index));
}

void Quessel2Processor::randomiseParameters()
{
    EffectProcessor::randomiseParameters();

    // Each pass reads the current index afresh. If table 3 is current and the picks are 7 and 5,
    // the steps are 3 to 7 and 7 to 5, and undoing them in reverse ends on 3.
    for (int pick = 0; pick < 2; ++pick)
    {
        const int count = (int) getKernel().tableEntries.size();
        const int index = count >= 2 ? RandomGenerator::next() % count : 0;
        undoManager.perform (new TableUndoableAction (this, getKernel().currentTableIndex.load(), index));
    }
}

void Quessel2Processor::updateTableSelector (bool editorPresent)
{
    if (editorPresent)
        pendingTableSelection.store (getKernel().currentTableIndex.load());
}

bool TableUndoableAction::perform()
{
    return processor->loadTable (newIndex);
}

bool TableUndoableAction::undo()
{
    // The step is consumed even when the old table can no longer be read: reporting failure
    // here would make the undo manager drop the whole history.
    processor->loadTable (oldIndex);
    return true;
}
