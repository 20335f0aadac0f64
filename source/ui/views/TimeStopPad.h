#pragma once

#include "ui/views/XYControlView.h"

// An XY pad with a momentary third parameter: a press sets it to 1 and the release back to 0,
// while the press point and the drag set the two axes. The vertical position reads as a time of
// 50 to 2000 ms, the horizontal one as the shape of a decay curve in a small box; a centred
// square grows while the third parameter is on, inside a tapering ring.
class TimeStopXYControlView : public XYControlView
{
public:
    TimeStopXYControlView();
    ~TimeStopXYControlView() override;

    void refresh() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void drawTimeReadout (juce::Graphics& g);
    void drawArtwork (juce::Graphics& g);
    // The ring's outline in a 100 x 100 box centred on (50, 50).
    static juce::Path makeRingPath();
    // The third parameter's plain value, 0 without one.
    float thirdValue() const;

    std::unique_ptr<ParameterBounds> thirdBounds;
    // Any ranged parameter: a switch (boolean) works as well as a float.
    juce::RangedAudioParameter* thirdHostParameter = nullptr;
    Parameter* thirdParameter = nullptr;
    // Part of a turn through which the ring shows, clockwise from 12 o'clock; -1 shows it whole.
    float wedgeFraction = -1.0f;
    bool pulsing = false;
    int pulseCounter = 0;
    std::unique_ptr<juce::Label> timeLabel;
    std::unique_ptr<juce::Label> captionLabel;
    juce::Path artworkPath;
    float boxHeight = 0.0f;
    float boxWidth = 0.0f;
    float boxMargin = 0.0f;
};

class TimeStopXYControlContainer : public XYControlContainer<TimeStopXYControlView>
{
public:
    TimeStopXYControlContainer (Parameter* x, Parameter* y, Parameter* third, std::string containerName);
    ~TimeStopXYControlContainer() override;

    void attach (ParameterBindings& bindings) override;
};
