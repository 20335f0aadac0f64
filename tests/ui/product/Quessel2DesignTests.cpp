/*
 * Checks the product's design data against hand-written tables and against the real parameter
 * list. Parameter indices tie it together: a page's sections report the indices they show,
 * descriptions are keyed by index, and enable rules and visibility switches name the indices they
 * watch or act on. Each test builds its own fixture, which fetches the rules and switches once and
 * deletes them at the end, so state that a test writes into them does not reach the next one. The
 * checks run from layout through descriptions to controls built from them, then to the rules'
 * decisions.
 */
#include "engine/parameters/Quessel2ParameterList.h"
#include "ui/views/ViewContainerBuilder.h"
#include "ui/framework/Page.h"
#include "ui/framework/Section.h"
#include "ui/product/Quessel2Design.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

namespace P = Quessel2ParameterIndex;

namespace
{
// The rules and switches belong to whoever asked for them; a test that asks deletes them.
struct DesignFixture
{
    // Asks for both lists even in tests that never look at them, so the destructor can free them
    // in one place. Later calls to the same getters return the same objects, as the last test
    // checks, so a test may ask again without owing another delete.
    DesignFixture()
    {
        rules = design.getEnableRules();
        switches = design.getVisibilitySwitches();
    }
    // The body runs before the members are destroyed, so the design still exists while its rules
    // and switches are deleted.
    ~DesignFixture()
    {
        for (auto* rule : rules)
            delete rule;
        for (auto* s : switches)
            delete s;
    }
    // Declared before the two vectors, which hold bare pointers obtained from it; members are
    // destroyed in reverse order, so the design goes last.
    Quessel2Design design;
    std::vector<EnableRule*> rules;
    std::vector<VisibilitySwitch*> switches;
};

// Searches pages, then entries, in order and returns the first section that reports the index, or
// null if none does. A caller that reads the result directly must therefore pass an index that
// some section shows.
const Section* sectionHolding (Quessel2Design& design, int index)
{
    for (auto* page : design.createPages())
        for (const auto& entry : page->entries)
        {
            // Held in a local so that begin and end come from one and the same container.
            const auto indices = entry.section->getParameterIndices();
            if (std::find (indices.begin(), indices.end(), index) != indices.end())
                return entry.section;
        }
    return nullptr;
}
} // namespace

// Pins the layout twice: first through the pages, which give the order and weights on screen, then
// through the design's own section list, which has a different order.
TEST (Quessel2Design, SizePagesAndSectionsInOrder)
{
    DesignFixture f;
    auto& d = f.design;
    EXPECT_EQ (d.width, 1000);
    EXPECT_EQ (d.height, 500);
    // The scales apply to the 1000 x 500 design size: 0.8 gives 800 x 400 and 1.5 gives 1500 x
    // 750, the limits the editor's size constrainer is tested for.
    EXPECT_FLOAT_EQ (d.minScale, 0.8f);
    EXPECT_FLOAT_EQ (d.maxScale, 1.5f);
    EXPECT_EQ (d.getRefreshRate(), 60);

    const auto pages = d.createPages();
    EXPECT_EQ (pages, d.createPages()); // the same objects, never new ones

    struct Expected
    {
        const char* page;
        std::vector<std::pair<std::string, float>> sections;
    };
    // The title of the filter page's middle section is a single space, not an empty string, and is
    // compared as such.
    const std::vector<Expected> expected {
        { "SATURATION", { { "PRE", 2.0f }, { "WAVESHAPER", 12.0f }, { "MIX", 3.0f } } },
        { "FILTER", { { "FILTER 1", 3.0f }, { " ", 6.0f }, { "FILTER 2", 3.0f } } },
        { "MODULATION", { { "LFO 1", 3.0f }, { "LFO 2", 3.0f }, { "ENVELOPE FOLLOWER", 2.0f } } },
        { "SEQUENCER", { { "MOTION SEQUENCER", 1.0f } } },
    };
    // Asserted rather than expected, because the loop indexes the expected table by page number
    // and would read past its end if there were more pages. The section count below is asserted
    // for the same reason.
    ASSERT_EQ (pages.size(), expected.size());
    for (std::size_t p = 0; p < pages.size(); ++p)
    {
        EXPECT_EQ (pages[p]->name, expected[p].page);
        ASSERT_EQ (pages[p]->entries.size(), expected[p].sections.size());
        for (std::size_t s = 0; s < pages[p]->entries.size(); ++s)
        {
            const auto& entry = pages[p]->entries[s];
            EXPECT_EQ (entry.section->title, expected[p].sections[s].first) << expected[p].page;
            EXPECT_FLOAT_EQ (entry.widthWeight, expected[p].sections[s].second);
            // All sections of a page sit side by side in row 0 with the same height weight, so
            // only the width weights tell them apart.
            EXPECT_EQ (entry.row, 0);
            EXPECT_FLOAT_EQ (entry.heightWeight, 1.0f);
        }
    }

    // Colours and power switches of the ten sections.
    const std::vector<std::tuple<std::string, std::uint32_t, int>> sections {
        { "PRE", 0xff54bd61, -1 }, { "WAVESHAPER", 0xffff6759, -1 }, { "MIX", 0xffd3d3d3, -1 }, { " ", 0xff00b8f8, -1 },
        { "FILTER 1", 0xff00b8f8, -1 }, { "FILTER 2", 0xff00b8f8, -1 }, { "LFO 1", 0xff54bd61, P::Lfo1State },
        { "LFO 2", 0xffff6759, P::Lfo2State }, { "ENVELOPE FOLLOWER", 0xffffa600, P::EnvelopeFollowerState },
        { "MOTION SEQUENCER", 0xff00b8f8, P::SequencerState },
    };
    // The position in the design's list matters here, not the page order: the " " section comes
    // fourth, ahead of both filters, while its page puts it between them. A state index of -1
    // stands for a section without a power switch.
    for (std::size_t i = 0; i < sections.size(); ++i)
    {
        const auto& [title, colour, state] = sections[i];
        EXPECT_EQ (d.sections[i]->title, title);
        EXPECT_EQ (d.sections[i]->colour, colour) << title;
        EXPECT_EQ (d.sections[i]->stateParameterIndex, state) << title;
        // A power switch greys its section; without one nothing does.
        EXPECT_EQ (d.sections[i]->enableRule != nullptr, state >= 0) << title;
    }

    EXPECT_EQ (d.getPresetCategories(), (std::vector<juce::String> { "Soft", "Hard", "Textured", "Experimental", "Rythmic", "Utils" }));
    ASSERT_NE (d.getLogo(), nullptr);
    ASSERT_NE (d.getHeaderIcon(), nullptr);
    EXPECT_EQ (d.getLogo()->getStringAttribute ("viewBox"), "0 0 400 400");
    EXPECT_EQ (d.getHeaderIcon()->getStringAttribute ("viewBox"), "0 0 400 400");
}

// Every described parameter exists in the product's parameter list, sits in exactly one
// section (directly or as an extra of the control that shows it), and every parameter with a
// cell has a description; parameters shown only through another control have none.
TEST (Quessel2Design, DescriptionsCoverTheCellsAndTheParameterList)
{
    DesignFixture f;
    Quessel2ParameterList list;
    const auto descriptions = f.design.createControlDescriptions();
    EXPECT_EQ (descriptions.size(), 71u);

    // Parameters that must have no description: these three, the 16 step curves and the step
    // values 2 to 16, so 3 + 16 + 15 = 34.
    std::set<int> withoutDescription { P::WaveshaperFold, P::FoldMode, P::SequencerFeedback };
    // Values and curves of the steps alternate in the index order, hence the stride of 2: k = 0 is
    // step 1 and k = 15, an offset of 30, is step 16.
    for (int k = 0; k < 16; ++k)
        withoutDescription.insert (P::SequencerStep01Curve + 2 * k);
    // Starts at 1 because the value of step 1 carries the description of the whole sequencer
    // control; the other steps reach it as extras.
    for (int k = 1; k < 16; ++k)
        withoutDescription.insert (P::SequencerStep01Value + 2 * k);

    for (int index = 0; index < (int) list.byIndex.size(); ++index)
    {
        // Stops at a gap in the list, since the next line reads the entry's identifier for its
        // message.
        ASSERT_NE (list.byIndex[(std::size_t) index], nullptr) << index;
        // Compares two yes-or-no answers, so it fails in both directions: for a parameter that
        // lacks a description it needs, and for one described though it should be shown only
        // through another control.
        EXPECT_EQ (descriptions.count (index) == 0, withoutDescription.count (index) == 1) << list.byIndex[(std::size_t) index]->identifier;
    }

    // Counts how often the sections report each index. Controls stacked in one cell count
    // separately, and a section's power switch counts too although it has no cell, because the
    // section reports it as well.
    std::map<int, int> cellsPerIndex;
    for (auto* page : f.design.createPages())
        for (const auto& entry : page->entries)
            for (const int index : entry.section->getParameterIndices())
                ++cellsPerIndex[index];
    for (const auto& [index, description] : descriptions)
    {
        ASSERT_LT (index, (int) list.byIndex.size());
        // Looking up a missing index adds it with a count of 0, which fails here. The final loop
        // is not misled by such entries, as they belong to described parameters.
        EXPECT_EQ (cellsPerIndex[index], 1) << list.byIndex[(std::size_t) index]->identifier;
        for (const int extra : description.extraParameterIndices)
            ASSERT_LT (extra, (int) list.byIndex.size());
        // One flag for the left side and one for the right, in that order.
        EXPECT_EQ (description.connectorSides.size(), 2u);
    }
    // No cell names a parameter without a description.
    for (const auto& [index, count] : cellsPerIndex)
        EXPECT_EQ (descriptions.count (index), 1u) << index;
}

// A table of descriptions: label, kind, items and connector ticks as the editor builds them.
TEST (Quessel2Design, ControlDescriptionsByParameter)
{
    DesignFixture f;
    const auto d = f.design.createControlDescriptions();
    using K = ContainerKind::Kind;
    struct Row
    {
        int index;
        const char* label;
        int kind;
        std::vector<std::string> items;
        bool left, right;
    };
    // A sample covering the different kinds of control, not all 71 descriptions. Destination lists
    // have their connector tick on the right and amount knobs on the left; the other rows have
    // none.
    const std::vector<Row> rows {
        { P::InputGain, "DRIVE", K::Knob, {}, false, false },
        { P::InputMeter, "INPUT LEVEL", K::PeakMeter, {}, false, false },
        { P::TableId, "TABLEID", K::DropdownList, {}, false, false },
        { P::WaveshaperPosition, "POSITION", K::TableWaveshaperView, {}, false, false },
        { P::DCBlockerState, "DC BLOCKER", K::OnOff, { "DC", "DC" }, false, false },
        { P::HardClipState, "CLIP", K::OnOff, { "CLIP", "CLIP" }, false, false },
        { P::DryWet, "Dry/Wet", K::Slider, {}, false, false },
        { P::Filter2State, "Filter Mode", K::Radio, {}, false, false },
        { P::Filter2Type, "Filter Type", K::Radio, {}, false, false },
        { P::Filter1Gain, "Gain", K::Knob, {}, false, false },
        { P::Filter2Mix, "Mix", K::Knob, {}, false, false },
        { P::FilterViewParameter, "", K::DoubleFilter, {}, false, false },
        { P::Lfo2Waveform, "SHAPE", K::Radio, { "sin", "tri", "saw", "isaw", "sqr", "rand" }, false, false },
        { P::Lfo1TimeShape, "TIME SHAPE", K::SimpleCurve, {}, false, false },
        { P::Lfo2NoTriplets, "NO TRIPLETS", K::OnOff, { "No Triplets", "No Triplets" }, false, false },
        { P::Lfo2SyncRate, "RATE", K::Knob, {}, false, false },
        { P::Lfo1Destination2, "DESTINATION", K::DropdownList, {}, false, true },
        { P::Lfo2Amount1, "AMOUNT", K::Knob, {}, true, false },
        { P::EnvelopeFollowerGain, "GAIN", K::Slider, {}, false, false },
        { P::EnvelopeFollowerDestination1, "DESTINATION", K::DropdownList, {}, false, true },
        { P::EnvelopeFollowerAmount2, "AMOUNT", K::Knob, {}, true, false },
        { P::SequencerState, "STATE", K::OnOff, {}, false, false },
        { P::SequencerResolution, "RESOLUTION", K::Knob, {}, false, false },
        { P::SequencerGridSnap, "GRID", K::OnOff, { "Snap", "Snap" }, false, false },
        { P::SequencerReset, "RESET", K::SimpleButton, {}, false, false },
        { P::SequencerStep01Value, "", K::CurveSequencer, {}, false, false },
        { P::SequencerDestination2, "DESTINATION", K::DropdownList, {}, false, true },
        { P::SequencerAmount1, "AMOUNT", K::Knob, {}, true, false },
    };
    for (const auto& row : rows)
    {
        // A missing index makes at() throw, which fails the test instead of comparing against an
        // empty description.
        const auto& description = d.at (row.index);
        EXPECT_EQ (description.label, row.label) << row.index;
        EXPECT_EQ (description.controlType, row.kind) << row.index;
        EXPECT_EQ (description.items, row.items) << row.index;
        EXPECT_EQ (description.connectorSides, (std::vector<bool> { row.left, row.right })) << row.index;
        EXPECT_TRUE (description.itemColours.empty());
        EXPECT_EQ (description.customContainer, nullptr);
    }

    // The order of extras is part of the contract, since they are handed to the control as a plain
    // list without names.
    EXPECT_EQ (d.at (P::WaveshaperPosition).extraParameterIndices, (std::vector<int> { P::WaveshaperFold, P::FoldMode }));
    // Filter 2 first: the graph's first filter is filter 2.
    EXPECT_EQ (d.at (P::FilterViewParameter).extraParameterIndices,
               (std::vector<int> { P::Filter2Freq, P::Filter2Res, P::Filter2Gain, P::Filter1Freq, P::Filter1Res, P::Filter1Gain }));
    const auto& steps = d.at (P::SequencerStep01Value).extraParameterIndices;
    // 15 values (steps 2 to 16) at positions 0 to 14, then 16 curves (steps 1 to 16) at positions
    // 15 to 30, make 31. The value of step 1 is missing because it is the described parameter
    // itself.
    ASSERT_EQ (steps.size(), 31u);
    EXPECT_EQ (steps.front(), P::SequencerStep02Value);
    EXPECT_EQ (steps[14], P::SequencerStep16Value);
    EXPECT_EQ (steps[15], P::SequencerStep01Curve);
    EXPECT_EQ (steps.back(), P::SequencerStep16Curve);
}

// Each described control can be built from the real parameter list: every kind gets a
// container, and none throws for lack of extra parameters.
TEST (Quessel2Design, EveryDescriptionBuildsFromTheParameterList)
{
    DesignFixture f;
    Quessel2ParameterList list;
    ViewContainerBuilder builder;
    for (const auto& [index, description] : f.design.createControlDescriptions())
    {
        // Turns the extra indices into parameters in the order the description gives them. The
        // pointers are borrowed from the list, which outlives each container built in this loop.
        std::vector<ParameterBase*> extras;
        for (const int extra : description.extraParameterIndices)
            extras.push_back (list.byIndex[(std::size_t) extra]);
        // Takes ownership of what the builder returns, so each control is destroyed before the
        // next one is built.
        std::unique_ptr<UIContainer> container;
        ASSERT_NO_THROW (container.reset (builder.build (list.byIndex[(std::size_t) index], description.label, description.controlType,
                                                         extras, description.items, {})))
            << index;
        EXPECT_NE (container, nullptr) << list.byIndex[(std::size_t) index]->identifier;
    }
}

// Compares the rules and switches with tables first, then drives them by writing current values
// straight into them, without any parameter changing.
TEST (Quessel2Design, EnableRulesAndVisibilitySwitches)
{
    DesignFixture f;
    ASSERT_EQ (f.rules.size(), 6u);
    EXPECT_EQ (f.design.getEnableRules(), f.rules); // the same objects again

    struct Rule
    {
        std::vector<std::pair<int, std::vector<int>>> conditions;
        std::vector<int> targets;
    };
    // Each gain has a rule of its own because it needs one condition more than the filter's other
    // controls: the type must be 1 as well as the state 1 or 2. The tests below rely on this
    // order, with the filter 1 gain rule at position 3.
    const std::vector<Rule> expected {
        { { { P::Lfo1State, { 1 } }, { P::Lfo1SyncMode, { 1, 2 } } }, { P::Lfo1NoTriplets } },
        { { { P::Lfo2State, { 1 } }, { P::Lfo2SyncMode, { 1, 2 } } }, { P::Lfo2NoTriplets } },
        { { { P::Filter1State, { 1, 2 } } }, { P::Filter1Type, P::Filter1Freq, P::Filter1Res, P::Filter1Mix } },
        { { { P::Filter1State, { 1, 2 } }, { P::Filter1Type, { 1 } } }, { P::Filter1Gain } },
        { { { P::Filter2State, { 1, 2 } } }, { P::Filter2Type, P::Filter2Freq, P::Filter2Res, P::Filter2Mix } },
        { { { P::Filter2State, { 1, 2 } }, { P::Filter2Type, { 1 } } }, { P::Filter2Gain } },
    };
    for (std::size_t r = 0; r < expected.size(); ++r)
    {
        auto* rule = f.rules[r];
        // With this flag off, all conditions must hold together; the gain cases below show it, as
        // a matching type does not help while the state is 0.
        EXPECT_FALSE (rule->anyMode) << r;
        EXPECT_EQ (rule->targetIndices, expected[r].targets) << r;
        ASSERT_EQ (rule->conditions.size(), expected[r].conditions.size()) << r;
        for (std::size_t c = 0; c < rule->conditions.size(); ++c)
        {
            EXPECT_EQ (rule->conditions[c].parameterIndex, expected[r].conditions[c].first);
            EXPECT_EQ (rule->conditions[c].values, expected[r].conditions[c].second);
        }
    }

    // The filter-1 gain rule: a bell in "Off" fails, in "Pre" or "Post" passes; any other type fails.
    auto* gainRule = f.rules[3];
    const std::vector<std::tuple<int, int, bool>> gainCases { { 0, 1, false }, { 1, 1, true }, { 2, 1, true }, { 1, 0, false }, { 2, 2, false } };
    for (const auto& [state, type, passes] : gainCases)
    {
        // Condition 0 is the state and condition 1 the type, as in the table. State 2 with type 1
        // satisfies both and passes; state 1 with type 0 meets only the first and fails.
        gainRule->conditions[0].currentValue = state;
        gainRule->conditions[1].currentValue = type;
        EXPECT_EQ (gainRule->passes(), passes) << state << "/" << type;
    }

    ASSERT_EQ (f.switches.size(), 2u);
    EXPECT_EQ (f.design.getVisibilitySwitches(), f.switches);
    // The casts give both tuples the same type, which a braced list in a range-for needs.
    for (const auto& [s, free, synced] : { std::tuple { 0, (int) P::Lfo1FreeRate, (int) P::Lfo1SyncRate },
                                          std::tuple { 1, (int) P::Lfo2FreeRate, (int) P::Lfo2SyncRate } })
    {
        auto* visibility = f.switches[(std::size_t) s];
        EXPECT_EQ (visibility->parameterIndex, s == 0 ? P::Lfo1SyncMode : P::Lfo2SyncMode);
        // "Free" shows the free rate; "Sync" and "Beat" the synced one.
        for (const auto& [mode, shown, hidden] : { std::tuple { 0, free, synced }, std::tuple { 1, synced, free }, std::tuple { 2, synced, free } })
        {
            // For LFO 1, mode 0 must show the free rate and hide the synced one; modes 1 and 2
            // swap them. Checking both halves catches a switch that shows the two stacked controls
            // at once.
            visibility->currentValue = mode;
            EXPECT_TRUE (visibility->shows (shown)) << mode;
            EXPECT_FALSE (visibility->shows (hidden)) << mode;
        }
    }

    // The stacked rates share their cell and section; the switches decide which one shows.
    EXPECT_EQ (sectionHolding (f.design, P::Lfo1SyncRate), sectionHolding (f.design, P::Lfo1FreeRate));
    EXPECT_EQ (sectionHolding (f.design, P::Lfo2SyncRate)->title, "LFO 2");
    // The section power switches are no cell of their own.
    EXPECT_EQ (sectionHolding (f.design, P::SequencerState)->title, "MOTION SEQUENCER");
    // Walks the cells directly, because the section reports its power switch among its parameter
    // indices and only the cells can tell that it has no place there. Position 9 is the motion
    // sequencer, the last of the ten sections listed in the first test.
    for (const auto& column : f.design.sections[9]->columns)
        for (const auto& cell : column.cells)
            EXPECT_NE (cell.parameterIndex, P::SequencerState);
}
