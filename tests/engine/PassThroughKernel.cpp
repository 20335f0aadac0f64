/*
 * Applies the input gain, the output gain and the dry/wet mix to the first bus, sample by sample.
 * The constructor installs the parameter list and sets each registered default. Each process()
 * call runs the base class first, then walks the range in pieces: a piece fills the shared
 * parameter buffers, mixes the audio with them and publishes display values from the same buffers.
 * The buffers therefore hold only the latest piece.
 */
#include "PassThroughKernel.h"

#include "engine/parameters/Modulation.h"
#include "engine/parameters/Quessel2ParameterList.h"

#include <algorithm>
#include <cmath>

PassThroughKernel::PassThroughKernel() : buffers (Quessel2ParameterIndex::NumParameters)
{
    setParameterList (new Quessel2ParameterList());
    for (auto* parameter : parameterList->registered)
        setParameter (parameter->index, parameter->defaultValue, 0);
    defaultsApplied = true;
    // Built on first use: make sure that is not on the audio thread.
    modulatableParameterIndices();
}

void PassThroughKernel::reset()
{
}

void PassThroughKernel::parameterChanged (int, float)
{
}

void PassThroughKernel::process (std::int64_t numSamples, std::int64_t startSample, int busIndex)
{
    FilterDSPKernel::process (numSamples, startSample, busIndex);

    // The processor never hands over more than the work buffers hold; stay safe regardless.
    for (std::int64_t done = 0; done < numSamples;)
    {
        const auto n = (int) std::min<std::int64_t> (numSamples - done, maximumBlockSize);
        processPiece (n, startSample + done);
        done += n;
    }
}

void PassThroughKernel::processPiece (int numSamples, std::int64_t startSample)
{
    namespace P = Quessel2ParameterIndex;
    parameterList->fillBuffers ((std::uint64_t) numSamples, &buffers);

    const float* inputGain = buffers.getBuffer (0, P::InputGain);
    const float* outputGain = buffers.getBuffer (0, P::OutputGain);
    const float* dryWet = buffers.getBuffer (0, P::DryWet);

    if (! inputBusChannels.empty() && ! outputBusChannels.empty() && inputGain != nullptr && outputGain != nullptr && dryWet != nullptr)
    {
        float** in = inputBusChannels[0];
        float** out = outputBusChannels[0];
        for (int channel = 0; channel < std::min (numChannels, 2); ++channel)
        {
            if (in == nullptr || out == nullptr || in[channel] == nullptr || out[channel] == nullptr)
                continue;
            // The audio is offset by startSample, but the parameter buffers are filled from index
            // 0 for each piece, so the two need different indexing below.
            const float* source = in[channel] + startSample;
            float* destination = out[channel] + startSample;
            for (int i = 0; i < numSamples; ++i)
            {
                // Decibels add up, so one power covers both gains: +6 and -6 give 10^0 = 1.
                const float gain = std::pow (10.0f, (inputGain[i] + outputGain[i]) / 20.0f);
                const float wet = dryWet[i] * 0.01f;
                // Read before the output is written, so input and output may be the same memory.
                // With a mix of 50 and 20 dB of gain the result is 0.5 + 10 * 0.5 = 5.5 times this
                // sample.
                const float dry = source[i];
                destination[i] = dry * (1.0f - wet) + dry * gain * wet;
            }
        }
    }

    // Outside the condition above, so the display values are published even when there is no audio
    // bus to work on.
    publishDisplayValues (&buffers, modulatableParameterIndices());
}
