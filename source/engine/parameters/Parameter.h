#pragma once

#include "engine/parameters/ParameterRange.h"
#include "engine/parameters/ParameterValue.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class ModulationDestinationList;

// Base of every entry of a parameter list.
class ParameterBase
{
public:
    ParameterBase (int parameterIndex, std::string parameterIdentifier, int numDisplaySlots)
        : index (parameterIndex), identifier (std::move (parameterIdentifier)), displaySlots (numDisplaySlots)
    {
    }
    virtual ~ParameterBase() = default;

    ParameterBase (const ParameterBase&) = delete;
    ParameterBase& operator= (const ParameterBase&) = delete;

    // The slot number: also the slot in the list's by-index table and in the kernel's display slots.
    int index;
    // The ID used by the host, the state and the presets. Never contains ':'.
    std::string identifier;
    // Floats the kernel allocates for this parameter's display slot (0, 1 or 2).
    int displaySlots;
};

// A host-automatable value with range, unit, flags, value texts and a smoothed current value.
class Parameter : public ParameterBase
{
public:
    // From a range record. Smoothed unless Stepped; whole-number targets for an Integer unit
    // without a value list.
    Parameter (int parameterIndex, std::string parameterIdentifier, const ParameterRange& range, float defaultPlainValue, int numDisplaySlots);

    // Explicit: unit Integer, the given flags, no value list or texts, no display slot; smoothed
    // unless Stepped, always with whole-number targets.
    Parameter (int parameterIndex, std::string parameterIdentifier, float minimumValue, float maximumValue, float defaultPlainValue,
               std::initializer_list<int> flagBits, float scaleFactor);

    ~Parameter() override;

    virtual std::string getText (float plainValue) const;

    // Position in the value list nearest to a plain value; hintIndex is tried first.
    float nearestValueIndex (float plainValue, float hintIndex) const;

    bool isStepped() const noexcept { return (flags & ParameterFlags::Stepped) != 0; }
    bool hasFlag (int flag) const noexcept { return (flags & flag) != 0; }

    float minimum = 0.0f;
    float maximum = 1.0f;
    float defaultValue = 0.0f;
    int unit = ParameterUnit::Decimal;
    int flags = 0;
    float scale = 1.0f;
    std::vector<float> values;
    std::vector<std::string> itemNames;
    // The last position set through the value list (clamped to 0...maximum).
    std::atomic<float> choiceIndex { 0.0f };
    // Set only for a modulation-destination choice. Not owned.
    ModulationDestinationList* destinations = nullptr;
    RangeConverter toPlain = nullptr;
    RangeConverter toNormalised = nullptr;
    ValueToTextFunction valueToText = nullptr;
    std::unique_ptr<ParameterValue> value;
    // Value-list position last found while a routing re-quantised this parameter's modulated
    // values; the next search starts there. Audio thread only.
    float modulationHint = 0.0f;

protected:
    // For subclasses that fill the fields themselves.
    Parameter (int parameterIndex, std::string parameterIdentifier, int numDisplaySlots);

    std::string formatNumber (double number, int decimals) const;
};

// A parameter whose value is a position in a list of tempo-synced fractions of a bar.
class SyncRateParameter : public Parameter
{
public:
    SyncRateParameter (int parameterIndex, std::string parameterIdentifier, const SyncRateRange& range, SyncFraction defaultFraction,
                       int numDisplaySlots);

    std::string getText (float plainValue) const override;

    std::vector<SyncFraction> fractions;
};

// An editor-only display slot the host never sees.
class ParameterUI : public ParameterBase
{
public:
    using ParameterBase::ParameterBase;
};
