#pragma once

#include "ui/framework/UIContainer.h"
#include "ui/framework/UIView.h"

#include <atomic>

// One or two bars of values the kernel publishes: meter levels in decibels + 100, or plain
// values such as a modulator's output.
class PeakMeterView : public UIView
{
public:
    PeakMeterView() = default;
    void paint (juce::Graphics& g) override;

    int barCount() const { return stereo ? 2 : 1; }

    bool stereo = false;
    bool narrow = true;
    bool bipolar = false;
    bool decibels = true;
    bool fromBottom = false;
    bool horizontal = false;
    // The kernel's display slot (one float, two for a stereo meter); null until attached.
    std::atomic<float>* source = nullptr;
    // How many floats source holds.
    int sourceCount = 0;
    float levels[2] { -1.0f, -1.0f };
    bool lastStereo = false;

    // Set by the owner that feeds levels (the container's refresh): the view then draws them
    // rather than what the slot holds at paint time.
    bool heldLevels = false;

    // Where bar i of count lies, whole, and the part of it lit for a value (empty when dark).
    juce::Rectangle<double> trackArea (int i, int count) const;
    juce::Rectangle<double> barArea (int i, int count, float value) const;
    // The bar of a value within its track (trackArea's result).
    juce::Rectangle<double> barIn (juce::Rectangle<double> track, float value) const;
    // The pixels that differ when bar i goes from one value to another.
    juce::RectangleList<int> changedArea (int i, int count, float before, float after) const;

private:
    float valueOf (int i) const;
    void paintBar (juce::Graphics& g, int i, int count);
};

class PeakMeterContainer : public UIContainer
{
public:
    PeakMeterContainer (ParameterBase* entry, std::string containerName);
    ~PeakMeterContainer() override;

    void resized() override;
    void attach (ParameterBindings& bindings) override;
    void setColour (std::uint32_t argb) override;
    void refresh() override;

    std::unique_ptr<PeakMeterView> view;
};
