#pragma once

// What the fuzz targets share: JUCE set up once, every folder the product touches pointed at a
// private temporary folder (never the real home), one processor made once and reused.

#include "engine/Quessel2Processor.h"
#include "platform/FolderProvider.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#ifndef TARVEL_FUZZ_FACTORY_FOLDER
#error "The fuzz targets need the generated factory folder"
#endif

namespace fuzz
{
// Stops the run: libFuzzer and the replay driver both report an abort as a failure.
[[noreturn]] inline void fail (const char* what)
{
    std::fprintf (stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}

struct Environment
{
    Environment()
    {
        // Replays of several targets run at once: mkdir decides which process owns a name.
        const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
        for (int attempt = 0;; ++attempt)
        {
            root = temp.getChildFile ("tarvel-fuzz-" + juce::String ((int) ::getpid()) + "-" + juce::String (attempt));
            if (::mkdir (root.getFullPathName().toRawUTF8(), 0700) == 0)
                break;
        }
        FolderProvider::setOverrides ({ root.getChildFile ("Documents"), juce::File (TARVEL_FUZZ_FACTORY_FOLDER),
                                        root.getChildFile ("Config/QANDEL Tarvel.settings") });
        processor = std::make_unique<Quessel2Processor>();
        processor->setRateAndBufferSizeDetails (48000.0, blockSize);
        processor->prepareToPlay (48000.0, blockSize);
    }

    ~Environment()
    {
        processor.reset();
        FolderProvider::clearOverrides();
        root.deleteRecursively();
    }

    // One block of a steady test signal through the processor; aborts on a non-finite sample.
    void processAndCheck()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (channel, i, 0.5f * std::sin (0.05f * (float) (i + 7 * channel)));
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                if (! std::isfinite (buffer.getSample (channel, i)))
                    fail ("non-finite output sample");
    }

    // Every host parameter holds a finite value inside its range.
    void checkParameters() const
    {
        for (auto* parameter : processor->getParameters())
        {
            const float value = parameter->getValue();
            if (! std::isfinite (value) || value < 0.0f || value > 1.0f)
                fail ("parameter outside its range");
        }
    }

    static constexpr int blockSize = 64;
    juce::ScopedJuceInitialiser_GUI juce;
    juce::File root;
    std::unique_ptr<Quessel2Processor> processor;
};

// Made on first use and kept for the whole run (fuzzing calls the target many times per second).
inline Environment& environment()
{
    // Deleted at exit so that the processor's threads stop and the temporary folder goes; a run
    // that aborts leaves it behind.
    static Environment* made = []
    {
        auto* e = new Environment();
        std::atexit ([] { delete made; });
        return e;
    }();
    return *made;
}
} // namespace fuzz
