#pragma once

#include "engine/dsp/TransportState.h"

#include <cstddef>
#include <vector>

// A host transport that plays at a tempo from a song position in beats.
inline TransportState playingTransport (double bpm, double beats)
{
    TransportState t;
    t.bpm = bpm;
    t.ppqPosition = beats;
    t.isPlaying = true;
    return t;
}

// The samples at which a trigger output fires (above zero), in order.
inline std::vector<int> triggerPositions (const std::vector<float>& triggers)
{
    std::vector<int> positions;
    for (std::size_t i = 0; i < triggers.size(); ++i)
        if (triggers[i] > 0.0f)
            positions.push_back ((int) i);
    return positions;
}
