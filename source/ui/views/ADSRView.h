#pragma once

#include "ui/framework/SliderContainer.h"
#include "ui/framework/UIContainer.h"

#include <memory>
#include <string>
#include <vector>

// The envelope that attack, decay, sustain and release describe, drawn over their sliders. It
// takes no clicks: presses reach the sliders beneath.
class ADSRShape : public juce::Component
{
public:
    ADSRShape();
    void paint (juce::Graphics& g) override;
    // The closed outline for a w x h area.
    juce::Path makeShapePath (float w, float h) const;

    float attack = 0.0f;
    float decay = 0.0f;
    float sustain = 0.0f;
    float release = 0.0f;
};

// A row of vertical sliders (attack, decay, sustain, release, then any further parameters such as
// a velocity amount) with the envelope shape over the first four.
class ADSRContainer : public UIContainer
{
public:
    ADSRContainer (Parameter* main, std::vector<Parameter*> extras, std::string containerName);
    ~ADSRContainer() override;

    void attach (ParameterBindings& bindings) override;
    void refresh() override;
    void setColour (std::uint32_t argb) override;
    void resized() override;
    // A right-click anywhere in a column opens the value editor of that column's parameter.
    void mouseDown (const juce::MouseEvent& event) override;
    // The shape takes the positions of the first four sliders.
    void sliderValueChanged();

    std::vector<Parameter*> parameters;
    std::vector<std::unique_ptr<SliderContainer>> sliders;
    std::unique_ptr<ADSRShape> shape;
};
