/*
 * Checks how the current table travels through saved state and how table entries sort. Writing
 * joins category and name with a slash into one property. Reading splits that reference and hands
 * the parts to a delegate, whose recorded calls show both the arguments and their order.
 */
#include "presets/Quessel2PresetParser.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
struct RecordingTableDelegate : Quessel2PresetParserDelegate
{
    void selectTable (juce::String name, juce::String category) override
    {
        calls.push_back ("select " + category + "|" + name);
    }
    void tableChanged() override { calls.push_back ("changed"); }

    std::vector<juce::String> calls;
};
} // namespace

TEST (Quessel2PresetParser, StateCarriesTheCurrentTable)
{
    Quessel2PresetParser parser (nullptr);
    EXPECT_EQ (parser.extraKeys, (std::vector<juce::String> { "Wavetable" }));

    juce::ValueTree state ("Parameters");
    // With no currentTableEntry callback set, the property stays absent rather than being written
    // empty.
    parser.addStateExtras (state);
    EXPECT_FALSE (state.hasProperty ("Wavetable"));

    TableEntry entry { "Basics", "Soft Clip 1", "/t/Basics/Soft Clip 1.wav", false };
    parser.currentTableEntry = [&entry] { return &entry; };
    parser.addStateExtras (state);
    EXPECT_EQ (state.getProperty ("Wavetable").toString(), "Basics/Soft Clip 1");
}

TEST (Quessel2PresetParser, RestoredStateSelectsByReferenceThenReportsOnce)
{
    // Only a single slash with text before it yields a category: "a/b/c" stays whole as the name,
    // and a missing attribute acts like an empty one.
    const std::pair<const char*, const char*> cases[] = {
        { "<S Wavetable=\"Basics/Soft Clip 1\"/>", "select Basics|Soft Clip 1" },
        { "<S Wavetable=\"Soft Clip 1\"/>", "select |Soft Clip 1" },
        { "<S Wavetable=\"/Soft Clip 1\"/>", "select |Soft Clip 1" },
        { "<S Wavetable=\"a/b/c\"/>", "select |a/b/c" },
        { "<S Wavetable=\"\"/>", "select |" },
        { "<S/>", "select |" },
    };
    for (const auto& [xml, selection] : cases)
    {
        RecordingTableDelegate delegate;
        Quessel2PresetParser parser (&delegate);
        auto element = juce::parseXML (xml);
        parser.readStateExtras (element.get());
        // Comparing the whole list also catches a second notification or one sent before the
        // selection.
        EXPECT_EQ (delegate.calls, (std::vector<juce::String> { selection, "changed" })) << xml;
    }
}

TEST (TableEntry, RegistryOrder)
{
    TableEntry warm { "Analog", "Warm", "", false };
    TableEntry hard { "Basics", "Hard", "", false };
    TableEntry soft { "Basics", "Soft Clip 1", "", false };
    TableEntry zeta { "Zeta", "Z", "", false };
    TableEntry factoryUser { "User", "A", "", false };
    TableEntry mine { "User", "Mine", "", true };
    TableEntry lower { "User", "a", "", true };

    std::vector<const TableEntry*> entries { &mine, &soft, &lower, &zeta, &factoryUser, &warm, &hard };
    std::sort (entries.begin(), entries.end(), tableEntryLess);
    // The last field outranks the category, so factoryUser sorts before Zeta while mine follows
    // it. Names compare case-sensitively: "Mine" precedes "a" because 'M' (77) is below 'a' (97).
    EXPECT_EQ (entries, (std::vector<const TableEntry*> { &warm, &hard, &soft, &factoryUser, &zeta, &mine, &lower }));
}
