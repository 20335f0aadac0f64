#pragma once

#include "presets/PresetObjects.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

class ParameterList;

// Turns a parameter state into a preset file (a property list in XML) and back, reads the
// categories of a preset file and the description of a preset pack. Subclasses add their own
// entries to preset files and their own properties to the plug-in state.
class PresetParser
{
public:
    virtual ~PresetParser() = default;

    // A deep copy of state with the document's values applied; parameters the document leaves
    // out keep their value from state. The document is the root element of a parsed file
    // (UntrustedXml); a missing one, or one that is not a property list with a dict, gives
    // state unchanged and a result whose isPreset is false.
    virtual PresetLoadResult readPreset (juce::ValueTree state, const juce::XmlElement* document,
                                         ParameterList* parameters);

    // A new plist element (the caller owns it) describing state with the given categories.
    virtual juce::XmlElement* writePreset (juce::ValueTree state, ParameterList* parameters,
                                           std::vector<juce::String> categories);

    // Appends product entries to the preset's dict, after the categories.
    virtual void writeExtraEntries (juce::XmlElement* dict);

    virtual PackInfo readPackInfo (const juce::XmlElement* document);

    // Sets product properties on the state tree the processor is about to save.
    virtual void addStateExtras (juce::ValueTree& state);

    // Reads product attributes from a restored state element.
    virtual void readStateExtras (juce::XmlElement* state);


    // The categories stored in a preset document, as stored, in file order.
    static std::vector<juce::String> readCategories (const juce::XmlElement* document);

    // A float written like C's "%g" (six significant digits, "." as decimal point) whatever the
    // process's locale.
    static juce::String formatReal (float value);

    // Preset keys whose string values readPreset copies into the result's extras.
    std::vector<juce::String> extraKeys;
};
