#pragma once

#include "engine/dsp/ProcessBlock.h"

// Turns the host tempo and song position (or a free period) into step triggers: 1 where a step
// starts and the random gate lets it through, 0 elsewhere.
class Clock : public ProcessBlock
{
public:
    // Writes triggers into out (which the caller has cleared); samplesBefore moves the song
    // position forward before the block.
    void process (float* out, int numSamples, int samplesBefore);

    void processSynced (float* out, int numSamples, int samplesBefore);
    void processFree (float* out, int numSamples);

    int synced = 1;
    double swing = 0.0;
    double probability = 100.0;
    double stepsPerBeat = 4.0;
    int ticksPerBeat = 96;
    float freePeriodMs = 250.0f;
    double bpm = 120.0;
    double position = 0.0;
    int playing = 0;
    std::int64_t lastTick = -1;
    int freeCounter = 0;
    bool freeToggle = false;
    bool armed = false;
    int stepOffset = 0;
    // How many triggers of 1 the last call wrote.
    int pulses = 0;

private:
    // What a block works out from the tempo, the rate and the step grid, kept while they hold.
    struct Grid
    {
        std::uint64_t bpmBits = 0, rateBits = 0, stepsBits = 0;
        int ticksPerBeat = 0, stepOffset = 0;
        bool known = false, exists = false;
        double beatsPerSample = 0.0;
        std::int64_t ticksPerStep = 1, armingTick = 0;
        // A matching tick (one armingTick modulo ticksPerStep): the last one the search looked for.
        std::int64_t nextArming = 0;
    };
    Grid grid;

    bool randomGate() const;
    [[gnu::always_inline]] void processSyncedUnswung (float* out, int numSamples, double blockStart, double beatsPerSample,
                                                      std::int64_t ticksPerStep, std::int64_t armingTick);
};
