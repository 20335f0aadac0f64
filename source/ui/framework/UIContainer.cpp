/*
 * Provides what the parameter controls share: a title line, margins, connector ticks, greying and
 * the right-click path to the value editor. Layout starts in resized, which stores titleHeight for
 * getContentBounds, so a derived class calls it before placing its own children. A right press
 * travels from mouseDown through isNewPress to requestControlEditor and on to the delegate.
 * Derived controls use follow to show a host parameter's value and its later changes.
 */
#include "ui/framework/UIContainer.h"

#include "ui/framework/look/DesignFont.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace
{
std::string toUpperCase (std::string text)
{
    // The cast matters because toupper is undefined for negative values, which a plain char above
    // 127 can be.
    for (auto& c : text)
        c = (char) std::toupper ((unsigned char) c);
    return text;
}

// The title's typeface, made once from the embedded data like the design font.
juce::Font titleFont (float height)
{
    static const juce::Font font = makeEmbeddedFont (oswaldLightData());
    return font.withHeight (height);
}
} // namespace

// A run of capitals is split letter by letter: "filterCutoff" gives "FILTER CUTOFF", but "LFORate"
// gives "L F O RATE". At most one blank is added per character, so twice the length is enough to
// reserve.
std::string makeTitleFromParameterID (const std::string& identifier)
{
    std::string title;
    title.reserve (identifier.size() * 2);
    for (std::size_t i = 0; i < identifier.size(); ++i)
    {
        const char c = identifier[i];
        if (i > 0 && std::isupper ((unsigned char) c))
            title += ' ';
        title += c;
    }
    return toUpperCase (std::move (title));
}

UIContainer::UIContainer (std::string containerName)
{
    titleLabel = std::make_unique<juce::Label>();
    titleLabel->setJustificationType (juce::Justification::centred);
    titleLabel->setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
    titleLabel->setInterceptsMouseClicks (false, false);
    name = toUpperCase (std::move (containerName));
    titleLabel->setText (juce::String (name), juce::dontSendNotification);
    addAndMakeVisible (*titleLabel);
    // A right-click on any child control must reach mouseDown.
    addMouseListener (this, true);
}

UIContainer::UIContainer (ParameterBase* boundParameter, std::string containerName) : UIContainer (std::move (containerName))
{
    parameter = boundParameter;
}

UIContainer::~UIContainer()
{
    removeMouseListener (this);
}

void UIContainer::setParameter (ParameterBase* newParameter)
{
    parameter = newParameter;
}

// Stores the colour without asking for a repaint; a derived class passes it on to whatever else
// draws with it.
void UIContainer::setColour (std::uint32_t argb)
{
    accentColour = juce::Colour (argb);
}

void UIContainer::setGreyedOut (bool shouldBeGreyed)
{
    greyedOut = shouldBeGreyed;
    // Greyed, the title keeps its white at 40% opacity (0x66 is 102 of 255).
    titleLabel->setColour (juce::Label::textColourId, juce::Colour (shouldBeGreyed ? 0x66ffffffu : 0xffffffffu));
    repaint();
}

void UIContainer::refresh()
{
    repaint();
}

void UIContainer::setTitle (std::string newName)
{
    name = toUpperCase (std::move (newName));
    titleLabel->setText (juce::String (name), juce::dontSendNotification);
}

void UIContainer::hideTitle()
{
    showTitle = false;
    // Zeroed here because UIContainer::resized returns early once the title is hidden and would
    // leave the old height in getContentBounds. The resized call below is virtual, so a derived
    // layout can take up the freed space.
    titleHeight = 0.0f;
    titleLabel->setVisible (false);
    resized();
}

// Worked out afresh from the current metrics, whereas the titleHeight field holds the value of the
// last layout.
float UIContainer::getTitleHeight() const
{
    return showTitle ? 1.2f * getDesignFont (DesignMetrics::of (*this)).getHeight() : 0.0f;
}

// Side margins are half the double margin, while the top and bottom ones take it whole.
float UIContainer::getLeftMargin() const
{
    return marginFlags[0] ? 0.5f * getDoubleMargin (DesignMetrics::of (*this)) : 0.0f;
}

float UIContainer::getRightMargin() const
{
    return marginFlags[1] ? 0.5f * getDoubleMargin (DesignMetrics::of (*this)) : 0.0f;
}

float UIContainer::getTopMargin() const
{
    return marginFlags[2] ? getDoubleMargin (DesignMetrics::of (*this)) : 0.0f;
}

float UIContainer::getBottomMargin() const
{
    return marginFlags[3] ? getDoubleMargin (DesignMetrics::of (*this)) : 0.0f;
}

// With a double margin of 10, all flags set and a title of 24, a 100 by 80 container gives x 5, y
// 34, width 90 and height 36. Fractions are cut off, and a container smaller than its margins and
// title yields a negative size.
juce::Rectangle<int> UIContainer::getContentBounds() const
{
    const float left = getLeftMargin();
    const float top = getTopMargin();
    const float w = (float) getWidth() - left - getRightMargin();
    const float h = (float) getHeight() - titleHeight - top - getBottomMargin();
    return { (int) left, (int) (titleHeight + top), (int) w, (int) h };
}

void UIContainer::resized()
{
    if (! showTitle)
        return;
    titleHeight = getTitleHeight();
    titleLabel->setBounds (0, 0, getWidth(), (int) titleHeight);
    titleLabel->setFont (titleFont (0.8f * titleHeight));
}

void UIContainer::paint (juce::Graphics& g)
{
    if (connectorSides.size() < 2 || (! connectorSides[0] && ! connectorSides[1]))
        return;

    const float margin = 0.5f * getDoubleMargin (DesignMetrics::of (*this));
    const float shownTitle = getTitleHeight();
    // Halfway down the area below the title: height 100 with a title of 20 puts the ticks at 60.
    const float y = shownTitle + ((float) getHeight() - shownTitle) / 2.0f;
    // At 0.8 of the side margin, a tick stops short of the content when that margin is on.
    const float length = 0.8f * margin;
    const float width = (float) getWidth();

    juce::Path ticks;
    if (connectorSides[0])
    {
        ticks.startNewSubPath (0.0f, y);
        ticks.lineTo (length, y);
    }
    if (connectorSides[1])
    {
        ticks.startNewSubPath (width, y);
        ticks.lineTo (width - length, y);
    }
    g.setColour (accentColour);
    g.strokePath (ticks, juce::PathStrokeType (1.5f * getLineThickness (DesignMetrics::of (*this)), juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// A press on the container itself arrives once directly and once through its own listener, with
// the same time and original component. The first arrival is recorded and the second matches it.
bool UIContainer::isNewPress (const juce::MouseEvent& event)
{
    if (event.eventTime == lastPressTime && event.originalComponent == lastPressComponent)
        return false;
    lastPressTime = event.eventTime;
    lastPressComponent = event.originalComponent;
    return true;
}

void UIContainer::requestControlEditor (std::vector<ControlEditorItem> items)
{
    if (delegate != nullptr)
        delegate->showControlEditor (std::move (items));
}

void UIContainer::mouseDown (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown() || delegate == nullptr || parameter == nullptr)
        return;
    if (! isNewPress (event))
        return;

    // A container with an empty name still needs a caption in the editor, so one is built from the
    // identifier.
    std::string title = name;
    if (title.empty())
        title = makeTitleFromParameterID (parameter->identifier);
    requestControlEditor ({ ControlEditorItem (juce::String (title), dynamic_cast<Parameter*> (parameter)) });
}

// show runs before this returns, so whatever it touches must be ready by then. It receives plain
// values, not normalised ones: on a linear range of 0 to 200, a stored 0.25 is shown as 50. On a
// null return neither show nor subscription has been touched.
juce::RangedAudioParameter* UIContainer::follow (ParameterBindings& bindings, const ParameterBase* entry,
                                                 ParameterBindings::Subscription& subscription, const ParameterBindings::Callback& show)
{
    auto* host = entry != nullptr ? bindings.hostParameter (bindings.indexOf (entry->identifier)) : nullptr;
    if (host == nullptr)
        return nullptr;
    subscription = bindings.subscribe (entry->identifier, show);
    show (host->convertFrom0to1 (host->getValue()));
    return host;
}
