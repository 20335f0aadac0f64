#pragma once

#include "engine/EffectProcessor.h"

// The product's processor: stereo "Input" and "Output" buses, the product's kernel and preset
// library, and its editor.
class Quessel2Processor : public EffectProcessor
{
public:
    Quessel2Processor();

    // JUCE's generic editor until the product's own editor exists.
    juce::AudioProcessorEditor* createEditor() override;
    void randomiseParameters() override;

    static BusesProperties makeBuses();
};
