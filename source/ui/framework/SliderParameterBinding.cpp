/*
 * Keeps a slider and a host parameter in step in both directions. The constructor gives the slider
 * the parameter's texts, default and mapping, shows the current value, then starts listening and
 * subscribes. User moves go out through sliderValueChanged, host changes come in through show, and
 * ignoreCallbacks keeps an incoming value from being sent back.
 */
#include "ui/framework/SliderParameterBinding.h"

SliderParameterBinding::SliderParameterBinding (ParameterBindings& bindings, int index, juce::RangedAudioParameter& parameterToUse,
                                                juce::Slider& sliderToUse)
    : parameter (parameterToUse), slider (sliderToUse), undoManager (bindings.state.undoManager)
{
    auto& param = parameter;
    slider.valueFromTextFunction = [&param] (const juce::String& text) { return (double) param.convertFrom0to1 (param.getValueForText (text)); };
    slider.textFromValueFunction = [&param] (double value) { return param.getText (param.convertTo0to1 ((float) value), 0); };
    slider.setDoubleClickReturnValue (true, param.convertFrom0to1 (param.getDefaultValue()));

    // The slider maps and snaps as the parameter does, over whatever range it is given.
    auto range = param.getNormalisableRange();
    // Each function owns a copy of the range and overwrites its ends with those the slider passes
    // in, hence mutable; the parameter's skew, interval and custom conversions stay in force.
    auto from0To1 = [range] (double start, double end, double normalised) mutable
    {
        range.start = (float) start;
        range.end = (float) end;
        return (double) range.convertFrom0to1 ((float) normalised);
    };
    auto to0To1 = [range] (double start, double end, double mapped) mutable
    {
        range.start = (float) start;
        range.end = (float) end;
        return (double) range.convertTo0to1 ((float) mapped);
    };
    auto snap = [range] (double start, double end, double mapped) mutable
    {
        range.start = (float) start;
        range.end = (float) end;
        return (double) range.snapToLegalValue ((float) mapped);
    };
    juce::NormalisableRange<double> sliderRange { (double) range.start, (double) range.end, std::move (from0To1), std::move (to0To1),
                                                  std::move (snap) };
    sliderRange.interval = range.interval;
    sliderRange.skew = range.skew;
    sliderRange.symmetricSkew = range.symmetricSkew;
    slider.setNormalisableRange (sliderRange);

    show (param.convertFrom0to1 (param.getValue()));
    // setValue gives no notification when the slider already holds the value, so the hook is run
    // by hand to cover that case.
    slider.valueChanged();
    slider.addListener (this);
    subscription = bindings.subscribe (index, [this] (float plainValue) { show (plainValue); });
}

SliderParameterBinding::~SliderParameterBinding()
{
    slider.removeListener (this);
}

void SliderParameterBinding::show (float plainValue)
{
    // The synchronous notification reaches sliderValueChanged while the flag is still set; an
    // asynchronous one would arrive after the flag was restored and pass for a user change.
    const juce::ScopedValueSetter<bool> showing (ignoreCallbacks, true);
    slider.setValue (plainValue, juce::sendNotificationSync);
}

void SliderParameterBinding::sliderValueChanged (juce::Slider*)
{
    if (ignoreCallbacks)
        return;
    // Sent only when it differs from what the parameter holds.
    const float normalised = parameter.convertTo0to1 ((float) slider.getValue());
    if (parameter.getValue() != normalised)
        parameter.setValueNotifyingHost (normalised);
}

void SliderParameterBinding::sliderDragStarted (juce::Slider*)
{
    // The transaction opens before the gesture, which keeps the drag's changes apart from earlier
    // edits in the undo history.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();
    parameter.beginChangeGesture();
}

void SliderParameterBinding::sliderDragEnded (juce::Slider*)
{
    parameter.endChangeGesture();
}
