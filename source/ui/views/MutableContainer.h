#pragma once

#include "engine/parameters/ParameterTypes.h"
#include "ui/framework/OnOffContainer.h"
#include "ui/framework/RadioContainer.h"
#include "ui/framework/SliderContainer.h"
#include "ui/framework/UIContainer.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// How the value editor and the value text show one row: range, unit, default, optional in-place
// converters, and another row to grey out while this row's parameter is exactly 0.
struct MutableRowSpec
{
    float defaultValue = 0.0f;
    float minimum = 0.0f;
    float maximum = 1.0f;
    juce::String unit;
    // Called with (minimum, maximum, the value, 1); converts the value in place.
    RangeConverter conversion = nullptr;
    RangeConverter inverseConversion = nullptr;
    int greyTarget = -1;
};

struct MutableRowEntry
{
    std::string title;
    const MutableRowSpec* spec = nullptr;
};

struct MutableRow
{
    UIContainer* component = nullptr;
    int weight = 1;
};

// Alternative controls for up to three parameters (a slider and a knob each, a scale switch and
// an on/off switch for the second), of which the owner shows a subset as rows stacked by weight.
// Row i shows parameter i and is described by entry i of the current mode's row descriptions.
class MutableContainer : public UIContainer
{
public:
    using RowSpecs = std::map<std::string, std::vector<MutableRowEntry*>>;

    // Needs three parameters; missing ones are a fault of the description.
    MutableContainer (std::vector<Parameter*> parameterList, std::string containerName);
    ~MutableContainer() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void attach (ParameterBindings& bindings) override;
    void setColour (std::uint32_t argb) override;
    void refresh() override;

    // The row at a height (the index after the last below them); -1 without rows or weight.
    int rowAt (float y) const;
    // Lays the rows out top-down by weight; a component whose bounds stay is left alone.
    void layoutRows();
    // The description of row i in the current mode, or null.
    const MutableRowEntry* entryOf (int row) const;

    const RowSpecs* rowSpecs = nullptr;
    juce::AudioProcessorValueTreeState* valueTreeState = nullptr;
    std::string modeName { "Volume" };
    std::unique_ptr<SliderContainer> sliders[3];
    std::unique_ptr<KnobContainer> knobs[3];
    std::unique_ptr<RadioContainer> scaleButtons;
    std::unique_ptr<OnOffContainer> onOffButton;
    std::vector<UIContainer*> children;
    std::vector<std::unique_ptr<MutableRow>> rows;
    std::vector<Parameter*> parameters;
    std::vector<juce::RangedAudioParameter*> treeParameters;

private:
    // One slot per parameter: a delivered change stores the value and raises the flag, refresh
    // takes both. A parameter that changes several times between two ticks shows its newest value.
    std::vector<float> pendingValues;
    std::vector<bool> pendingFlags;
    std::vector<ParameterBindings::Subscription> subscriptions;
};
