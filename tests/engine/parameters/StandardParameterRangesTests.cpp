/*
 * Checks that the ready-made ranges carry the expected converter functions, flags, limits and
 * scales, reading them from a default-constructed StandardParameterRanges.
 */
#include "engine/parameters/StandardParameterRanges.h"

#include "engine/dsp/RangeConverters.h"

#include <gtest/gtest.h>

TEST (StandardParameterRanges, CarryTheirConverters)
{
    const StandardParameterRanges r;
    EXPECT_EQ (r.frequency.toPlain, frequencyFromNormalised);
    // Equality on the full mask: DisplayPlain must be the only flag set.
    EXPECT_EQ (r.frequency.flags, (int) ParameterFlags::DisplayPlain);
    EXPECT_EQ (r.frequencyCubic.toNormalised, cubicToNormalised);
    EXPECT_EQ (r.frequencyCubic.flags, (int) ParameterFlags::LinearFrequency);
    EXPECT_EQ (r.rate.toPlain, cubicFromNormalised);
    EXPECT_EQ (r.timeMilliseconds.maximum, 16000.0f);
    EXPECT_EQ (r.percentScaled.scale, 0.01f);
    EXPECT_EQ (r.bipolarPercentScaled.minimum, -100.0f);
    EXPECT_EQ (r.onOffStepped.flags, (int) ParameterFlags::Stepped);
    EXPECT_EQ (r.decibels.flags, (int) ParameterFlags::DisplayPlain);
    // Unlike frequency and rate, percent must have no converter attached.
    EXPECT_EQ (r.percent.toPlain, nullptr);
}
