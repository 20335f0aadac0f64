#pragma once

#include <juce_core/juce_core.h>

#include <string>

// One registered wavetable.
struct TableEntry
{
    std::string category;  // factory sub-folder, or "User"
    std::string name;      // file name without folder and extension
    std::string path;      // full path of the file
    bool isUser = false;
};

// Registry order: factory tables before user tables, then by category, then by name (bytes).
bool tableEntryLess (const TableEntry* a, const TableEntry* b);

// The text naming a wavetable, "<category>/<name>", split into its two parts. With anything
// but exactly two tokens the whole text is the name and the category is empty.
struct TableReference
{
    juce::String category;
    juce::String name;

    static TableReference parse (const juce::String& text);
    static juce::String make (const TableEntry& entry);
};
