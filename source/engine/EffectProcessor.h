#pragma once

#include "engine/FilterDSPKernel.h"
#include "engine/MidiProcessor.h"

#include <array>
#include <vector>

// A processor for audio effects: the host's bus channels go to the kernel, which runs once per
// output bus. A bus carries at most two channels (the accepted layouts are mono and stereo).
class EffectProcessor : public MidiProcessor
{
public:
    EffectProcessor (std::unique_ptr<FilterDSPKernel> kernelToUse, std::string productIdentifierToUse,
                     std::unique_ptr<PresetHost> presetHost, const BusesProperties& buses);

    bool supportsMPE() const override;
    bool forwardsMidiToNoteListener() override;
    bool wantsInputChannels() override;
    void processAudioSegment (juce::AudioBuffer<float>& buffer, std::int64_t numSamples, std::int64_t startSample) override;

    // One array of two channel pointers per bus; the kernel shares them.
    std::vector<float**> inputBusChannels;
    std::vector<float**> outputBusChannels;

private:
    std::vector<std::array<float*, 2>> inputStorage;
    std::vector<std::array<float*, 2>> outputStorage;
    FilterDSPKernel& filterKernel;
};
