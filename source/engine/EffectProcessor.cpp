/*
 * Hands the host's audio buses to a filter kernel as small tables of channel pointers. The
 * constructor links each bus's entry to a fixed two-pointer array, and each segment then refills
 * those arrays from the JUCE buffer before the kernel runs once per output bus. JUCE shares one
 * buffer between input and output, so an input and an output pointer can address the same samples.
 */
#include "engine/EffectProcessor.h"

#include <algorithm>

EffectProcessor::EffectProcessor (std::unique_ptr<FilterDSPKernel> kernelToUse, std::string productIdentifierToUse,
                                  std::unique_ptr<PresetHost> presetHost, const BusesProperties& buses)
    : MidiProcessor (std::move (kernelToUse), std::move (productIdentifierToUse), std::move (presetHost), buses),
      inputStorage ((size_t) getBusCount (true)),
      outputStorage ((size_t) getBusCount (false)),
      filterKernel (static_cast<FilterDSPKernel&> (*kernel))
{
    // These entries point into the storage arrays, so resizing inputStorage or outputStorage later
    // would leave them dangling.
    for (auto& channels : inputStorage)
        inputBusChannels.push_back (channels.data());
    for (auto& channels : outputStorage)
        outputBusChannels.push_back (channels.data());

    // The vectors keep their size, so handing them over per block never allocates.
    filterKernel.inputBusChannels = inputBusChannels;
    filterKernel.outputBusChannels = outputBusChannels;
}

bool EffectProcessor::supportsMPE() const
{
    return false;
}

bool EffectProcessor::forwardsMidiToNoteListener()
{
    return false;
}

bool EffectProcessor::wantsInputChannels()
{
    return false;
}

void EffectProcessor::processAudioSegment (juce::AudioBuffer<float>& buffer, std::int64_t numSamples, std::int64_t startSample)
{
    const int inChannels = getBusCount (true) > 0 ? getBusBuffer (buffer, true, 0).getNumChannels() : 0;
    const int outChannels = getBusCount (false) > 0 ? getBusBuffer (buffer, false, 0).getNumChannels() : 0;

    // Output channels without a matching input hold no input signal: with mono in and stereo out,
    // channel 1 is silenced, for this segment only.
    for (int channel = inChannels; channel < std::min (outChannels, buffer.getNumChannels()); ++channel)
        buffer.clear (channel, (int) startSample, (int) numSamples);

    for (size_t j = 0; j < inputStorage.size(); ++j)
    {
        auto bus = getBusBuffer (buffer, true, (int) j);
        // A mono bus gets null as its second pointer. Pointers start at the buffer's first sample;
        // the kernel receives startSample separately.
        for (int k = 0; k < 2; ++k)
            inputStorage[j][(size_t) k] = k < bus.getNumChannels() ? bus.getWritePointer (k) : nullptr;
    }

    for (size_t j = 0; j < outputStorage.size(); ++j)
    {
        auto bus = getBusBuffer (buffer, false, (int) j);
        for (int k = 0; k < 2; ++k)
            outputStorage[j][(size_t) k] = (k < outChannels && k < bus.getNumChannels()) ? bus.getWritePointer (k) : nullptr;
    }

    filterKernel.inputBusChannels = inputBusChannels;
    filterKernel.outputBusChannels = outputBusChannels;

    // Every pass covers the same samples, so the pointers for all buses must be set before the
    // first one.
    for (int b = 0; b < (int) outputStorage.size(); ++b)
        kernel->process (numSamples, startSample, b);
}
