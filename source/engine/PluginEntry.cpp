#include "engine/Quessel2Processor.h"

// The plug-in creation function JUCE's VST3 wrapper calls once per audio component.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Quessel2Processor();
}
