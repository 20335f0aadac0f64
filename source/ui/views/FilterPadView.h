#pragma once

#include "ui/views/XYControlView.h"

#include <cstdint>

// An XY pad over one filter's cutoff (x, logarithmic over 11 octaves from 12 Hz) and resonance
// (y, -24...+24 dB) that draws the filter's magnitude response instead of a puck, with a fainter
// second response at the kernel's published (modulated) values and a readout at the top.
class FilterView : public XYControlView
{
public:
    FilterView();
    ~FilterView() override;

    void refresh() override;
    // The cutoff moves in note numbers between its bounds; any other axis linearly.
    void setParameterFromPosition (float position, juce::RangedAudioParameter* host, const ParameterBounds& bounds) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // The closed, filled response for the view's current size.
    juce::Path computeResponsePath (float frequency, float resonance) const;
    void updateReadout (float frequency, float resonance);

    int typeCode = 0;
    int stages = 1;
    float minFrequency = 12.0f;
    std::int64_t octaves = 11;
    float decibelRange = 24.0f;
    std::unique_ptr<juce::Label> readout;
    // Caches, emptied by every change and rebuilt by the next paint.
    juce::Path responsePath;
    juce::Path modulatedPath;

    static constexpr double highestFrequency = 21940.29850746269;
};

class FilterContainer : public XYControlContainer<FilterView>
{
public:
    using XYControlContainer<FilterView>::XYControlContainer;
    ~FilterContainer() override;
};
