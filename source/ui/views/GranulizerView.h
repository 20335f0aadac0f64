#pragma once

#include "ui/framework/UIContainer.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>
#include <string>
#include <vector>

// One grain as the view draws it.
struct Grain
{
    float depthPosition = 0.0f; // start depth: z = depthPosition / 10000 + 0.1
    float length = 0.0f;        // depth covered when complete (length / 10000), and fade width
    float horizontal = 0.0f;    // X = horizontal * 0.1
    int colourIndex = 0;
    float vertical = 0.5f;      // Y = (vertical - 0.5) * 0.2 + 0.01
    float thickness = 1.0f;
    float progress = 0.0f;      // 0...1
    bool reversed = false;      // runs towards the viewer
    float fadeShape = 0.0f;
};

namespace GranulizerProjection
{
// Screen position of (x, y) at depth z in a w x h area. A point at or behind the eye (z <= 0),
// or any coordinate that is not finite, has no place on screen: (-1, -1).
juce::Point<float> project (float x, float y, float z, float w, float h);
// The raised-cosine envelope of a grain's life, -1 at either end, 1 inside the fades.
float envelope (const Grain& grain);
// The grain's alpha byte: fades out with depth, gone at z1 = 10.1.
juce::uint8 depthAlpha (float z1);
} // namespace GranulizerProjection

// A floor grid receding towards the horizon; built once per size.
class GranulizerViewBackground : public juce::Component
{
public:
    GranulizerViewBackground() { setInterceptsMouseClicks (false, false); }
    void paint (juce::Graphics& g) override;
    void resized() override { gridPath.clear(); }

    juce::Path gridPath;
};

// The current grains as short lines flying through the space, redrawn thirty times a second.
class GrainsComponent : public juce::AnimatedAppComponent
{
public:
    GrainsComponent();
    ~GrainsComponent() override;
    void update() override {}
    void paint (juce::Graphics& g) override;

    // Filled by the owner, on the message thread, between frames.
    std::vector<Grain> grains;
    std::vector<juce::Colour> colours;
};

class GranulizerViewContainer : public UIContainer
{
public:
    GranulizerViewContainer (ParameterBase* displayParameter, std::string containerName);
    ~GranulizerViewContainer() override;

    void attach (ParameterBindings&) override {}
    void paint (juce::Graphics&) override {}
    void resized() override;

    std::unique_ptr<GranulizerViewBackground> background;
    std::unique_ptr<GrainsComponent> grainsView;
};
