/*
 * Fills the shared range records once, in the constructor's initialiser list. Most are plain
 * limits with a unit; those that need a curved control travel pass through withConverters, which
 * attaches the conversion in both directions.
 */
#include "engine/parameters/StandardParameterRanges.h"

#include "engine/dsp/RangeConverters.h"

namespace
{
// Changes and returns its own copy, so a temporary record can be completed inside an initialiser
// list.
ParameterRange withConverters (ParameterRange range, RangeConverter toPlain, RangeConverter toNormalised)
{
    range.toPlain = toPlain;
    range.toNormalised = toNormalised;
    return range;
}
} // namespace

// Records built without withConverters keep null converters. The scaled percent records pass an
// empty flag list only to reach the scale argument behind it: with 0.01, 50 percent corresponds to
// 0.5. frequencyCubic and frequency share the limits 20 to 20000 but differ in flags and
// converters, so the same normalised position need not mean the same frequency in both.
StandardParameterRanges::StandardParameterRanges()
    : onOff (0.0f, 1.0f, ParameterUnit::Switch),
      onOffStepped (0.0f, 1.0f, ParameterUnit::Switch, { ParameterFlags::Stepped }),
      unitInterval (0.0f, 1.0f, ParameterUnit::Decimal),
      unitIntervalStepped (0.0f, 1.0f, ParameterUnit::Decimal, { ParameterFlags::Stepped }),
      bipolarUnit (-1.0f, 1.0f, ParameterUnit::Decimal),
      bipolarUnitStepped (-1.0f, 1.0f, ParameterUnit::Decimal, { ParameterFlags::Stepped }),
      percent (0.0f, 100.0f, ParameterUnit::Percent),
      percentStepped (0.0f, 100.0f, ParameterUnit::Percent, { ParameterFlags::Stepped }),
      bipolarPercent (-100.0f, 100.0f, ParameterUnit::Percent),
      percentScaled (0.0f, 100.0f, ParameterUnit::Percent, {}, 0.01f),
      bipolarPercentScaled (-100.0f, 100.0f, ParameterUnit::Percent, {}, 0.01f),
      bipolarPercentStepped (-100.0f, 100.0f, ParameterUnit::Percent, { ParameterFlags::Stepped }),
      halfBipolarUnit (-0.5f, 0.5f, ParameterUnit::Decimal),
      integerPlusMinus2 (-2.0f, 2.0f, ParameterUnit::Integer),
      integerPlusMinus12 (-12.0f, 12.0f, ParameterUnit::Integer),
      halfBipolarPercent (-50.0f, 50.0f, ParameterUnit::Percent),
      innerUnitInterval (0.01f, 0.99f, ParameterUnit::Decimal),
      degrees (-180.0f, 180.0f, ParameterUnit::Degrees),
      frequencyCubic (withConverters ({ 20.0f, 20000.0f, ParameterUnit::Frequency, { ParameterFlags::LinearFrequency } },
                                      cubicFromNormalised, cubicToNormalised)),
      decibels (-24.0f, 24.0f, ParameterUnit::Decibels, { ParameterFlags::DisplayPlain }),
      rate (withConverters ({ 0.0625f, 40.0f, ParameterUnit::Rate }, cubicFromNormalised, cubicToNormalised)),
      frequency (withConverters ({ 20.0f, 20000.0f, ParameterUnit::Frequency, { ParameterFlags::DisplayPlain } }, frequencyFromNormalised,
                                 frequencyToNormalised)),
      timeMilliseconds (withConverters ({ 0.0f, 16000.0f, ParameterUnit::Milliseconds }, cubicFromNormalised, cubicToNormalised))
{
}
