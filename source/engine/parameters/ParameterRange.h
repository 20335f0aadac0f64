#pragma once

#include "engine/parameters/ParameterTypes.h"

#include <initializer_list>
#include <string>
#include <vector>

class ModulationDestinationList;

// A parameter's range record: copied into every parameter built from it.
struct ParameterRange
{
    float minimum = 0.0f;
    float maximum = 1.0f;
    int unit = ParameterUnit::Decimal;
    int flags = 0;
    float scale = 1.0f;
    std::vector<float> values;
    std::vector<std::string> itemNames;
    ModulationDestinationList* destinations = nullptr;
    RangeConverter toPlain = nullptr;
    RangeConverter toNormalised = nullptr;
    ValueToTextFunction valueToText = nullptr;

    ParameterRange() = default;
    ParameterRange (float minimumValue, float maximumValue, int unitCode, std::initializer_list<int> flagBits = {}, float scaleFactor = 1.0f)
        : minimum (minimumValue), maximum (maximumValue), unit (unitCode), scale (scaleFactor)
    {
        for (const int bit : flagBits)
            flags |= bit;
    }
};

// A range whose values pick tempo-synced fractions of a bar.
struct SyncRateRange : ParameterRange
{
    std::vector<SyncFraction> fractions;
    // 0: stepped, whole-number positions; 1: smoothed through the values list (the quotients).
    int mode = 0;
};
