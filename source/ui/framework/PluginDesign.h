#pragma once

#include "ui/framework/look/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class Page;
class Section;
class EditorHeader;
class UIContainer;

// One control of a design: which container to build for a parameter, and how.
struct ControlDescription
{
    ControlDescription() = default;
    ControlDescription (std::string controlLabel, int type, std::vector<int> extraIndices, std::vector<std::string> itemTexts,
                        std::vector<bool> connectors, std::vector<std::uint32_t> colours)
        : label (std::move (controlLabel)),
          controlType (type),
          extraParameterIndices (std::move (extraIndices)),
          items (std::move (itemTexts)),
          connectorSides (std::move (connectors)),
          itemColours (std::move (colours))
    {
    }

    std::string label;
    // A container kind; -1 builds no container.
    int controlType = -1;
    std::vector<int> extraParameterIndices;
    // Texts of buttons, choices or the knob style; an empty list for a drop-down means the
    // parameter's own item names.
    std::vector<std::string> items;
    // A connector tick on the left edge, on the right edge.
    std::vector<bool> connectorSides { false, false };
    std::vector<std::uint32_t> itemColours;
    // Written by the editor: the colour of the section that holds the control.
    std::uint32_t sectionColour = 0xff000000;
    // A ready-made container used instead of one from the factory; owned by the editor once it
    // has adopted it.
    UIContainer* customContainer = nullptr;
};

// One cell of a section column.
struct LayoutCell
{
    int parameterIndex = 0;
    // Height and the space above, in vertical units of the section.
    float height = 0.0f;
    float gapAbove = 0.0f;
    // Share of the column's width.
    float widthFraction = 1.0f;
    // Containers placed at exactly the same bounds (alternatives a visibility switch chooses from).
    std::vector<int> extraIndices;
};

// One vertical strip of a section.
struct LayoutColumn
{
    std::vector<LayoutCell> cells;
    // Share of the section width, relative to the sum over the section's columns.
    float widthWeight = 1.0f;
};

// One section placed on a page.
struct PageEntry
{
    Section* section = nullptr;
    float widthWeight = 1.0f;
    // Consecutive entries of one row are placed left to right.
    int row = 0;
    float heightWeight = 1.0f;
    // Where a new row starts: the position of an earlier entry under which it begins.
    int anchorEntry = 0;
};

struct EnableCondition
{
    int parameterIndex = 0;
    // The values for which the condition holds; empty means "not off" (see EnableRule).
    std::vector<int> values;
    // The parameter's last value as an integer, kept up to date by the editor.
    int currentValue = 0;

    // With values: currentValue is one of them. Without: currentValue > 0 in an any-rule, and
    // currentValue != 0 in an all-rule.
    bool holds (bool anyMode) const;
};

// Greys out its targets while it fails.
struct EnableRule
{
    EnableRule (std::vector<EnableCondition> ruleConditions, std::vector<int> targets)
        : conditions (std::move (ruleConditions)), targetIndices (std::move (targets))
    {
    }

    // true: passes when any condition holds; false: only when all hold.
    bool passes() const;

    std::vector<EnableCondition> conditions;
    std::vector<int> targetIndices;
    bool anyMode = false;
    bool dirty = false;
};

// Shows the group of containers whose position equals the parameter's value, and hides the rest.
struct VisibilitySwitch
{
    VisibilitySwitch (int index, std::vector<std::vector<int>> switchGroups) : parameterIndex (index), groups (std::move (switchGroups)) {}

    // Whether a container index is shown for the current value (an index may be in several groups).
    bool shows (int containerIndex) const;

    int parameterIndex;
    std::vector<std::vector<int>> groups;
    bool dirty = false;
    int currentValue = 0;
};

// A product's description of its editor: size and scale limits, timer rate, pages, one control
// description per parameter index, enable rules, visibility switches, header artwork and preset
// categories. The generic editor reads it.
class PluginDesign
{
public:
    PluginDesign();
    virtual ~PluginDesign();

    PluginDesign (const PluginDesign&) = delete;
    PluginDesign& operator= (const PluginDesign&) = delete;

    // The same objects on every call; the editor deletes them, never the design.
    virtual std::vector<EnableRule*> getEnableRules();
    virtual std::vector<VisibilitySwitch*> getVisibilitySwitches();
    // The colour of a destination-list entry that names no parameter.
    virtual std::uint32_t getDestinationColour (std::string destinationName);
    // Editor timer ticks per second.
    virtual int getRefreshRate();
    virtual std::vector<Page*> createPages() = 0;
    virtual std::map<int, ControlDescription> createControlDescriptions() = 0;
    virtual juce::Image getHeaderImage();
    virtual juce::Image getAboutImage();
    // Parsed SVG documents owned by the design.
    virtual juce::XmlElement* getHeaderIcon();
    virtual juce::XmlElement* getLogo() = 0;
    virtual std::vector<juce::String> getPresetCategories();
    virtual bool showsPresetPackInfo();

    // Called once by the editor: fills the pages and the control descriptions.
    void initialise (std::string productIdentifier);

    // A description map from (index, description) pairs: the first pair of an index wins.
    static std::map<int, ControlDescription> makeControlDescriptions (std::vector<std::pair<int, ControlDescription>> entries);

    // Not owned: the concrete design owns its pages and sections.
    std::vector<Page*> pages;
    std::map<int, ControlDescription> controlDescriptions;
    EditorHeader* header = nullptr;
    int width = 1000;
    int height = 500;
    float minScale = 0.8f;
    float maxScale = 1.5f;

    // What initialise collected for the header bar, in the order it asked for it.
    struct HeaderArtwork
    {
        bool showsPresetPackInfo = false;
        juce::XmlElement* logo = nullptr;
        juce::XmlElement* headerIcon = nullptr;
        std::vector<juce::String> presetCategories;
        juce::Image aboutImage;
        juce::Image headerImage;
        std::string productIdentifier;
    };
    HeaderArtwork headerArtwork;
};
