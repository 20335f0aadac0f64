/*
 * Finds the kernel data and host parameter behind a control's parameter, and writes new values to
 * the host. Kernel data is found by the parameter's index, the host parameter by its identifier.
 * The lookups that take pointers accept null and answer null, so their results can be chained and
 * tested once at the end.
 */
#include "ui/framework/ContainerSupport.h"

#include "engine/PluginProcessor.h"

#include <cmath>

namespace ContainerSupport
{
DSPKernel* kernelOf (juce::AudioProcessorValueTreeState& treeState)
{
    auto* processor = dynamic_cast<PluginProcessor*> (&treeState.processor);
    return processor != nullptr ? processor->kernel.get() : nullptr;
}

std::atomic<float>* displaySlotOf (DSPKernel* kernel, const ParameterBase* parameter)
{
    // Valid indices run from 0 to size - 1; a null kernel, as kernelOf may return, is accepted
    // too.
    if (kernel == nullptr || parameter == nullptr || parameter->index < 0 || (std::size_t) parameter->index >= kernel->displayValues.size())
        return nullptr;
    return kernel->displayValues[(std::size_t) parameter->index];
}

std::atomic<std::uint8_t>* modulatedFlagOf (DSPKernel* kernel, const ParameterBase* parameter)
{
    if (kernel == nullptr || parameter == nullptr || parameter->index < 0 || (std::size_t) parameter->index >= kernel->modulatedFlags.size())
        return nullptr;
    return kernel->modulatedFlags[(std::size_t) parameter->index];
}

juce::RangedAudioParameter* hostParameterOf (juce::AudioProcessorValueTreeState& treeState, const ParameterBase* parameter)
{
    return parameter != nullptr ? hostParameterOf (treeState, parameter->identifier) : nullptr;
}

juce::RangedAudioParameter* hostParameterOf (juce::AudioProcessorValueTreeState& treeState, const std::string& identifier)
{
    if (identifier.empty())
        return nullptr;
    return treeState.getParameter (juce::String (identifier));
}

float plainValueOf (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getValue());
}

void setPlainValue (juce::RangedAudioParameter& parameter, float plainValue)
{
    const float normalised = parameter.convertTo0to1 (plainValue);
    // Compared after snapping: with a step of 1, going from 440 to 440.3 gives the same normalised
    // value, so the host gets neither a gesture nor a change.
    if (normalised == parameter.getValue())
        return;
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}

void beginUndoTransaction (juce::AudioProcessorValueTreeState* treeState)
{
    // The undo manager is optional in a tree state; without one there is no step to start.
    if (treeState != nullptr && treeState->undoManager != nullptr)
        treeState->undoManager->beginNewTransaction();
}

} // namespace ContainerSupport
