#pragma once

#include <cstdint>

// The host's play position as last reported. The processor writes it at the start of every
// block; tempo-synced blocks read it. Fields the host has not reported yet start at 0 / false.
struct TransportState
{
    double bpm = 120.0;
    double numerator = 4.0;
    int denominator = 4;
    double ppqPosition = 0.0;
    bool isPlaying = false;
    std::int64_t timeInSamples = 0;
    double loopStart = 0.0;
    double loopEnd = 0.0;
};
