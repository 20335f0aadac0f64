#pragma once

#include "engine/TransportState.h"

// A host transport that plays at a tempo from a song position in beats.
inline TransportState playingTransport (double bpm, double beats)
{
    TransportState t;
    t.bpm = bpm;
    t.ppqPosition = beats;
    t.isPlaying = true;
    return t;
}
