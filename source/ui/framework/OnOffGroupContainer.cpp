/*
 * Lays switches out in a grid and fills it either with one switch per parameter or with one per
 * bit of a single integer parameter. The group owns its switches and passes binding, colour,
 * greying and refresh down to them. Bit switches share one host value, so each click reads that
 * value, changes its own bit and writes the whole number back. The button that flips all flags
 * writes the parameter directly, and the switches follow through their own bindings.
 */
#include "ui/framework/OnOffGroupContainer.h"

#include "ui/framework/ContainerSupport.h"
#include "ui/framework/look/DesignFont.h"

#include <cmath>

OnOffGroupContainerBase::OnOffGroupContainerBase (std::vector<ParameterBase*> parameters, std::string containerName, std::vector<std::string>)
    : UIContainer (parameters.empty() ? nullptr : parameters[0], std::move (containerName))
{
    needsRefresh = true;
}

OnOffGroupContainerBase::~OnOffGroupContainerBase()
{
    children.clear();
}

void OnOffGroupContainerBase::adoptChild (std::unique_ptr<UIContainer> child)
{
    // A JUCE parent component does not own its children, so ownership goes into the vector below,
    // in the order that later decides each switch's cell.
    addAndMakeVisible (*child);
    child->hideTitle();
    child->marginFlags = { false, false, false, false };
    child->resized();
    children.push_back (std::move (child));
}

void OnOffGroupContainerBase::attach (ParameterBindings& bindings)
{
    for (auto& child : children)
        child->attach (bindings);
}

void OnOffGroupContainerBase::setColour (std::uint32_t argb)
{
    accentColour = juce::Colour (argb);
    for (auto& child : children)
        child->setColour (argb);
}

void OnOffGroupContainerBase::setGreyedOut (bool shouldBeGreyed)
{
    UIContainer::setGreyedOut (shouldBeGreyed);
    for (auto& child : children)
        child->setGreyedOut (shouldBeGreyed);
}

void OnOffGroupContainerBase::refresh()
{
    for (auto& child : children)
        child->refresh();
}

void OnOffGroupContainerBase::resized()
{
    UIContainer::resized();
    const int count = (int) children.size();
    if (count == 0)
        return;
    const float g = 0.5f * getDoubleMargin (DesignMetrics::of (*this));
    // At least one column and no more than there are switches, so a single switch fills the full
    // width even when two columns are set.
    const int n = (int) std::min<std::int64_t> (std::max<std::int64_t> (columnCount, 1), count);
    // Rounds up: 5 switches in 2 columns give (5 + 1) / 2 = 3 rows.
    const int rows = (count + n - 1) / n;
    const float left = getLeftMargin();
    const float top = getTopMargin();
    const float cw = ((float) getWidth() - left - getRightMargin()) / (float) n;
    const float rh = ((float) getHeight() - getBottomMargin() - top - titleHeight) / (float) rows;
    const float x0 = g / 2.0f + left;
    const float y0 = top + titleHeight + g / 2.0f;

    for (int j = 0; j < count; ++j)
    {
        const int column = j % n;
        const int row = j / n;
        // An odd last switch in two columns takes the empty cell beside it. With cw = 100, g = 10
        // and no left margin, normal cells run from 5 to 95 and from 105 to 195, and the wide one
        // from 5 to 195, so the outer edges line up.
        const bool spansBoth = (count % 2 == 1) && n == 2 && j == count - 1;
        const float w = spansBoth ? 2.0f * cw - g : cw - g;
        children[(std::size_t) j]->setBounds ((int) ((float) column * cw + x0), (int) ((float) row * rh + y0), (int) w, (int) (rh - g));
        children[(std::size_t) j]->setVisible (true);
    }
}

OnOffGroupContainer::OnOffGroupContainer (std::vector<ParameterBase*> parameters, std::string containerName, std::vector<std::string> items)
    : OnOffGroupContainerBase (parameters, std::move (containerName), items)
{
    for (std::size_t j = 0; j < parameters.size(); ++j)
    {
        std::vector<std::string> childItems;
        if (j < items.size())
            childItems.push_back (items[j]);
        // An entry that is not a Parameter casts to null but still gets a switch, so texts and
        // cells keep matching by position.
        adoptChild (std::make_unique<OnOffContainer> (dynamic_cast<Parameter*> (parameters[j]), std::string(), std::move (childItems)));
    }
    needsRefresh = true;
}

BitFlagsContainer::BitFlagsContainer (Parameter* boundParameter, std::vector<std::string> items, int bitMask)
    : OnOffContainer (boundParameter, std::string(), std::move (items)), mask (bitMask)
{
}

// The callback set up by the inherited attach calls this override. With the value 5 (binary 101),
// the switch with mask 4 shows on and the one with mask 2 shows off.
void BitFlagsContainer::showValue (float newValue)
{
    state = (ContainerSupport::roundToInt (newValue) & mask) != 0;
    pendingChange = true;
}

void BitFlagsContainer::toggle()
{
    ContainerSupport::beginUndoTransaction (treeState);
    const bool old = state;
    state = ! old;
    if (hostParameter == nullptr)
        return;
    // Read afresh because sibling switches write the same parameter; a cached number would undo
    // their bits. From 5, switching mask 2 on writes 7, and switching mask 4 off writes 1. A value
    // that is not finite counts as 0, since converting it to int is undefined.
    const float current = ContainerSupport::plainValueOf (*hostParameter);
    const int v = std::isfinite (current) ? (int) current : 0;
    ContainerSupport::setPlainValue (*hostParameter, (float) (old ? (v & ~mask) : (v | mask)));
}

int BitFlagsGroupContainer::bitCountOf (const Parameter* parameter)
{
    // The negated comparison also turns away a NaN maximum. A maximum of 7 gives log2 (8) = 3
    // bits; 5 gives log2 (6), about 2.58, so 2 bits.
    if (parameter == nullptr || ! (parameter->maximum >= 0.0f))
        return 0;
    // Beyond 30 bits the flags no longer fit the int the switches work on.
    return (int) std::min (30.0, std::log2 ((double) parameter->maximum + 1.0));
}

BitFlagsGroupContainer::BitFlagsGroupContainer (Parameter* boundParameter, std::string containerName, std::vector<std::string> items)
    : OnOffGroupContainerBase ({ boundParameter }, std::move (containerName), items)
{
    bits = bitCountOf (boundParameter);
    for (int i = 0; i < bits; ++i)
    {
        // A bit without a text of its own shows ON / OFF.
        std::vector<std::string> childItems;
        if ((std::size_t) i < items.size())
            childItems.push_back (items[(std::size_t) i]);
        adoptChild (std::make_unique<BitFlagsContainer> (boundParameter, std::move (childItems), 1 << i));
    }
    needsRefresh = true;
}

void BitFlagsGroupContainer::attach (ParameterBindings& bindings)
{
    OnOffGroupContainerBase::attach (bindings);
    hostParameter = ContainerSupport::hostParameterOf (bindings.state, parameter);
    treeState = &bindings.state;
}

void BitFlagsGroupContainer::buttonClicked (SimpleButtonContainer*)
{
    if (hostParameter == nullptr)
        return;
    // Every flag on is 2^bits - 1, which need not be the end of the range.
    const float allOn = (float) ((1 << bits) - 1);
    ContainerSupport::beginUndoTransaction (treeState);
    // With 3 bits allOn is 7: a value of 7 goes to 0, while 5 or 0 goes to 7.
    ContainerSupport::setPlainValue (*hostParameter, ContainerSupport::plainValueOf (*hostParameter) == allOn ? 0.0f : allOn);
}
