#pragma once

#include "presets/PresetParser.h"
#include "presets/Quessel2PresetParserDelegate.h"
#include "presets/TableEntry.h"

#include <functional>

// The product's preset parser: the current wavetable travels with presets (key "Wavetable")
// and with the plug-in state (property "Wavetable").
class Quessel2PresetParser : public PresetParser
{
public:
    explicit Quessel2PresetParser (Quessel2PresetParserDelegate* parserDelegate);

    void writeExtraEntries (juce::XmlElement* dict) override;
    void addStateExtras (juce::ValueTree& state) override;
    void readStateExtras (juce::XmlElement* state) override;

    void applyTableReference (juce::String name, juce::String category);

    // The kernel's current table entry, or null when no table is loaded. Installed when the
    // kernel is attached; until then there is no current table.
    std::function<const TableEntry*()> currentTableEntry;

    Quessel2PresetParserDelegate* delegate = nullptr;

private:
    const TableEntry* getCurrentTable() const;
};
