#pragma once

#include "engine/DSPKernel.h"
#include "engine/dsp/Rounding.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <string>

class ParameterBase;

// What the containers share when they bind to the host parameter tree and to the kernel.
namespace ContainerSupport
{
// The kernel behind a tree state's processor, or null when the processor is none of ours.
DSPKernel* kernelOf (juce::AudioProcessorValueTreeState& treeState);

// The kernel's display slot (or modulation flag) of a parameter, or null when it publishes none.
std::atomic<float>* displaySlotOf (DSPKernel* kernel, const ParameterBase* parameter);
std::atomic<std::uint8_t>* modulatedFlagOf (DSPKernel* kernel, const ParameterBase* parameter);

// The host parameter of the tree state with the entry's identifier, or null.
juce::RangedAudioParameter* hostParameterOf (juce::AudioProcessorValueTreeState& treeState, const ParameterBase* parameter);
juce::RangedAudioParameter* hostParameterOf (juce::AudioProcessorValueTreeState& treeState, const std::string& identifier);

float plainValueOf (const juce::RangedAudioParameter& parameter);
// Assigns a plain value: the parameter's range snaps and normalises it, and the host hears of it
// (inside a gesture of its own) only when the value changes.
void setPlainValue (juce::RangedAudioParameter& parameter, float plainValue);

// A click or pop-up choice starts an undo step of its own.
void beginUndoTransaction (juce::AudioProcessorValueTreeState* treeState);

// The nearest integer, halves away from zero, kept within int.
using Rounding::roundToInt;

// The integer part, truncated toward zero (1.7 gives 1, -1.7 gives -1), kept within int.
// Both read NaN and infinities (a host may set anything) as 0, where a plain cast to int is
// undefined.
using Rounding::truncateToInt;
} // namespace ContainerSupport
