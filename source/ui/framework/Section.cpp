#include "ui/framework/Section.h"

#include "ui/framework/LEDContainer.h"
#include "ui/framework/OnOffContainer.h"
#include "ui/framework/UIContainer.h"
#include "ui/framework/look/DesignFont.h"
#include "ui/framework/look/DesignMetrics.h"
#include "ui/framework/look/Palette.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

std::string toUpperCaseBytes (std::string text)
{
    // toupper takes an unsigned char value: a negative char (any byte above 0x7f) is undefined.
    for (auto& c : text)
    {
        const auto byte = static_cast<unsigned char> (c);
        if (byte < 0x80)
            c = static_cast<char> (std::toupper (byte));
    }
    return text;
}

int truncateToPixels (double value) noexcept
{
    if (! std::isfinite (value))
        return 0;
    constexpr double lowest = (double) std::numeric_limits<int>::min();
    constexpr double highest = (double) std::numeric_limits<int>::max();
    return (int) std::clamp (std::trunc (value), lowest, highest);
}

Section::Section (std::vector<LayoutColumn> sectionColumns, std::string sectionTitle, std::uint32_t sectionColour, int stateIndex)
    : colour (sectionColour),
      title (std::move (sectionTitle)),
      columns (std::move (sectionColumns)),
      titleLabel (std::make_unique<juce::Label>()),
      stateParameterIndex (stateIndex)
{
    if (stateParameterIndex >= 0)
    {
        stateInTitle = true;
        std::vector<int> targets;
        for (const auto& column : columns)
            for (const auto& cell : column.cells)
            {
                if (cell.parameterIndex == stateParameterIndex)
                    stateInTitle = false;
                targets.push_back (cell.parameterIndex);
                targets.insert (targets.end(), cell.extraIndices.begin(), cell.extraIndices.end());
            }

        EnableCondition condition;
        condition.parameterIndex = stateParameterIndex;
        enableRule = std::make_unique<EnableRule> (std::vector<EnableCondition> { condition }, std::move (targets));
    }

    setOpaque (drawsBackground);
    title = toUpperCaseBytes (std::move (title));
    titleLabel->setText (juce::String::fromUTF8 (title.c_str()), juce::dontSendNotification);
    titleLabel->setJustificationType (juce::Justification::centred);
    titleLabel->setColour (juce::Label::textColourId, juce::Colour (colour));
    addAndMakeVisible (*titleLabel);
}

Section::~Section() = default;

std::vector<int> Section::getParameterIndices() const
{
    std::vector<int> indices;
    if (stateParameterIndex >= 0 && stateInTitle)
        indices.push_back (stateParameterIndex);
    if (meterParameterIndex >= 0)
        indices.push_back (meterParameterIndex);
    for (const auto& column : columns)
        for (const auto& cell : column.cells)
        {
            indices.push_back (cell.parameterIndex);
            indices.insert (indices.end(), cell.extraIndices.begin(), cell.extraIndices.end());
        }
    return indices;
}

void Section::addContainer (int index, UIContainer* container)
{
    if (container == nullptr)
        return;

    addAndMakeVisible (*container);

    if (index == stateParameterIndex && stateInTitle)
    {
        auto* onOff = dynamic_cast<OnOffContainer*> (container);
        jassert (onOff != nullptr); // the state of a section must be an on/off switch
        if (onOff != nullptr)
        {
            powerSwitch = onOff;
            powerSwitch->hideTitle();
            powerSwitch->lookAndFeel.powerSymbol = true;
            powerSwitch->lookAndFeel.iconMode = true;
            powerSwitch->lookAndFeel.onText = {};
            powerSwitch->lookAndFeel.offText = {};
            return;
        }
    }
    else if (index == meterParameterIndex)
    {
        auto* lamp = dynamic_cast<LEDContainer*> (container);
        jassert (lamp != nullptr); // the meter of a section must be an LED
        if (lamp != nullptr)
        {
            led = lamp;
            led->hideTitle();
            if (led->view != nullptr)
                led->view->decaying = true;
            return;
        }
    }

    containers[index] = container;
}

UIContainer* Section::findContainer (int index) const
{
    const auto it = containers.find (index);
    return it != containers.end() ? it->second : nullptr;
}

void Section::applyColour()
{
    for (const auto& column : columns)
        for (const auto& cell : column.cells)
        {
            if (powerSwitch != nullptr)
                powerSwitch->setColour (colour);
            if (led != nullptr)
                led->setColour (colour);
            // A cell whose control was not built (unknown kind) is simply left out.
            if (auto* container = findContainer (cell.parameterIndex))
                container->setColour (colour);
            for (const int extra : cell.extraIndices)
                if (auto* container = findContainer (extra))
                {
                    container->setVisible (false);
                    container->setColour (colour);
                }
        }
}

void Section::resized()
{
    const auto& metrics = DesignMetrics::of (*this);
    const double margin = std::max (1.0, ((double) metrics.currentHeight / (double) metrics.initialHeight)
                                             * (double) metrics.contentFraction * (double) metrics.marginUnit);
    const int marginX = truncateToPixels (2.0 * margin);
    const int marginY = truncateToPixels (margin);
    contentBounds = { marginX, marginY, std::max (0, getWidth() - 2 * marginX), std::max (0, getHeight() - 2 * marginY) };

    if (titleHidden)
    {
        titleHeight = 0.0f;
    }
    else
    {
        auto font = getDesignFont (metrics);
        font.setHeight (font.getHeight() * 1.5f);
        titleLabel->setFont (font);
        titleHeight = font.getHeight() * 1.1f;
        titleLabel->setBounds (contentBounds.getX(), contentBounds.getY(), contentBounds.getWidth(), truncateToPixels (titleHeight));
    }

    const int titleSide = truncateToPixels (titleHeight);
    if (powerSwitch != nullptr)
        powerSwitch->setBounds (0, contentBounds.getY(), titleSide, titleSide);
    if (led != nullptr)
        led->setBounds (truncateToPixels ((float) getWidth() - titleHeight), contentBounds.getY(), titleSide, titleSide);

    float sumW = 0.0f, maxH = 0.0f;
    for (const auto& column : columns)
    {
        sumW += column.widthWeight;
        float columnTotal = 0.0f;
        for (const auto& cell : column.cells)
            columnTotal += cell.height + cell.gapAbove;
        maxH = std::max (maxH, columnTotal);
    }

    // Weights that sum to nothing leave no room to share out: every cell gets empty bounds
    // rather than an infinite or undefined position.
    const bool degenerate = ! (sumW > 0.0f) || ! (maxH > 0.0f);
    const float vUnit = degenerate ? 0.0f : ((float) contentBounds.getHeight() - titleHeight) / maxH;
    const float wUnit = degenerate ? 0.0f : (float) contentBounds.getWidth() / sumW;

    float colX = 0.0f;
    for (const auto& column : columns)
    {
        float y = 0.0f;
        for (const auto& cell : column.cells)
        {
            y += cell.gapAbove;
            juce::Rectangle<int> bounds;
            if (! degenerate)
                bounds = { truncateToPixels ((float) contentBounds.getX() + wUnit * colX),
                           truncateToPixels (y * vUnit + (float) contentBounds.getY() + titleHeight),
                           truncateToPixels (cell.widthFraction * column.widthWeight * wUnit + 1.0f),
                           truncateToPixels (cell.height * vUnit + 1.0f) };
            if (auto* container = findContainer (cell.parameterIndex))
                container->setBounds (bounds);
            for (const int extra : cell.extraIndices)
                if (auto* container = findContainer (extra))
                    container->setBounds (bounds);
            y += cell.height;
        }
        colX += column.widthWeight;
    }
}

void Section::paint (juce::Graphics& g)
{
    if (! drawsBackground)
        return;

    // The section's wash fades from the top down, the same colour along every row. It is drawn
    // as one solid row at a time, already laid over the editor's background: a solid opaque fill
    // is the renderer's cheapest, and an opaque section spares the editor painting under it
    // whenever a live view inside repaints.
    // What the section stands on: the editor fills itself with the palette's background.
    const juce::Colour backdrop (Palette::background);
    g.setColour (backdrop);
    // The one-pixel frame, each pixel painted once.
    const auto bounds = getLocalBounds();
    const int frameHeight = std::max (0, getHeight() - 2);
    g.fillRect (bounds.withHeight (1));
    g.fillRect (bounds.withTop (bounds.getBottom() - 1));
    g.fillRect (0, 1, 1, frameHeight);
    g.fillRect (bounds.getRight() - 1, 1, 1, frameHeight);

    const auto base = juce::Colour (colour);
    const int w = std::max (0, getWidth() - 2);
    const int h = std::max (0, getHeight() - 2);
    const float top = 1.0f;
    const float bottom = (float) std::max (0, getHeight() - 2);
    const juce::ColourGradient wash (base.withAlpha ((juce::uint8) 54), 0.0f, top, base.withAlpha ((juce::uint8) 3), 0.0f, bottom, false);
    const auto clip = g.getClipBounds().getIntersection ({ 1, 1, w, h });
    // The colour at a row's centre line, as a vertical gradient would give it.
    const auto rowColour = [&] (int y)
    {
        const float proportion = bottom > top ? ((float) y + 0.5f - top) / (bottom - top) : 0.0f;
        return backdrop.overlaidWith (wash.getColourAtPosition (std::clamp ((double) proportion, 0.0, 1.0)));
    };
    // The wash changes by one step of its 8-bit colour every several rows: each run of rows of
    // one colour is one fill. Every fill walks the whole clip region, which holds many
    // rectangles while live views repaint, so fewer fills are what makes the section cheap.
    for (int y = clip.getY(); y < clip.getBottom();)
    {
        const auto colourOfRun = rowColour (y);
        int end = y + 1;
        while (end < clip.getBottom() && rowColour (end) == colourOfRun)
            ++end;
        g.setColour (colourOfRun);
        g.fillRect (clip.getX(), y, clip.getWidth(), end - y);
        y = end;
    }
}

void Section::setDrawsBackground (bool draws)
{
    drawsBackground = draws;
    setOpaque (draws);
}
