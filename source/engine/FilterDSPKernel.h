#pragma once

#include "engine/MidiKernel.h"

#include <vector>

// A kernel for audio effects: no notes, and the host's bus channels handed over per block.
class FilterDSPKernel : public MidiKernel
{
public:
    bool acceptsNotes() override;

    // One channel-pointer array per bus, refreshed by the processor before every process call.
    // The arrays belong to the processor.
    std::vector<float**> inputBusChannels;
    std::vector<float**> outputBusChannels;
};
