#pragma once

#include "ui/framework/OnOffContainer.h"
#include "ui/framework/SimpleButtonContainer.h"

#include <cstdint>

// A set of switches under one title, in a grid of two columns; forwards attach, colour,
// greying and refresh to every switch.
class OnOffGroupContainerBase : public UIContainer
{
public:
    OnOffGroupContainerBase (std::vector<ParameterBase*> parameters, std::string containerName, std::vector<std::string> items);
    ~OnOffGroupContainerBase() override;

    void resized() override;
    void attach (ParameterBindings& bindings) override;
    void setColour (std::uint32_t argb) override;
    void setGreyedOut (bool shouldBeGreyed) override;
    void refresh() override;

    std::vector<std::unique_ptr<UIContainer>> children;
    std::int64_t columnCount = 2;

protected:
    // Makes a switch a titleless, marginless cell of the grid.
    void adoptChild (std::unique_ptr<UIContainer> child);
};

// One switch per on/off parameter.
class OnOffGroupContainer : public OnOffGroupContainerBase
{
public:
    OnOffGroupContainer (std::vector<ParameterBase*> parameters, std::string containerName, std::vector<std::string> items);
};

// A switch for one bit of an integer parameter.
class BitFlagsContainer : public OnOffContainer
{
public:
    BitFlagsContainer (Parameter* boundParameter, std::vector<std::string> items, int bitMask);

    void toggle() override;
    void showValue (float newValue) override;

    int mask;
};

// One switch per bit of an integer parameter; as a push button's delegate it switches every
// flag on, or all off when all are on.
class BitFlagsGroupContainer : public OnOffGroupContainerBase, public SimpleButtonContainerDelegate
{
public:
    BitFlagsGroupContainer (Parameter* boundParameter, std::string containerName, std::vector<std::string> items);

    void attach (ParameterBindings& bindings) override;
    void buttonClicked (SimpleButtonContainer* container) override;

    // The number of bits a parameter's range holds: log2 (maximum + 1), truncated.
    static int bitCountOf (const Parameter* parameter);

    juce::RangedAudioParameter* hostParameter = nullptr;
    int bits = 0;

private:
    juce::AudioProcessorValueTreeState* treeState = nullptr;
};
