/*
 * Checks how parameters turn raw numbers into the text shown to the user, and how they are built,
 * looked up and registered. Most tests fill a ParameterRange, construct a parameter from it and
 * compare getText with a literal string, so both the rounding and the unit suffix are pinned
 * exactly. The later tests cover nearest-value lookup, the choice of smoother and integer target
 * at construction, and the order and rejection rules of a ParameterList. Each test builds its own
 * objects, so none depends on another having run.
 */
#include "engine/parameters/Parameter.h"
#include "engine/parameters/ParameterList.h"
#include "engine/dsp/RangeConverters.h"
#include "engine/parameters/ValueText.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
// The minimum is passed again after the range, so a caller supplies only the range, unit and
// flags.
Parameter makeParameter (float minimum, float maximum, int unit, std::initializer_list<int> flags = {})
{
    return Parameter (0, "Test", ParameterRange (minimum, maximum, unit, flags), minimum, 0);
}

// Built with a size of 4, so indices 0 to 3 are usable and 4 is the first one rejected.
struct TestList : ParameterList
{
    TestList() : ParameterList (4) {}
    std::vector<int> getIndexSet() override { return {}; }
};
} // namespace

TEST (ParameterText, EveryUnitFormatsAsDisplayed)
{
    // The array behind each flags list lives as long as the cases array because it is
    // brace-initialised in place. A Case copied out of it would not keep that array alive.
    struct Case
    {
        float minimum, maximum;
        int unit;
        std::initializer_list<int> flags;
        float value;
        const char* expected;
    };
    // Halves round away from zero: 8.25 gives 8.3 and -12.5 gives -13. 1.05f and 0.35f are stored
    // slightly below their decimal value, yet must still round up. A Rate is shown as its period,
    // so 3.0 becomes 1/3 s, or 333ms, unless RateInHertz is set. A negative value that rounds to
    // zero loses its sign.
    const Case cases[] = {
        { 0, 100, ParameterUnit::Percent, {}, 37.6f, "38%" },
        { -100, 100, ParameterUnit::Percent, {}, -0.4f, "0%" },
        { -24, 24, ParameterUnit::Decibels, {}, -3.4f, "-3dB" },
        { 20, 20000, ParameterUnit::Frequency, {}, 8.25f, "8.3Hz" },
        { 20, 20000, ParameterUnit::Frequency, {}, 440.4f, "440Hz" },
        { 20, 20000, ParameterUnit::Frequency, {}, 10.0f, "10Hz" },
        { -20, 20, ParameterUnit::Frequency, {}, -12.5f, "-13Hz" },
        { 0.01f, 40, ParameterUnit::Rate, {}, 2.0f, "500ms" },
        { 0.01f, 40, ParameterUnit::Rate, {}, 0.5f, "2.0s" },
        { 0.01f, 40, ParameterUnit::Rate, {}, 3.0f, "333ms" },
        { 0.01f, 40, ParameterUnit::Rate, { ParameterFlags::RateInHertz }, 2.0f, "2.00Hz" },
        { 0, 16000, ParameterUnit::Milliseconds, {}, 999.0f, "999ms" },
        { 0, 16000, ParameterUnit::Milliseconds, {}, 1500.0f, "1.5s" },
        { 0, 16000, ParameterUnit::Milliseconds, {}, 1000.0f, "1.0s" },
        { 0, 1, ParameterUnit::Switch, {}, 0.4f, "Off" },
        { 0, 1, ParameterUnit::Switch, {}, 0.6f, "On" },
        { -0.5f, 0.5f, ParameterUnit::Decimal, {}, 0.25f, ".25" },
        { -0.5f, 0.5f, ParameterUnit::Decimal, {}, -0.1f, "-.10" },
        { -1, 1, ParameterUnit::Decimal, {}, -0.1f, "-0.1" },  // bounds not strictly inside +-1
        { -0.95f, 0.95f, ParameterUnit::Decimal, {}, 0.125f, ".13" },
        { 0, 10, ParameterUnit::Seconds, {}, 2.25f, "2.3s" },
        { -180, 180, ParameterUnit::Degrees, {}, 90.4f, "90\xc2\xb0" },
        { -12, 12, ParameterUnit::Semitones, {}, 3.0f, "3.0" },
        { -12, 12, ParameterUnit::Integer, {}, 7.0f, "7" },
        { 0, 10, ParameterUnit::Plain, {}, 1.05f, "1.1" },
        { 0, 10, ParameterUnit::Angle, {}, 0.35f, "0.4" },
    };
    for (const auto& c : cases)
    {
        const Parameter p = makeParameter (c.minimum, c.maximum, c.unit, c.flags);
        EXPECT_EQ (p.getText (c.value), c.expected) << "unit " << c.unit << " value " << c.value;
    }
}

TEST (ParameterText, ChoicesValueListsAndFractions)
{
    ParameterRange choices (0, 2, ParameterUnit::Integer);
    choices.itemNames = { "A", "B", "C" };
    const Parameter choice (0, "Choice", choices, 0, 0);
    // The value is rounded to the nearest index into itemNames: 1.4 picks index 1, and the half at
    // 1.5 goes up to index 2.
    EXPECT_EQ (choice.getText (1.4f), "B");
    EXPECT_EQ (choice.getText (1.5f), "C");

    // With a value list, the parameter's value is a position in the list, and the entry there is
    // printed with all its digits but no trailing zeros.
    ParameterRange list (0, 3, ParameterUnit::Integer);
    list.values = { 0.125f, 2.0f, 0.5f, 0.015625f };
    const Parameter listed (0, "List", list, 0, 0);
    EXPECT_EQ (listed.getText (0), "0.125");
    EXPECT_EQ (listed.getText (1), "2");
    EXPECT_EQ (listed.getText (2), "0.5");
    EXPECT_EQ (listed.getText (3), "0.015625");

    // A denominator of 1 counts whole bars, with a plural above one, and a numerator of 0 reads as
    // Off.
    const std::pair<SyncFraction, const char*> fractions[] = {
        { { 0, 1 }, "Off" }, { { 1, 1 }, "1bar" }, { { 8, 1 }, "8bars" }, { { 1, 16 }, "1/16" }, { { 3, 16 }, "3/16" },
    };
    for (const auto& [fraction, text] : fractions)
        EXPECT_EQ (fraction.getText(), text);

    SyncRateRange syncRange;
    syncRange.fractions = { { 4, 1 }, { 1, 1 }, { 1, 2 }, { 3, 8 } };
    syncRange.maximum = 3;
    syncRange.mode = 1;
    syncRange.values = { 4.0f, 1.0f, 0.5f, 0.375f };
    const SyncRateParameter sync (0, "Rate", syncRange, { 1, 2 }, 1);
    // The default is given as a fraction but stored as its position: 1/2 is entry 2 of the list.
    EXPECT_EQ (sync.defaultValue, 2.0f);
    EXPECT_EQ (sync.getText (0.4f), "4bars");
    EXPECT_EQ (sync.getText (3.0f), "3/8");
    EXPECT_FALSE (sync.isStepped());

    syncRange.mode = 0;
    // Mode 0 makes the parameter stepped and leaves its values empty, although the range still
    // carries four. 5/7 matches none of the fractions, so the default lands one past the last
    // valid index, 3.
    const SyncRateParameter stepped (0, "Rate", syncRange, { 5, 7 }, 1);
    EXPECT_TRUE (stepped.isStepped());
    EXPECT_TRUE (stepped.values.empty());
    EXPECT_EQ (stepped.defaultValue, 4.0f);  // absent fraction: the list's length
}

TEST (ParameterText, NearestValueIndexWalksAnAscendingList)
{
    ParameterRange list (0, 3, ParameterUnit::Integer);
    list.values = { 0.5f, 1.0f, 2.0f, 4.0f };
    const Parameter p (0, "List", list, 0, 0);

    // The result is an index, not a value: 1.4 is 0.4 away from 1.0 at index 1 and 0.6 away from
    // 2.0. The second argument is only a hint for where to look.
    EXPECT_EQ (p.nearestValueIndex (1.4f, 0), 1.0f);
    EXPECT_EQ (p.nearestValueIndex (3.0f, 0), 2.0f);   // tie between 2 and 4: the earlier wins
    EXPECT_EQ (p.nearestValueIndex (4.0f, 3), 3.0f);   // hint hit
    EXPECT_EQ (p.nearestValueIndex (100.0f, 0), 3.0f);
    EXPECT_EQ (p.nearestValueIndex (-5.0f, 2), 0.0f);
    // A hint outside the list is ignored instead of read.
    EXPECT_EQ (p.nearestValueIndex (2.0f, 17.0f), 2.0f);
    EXPECT_EQ (p.nearestValueIndex (2.0f, -3.0f), 2.0f);

    const Parameter empty = makeParameter (0, 1, ParameterUnit::Integer);
    // With no value list the answer is index 0, whatever the hint.
    EXPECT_EQ (empty.nearestValueIndex (0.3f, 5.0f), 0.0f);
}

TEST (ParameterText, ConstructionChoosesSmoothingAndIntegerTargets)
{
    const Parameter smoothed = makeParameter (0, 1, ParameterUnit::Decimal);
    ASSERT_NE (smoothed.value->smoother, nullptr);
    EXPECT_FALSE (smoothed.value->integer);

    // The Stepped flag alone removes the smoother; the range is the same as in the smoothed case.
    const Parameter stepped = makeParameter (0, 1, ParameterUnit::Switch, { ParameterFlags::Stepped });
    EXPECT_EQ (stepped.value->smoother, nullptr);

    const Parameter integer = makeParameter (0, 5, ParameterUnit::Integer);
    EXPECT_TRUE (integer.value->integer);

    // This constructor takes its bounds directly instead of a ParameterRange, and the unit then
    // comes out as Integer.
    const Parameter explicitChoice (3, "Choice", 1.0f, 16.0f, 8.0f, { ParameterFlags::Stepped }, 1.0f);
    EXPECT_EQ (explicitChoice.unit, ParameterUnit::Integer);
    EXPECT_EQ (explicitChoice.displaySlots, 0);
    EXPECT_TRUE (explicitChoice.value->integer);
    EXPECT_EQ (explicitChoice.value->smoother, nullptr);
}

TEST (ParameterList, RegistrationKeepsOrderAndRejectsBadEntries)
{
    TestList list;
    list.registerParameter (new Parameter (2, "Two", ParameterRange (0, 1, ParameterUnit::Decimal), 0, 0));
    // placeEntry fills a slot in byIndex without adding to registered, which is why only two
    // entries are counted below.
    list.placeEntry (new ParameterUI (1, "Meter", 2));
    list.registerParameter (new Parameter (0, "Zero", ParameterRange (0, 1, ParameterUnit::Decimal), 0, 0));

    ASSERT_EQ (list.registered.size(), 2u);
    // registered follows the order of the calls, not the indices: index 2 was added first and
    // stays first.
    EXPECT_EQ (list.registered[0]->identifier, "Two");
    EXPECT_EQ (list.registered[1]->identifier, "Zero");
    EXPECT_EQ (list.byIndex[1]->identifier, "Meter");
    EXPECT_EQ (list.getParameter (1), nullptr);  // a display slot is not a Parameter
    EXPECT_EQ (list.findParameter ("Zero"), list.byIndex[0]);

    // The throw must come before the entry is appended, so a rejected parameter leaves registered
    // at its old size.
    EXPECT_THROW (list.registerParameter (new Parameter (4, "Far", ParameterRange (0, 1, 0), 0, 0)), std::out_of_range);
    EXPECT_EQ (list.registered.size(), 2u);

    // Index 3 is free and within range, so the colon in the identifier is what ends the process.
    // The statement runs in a child process, leaving this list unchanged.
    EXPECT_DEATH (list.registerParameter (new Parameter (3, "Bad:Id", ParameterRange (0, 1, 0), 0, 0)), "");
}
