/*
 * Pins down the plain data behind a plugin's editor: the defaults a design starts with, the
 * control descriptions it gathers, and the rules that enable or show controls by parameter value.
 * MinimalDesign supplies fixed answers and logs two of its calls, which lets a test see the order
 * in which initialise asks for them. The rule tests set the current values by hand and query the
 * result, so no processor or editor is involved.
 */
#include "ui/framework/PluginDesign.h"

#include <gtest/gtest.h>

namespace
{
class MinimalDesign : public PluginDesign
{
public:
    std::vector<Page*> createPages() override { return {}; }
    std::map<int, ControlDescription> createControlDescriptions() override
    {
        // Index 7 appears twice with different labels and types, so a test can tell which entry
        // survived.
        return makeControlDescriptions ({ { 7, ControlDescription ("first", 2, {}, {}, { true, false }, {}) },
                                          { 3, ControlDescription ("three", 0, { 4 }, { "a" }, { false, true }, { 0xff112233 }) },
                                          { 7, ControlDescription ("second", 4, {}, {}, {}, {}) } });
    }
    juce::XmlElement* getLogo() override { return nullptr; }
    std::vector<juce::String> getPresetCategories() override
    {
        calls.push_back ("categories");
        return { "Bass" };
    }
    bool showsPresetPackInfo() override
    {
        calls.push_back ("packInfo");
        return true;
    }

    std::vector<std::string> calls;
};
} // namespace

TEST (PluginDesign, BaseDefaults)
{
    MinimalDesign design;
    EXPECT_EQ (design.width, 1000);
    EXPECT_EQ (design.height, 500);
    EXPECT_FLOAT_EQ (design.minScale, 0.8f);
    EXPECT_FLOAT_EQ (design.maxScale, 1.5f);
    EXPECT_EQ (design.getRefreshRate(), 60);
    EXPECT_TRUE (design.getEnableRules().empty());
    EXPECT_TRUE (design.getVisibilitySwitches().empty());
    // The qualified call bypasses the override in MinimalDesign, so the base class's own answer is
    // checked and nothing is logged.
    EXPECT_TRUE (design.PluginDesign::getPresetCategories().empty());
    EXPECT_FALSE (design.PluginDesign::showsPresetPackInfo());
    EXPECT_EQ (design.getHeaderIcon(), nullptr);
    EXPECT_FALSE (design.getHeaderImage().isValid());
}

TEST (PluginDesign, DestinationColourIsEmptyOnlyForExactlyNone)
{
    MinimalDesign design;
    EXPECT_EQ (design.getDestinationColour ("None"), 0xff1d1d1du);
    // Near misses in case, a trailing space and the empty string all count as real destinations:
    // the comparison is exact.
    for (const char* name : { "none", "NONE", "None ", "", "Drive" })
        EXPECT_EQ (design.getDestinationColour (name), 0xffeee2dfu) << name;
}

TEST (PluginDesign, InitialiseKeepsTheFirstDescriptionOfAnIndex)
{
    MinimalDesign design;
    design.initialise ("product");
    // Three entries with two distinct indices leave two descriptions.
    ASSERT_EQ (design.controlDescriptions.size(), 2u);
    EXPECT_EQ (design.controlDescriptions.at (7).label, "first");
    EXPECT_EQ (design.controlDescriptions.at (7).controlType, 2);
    EXPECT_EQ (design.controlDescriptions.at (3).extraParameterIndices, std::vector<int> { 4 });
    // The header's inputs are collected in their order: pack info before the categories.
    EXPECT_EQ (design.calls, (std::vector<std::string> { "packInfo", "categories" }));
    EXPECT_TRUE (design.headerArtwork.showsPresetPackInfo);
    EXPECT_EQ (design.headerArtwork.productIdentifier, "product");
}

TEST (ControlDescription, DefaultsAndConstruction)
{
    ControlDescription plain;
    EXPECT_EQ (plain.controlType, -1);
    EXPECT_EQ (plain.connectorSides, (std::vector<bool> { false, false }));
    EXPECT_EQ (plain.sectionColour, 0xff000000u);
    EXPECT_EQ (plain.customContainer, nullptr);

    // A list of one side is kept as given, not padded to the two of the default.
    ControlDescription built ("drive", 2, {}, {}, { true }, {});
    EXPECT_EQ (built.connectorSides, std::vector<bool> { true });
    built.sectionColour = 0xff00ff00;
    const ControlDescription copy = built;
    EXPECT_EQ (copy.sectionColour, 0xff00ff00u);
    EXPECT_EQ (copy.label, "drive");
}

TEST (EnableRule, ConditionsWithAndWithoutValues)
{
    struct Case
    {
        std::vector<int> values;
        int current;
        bool anyMode;
        bool holds;
    };
    // With a value list, the current value must be in it: 2 is in { 1, 2 }, 0 is not. With an
    // empty list, 0 fails, while -1 holds in the normal mode but not in any mode, where 3 does.
    const Case cases[] = {
        { { 1, 2 }, 2, false, true }, { { 1, 2 }, 0, false, false }, { {}, -1, false, true },
        { {}, -1, true, false },      { {}, 0, false, false },       { {}, 3, true, true },
    };
    for (const auto& c : cases)
    {
        EnableCondition condition { 0, c.values, c.current };
        EXPECT_EQ (condition.holds (c.anyMode), c.holds) << c.current << " any " << c.anyMode;
    }

    // The first condition holds, as 1 is in { 1 }; the second fails, as its list is empty and its
    // value 0. Requiring all therefore fails, and any mode passes on the first alone.
    EnableRule rule ({ { 0, { 1 }, 1 }, { 1, {}, 0 } }, { 5, 6 });
    EXPECT_FALSE (rule.anyMode);
    EXPECT_FALSE (rule.dirty);
    EXPECT_FALSE (rule.passes());
    rule.anyMode = true;
    EXPECT_TRUE (rule.passes());
}

TEST (VisibilitySwitch, ShowsTheGroupOfTheCurrentValue)
{
    // The current value picks a group by position: 0 gives { 1, 2 } and 2 gives { 2, 5 }, so index
    // 2 shows under both.
    VisibilitySwitch visibility (4, { { 1, 2 }, { 3 }, { 2, 5 } });
    EXPECT_EQ (visibility.currentValue, 0);
    EXPECT_FALSE (visibility.dirty);
    EXPECT_TRUE (visibility.shows (2));
    EXPECT_FALSE (visibility.shows (3));
    visibility.currentValue = 2;
    EXPECT_TRUE (visibility.shows (2));
    EXPECT_TRUE (visibility.shows (5));
    // One past the last of the three groups: nothing is shown, and no group is read out of range.
    visibility.currentValue = 3;
    EXPECT_FALSE (visibility.shows (2));
}
