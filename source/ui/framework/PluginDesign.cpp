/*
 * Decides whether controls are enabled or shown for the current parameter values, and gathers a
 * concrete design's content for the editor. A rule asks its conditions, handing its own mode down
 * to them, while a switch looks a container up in the group its value picks. The virtual getters
 * here are defaults a design may override; initialise calls them and stores what they return.
 */
#include "ui/framework/PluginDesign.h"

#include <algorithm>

bool EnableCondition::holds (bool anyMode) const
{
    if (! values.empty())
        return std::find (values.begin(), values.end(), currentValue) != values.end();
    // A negative value separates the two modes: -1 holds in an all-rule but not in an any-rule.
    return anyMode ? currentValue > 0 : currentValue != 0;
}

bool EnableRule::passes() const
{
    // With no conditions an any-rule fails, whereas an all-rule passes.
    if (anyMode)
        return std::any_of (conditions.begin(), conditions.end(), [this] (const EnableCondition& c) { return c.holds (anyMode); });
    return std::all_of (conditions.begin(), conditions.end(), [this] (const EnableCondition& c) { return c.holds (anyMode); });
}

bool VisibilitySwitch::shows (int containerIndex) const
{
    // A value without a group shows nothing: with two groups, 2 and -1 both give false.
    if (currentValue < 0 || (std::size_t) currentValue >= groups.size())
        return false;
    const auto& group = groups[(std::size_t) currentValue];
    return std::find (group.begin(), group.end(), containerIndex) != group.end();
}

PluginDesign::PluginDesign() = default;

PluginDesign::~PluginDesign()
{
    controlDescriptions.clear();
    pages.clear();
}

std::vector<EnableRule*> PluginDesign::getEnableRules()
{
    return {};
}

std::vector<VisibilitySwitch*> PluginDesign::getVisibilitySwitches()
{
    return {};
}

std::uint32_t PluginDesign::getDestinationColour (std::string destinationName)
{
    return destinationName == "None" ? Palette::background : Palette::text;
}

int PluginDesign::getRefreshRate()
{
    return 60;
}

juce::Image PluginDesign::getHeaderImage()
{
    return {};
}

juce::Image PluginDesign::getAboutImage()
{
    return {};
}

juce::XmlElement* PluginDesign::getHeaderIcon()
{
    return nullptr;
}

std::vector<juce::String> PluginDesign::getPresetCategories()
{
    return {};
}

bool PluginDesign::showsPresetPackInfo()
{
    return false;
}

void PluginDesign::initialise (std::string productIdentifier)
{
    // Virtual calls reach the concrete design's overrides here, which they could not from the base
    // constructor.
    pages = createPages();
    controlDescriptions = createControlDescriptions();

    headerArtwork.showsPresetPackInfo = showsPresetPackInfo();
    headerArtwork.logo = getLogo();
    headerArtwork.headerIcon = getHeaderIcon();
    headerArtwork.presetCategories = getPresetCategories();
    headerArtwork.aboutImage = getAboutImage();
    headerArtwork.headerImage = getHeaderImage();
    headerArtwork.productIdentifier = std::move (productIdentifier);
}

std::map<int, ControlDescription> PluginDesign::makeControlDescriptions (std::vector<std::pair<int, ControlDescription>> entries)
{
    std::map<int, ControlDescription> map;
    // emplace leaves an existing key alone: (4, A) then (4, B) keeps A.
    for (auto& entry : entries)
        map.emplace (entry.first, std::move (entry.second));
    return map;
}
