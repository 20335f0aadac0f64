#pragma once

#include "ui/framework/look/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Parameter;

// Base of the look-and-feels of the parameter controls: the control's accent colour, its
// greyed-out state and the parameter whose values it shows. It draws nothing of its own and
// keeps LookAndFeel_V4's dark scheme for everything its subclasses leave alone.
//
// Lifetime rule for owners: a look-and-feel must outlive every component that uses it (JUCE
// asserts "LookAndFeel still in use" otherwise, and a component would paint through a dangling
// pointer). Hold it by value and declare it *before* the components that use it, so members are
// destroyed in reverse order and the components go first; where that order cannot be kept, call
// setLookAndFeel (nullptr) on each of those components in the owner's destructor.
class CommonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CommonLookAndFeel() = default;
    ~CommonLookAndFeel() override = default;

    // `c` at alpha 0x66 when greyed out, else unchanged.
    juce::Colour greyedIfNeeded (juce::Colour c) const noexcept { return greyedOut ? c.withAlpha (Palette::greyedAlpha) : c; }

    // Colour of frames, fills and tracks; owners copy their container's accent colour here.
    juce::Colour accentColour { Palette::accentBlue };
    // The parameter whose values a slider shows as text; not owned, may be null.
    const Parameter* parameter = nullptr;
    // The control is switched off by an enable rule; drawings then use alpha 0x66.
    bool greyedOut = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CommonLookAndFeel)
};

// R, G and B multiplied by k and truncated, alpha kept.
juce::Colour scaleRGB (juce::Colour c, float k) noexcept;
