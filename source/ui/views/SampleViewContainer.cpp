/*
 * Links the sample display to eight plugin parameters in both directions. Parameter changes are
 * converted to display units and parked in pendingChanges by the callbacks set up in attach();
 * refresh() later applies them and does the repainting and layout they call for. In the other
 * direction, cursor moves are turned back into host parameter values, wrapped in one gesture per
 * drag. attach() has to run before cursor moves can reach the host, since it looks up the target
 * parameters.
 */
#include "ui/views/SampleViewContainer.h"

#include "ui/framework/ContainerSupport.h"

#include <algorithm>
#include <cmath>
#include <utility>

SampleViewContainer::SampleViewContainer (ParameterBase* main, std::vector<Parameter*> parameters, std::string containerName)
    : UIContainer (main, std::move (containerName))
{
    sampleView = std::make_unique<SampleView> (this);
    needsRefresh = true;
    addAndMakeVisible (*sampleView);
    // Too few entries is a fault of the design: fail before anything is listened to.
    if (parameters.size() < (std::size_t) entryCount)
        throw std::out_of_range ("sample view needs eight parameters");
    // Entries past entryCount are dropped. From here on, an entry's number is its index in this
    // list and in pendingChanges.
    sampleParameters.assign (parameters.begin(), parameters.begin() + entryCount);
    fileChooser = std::make_unique<juce::FileChooser> ("Load sample", juce::File(), sampleView->formatManager.getWildcardForAllFormats());
}

SampleViewContainer::~SampleViewContainer() = default;

void SampleViewContainer::resized()
{
    UIContainer::resized();
    const auto left = (int) getLeftMargin(), right = (int) getRightMargin();
    const auto top = (int) getTopMargin(), bottom = (int) getBottomMargin();
    // Each margin is cut to a whole number before the subtraction: with 10.6 on both sides, a
    // width of 200 leaves 180, not 178.
    sampleView->setBounds (left, top, getWidth() - (left + right), getHeight() - (top + bottom));
}

float SampleViewContainer::queuedValue (int entry, float v)
{
    switch (entry)
    {
        case reverseEntry:
        case modeEntry:
        case markerSwitchEntry: return std::round (v);
        case levelEntry: return std::pow (10.0f, 0.05f * v);
        default: return v / 100.0f;
    }
}

void SampleViewContainer::attach (ParameterBindings& bindings)
{
    auto& treeState = bindings.state;
    tree = &treeState;
    subscriptions.clear();
    // The slots must exist before the first subscription, because the callbacks index straight
    // into them.
    pendingChanges.assign ((std::size_t) entryCount, PendingChange {});
    std::vector<int> followed;
    for (int entry = 0; entry < entryCount; ++entry)
    {
        auto* sampleParameter = sampleParameters[(std::size_t) entry];
        const int index = sampleParameter != nullptr ? bindings.indexOf (sampleParameter->identifier) : -1;
        // A parameter named by two entries moves the first of them only.
        if (index < 0 || std::find (followed.begin(), followed.end(), index) != followed.end())
            continue;
        followed.push_back (index);
        // The callback only records the value, so several changes between two refreshes collapse
        // into the last one. It captures this, so a subscription must not outlive the container.
        subscriptions.push_back (bindings.subscribe (index, [this, entry] (float value)
                                                     {
                                                         auto& record = pendingChanges[(std::size_t) entry];
                                                         record.value = queuedValue (entry, value);
                                                         record.pending = true;
                                                     }));
    }
    startTarget = ContainerSupport::hostParameterOf (treeState, sampleParameters[startEntry]);
    endTarget = ContainerSupport::hostParameterOf (treeState, sampleParameters[endEntry]);
    markerTarget = ContainerSupport::hostParameterOf (treeState, sampleParameters[markerEntry]);

    // Subscriptions report changes only from now on, so the current values are read once here. A
    // duplicate entry also gets its starting value this way, though it is not followed afterwards.
    for (int entry = 0; entry < entryCount; ++entry)
        if (auto* host = ContainerSupport::hostParameterOf (treeState, sampleParameters[(std::size_t) entry]))
            apply (entry, queuedValue (entry, ContainerSupport::plainValueOf (*host)));
    updateModeDisplay();
}

void SampleViewContainer::apply (int entry, float value)
{
    // A host may send NaN: it would reach pixel positions (ints) in the drawing. Nothing changes.
    if (! std::isfinite (value))
        return;
    auto& window = *sampleView->window;
    switch (entry)
    {
        case reverseEntry: sampleView->setReverse (value != 0.0f); break;
        case levelEntry:
            // Only marks the waveforms; refresh() issues the repaint, so a level change costs one
            // repaint per pass.
            for (auto& waveform : window.waveforms)
            {
                waveform->gain = value;
                waveform->repaintPending = true;
                waveform->pathDirty = true;
            }
            break;
        case startEntry: sampleView->setSampleStart (value); break;
        case endEntry: sampleView->setSampleEnd (value); break;
        case markerEntry: sampleView->setMarker (value); break;
        case modeEntry: mode = ContainerSupport::roundToInt (value); break;
        case markerSwitchEntry: markerOn = ContainerSupport::roundToInt (value); break;
        case fadeEntry: fade = value; break;
        default: break;
    }
}

// Changes are applied first, so that any repaint flags they set are handled in the same pass.
void SampleViewContainer::refresh()
{
    bool modeChanged = false;
    for (int entry = 0; entry < (int) pendingChanges.size(); ++entry)
    {
        auto& record = pendingChanges[(std::size_t) entry];
        if (! std::exchange (record.pending, false))
            continue;
        apply (entry, record.value);
        // Entries from modeEntry upwards feed updateModeDisplay(), which runs once after the loop,
        // when all their new values are stored.
        modeChanged = modeChanged || entry >= modeEntry;
    }
    if (modeChanged)
        updateModeDisplay();

    if (sampleView->viewResetPending)
    {
        sampleView->contentOffset = 0.0f;
        sampleView->contentZoom = 1.0f;
        sampleView->layoutContent();
        sampleView->viewResetPending = false;
    }

    auto& window = *sampleView->window;
    for (std::uint64_t i = 0; i < window.channelCount; ++i)
    {
        auto& waveform = *window.waveforms[i];
        if (waveform.repaintPending)
        {
            waveform.repaint();
            waveform.repaintPending = false;
        }
    }
    if (window.rowsChanged)
    {
        // With two channels and visibleRows at 1, the first waveform stays visible and the second
        // is hidden.
        for (std::uint64_t i = 0; i < window.channelCount; ++i)
            window.waveforms[i]->setVisible (i < window.visibleRows);
        window.resized();
        window.rowsChanged = false;
    }
}

// Combines mode, marker switch and fade, which depend on each other. The marker is hidden in mode
// 2 even when switched on. The fade is shown only in mode 0, but the stored value is kept, so it
// returns with that mode.
void SampleViewContainer::updateModeDisplay()
{
    auto& c = *sampleView->window->controlView;
    const bool shown = markerOn != 0 && mode != 2;
    c.markerRegionShown = shown;
    c.cursors[markerEntry - startEntry]->setVisible (shown);
    c.fade = mode == 0 ? fade : 0.0f;
    c.repaint();
}

// Reverses the percentage conversion of queuedValue(). In a linear range of 0 to 100 with steps of
// 1, position 0.254 becomes 25.4, snaps to 25 and is sent as 0.25. Small moves that snap to the
// current value send nothing to the host.
void SampleViewContainer::moveTarget (juce::RangedAudioParameter* target, float position)
{
    if (target == nullptr)
        return;
    const float normalised = target->convertTo0to1 (target->getNormalisableRange().snapToLegalValue (position * 100.0f));
    if (normalised != target->getValue())
        target->setValueNotifyingHost (normalised);
}

void SampleViewContainer::sampleStartMoved (float position) { moveTarget (startTarget, position); }
void SampleViewContainer::sampleEndMoved (float position) { moveTarget (endTarget, position); }
void SampleViewContainer::markerMoved (float position) { moveTarget (markerTarget, position); }

// Cursors are numbered 0 start, 1 end, 2 marker; another index gives null, which the callers skip.
juce::RangedAudioParameter* SampleViewContainer::targetOf (int cursorIndex) const
{
    return cursorIndex == 0 ? startTarget : cursorIndex == 1 ? endTarget : cursorIndex == 2 ? markerTarget : nullptr;
}

void SampleViewContainer::cursorDragStarted (int index)
{
    // The whole drag is one gesture for the host and one step for undo.
    ContainerSupport::beginUndoTransaction (tree);
    if (auto* target = targetOf (index))
        target->beginChangeGesture();
}

// Must follow cursorDragStarted() with the same index, so that each gesture begun on a parameter
// is also ended on it.
void SampleViewContainer::cursorDragEnded (int index)
{
    if (auto* target = targetOf (index))
        target->endChangeGesture();
}
