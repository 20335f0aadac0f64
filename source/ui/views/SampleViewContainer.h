#pragma once

#include "ui/framework/UIContainer.h"
#include "ui/views/SampleView.h"

#include <array>
#include <memory>
#include <vector>

// A sample view bound to eight parameters of a sample player: reverse, level, start, end, marker,
// mode, marker switch and fade. Parameter changes delivered by the editor's bindings wait for
// the next tick (the newest per entry) and are applied there; dragging the start, end and marker cursors writes their
// parameters, one undoable change per drag.
class SampleViewContainer : public UIContainer, public SampleControlViewDelegate
{
public:
    static constexpr int entryCount = 8;
    enum Entry { reverseEntry, levelEntry, startEntry, endEntry, markerEntry, modeEntry, markerSwitchEntry, fadeEntry };

    SampleViewContainer (ParameterBase* main, std::vector<Parameter*> sampleParameters, std::string name);
    ~SampleViewContainer() override;

    void resized() override;
    void attach (ParameterBindings& bindings) override;
    void refresh() override;
    void updateModeDisplay();

    void sampleStartMoved (float position) override;
    void sampleEndMoved (float position) override;
    void markerMoved (float position) override;
    void cursorDragStarted (int index) override;
    void cursorDragEnded (int index) override;

    // The value an entry's parameter change queues, from the parameter's plain value.
    static float queuedValue (int entry, float plainValue);

    // One per entry: a delivered change stores the queued value and raises pending; the tick
    // takes both.
    struct PendingChange
    {
        float value = 0.0f;
        bool pending = false;
    };

    std::unique_ptr<SampleView> sampleView;
    juce::AudioProcessorValueTreeState* tree = nullptr;
    std::vector<Parameter*> sampleParameters;
    juce::RangedAudioParameter* startTarget = nullptr;
    juce::RangedAudioParameter* endTarget = nullptr;
    juce::RangedAudioParameter* markerTarget = nullptr;
    int mode = 0;
    int markerOn = 0;
    float fade = 0.0f;
    std::vector<PendingChange> pendingChanges;
    std::unique_ptr<juce::FileChooser> fileChooser;

private:
    void apply (int entry, float value);
    void moveTarget (juce::RangedAudioParameter* target, float position);
    juce::RangedAudioParameter* targetOf (int cursorIndex) const;
    std::vector<ParameterBindings::Subscription> subscriptions;
};
