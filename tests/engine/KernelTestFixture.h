#pragma once

#include "engine/Quessel2DSPKernel.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

// A prepared product kernel with a transparent table: 2048 samples from -1 to 1, so the shaper
// passes its (clamped) input through and the rest of the chain can be checked against plain
// arithmetic.
struct KernelHarness
{
    static constexpr int maxBlock = 4096;

    explicit KernelHarness (double sampleRate = 48000.0, int channels = 2) : kernel (std::make_unique<Quessel2DSPKernel>())
    {
        kernel->sampleRate = sampleRate;
        kernel->numChannels = channels;
        kernel->rampSamples = 0;
        kernel->publishDisplay = true; // as an open editor asks: the tests read what it shows
        kernel->prepare();
        for (int c = 0; c < 2; ++c)
        {
            input[c].assign (maxBlock, 0.0f);
            output[c].assign (maxBlock, 0.0f);
            inputPointers[c] = input[c].data();
            outputPointers[c] = output[c].data();
        }
        kernel->inputBusChannels = { inputPointers };
        kernel->outputBusChannels = { outputPointers };
        setTable (identityTable());
    }

    static std::vector<float> identityTable()
    {
        std::vector<float> table (2048);
        for (int i = 0; i < 2048; ++i)
            table[(size_t) i] = -1.0f + 2.0f * (float) i / 2047.0f;
        return table;
    }

    void setTable (const std::vector<float>& table)
    {
        kernel->setTable (table.data(), table.size());
        kernel->applyPendingChanges();
    }

    // Plain value, applied without a ramp; stepped changes take effect at the next block.
    void set (int index, float value) { kernel->setParameter (index, value, 0); }

    void fillInput (float (*signal) (int channel, int sample), int n, int offset = 0)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                input[c][(size_t) i] = signal (c, offset + i);
    }

    void run (int n, std::int64_t startSample = 0) { kernel->process (n, startSample, 0); }

    // Runs n samples as the processor hands a host block to the kernel: in pieces of at most
    // maximumBlockSize, the transport moved on for each. afterPiece (offset, length) runs while
    // the kernel's own buffers hold that piece.
    template <typename AfterPiece>
    void runHostBlock (int n, AfterPiece&& afterPiece)
    {
        constexpr int most = DSPKernel::maximumBlockSize;
        for (int done = 0; done < n; done += most)
        {
            const int length = std::min (most, n - done);
            auto& transport = kernel->transport;
            if (done > 0 && transport.isPlaying)
            {
                transport.timeInSamples += most;
                transport.ppqPosition += (double) most / kernel->sampleRate * transport.bpm / 60.0;
            }
            for (int c = 0; c < 2; ++c)
            {
                inputPointers[c] = input[c].data() + done;
                outputPointers[c] = output[c].data() + done;
            }
            run (length);
            afterPiece (done, length);
        }
        for (int c = 0; c < 2; ++c)
        {
            inputPointers[c] = input[c].data();
            outputPointers[c] = output[c].data();
        }
    }

    float display (int index, int slot = 0) const { return kernel->displayValues[(size_t) index][slot].load(); }

    std::unique_ptr<Quessel2DSPKernel> kernel;
    std::vector<float> input[2], output[2];
    float* inputPointers[2] {};
    float* outputPointers[2] {};
};

inline float sineSignal (int channel, int i) { return 0.5f * std::sin (0.01f * (float) i + 0.7f * (float) channel); }
