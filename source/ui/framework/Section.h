#pragma once

#include "ui/framework/PluginDesign.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class UIContainer;
class OnOffContainer;
class LEDContainer;

// A titled area of a page holding a grid of parameter containers in weighted columns. An
// optional state parameter becomes a power switch at the left end of the title line and greys
// every control of the section while it is off; an optional meter parameter puts a decaying LED
// at the right end. The section does not own its containers (the editor does).
class Section : public juce::Component
{
public:
    Section (std::vector<LayoutColumn> columns, std::string title, std::uint32_t colour, int stateParameterIndex);
    ~Section() override;

    // The indices this section takes containers for: the title-line state parameter, the meter
    // parameter, then every cell's index followed by its extra indices.
    std::vector<int> getParameterIndices() const;
    void addContainer (int index, UIContainer* container);
    // Gives the section colour to every container and hides the stacked alternatives.
    void applyColour();

    void resized() override;
    void paint (juce::Graphics& g) override;

    std::uint32_t colour;
    // The power switch's rule, null without a state parameter.
    std::unique_ptr<EnableRule> enableRule;
    std::string title;
    std::vector<LayoutColumn> columns;
    std::unique_ptr<juce::Label> titleLabel;
    juce::Rectangle<int> contentBounds;
    float titleHeight = 0.0f;
    std::map<int, UIContainer*> containers;
    bool titleHidden = false;
    // Without a background the section is see-through; with one it is opaque (it paints the
    // editor's background colour under its wash). Set through setDrawsBackground.
    bool drawsBackground = true;
    void setDrawsBackground (bool draws);
    int stateParameterIndex = -1;
    int meterParameterIndex = -1;
    OnOffContainer* powerSwitch = nullptr;
    bool stateInTitle = false;
    LEDContainer* led = nullptr;

private:
    UIContainer* findContainer (int index) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Section)
};

// Upper case of a UTF-8 or Latin-1 byte string, byte by byte: bytes outside ASCII pass unchanged.
std::string toUpperCaseBytes (std::string text);

// Converts a layout coordinate to whole pixels the way a cast truncates, but gives 0 for a value
// that is not finite and clamps to the int range instead of overflowing.
int truncateToPixels (double value) noexcept;
