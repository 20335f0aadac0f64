/*
 * Keeps a column of toggle buttons and a parameter in step. A click goes through buttonClicked
 * straight to the host parameter, while a delivered value is only stored by showValue and reaches
 * the buttons at the next refresh. Both directions convert between value and button position
 * according to normalised and the number of buttons, so these must be settled before attach.
 */
#include "ui/framework/RadioContainer.h"

#include "ui/framework/ContainerSupport.h"
#include "ui/framework/look/DesignFont.h"

#include <cmath>
#include <utility>

RadioContainer::RadioContainer (Parameter* boundParameter, std::string containerName, std::vector<std::string> items)
    : UIContainer (boundParameter, std::move (containerName))
{
    needsRefresh = true;
    lookAndFeel.accentColour = accentColour;
    lookAndFeel.greyedOut = greyedOut;
    lookAndFeel.squareBox = false;

    if (! items.empty())
    {
        for (std::size_t i = 0; i < items.size(); ++i)
            addButton ((int) i, items[i]);
    }
    else if (boundParameter != nullptr && boundParameter->valueToText != nullptr)
    {
        // Both ends count: a range of 0 to 3 gives four buttons.
        for (int i = (int) boundParameter->minimum; (float) i <= boundParameter->maximum; ++i)
            addButton (i, boundParameter->valueToText (i));
    }
}

RadioContainer::~RadioContainer()
{
    // Detaches each button from the shared look before destroying it, so none still refers to it.
    for (auto& button : buttons)
        button->setLookAndFeel (nullptr);
    buttons.clear();
}

void RadioContainer::addButton (int value, std::string text)
{
    auto button = std::make_unique<LeftClickToggleButton>();
    addAndMakeVisible (*button);
    button->setLookAndFeel (&lookAndFeel);
    button->setButtonText (juce::String (text));
    // JUCE applies a radio group among siblings of one parent, so the same id in other containers
    // does not clash.
    button->setRadioGroupId (1);
    auto* raw = button.get();
    // The raw pointer stays valid because the callback is held by the very button it points to.
    button->onClick = [this, raw, value] { buttonClicked (*raw, value); };
    buttons.push_back (std::move (button));
}

float RadioContainer::valueOfButton (int value) const
{
    if (! normalised)
        return (float) value;
    // With four buttons there are three steps, so button 2 stands for 2 / 3; showValue multiplies
    // by 3 to get back to 2.
    const int steps = (int) buttons.size() - 1;
    return steps > 0 ? (float) value / (float) steps : 0.0f;
}

void RadioContainer::buttonClicked (juce::Button& button, int value)
{
    ContainerSupport::beginUndoTransaction (treeState);
    // Switching a button on runs the callback of the one the group switches off too; only the
    // button under the mouse writes.
    if (button.getState() == juce::Button::buttonNormal)
        return;
    // Null until attach has found the parameter; a click before then writes nothing.
    if (hostParameter != nullptr)
        ContainerSupport::setPlainValue (*hostParameter, valueOfButton (value));
}

void RadioContainer::attach (ParameterBindings& bindings)
{
    // A second attach does nothing once one has succeeded; after a failed one treeState is still
    // null, so it may be tried again.
    if (treeState != nullptr)
        return;
    hostParameter = follow (bindings, parameter, subscription, [this] (float value) { showValue (value); });
    if (hostParameter != nullptr)
        treeState = &bindings.state;
}

void RadioContainer::showValue (float newValue)
{
    int index = 0;
    if (normalised)
    {
        // A single button has no steps: every value selects it.
        const int steps = (int) buttons.size() - 1;
        index = steps > 0 ? ContainerSupport::roundToInt (newValue * (float) steps) : 0;
    }
    else
    {
        // Truncated toward zero; values beyond int select nothing.
        index = std::isfinite (newValue) && std::abs (newValue) < 2.0e9f ? (int) newValue : -1;
    }
    // A later value overwrites an undrawn one, so refresh shows only the latest.
    pendingIndex = index;
    pendingChange = true;
}

void RadioContainer::refresh()
{
    if (! std::exchange (pendingChange, false))
        return;
    const int index = pendingIndex;
    // An index with no button leaves the previous selection standing. No notification is sent, so
    // a delivered value is not written back as a click.
    if (index >= 0 && index < (int) buttons.size())
        buttons[(std::size_t) index]->setToggleState (true, juce::dontSendNotification);
}

void RadioContainer::setColour (std::uint32_t argb)
{
    accentColour = juce::Colour (argb);
    lookAndFeel.accentColour = accentColour;
}

void RadioContainer::setGreyedOut (bool shouldBeGreyed)
{
    UIContainer::setGreyedOut (shouldBeGreyed);
    lookAndFeel.greyedOut = shouldBeGreyed;
    repaint();
}

void RadioContainer::resized()
{
    UIContainer::resized();
    const int n = (int) buttons.size();
    if (n == 0)
        return;
    const float margin = 0.5f * getDoubleMargin (DesignMetrics::of (*this));
    const float gap = 0.5f * getLineThickness (DesignMetrics::of (*this));
    const float bw = (float) getWidth() - getLeftMargin() - getRightMargin();
    // n buttons have n - 1 gaps: 100 pixels with three buttons and gaps of 2 give 32 each,
    // starting 34 apart.
    const float bh = ((float) getHeight() - titleHeight - getTopMargin() - getBottomMargin() - (float) (n - 1) * gap) / (float) n;
    const float top = marginFlags[2] ? 2.0f * margin : 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float x = ((float) getWidth() - bw) * 0.5f;
        const float y = top + titleHeight + (float) i * bh + (float) i * gap;
        buttons[(std::size_t) i]->setBounds ((int) x, (int) y, (int) bw, (int) bh);
    }
}
