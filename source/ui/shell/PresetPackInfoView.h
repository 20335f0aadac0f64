#pragma once

#include "presets/PresetObjects.h"
#include "ui/framework/look/PresetButtonLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Describes the directory of the selected preset: its picture, name, number of presets,
// description and, when it has one, a button to its web page.
class PresetPackInfoView : public juce::Component
{
public:
    PresetPackInfoView();
    ~PresetPackInfoView() override;

    void setDirectory (PresetDirectory* directory);
    void openWebLink();

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Declared before the children that use it.
    PresetButtonLookAndFeel lookAndFeel;
    juce::Label titleLabel;
    juce::Label countLabel;
    juce::Label descriptionLabel;
    juce::ImageComponent image;
    juce::ImageButton webButton;
    juce::URL webLink;
    const PackInfo* info = nullptr;
};
