#pragma once

#include "engine/parameters/Parameter.h"

#include <juce_core/juce_core.h>

#include <string>

// One row the value editor is asked to show: a heading and the parameter it edits, optionally
// with a range and unit of its own in place of the parameter's.
struct ControlEditorItem
{
    ControlEditorItem (juce::String itemTitle, Parameter* itemParameter) : title (std::move (itemTitle)), parameter (itemParameter) {}

    juce::String title;
    Parameter* parameter = nullptr;
    bool hasCustomRange = false;
    // Kept by the value editor together with the custom range.
    int customRangeTag = 0;
    // What "Set to default value" restores when the item has a custom range.
    float defaultValue = 0.0f;
    juce::String unit;
    float minimum = 0.0f;
    float maximum = 0.0f;
    // In-place converters of the custom range; null means linear.
    RangeConverter toNormalised = nullptr;
    RangeConverter toPlain = nullptr;
};

// A parameter's axis as a view needs it: its range and the host identifier.
struct ParameterBounds
{
    explicit ParameterBounds (const Parameter* parameter)
        : minimum (parameter != nullptr ? parameter->minimum : 0.0f),
          maximum (parameter != nullptr ? parameter->maximum : 1.0f),
          parameterID (parameter != nullptr ? parameter->identifier : std::string())
    {
    }

    float minimum;
    float maximum;
    std::string parameterID;
};

// The parameters of one filter of a double filter graph; any of them may be missing.
struct FilterHandleParameters
{
    Parameter* frequency = nullptr;
    Parameter* resonance = nullptr;
    Parameter* gain = nullptr;
    Parameter* enable = nullptr;
};
