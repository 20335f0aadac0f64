#pragma once

#include "ui/framework/look/CommonLookAndFeel.h"

#include <string>
#include <vector>

// Draws the linear sliders and rotary knobs of the controls: a filled track or an open ring with
// a pointer, a thinner mark where modulation currently moves the parameter, and the value as text
// or, for a knob with a style name, a small drawing of what it controls.
//
// One look-and-feel serves one slider: the geometry (the three paths) is cached for the value,
// bounds and modulation it was built for and rebuilt only when one of them changes; colours are
// applied on every paint. Owners (the slider containers) set the accent, greyed state, parameter
// and item texts, and call setModulation on each refresh. See CommonLookAndFeel for the lifetime
// rule.
class SliderLookAndFeel : public CommonLookAndFeel
{
public:
    SliderLookAndFeel() = default;
    ~SliderLookAndFeel() override = default;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider&) override;
    // The whole component is drawing area; JUCE's own text box never shows.
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    // The text shown for the slider's value: fixedText, else the item the value indexes when there
    // are items, else the parameter's text for the value (empty without a parameter). A value
    // outside the item list shows no text.
    std::string getValueText (juce::Slider&) const;

    // Updates the modulation display; a change empties the cached paths so the next paint rebuilds them.
    void setModulation (bool isModulated, float normalisedValue);
    // Empties the cached paths.
    void clearPaths();
    // The part of the slider its modulation mark can cover, whatever the two positions: a
    // change of the mark alone repaints only this.
    juce::Rectangle<int> modulationArea (const juce::Slider& slider) const;
    // What a move of the mark's end from one position to another (both normalised, 0...1)
    // changes: on a linear slider the stretch of its strip between the two ends, on a knob the
    // whole ring.
    juce::Rectangle<int> modulationChange (const juce::Slider& slider, float from, float to) const;

    // The knob's centre drawing, named by styleName: "doublefilter", "shape", "warmth", or
    // "waveform" optionally followed by "|"-separated wave names ("cos", "sin", "tri", "saw",
    // "sqr") and "duty". Builds shapePath when it is empty, then strokes it in the current colour.
    void drawKnobShape (juce::Graphics&, int x, int y, int width, int height, juce::Slider&);
    // Adds to an empty shapePath a waveform that morphs through the listed wave codes (0 cosine,
    // 1 sine, 2 triangle, 3 sawtooth, 4 square) as the value goes from 0 to 1; with `duty`, the last
    // part of the range narrows the square wave's high part instead.
    void drawWaveformMorph (int x, int y, int width, int height, juce::Slider&, std::vector<int> waveCodes, bool duty);

    // Shown instead of the value when not empty.
    juce::String fixedText;
    // Item texts; when not empty the value is shown as the item it indexes.
    std::vector<std::string> styles;
    // A knob draws the drawing named by styleName instead of its value text.
    bool shapeStyle = false;
    // A linear slider fills from its centre, shows a thumb bar and no text.
    bool bipolar = false;
    std::string styleName;

    // Path cache: the value and bounds the paths were built for.
    float cachedValue = 0.0f;
    juce::Rectangle<int> cachedBounds;
    // The parameter is being modulated, and its modulated value normalised to 0 ... 1.
    bool modulated = false;
    float modulationValue = 0.0f;
    // Track fill of a linear slider, or ring and pointer of a knob.
    juce::Path valuePath;
    // The knob's centre drawing.
    juce::Path shapePath;
    // The modulation bar or arc.
    juce::Path modulationPath;

private:
    void updatePathCache (juce::Slider&, int x, int y, int width, int height);
    void drawValueText (juce::Graphics&, juce::Slider&, juce::Rectangle<int> box);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderLookAndFeel)
};
