#include "engine/Quessel2Processor.h"

#include "engine/PassThroughKernel.h"

Quessel2Processor::Quessel2Processor()
    : EffectProcessor (std::make_unique<PassThroughKernel>(), "qndltarvel", std::make_unique<NullPresetHost>(), makeBuses())
{
}

juce::AudioProcessor::BusesProperties Quessel2Processor::makeBuses()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

juce::AudioProcessorEditor* Quessel2Processor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

void Quessel2Processor::randomiseParameters()
{
    EffectProcessor::randomiseParameters();
}
