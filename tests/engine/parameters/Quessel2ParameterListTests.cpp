/*
 * Pins down the parameter table of Quessel2ParameterList from three sides: registration order and
 * lookup by index, the numeric properties of a sample of parameters, and the text shown for given
 * values. Each test builds its own list, so no state passes between them. Expected values are
 * written out by hand, which means a deliberate change to the table has to be repeated here.
 */
#include "engine/dsp/RangeConverters.h"
#include "engine/parameters/Modulation.h"
#include "engine/parameters/Quessel2ParameterList.h"

#include <gtest/gtest.h>

#include <set>

namespace P = Quessel2ParameterIndex;

// Two views of the list are compared: registered, addressed by position, and byIndex, addressed by
// parameter index. The 96 registered entries and the 9 display-only ones together make up the 105
// indices.
TEST (Quessel2ParameterList, RegistersTheHostParametersInOrder)
{
    const Quessel2ParameterList list;
    // Position and index are separate things: DryWet has index 0 but stands at position 7, and
    // later entries often come in swapped pairs such as 35, 34.
    const std::vector<int> expectedOrder {
        1,  4,  5,  6,  7,  8,  9,  0,  11, 13, 14, 15, 16, 17, 19, 20, 21, 22, 12, 18, 24, 26, 27, 28, 29, 30, 31, 32, 33, 35, 34, 37,
        36, 38, 40, 41, 42, 43, 44, 45, 46, 47, 49, 48, 51, 50, 52, 54, 55, 56, 58, 57, 60, 59, 61, 62, 63, 67, 69, 68, 71, 70, 73, 72,
        75, 74, 77, 76, 79, 78, 81, 80, 83, 82, 85, 84, 87, 86, 89, 88, 91, 90, 93, 92, 95, 94, 97, 96, 99, 98, 65, 66, 101, 100, 103, 102
    };
    // Fatal on purpose, because the loop below reads registered at all 96 expected positions and a
    // shorter list would be read past its end.
    ASSERT_EQ (list.registered.size(), 96u);
    for (size_t i = 0; i < expectedOrder.size(); ++i)
        EXPECT_EQ (list.registered[i]->index, expectedOrder[i]) << "registration position " << i;

    EXPECT_EQ (list.registered.front()->identifier, "InputGain");
    EXPECT_EQ (list.registered[7]->identifier, "DryWet");
    EXPECT_EQ (list.registered.back()->identifier, "SequencerDestination2");

    ASSERT_EQ (list.byIndex.size(), 105u);
    // These indices exist in byIndex, but getParameter must return null for them.
    const std::set<int> displayOnly { 2, 3, 10, 23, 25, 39, 53, 64, 104 };
    std::set<std::string> identifiers;
    for (int i = 0; i < 105; ++i)
    {
        // Stops the test before the following lines dereference a null entry.
        ASSERT_NE (list.byIndex[(size_t) i], nullptr) << i;
        EXPECT_EQ (list.byIndex[(size_t) i]->index, i);
        // Compares two truth values, so it fails both when a display-only index is returned and
        // when an ordinary one is not.
        EXPECT_EQ (list.getParameter (i) == nullptr, displayOnly.count (i) == 1) << i;
        EXPECT_EQ (list.byIndex[(size_t) i]->identifier.find (':'), std::string::npos);
        identifiers.insert (list.byIndex[(size_t) i]->identifier);
    }
    // The set drops duplicates, so a single repeated identifier would leave 104 here.
    EXPECT_EQ (identifiers.size(), 105u) << "identifiers are unique";
    EXPECT_EQ (list.byIndex[P::SequencerStep01Curve]->identifier, "SequencerStep01Curve");
    EXPECT_EQ (list.byIndex[P::SequencerStep16Value]->identifier, "SequencerStep16Value");
    EXPECT_EQ (list.byIndex[P::Lfo2Amount2]->identifier, "Lfo2Amount2");
}

TEST (Quessel2ParameterList, RangesDefaultsAndUnits)
{
    const Quessel2ParameterList list;
    struct Row
    {
        int index;
        float minimum, maximum, defaultValue;
        int unit;
        bool stepped;
        float scale;
        int displaySlots;
    };
    using U = ParameterUnit::Unit;
    // Stepping does not follow from the unit: Lfo1SyncRate is an Integer yet not stepped, while
    // SequencerSmooth is in Milliseconds and is. Scale varies among percentages too, 0.01 for
    // WaveshaperFold but 1 for DryWet and SequencerAmount2.
    const Row rows[] = {
        { P::DryWet, 0, 100, 100, U::Percent, false, 1, 1 },
        { P::InputGain, -12, 36, 0, U::Decibels, false, 1, 1 },
        { P::WaveshaperPosition, 0, 100, 0, U::Percent, false, 0.01f, 1 },
        { P::WaveshaperFold, -100, 100, 0, U::Percent, false, 0.01f, 1 },
        { P::FoldMode, 0, 1, 0, U::Switch, true, 1, 0 },
        { P::DCBlockerState, 0, 1, 1, U::Switch, true, 1, 0 },
        { P::HardClipState, 0, 1, 1, U::Switch, true, 1, 0 },
        { P::OutputGain, -36, 12, 0, U::Decibels, false, 1, 1 },
        { P::Filter1State, 0, 2, 0, U::Integer, true, 1, 0 },
        { P::Filter1Freq, 20, 20000, 40, U::Frequency, false, 1, 1 },
        { P::Filter1Res, -24, 24, -3, U::Decibels, false, 1, 1 },
        { P::Filter1Gain, -24, 24, 0, U::Decibels, false, 1, 1 },
        { P::Filter2Freq, 20, 20000, 8000, U::Frequency, false, 1, 1 },
        { P::Lfo1Waveform, 0, 5, 0, U::Integer, true, 1, 0 },
        { P::Lfo1TimeShape, -0.95f, 0.95f, 0, U::Decimal, false, 1, 1 },
        { P::Lfo1FreeRate, 0.015625f, 40, 1, U::Rate, false, 1, 1 },
        { P::Lfo1SyncRate, 0, 20, 8, U::Integer, false, 1, 1 },
        { P::Lfo1Smooth, 0, 500, 0, U::Milliseconds, false, 1, 1 },
        { P::Lfo2SyncRate, 0, 20, 8, U::Integer, false, 1, 1 },
        { P::Lfo2Destination2, 0, 20, 0, U::Integer, true, 1, 0 },
        { P::EnvelopeFollowerGain, -24, 24, 0, U::Decibels, false, 1, 1 },
        { P::EnvelopeFollowerAttack, 1, 1000, 20, U::Milliseconds, false, 1, 1 },
        { P::EnvelopeFollowerRelease, 5, 1000, 200, U::Milliseconds, false, 1, 1 },
        { P::SequencerResolution, 0, 12, 5, U::Integer, false, 1, 0 },
        { P::SequencerLength, 1, 16, 8, U::Integer, true, 1, 0 },
        { P::SequencerRandomness, 0, 100, 0, U::Percent, false, 0.01f, 0 },
        { P::SequencerSmooth, 0, 1000, 0, U::Milliseconds, true, 1, 0 },
        { P::SequencerStep07Curve, 0, 4, 0, U::Integer, true, 1, 0 },
        { P::SequencerStep07Value, 0, 1, 0.5f, U::Decimal, true, 1, 0 },
        { P::SequencerAmount2, -100, 100, 0, U::Percent, false, 1, 1 },
        { P::SequencerDestination1, 0, 32, 0, U::Integer, true, 1, 0 },
    };
    for (const auto& row : rows)
    {
        const Parameter* p = list.getParameter (row.index);
        ASSERT_NE (p, nullptr) << row.index;
        // Floats are compared exactly, so a limit such as -0.95f must be the very same float in
        // the table, not just a close one.
        EXPECT_EQ (p->minimum, row.minimum) << p->identifier;
        EXPECT_EQ (p->maximum, row.maximum) << p->identifier;
        EXPECT_EQ (p->defaultValue, row.defaultValue) << p->identifier;
        EXPECT_EQ (p->unit, row.unit) << p->identifier;
        EXPECT_EQ (p->isStepped(), row.stepped) << p->identifier;
        EXPECT_EQ (p->scale, row.scale) << p->identifier;
        EXPECT_EQ (p->displaySlots, row.displaySlots) << p->identifier;
    }

    // The parameters with one display slot are exactly the modulatable ones.
    std::set<int> modulatable;
    // Collected into a set so that membership can be tested for each registered parameter, and so
    // that a repeated index would not count towards the 34.
    for (const auto& m : modulatableParameterIndices())
        modulatable.insert (m.index);
    EXPECT_EQ (modulatable.size(), 34u);
    // Runs over every registered parameter, not only the rows above, and checks both directions: a
    // modulatable parameter without its slot fails, and so does a slot on one that is not
    // modulatable.
    for (const auto* p : list.registered)
        EXPECT_EQ (p->displaySlots == 1, modulatable.count (p->index) == 1) << p->identifier;

    EXPECT_TRUE (list.getParameter (P::Filter1Type)->hasFlag (ParameterFlags::SavedAsText));
    EXPECT_TRUE (list.getParameter (P::Lfo1SyncRate)->hasFlag (ParameterFlags::SavedAsText));
    // Compares function pointers: this proves which converter is attached, not the curve it
    // computes.
    EXPECT_EQ (list.getParameter (P::Lfo1FreeRate)->toPlain, cubicFromNormalised);
    EXPECT_EQ (list.getParameter (P::Filter1Freq)->toPlain, frequencyFromNormalised);
    // The whole mask is compared, so exactly the bits 2 and 8 must be set and any further flag
    // fails.
    EXPECT_EQ (list.getParameter (P::Lfo1Destination1)->flags, 0xA);
}

TEST (Quessel2ParameterList, ValueTexts)
{
    Quessel2ParameterList list;
    struct Case
    {
        int index;
        float value;
        const char* text;
    };
    // Whole-number units round, 37.6 giving 38%. Lfo1FreeRate shows a period instead of a rate: 2
    // per second reads 500ms. Decimals lose their leading zero, hence -.10. The same value can
    // name different things per parameter, as with Filter1Type 0 and Filter2Type 0.
    const Case cases[] = {
        { P::SequencerResolution, 5, "1/4" }, { P::SequencerResolution, 7, "1/8T" }, { P::SequencerResolution, 0, "Off" },
        { P::SequencerResolution, 1, "4 bars" }, { P::SequencerResolution, 12, "1/128" },
        { P::Lfo1SyncRate, 8, "1/2" }, { P::Lfo1SyncRate, 0, "128bars" }, { P::Lfo1SyncRate, 7, "1bar" }, { P::Lfo1SyncRate, 20, "1/64" },
        { P::Lfo2SyncRate, 9, "3/8" },
        { P::Filter1Type, 0, "HighPass" }, { P::Filter2Type, 0, "LowPass" }, { P::Filter1Type, 1, "Bell" }, { P::Filter2Type, 2, "Notch" },
        { P::Filter1State, 2, "Post" }, { P::Lfo2SyncMode, 1, "Sync" }, { P::Lfo1SyncMode, 2, "Beat" },
        { P::Lfo1Destination1, 0, "None" }, { P::Lfo1Destination1, 13, "Filter2Mix" },
        { P::SequencerDestination2, 32, "EnvelopeFollowerAmount2" },
        { P::InputGain, 12.4f, "12dB" }, { P::DryWet, 37.6f, "38%" }, { P::Filter1Freq, 440.4f, "440Hz" },
        { P::Lfo1FreeRate, 2.0f, "500ms" }, { P::Lfo1TimeShape, -0.1f, "-.10" }, { P::DCBlockerState, 1, "On" },
        { P::SequencerLength, 8, "8" }, { P::EnvelopeFollowerAttack, 20, "20ms" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (list.getParameter (c.index)->getText (c.value), c.text) << list.byIndex[(size_t) c.index]->identifier;

    // Counts include the None entry at 0.
    const std::pair<int, size_t> destinationCounts[] = {
        { P::Lfo1Destination1, 14 }, { P::Lfo2Destination1, 21 }, { P::EnvelopeFollowerDestination1, 28 }, { P::SequencerDestination1, 33 },
    };
    for (const auto& [index, count] : destinationCounts)
    {
        const Parameter* p = list.getParameter (index);
        EXPECT_EQ (p->itemNames.size(), count);
        // Values select items from zero, so 33 destinations end at 32, the EnvelopeFollowerAmount2
        // case above.
        EXPECT_EQ (p->maximum, (float) count - 1.0f);
        ASSERT_NE (p->destinations, nullptr);
        EXPECT_EQ (p->destinations->destinations.size(), count);
    }

    // One entry for each position from 0 to 20, measured in bars: position 0 holds 128 and reads
    // 128bars, position 20 holds 0.015625 and reads 1/64.
    const auto* rate = list.getParameter (P::Lfo1SyncRate);
    ASSERT_EQ (rate->values.size(), 21u);
    EXPECT_EQ (rate->values.front(), 128.0f);
    EXPECT_EQ (rate->values[10], 1.0f / 3.0f);
    EXPECT_EQ (rate->values.back(), 0.015625f);
    EXPECT_EQ (list.getIndexSet(), std::vector<int> { 0 });
}
