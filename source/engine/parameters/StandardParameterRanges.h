/*
 * Groups range records that products share; a product's own record set inherits them and adds to
 * them.
 */
#pragma once

#include "engine/parameters/ParameterRange.h"

// The framework's ready-made range records.
struct StandardParameterRanges
{
    StandardParameterRanges();

    ParameterRange onOff, onOffStepped;
    ParameterRange unitInterval, unitIntervalStepped;
    ParameterRange bipolarUnit, bipolarUnitStepped;
    ParameterRange percent, percentStepped, bipolarPercent;
    // The two scaled records differ from percent and bipolarPercent only in their scale of 0.01,
    // not in their limits.
    ParameterRange percentScaled, bipolarPercentScaled, bipolarPercentStepped;
    ParameterRange halfBipolarUnit;
    ParameterRange integerPlusMinus2, integerPlusMinus12;
    ParameterRange halfBipolarPercent;
    ParameterRange innerUnitInterval;
    ParameterRange degrees;
    ParameterRange frequencyCubic;
    ParameterRange decibels;
    ParameterRange rate;
    ParameterRange frequency;
    ParameterRange timeMilliseconds;
};
