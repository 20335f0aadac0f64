/*
 * Carries the current wavetable in and out of presets and the plug-in state as one text reference.
 * Writing asks the kernel, through an installed callback, which table plays and adds nothing when
 * there is none. Reading the state parses the text and passes name and category to the delegate.
 */
#include "presets/Quessel2PresetParser.h"

Quessel2PresetParser::Quessel2PresetParser (Quessel2PresetParserDelegate* parserDelegate)
    : delegate (parserDelegate)
{
    extraKeys = { "Wavetable" };
}

const TableEntry* Quessel2PresetParser::getCurrentTable() const
{
    return currentTableEntry ? currentTableEntry() : nullptr;
}

void Quessel2PresetParser::writeExtraEntries (juce::XmlElement* dict)
{
    if (const auto* entry = getCurrentTable())
    {
        dict->createNewChildElement ("key")->addTextElement ("Wavetable");
        dict->createNewChildElement ("string")->addTextElement (TableReference::make (*entry));
    }
}

void Quessel2PresetParser::addStateExtras (juce::ValueTree& state)
{
    if (const auto* entry = getCurrentTable())
        state.setProperty ("Wavetable", TableReference::make (*entry), nullptr);
}

void Quessel2PresetParser::readStateExtras (juce::XmlElement* state)
{
    const auto text = state != nullptr ? state->getStringAttribute ("Wavetable") : juce::String();
    const auto reference = TableReference::parse (text);
    applyTableReference (reference.name, reference.category);
}

void Quessel2PresetParser::applyTableReference (juce::String name, juce::String category)
{
    if (delegate == nullptr)
        return;
    // Selecting comes first, so that the selector is told after the change. It is told even when
    // no table was loaded.
    delegate->selectTable (name, category);
    delegate->tableChanged();
}
