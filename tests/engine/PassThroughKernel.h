#pragma once

#include "engine/FilterDSPKernel.h"
#include "engine/parameters/ParameterBufferList.h"

// Stands in for the product's full signal chain until it exists: it carries the product's
// whole parameter table (so the host sees every parameter) and passes the audio through with
// the input gain, the output gain and the dry/wet mix applied from their smoothed buffers.
class PassThroughKernel : public FilterDSPKernel
{
public:
    PassThroughKernel();

    void reset() override;
    void parameterChanged (int index, float value) override;
    void process (std::int64_t numSamples, std::int64_t startSample, int busIndex) override;

    ParameterBufferList buffers;

private:
    void processPiece (int numSamples, std::int64_t startSample);
};
