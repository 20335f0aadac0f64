#pragma once

#include <juce_graphics/juce_graphics.h>

// The small line drawings a toggle button shows in icon mode, chosen by its text (exact,
// case-sensitive): waveforms "sin", "tri", "saw", "isaw", "sqr", "rand"; filter types "lowpass",
// "hipass", "bandpass", "notch", "lowshelf"; transport ramps "stop", "rampUpAndDown", "rampDown",
// "rampUp"; routings "serial", "parallel2", "parallel4"; arrows "forward", "forward/forward",
// "forward/backward".
//
// Lines go into `path`, which the caller strokes afterwards; dots and arrowheads are filled at
// once into `g` in its current colour. The drawing fills the frame 0.15 ... 0.85 of the box's
// width and 0.25 ... 0.75 of its height, offset by the box's position. `lineThickness` is the
// stroke the caller will use (arrow shafts stop short of their heads by it). Returns false, adding
// nothing, for a name that is not an icon.
bool addToggleButtonIcon (juce::Graphics& g, juce::Path& path, const juce::String& name, juce::Rectangle<float> box, float lineThickness);

// Every name addToggleButtonIcon draws, in the order it checks them.
const juce::StringArray& getToggleButtonIconNames();
