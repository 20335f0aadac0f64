/*
 * Orders wavetable entries and turns them into "category/name" text and back.
 */
#include "presets/TableEntry.h"

bool tableEntryLess (const TableEntry* a, const TableEntry* b)
{
    if (a->isUser != b->isUser)
        return ! a->isUser;
    if (a->category != b->category)
        return a->category < b->category;
    return a->name < b->name;
}

TableReference TableReference::parse (const juce::String& text)
{
    juce::StringArray tokens;
    // A slash inside double quotes does not split, and the quotes stay in the token. "A/B/C" gives
    // three tokens, so all of it becomes the name.
    tokens.addTokens (text, "/", "\"");
    if (tokens.size() == 2)
        return { tokens[0], tokens[1] };
    return { {}, text };
}

juce::String TableReference::make (const TableEntry& entry)
{
    return juce::String::fromUTF8 (entry.category.c_str()) + "/" + juce::String::fromUTF8 (entry.name.c_str());
}
