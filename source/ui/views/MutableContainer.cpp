/*
 * Builds eight alternative controls over the first three parameters and stacks whichever of them
 * the owner lists in rows. A parameter change travels in two steps: the callbacks subscribed in
 * attach just store a value and a flag, and refresh later turns these into value text and greying.
 * Layout, hit test and editor work by row index, so row i, parameter i and entry i of the current
 * mode have to describe the same thing. The rows and their descriptions are not filled in here;
 * until the owner sets them, layout does nothing and a right press opens no editor.
 */
#include "ui/views/MutableContainer.h"

#include "ui/framework/ContainerSupport.h"

#include <algorithm>
#include <stdexcept>

MutableContainer::MutableContainer (std::vector<Parameter*> parameterList, std::string containerName)
    : UIContainer (parameterList.at (0), std::move (containerName))
{
    // Runs before any control is built from these entries. A list shorter than three throws
    // std::out_of_range from at, a null entry std::invalid_argument.
    for (size_t i = 0; i < 3; ++i)
        if (parameterList.at (i) == nullptr)
            throw std::invalid_argument ("a mutable container's first three entries must be host parameters");
    for (int i = 0; i < 3; ++i)
        sliders[i] = std::make_unique<SliderContainer> (parameterList[(size_t) i], std::to_string (i + 1), std::vector<std::string>());
    for (int i = 0; i < 3; ++i)
        knobs[i] = std::make_unique<KnobContainer> (parameterList[(size_t) i], std::to_string (i + 1), std::vector<std::string>());
    scaleButtons = std::make_unique<RadioContainer> (parameterList[1], "", std::vector<std::string> { "Chrom", "Major", "Minor" });
    onOffButton = std::make_unique<OnOffContainer> (parameterList[1], "", std::vector<std::string> { "ON", "OFF" });

    // Raw pointers for common handling; the unique_ptr members keep the ownership.
    for (auto& s : sliders)
        children.push_back (s.get());
    for (auto& k : knobs)
        children.push_back (k.get());
    children.push_back (scaleButtons.get());
    children.push_back (onOffButton.get());
    // Button k sets 0, 0.5 or 1.
    scaleButtons->normalised = true;
    showTitle = false;
    titleLabel->setVisible (false);

    for (auto* child : children)
    {
        // addChildComponent does not make the child visible, so showing a control is left to
        // whoever picks the rows.
        addChildComponent (*child);
        child->setColour (accentColour.getARGB());
    }
    // Moved from only now, because the controls above still read the list. The pending slots are
    // then sized from the member.
    parameters = std::move (parameterList);
    pendingValues.assign (parameters.size(), 0.0f);
    pendingFlags.assign (parameters.size(), false);
}

MutableContainer::~MutableContainer()
{
    // The rows point at the controls without owning them, so they go before the controls do.
    rows.clear();
    onOffButton.reset();
    scaleButtons.reset();
    for (auto& k : knobs)
        k.reset();
    for (auto& s : sliders)
        s.reset();
}

void MutableContainer::attach (ParameterBindings& bindings)
{
    auto& treeState = bindings.state;
    valueTreeState = &treeState;
    for (auto& s : sliders)
        s->attach (bindings);
    for (auto& k : knobs)
        k->attach (bindings);
    onOffButton->attach (bindings);
    scaleButtons->attach (bindings);
    // Emptied first so that a second attach replaces the entries instead of appending another set.
    treeParameters.clear();
    subscriptions.clear();
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        auto* p = parameters[i];
        auto* host = p != nullptr ? ContainerSupport::hostParameterOf (treeState, p) : nullptr;
        // Stored even when null, which keeps treeParameters[i] in step with parameters[i].
        treeParameters.push_back (host);
        // A parameter named twice moves the first of its rows only.
        const bool named = std::any_of (parameters.begin(), parameters.begin() + (std::ptrdiff_t) i,
                                        [p] (const Parameter* earlier) { return earlier != nullptr && earlier->identifier == p->identifier; });
        if (host != nullptr && ! named)
            subscriptions.push_back (bindings.subscribe (p->identifier, [this, i] (float value)
                                                         {
                                                             pendingValues[i] = value;
                                                             pendingFlags[i] = true;
                                                         }));
    }
}

// Also returns null for an entry without a spec, so callers may dereference entry->spec once they
// have an entry.
const MutableRowEntry* MutableContainer::entryOf (int row) const
{
    if (rowSpecs == nullptr || row < 0)
        return nullptr;
    const auto mode = rowSpecs->find (modeName);
    if (mode == rowSpecs->end() || (size_t) row >= mode->second.size())
        return nullptr;
    const auto* entry = mode->second[(size_t) row];
    return entry != nullptr && entry->spec != nullptr ? entry : nullptr;
}

void MutableContainer::refresh()
{
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        if (! pendingFlags[i])
            continue;
        // Lowered before the checks below, so a dropped change is not tried again on a later
        // refresh.
        pendingFlags[i] = false;
        float v = pendingValues[i];
        // Changes for a parameter without a row or a description are dropped.
        if (i >= rows.size() || rows[i] == nullptr || rows[i]->component == nullptr)
            continue;
        const auto* entry = entryOf ((int) i);
        if (entry == nullptr)
            continue;
        const auto& spec = *entry->spec;
        // Without a converter the value is spread linearly: 0.25 on a range of 20 to 120 gives 45.
        if (spec.conversion != nullptr)
            spec.conversion (spec.minimum, spec.maximum, &v, 1);
        else
            v = spec.minimum + (spec.maximum - spec.minimum) * v;

        if (spec.greyTarget >= 0 && (size_t) spec.greyTarget < rows.size() && rows[(size_t) spec.greyTarget] != nullptr
            && rows[(size_t) spec.greyTarget]->component != nullptr)
        {
            // Tests the host parameter's own plain value, not the converted v, which is on the
            // row's display range. Without a host parameter the target is set to not greyed.
            const bool zero = i < treeParameters.size() && treeParameters[i] != nullptr && ContainerSupport::plainValueOf (*treeParameters[i]) == 0.0f;
            rows[(size_t) spec.greyTarget]->component->setGreyedOut (zero);
        }

        auto* component = rows[i]->component;
        // Compares exact types, so the scale and on/off switches get no value text.
        const auto& type = typeid (*component);
        if (type == typeid (SliderContainer) || type == typeid (KnobContainer))
        {
            auto* slider = static_cast<SliderContainer*> (component);
            // One decimal with the unit appended directly, so any space between them has to be
            // part of the unit: 45 with " Hz" reads "45.0 Hz".
            slider->lookAndFeel.fixedText = juce::String (v, 1) + spec.unit;
            slider->repaint();
        }
    }
    // Every row is refreshed, changed or not, after the new texts and greying are in place.
    for (auto& row : rows)
        if (row != nullptr && row->component != nullptr)
            row->component->refresh();
}

void MutableContainer::layoutRows()
{
    long long total = 0;
    for (auto& row : rows)
        if (row != nullptr)
            total += row->weight;
    // No rows, or weights that sum to nothing: nothing to lay out.
    if (total <= 0)
        return;
    const double h = (double) getHeight();
    long long above = 0;
    for (auto& row : rows)
    {
        if (row == nullptr)
            continue;
        // Top and height are each cut to whole pixels. Weights 1, 2, 1 in 200 pixels give tops 0,
        // 50, 150 and heights 50, 100, 50; three equal rows in 100 pixels end at 99.
        const juce::Rectangle<int> bounds (0, (int) (h * (double) above / (double) total), std::max (0, getWidth()),
                                           std::max (0, (int) (h * (double) row->weight / (double) total)));
        above += row->weight;
        if (row->component != nullptr && row->component->getBounds() != bounds)
            row->component->setBounds (bounds);
    }
}

void MutableContainer::paint (juce::Graphics&)
{
    // Laying out here means that a change of rows or weights takes effect with the next paint,
    // without a resize.
    layoutRows();
}

// Deliberately does no layout, since paint does it; overriding also keeps the base class's resized
// from running.
void MutableContainer::resized()
{
}

int MutableContainer::rowAt (float y) const
{
    long long total = 0;
    for (auto& row : rows)
        if (row != nullptr)
            total += row->weight;
    if (total <= 0)
        return -1;
    const double h = (double) getHeight();
    long long upTo = 0;
    for (size_t r = 0; r < rows.size(); ++r)
    {
        if (rows[r] != nullptr)
            upTo += rows[r]->weight;
        // The comparison is strict, so a shared edge belongs to the lower row: with weights 1, 2,
        // 1 in 200 pixels, y = 50 is row 1. A null row adds no weight and is passed over for any y
        // from 0 up.
        if (h * (double) upTo / (double) total > (double) y)
            return (int) r;
    }
    return (int) rows.size();
}

void MutableContainer::mouseDown (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown() || delegate == nullptr || ! isNewPress (event))
        return;
    // The event may be relative to another component, while rowAt expects a height in this one.
    const int row = rowAt (event.getEventRelativeTo (this).position.y);
    const auto* entry = entryOf (row);
    // Also catches the out-of-range results of rowAt: entryOf rejects -1, and the size check
    // guards the parameter access.
    if (entry == nullptr || (size_t) row >= parameters.size() || parameters[(size_t) row] == nullptr)
        return;
    const auto& spec = *entry->spec;
    ControlEditorItem item (juce::String (entry->title), parameters[(size_t) row]);
    // Range, default, unit and converters come from the row's description, so the editor shows the
    // same scale as the value text in refresh.
    item.hasCustomRange = true;
    item.defaultValue = spec.defaultValue;
    item.unit = spec.unit;
    item.minimum = spec.minimum;
    item.maximum = spec.maximum;
    item.toPlain = spec.conversion;
    item.toNormalised = spec.inverseConversion;
    requestControlEditor ({ item });
}

void MutableContainer::setColour (std::uint32_t argb)
{
    accentColour = juce::Colour (argb);
    // Includes controls that are not in a row at the moment, so they have the right colour when
    // they are shown later.
    for (auto* child : children)
        child->setColour (argb);
}
