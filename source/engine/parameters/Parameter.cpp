/*
 * Builds parameters from range data and turns their plain values into display text. The
 * constructors settle range, flags and value list first and create the ParameterValue last,
 * because its smoothing and whole-number settings are derived from those fields. getText tries the
 * text sources in a fixed order and falls back to formatting by unit, while SyncRateParameter
 * replaces that with a lookup in its list of fractions. nearestValueIndex goes the other way, from
 * a plain value to a list position.
 */
#include "engine/parameters/Parameter.h"

#include "engine/parameters/ValueText.h"

#include <cmath>
#include <limits>

std::string SyncFraction::getText() const
{
    // Tested before the denominator, so 0/1 reads "Off" and not "0bars". Fractions are not
    // reduced: 2/1 gives "2bars", 2/4 stays "2/4".
    if (numerator == 0)
        return "Off";
    if (denominator == 1)
        return numerator == 1 ? "1bar" : std::to_string (numerator) + "bars";
    return std::to_string (numerator) + "/" + std::to_string (denominator);
}

// Leaves value null: the subclass has to create it once its flags and value list are final.
Parameter::Parameter (int parameterIndex, std::string parameterIdentifier, int numDisplaySlots)
    : ParameterBase (parameterIndex, std::move (parameterIdentifier), numDisplaySlots)
{
}

Parameter::Parameter (int parameterIndex, std::string parameterIdentifier, const ParameterRange& range, float defaultPlainValue,
                      int numDisplaySlots)
    : ParameterBase (parameterIndex, std::move (parameterIdentifier), numDisplaySlots),
      minimum (range.minimum),
      maximum (range.maximum),
      defaultValue (defaultPlainValue),
      unit (range.unit),
      flags (range.flags),
      scale (range.scale),
      values (range.values),
      itemNames (range.itemNames),
      destinations (range.destinations),
      toPlain (range.toPlain),
      toNormalised (range.toNormalised),
      valueToText (range.valueToText)
{
    const bool integerTargets = unit == ParameterUnit::Integer && values.empty();
    value = std::make_unique<ParameterValue> (! isStepped(), integerTargets);
}

Parameter::Parameter (int parameterIndex, std::string parameterIdentifier, float minimumValue, float maximumValue, float defaultPlainValue,
                      std::initializer_list<int> flagBits, float scaleFactor)
    : ParameterBase (parameterIndex, std::move (parameterIdentifier), 0),
      minimum (minimumValue),
      maximum (maximumValue),
      defaultValue (defaultPlainValue),
      unit (ParameterUnit::Integer),
      scale (scaleFactor)
{
    for (const int bit : flagBits)
        flags |= bit;
    // Has to follow the loop, since isStepped reads the flags gathered there.
    value = std::make_unique<ParameterValue> (! isStepped(), true);
}

Parameter::~Parameter() = default;

std::string Parameter::formatNumber (double number, int decimals) const
{
    // A range inside -1...1 always shows two decimals, without the zero before the point.
    if (minimum > -1.0f && minimum < 1.0f && maximum > -1.0f && maximum < 1.0f)
        return ValueText::formatFixedNoLeadingZero (number, 2);
    // The range decides, not the number: a maximum of exactly 1 already fails the test above, so
    // 0...1 uses the requested decimals.
    return ValueText::formatFixed (number, decimals);
}

std::string Parameter::getText (float plainValue) const
{
    // Rounds to the nearest whole number, halves away from zero: 1.5 gives item 2, -0.4 gives item
    // 0.
    const int item = (int) std::lround (plainValue);

    // Item names win over every other source. An item outside them gives empty text and does not
    // fall through to the callback or the unit.
    if (! itemNames.empty())
        return (item >= 0 && item < (int) itemNames.size()) ? itemNames[(size_t) item] : std::string();

    // The callback receives the rounded item, not the plain value, and has no range check before
    // it.
    if (valueToText != nullptr)
        return valueToText (item);

    // Here the plain value is a position, not the quantity shown: with values 0.5, 1 and 2, a
    // plain value of 2 shows the entry 2, and 0 shows 0.5. The unit's suffix is not added.
    if (! values.empty())
    {
        if (item < 0 || item >= (int) values.size())
            return {};
        const double listValue = values[(size_t) item];
        return formatNumber (listValue, ValueText::significantDecimals (listValue));
    }

    const double v = plainValue;
    switch (unit)
    {
        case ParameterUnit::Integer:
            return formatNumber (v, 0);
        case ParameterUnit::Switch:
            return std::lround (plainValue) == 1 ? "On" : "Off";
        case ParameterUnit::Percent:
            return formatNumber (v, 0) + "%";
        case ParameterUnit::Seconds:
            return formatNumber (v, 1) + "s";
        case ParameterUnit::Milliseconds:
            if (v < 1000.0)
                return formatNumber (v, 0) + "ms";
            return formatNumber (v / 1000.0, 1) + "s";
        case ParameterUnit::Degrees:
            // The two bytes are the degree sign in UTF-8.
            return formatNumber (v, 0) + "\xc2\xb0";
        case ParameterUnit::Rate:
        {
            if (hasFlag (ParameterFlags::RateInHertz))
                return formatNumber (v, 2) + "Hz";
            // The plain value is a frequency in hertz but is shown as its period: 4 gives 250 ms,
            // and 0.5 gives 2000 ms, shown in seconds as 2.0s.
            const double period = 1000.0 / v;
            if (period < 1000.0)
                return formatNumber (period, 0) + "ms";
            return formatNumber (period / 1000.0, 1) + "s";
        }
        case ParameterUnit::Frequency:
            // One decimal only below 10 in magnitude, where it still matters: 9.5 keeps it, 440
            // does not.
            return formatNumber (v, (v >= 10.0 || v <= -10.0) ? 0 : 1) + "Hz";
        case ParameterUnit::Decibels:
            return formatNumber (v, 0) + "dB";
        case ParameterUnit::Decimal:
        case ParameterUnit::Semitones:
        case ParameterUnit::Angle:
        case ParameterUnit::Plain:
        default:
            return formatNumber (v, 1);
    }
}

float Parameter::nearestValueIndex (float plainValue, float hintIndex) const
{
    const auto count = (int) values.size();
    const auto hint = (int) hintIndex;
    // The hint counts only on an exact match; otherwise the walk starts from the front, so a stale
    // or out-of-range hint costs time but cannot change which value is nearest.
    if (hint >= 0 && hint < count && values[(size_t) hint] == plainValue)
        return (float) hint;

    // The list is ascending: walk until the distance stops shrinking; ties keep the earlier index.
    int best = 0;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (int i = 0; i < count; ++i)
    {
        const float distance = std::fabs (values[(size_t) i] - plainValue);
        if (distance == 0.0f)
            return (float) i;
        // Stops at the first distance that is not smaller. For 3 in the list 1, 2, 4 the distances
        // are 2, 1, 1, so index 1 is returned. Written as a negation so that a NaN distance also
        // stops the walk, leaving index 0.
        if (! (distance < bestDistance))
            break;
        bestDistance = distance;
        best = i;
    }
    return (float) best;
}

SyncRateParameter::SyncRateParameter (int parameterIndex, std::string parameterIdentifier, const SyncRateRange& range,
                                      SyncFraction defaultFraction, int numDisplaySlots)
    : Parameter (parameterIndex, std::move (parameterIdentifier), numDisplaySlots), fractions (range.fractions)
{
    minimum = range.minimum;
    maximum = range.maximum;
    unit = ParameterUnit::Integer;
    // Mode 0 forces Stepped, which switches smoothing off when value is created below.
    flags = range.flags | (range.mode == 0 ? (int) ParameterFlags::Stepped : 0);
    scale = range.scale;
    if (range.mode == 1)
        values = range.values;

    // The default is kept as a list position, not as a fraction: a match on the third entry gives
    // 2.
    size_t position = 0;
    while (position < fractions.size() && ! (fractions[position] == defaultFraction))
        ++position;
    defaultValue = (float) position;

    // Whole-number targets apply unless mode 1 supplied a value list, so values must be settled
    // before this.
    value = std::make_unique<ParameterValue> (! isStepped(), values.empty());
}

std::string SyncRateParameter::getText (float plainValue) const
{
    const long position = std::lround (plainValue);
    // Positions outside the list give empty text.
    if (position < 0 || position >= (long) fractions.size())
        return {};
    return fractions[(size_t) position].getText();
}
