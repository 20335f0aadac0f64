#pragma once

#include "engine/dsp/ProcessBlock.h"

#include <algorithm>
#include <cmath>

// The crossfade a discrete switch (a filter turned on, off, moved or retyped, the DC blocker on or
// off) takes from the path it leaves to the one it takes: a raised cosine over whole cells of the
// engine's grid, begun at a grid point, so that every host block size hears the same fade.
namespace SwitchFade
{
// About 6 ms in whole grid cells, at least two.
inline int lengthFor (double sampleRate) noexcept
{
    const double cells = std::isfinite (sampleRate) && sampleRate > 0.0 ? std::round (sampleRate * 0.006 / kGridCellSamples) : 2.0;
    return (int) std::clamp (cells, 2.0, 32.0) * kGridCellSamples;
}

// seconds in whole grid cells, at least one (a fallback of 44.1 kHz for a rate that is none).
inline int cellsFor (double sampleRate, double seconds) noexcept
{
    const double rate = std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : 44100.0;
    return (int) std::clamp (std::round (rate * seconds / kGridCellSamples), 1.0, 1.0e5) * kGridCellSamples;
}

// The new path's weight at samples done ... done + n - 1 of a fade of length samples, into
// weights (1 from the fade's end on).
inline void newPathWeights (float* weights, int done, int length, int n) noexcept
{
    const double step = 3.14159265358979323846 / std::max (length, 1);
    for (int i = 0; i < n; ++i)
    {
        const int k = done + i;
        weights[i] = k >= length ? 1.0f : (float) (0.5 - 0.5 * std::cos (step * (k + 0.5)));
    }
}

// One switch's fade as the blocks see it: begun at a grid point, moved on after each block.
struct Fade
{
    int done = -1; // samples of it done; -1 while none runs

    bool running() const noexcept { return done >= 0; }
    void begin() noexcept { done = 0; }
    // The samples of a block of n inside the fade (it ends on a grid point).
    int within (int n, int length) const noexcept { return done < 0 ? 0 : std::clamp (length - done, 0, n); }
    // After a block of n samples; true when the fade ended with it.
    bool advance (int n, int length) noexcept
    {
        if (done < 0)
            return false;
        done += n;
        if (done < length)
            return false;
        done = -1;
        return true;
    }
};
} // namespace SwitchFade
