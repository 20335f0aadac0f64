#pragma once

#include "ui/framework/ParameterBindings.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// Binds a slider to one host parameter. Toward the host it behaves as JUCE's slider attachment:
// the parameter's range, texts and default go to the slider; a drag is one gesture that starts a
// new undo transaction; a value is sent only when it differs from the parameter's. Back from the
// host, the parameter's changes arrive through the editor's bindings, so a change made on the
// audio thread reaches the slider on the message thread at the next delivery.
//
// Threads: message thread only.
class SliderParameterBinding : private juce::Slider::Listener
{
public:
    SliderParameterBinding (ParameterBindings& bindings, int index, juce::RangedAudioParameter& parameter, juce::Slider& slider);
    ~SliderParameterBinding() override;

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void show (float plainValue);

    juce::RangedAudioParameter& parameter;
    juce::Slider& slider;
    juce::UndoManager* undoManager;
    bool ignoreCallbacks = false;
    ParameterBindings::Subscription subscription;

    JUCE_DECLARE_NON_COPYABLE (SliderParameterBinding)
};
