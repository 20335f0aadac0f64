#include "../PassThroughKernel.h"

#include "engine/parameters/Quessel2ParameterIndex.h"

#include <gtest/gtest.h>

#include <cmath>

namespace P = Quessel2ParameterIndex;

// Publishing remembers the last conversion of each parameter; a value that changes, holds and
// comes back must still be shown as its own normalised position every time.
TEST (PublishedDisplayValues, FollowValuesThatChangeHoldAndReturn)
{
    PassThroughKernel kernel;
    // The LFO rate shows on a cubic scale: position = cbrt ((rate - min) / (max - min)).
    const auto expected = [] (double hz) { return std::cbrt ((hz - 0.015625) / (40.0 - 0.015625)); };

    for (const double hz : { 2.0, 2.0, 10.0, 10.0, 2.0, 0.5 })
    {
        kernel.setParameter (P::Lfo1FreeRate, (float) hz, 0);
        kernel.process (4096, 0, 0);
        kernel.process (64, 0, 0);
        EXPECT_NEAR (kernel.displayValues[P::Lfo1FreeRate][0].load(), expected (hz), 1e-5) << hz;
        kernel.process (64, 0, 0);
        EXPECT_NEAR (kernel.displayValues[P::Lfo1FreeRate][0].load(), expected (hz), 1e-5) << hz;
    }

    // A value that holds still is stored again every block, not only when it changes.
    kernel.displayValues[P::Lfo1FreeRate][0].store (-1.0f);
    kernel.process (64, 0, 0);
    EXPECT_NEAR (kernel.displayValues[P::Lfo1FreeRate][0].load(), expected (0.5), 1e-5);
}
