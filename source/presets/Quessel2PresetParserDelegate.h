#pragma once

#include <juce_core/juce_core.h>

// The product's preset manager as the preset parser sees it: it selects wavetables.
class Quessel2PresetParserDelegate
{
public:
    virtual ~Quessel2PresetParserDelegate() = default;

    // Loads the registered table of that name (and category, when not empty); a table that is
    // not registered changes nothing.
    virtual void selectTable (juce::String name, juce::String category) = 0;

    // Tells the processor's table selector that the current table may have changed.
    virtual void tableChanged() = 0;
};
