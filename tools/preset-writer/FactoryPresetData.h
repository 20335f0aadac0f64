#pragma once

#include <string>
#include <variant>
#include <vector>

// One parameter setting of a factory preset: a plain value, or a text (a destination's
// parameter ID, or a choice's value text) that the writer turns into the value.
struct PresetSetting
{
    std::string identifier;
    std::variant<float, std::string> value;
};

struct FactoryPresetDefinition
{
    std::string name;                     // file name, as stored in the archive
    std::vector<std::string> categories;  // one to three of the seven categories
    std::string table;                    // "<Category>/<Name>" of a factory table
    std::vector<PresetSetting> settings;  // everything not listed keeps its default
};

const std::vector<FactoryPresetDefinition>& factoryPresetDefinitions();
