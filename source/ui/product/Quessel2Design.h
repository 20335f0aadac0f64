#pragma once

#include "ui/framework/PluginDesign.h"

#include <array>
#include <memory>
#include <vector>

class Page;
class Section;

// The product's editor as data: a 1000 x 500 design scaled between 0.8 and 1.5, four pages of
// titled, coloured sections, the control that shows each parameter, the rules that grey out
// filter and LFO controls, the switches between free and synced LFO rates, the preset
// categories and the header artwork. The Editor turns it into components.
class Quessel2Design : public PluginDesign
{
public:
    Quessel2Design();
    ~Quessel2Design() override;

    // Handed to the editor, which deletes them; the same objects on every call.
    std::vector<EnableRule*> getEnableRules() override;
    std::vector<VisibilitySwitch*> getVisibilitySwitches() override;
    // The pages made by the constructor; nothing is created or handed over.
    std::vector<Page*> createPages() override;
    // Built fresh on every call.
    std::map<int, ControlDescription> createControlDescriptions() override;
    juce::XmlElement* getHeaderIcon() override { return productIcon.get(); }
    juce::XmlElement* getLogo() override { return makerLogo.get(); }
    std::vector<juce::String> getPresetCategories() override;

private:
    // First, so that the header artwork outlives everything built from it.
    std::unique_ptr<juce::XmlElement> makerLogo;
    std::unique_ptr<juce::XmlElement> productIcon;

public:
    // The sections in construction order: "PRE", "WAVESHAPER", "MIX", " ", "FILTER 1",
    // "FILTER 2", "LFO 1", "LFO 2", "ENVELOPE FOLLOWER", "MOTION SEQUENCER".
    std::array<std::unique_ptr<Section>, 10> sections;
    // "SATURATION", "FILTER", "MODULATION", "SEQUENCER".
    std::array<std::unique_ptr<Page>, 4> designPages;

private:
    std::vector<EnableRule*> enableRules;
    std::vector<VisibilitySwitch*> visibilitySwitches;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Quessel2Design)
};
