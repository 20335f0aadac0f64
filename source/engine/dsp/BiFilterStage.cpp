#include "engine/dsp/BiFilterStage.h"

#include "engine/parameters/RangeConverters.h"

BiFilterStage::BiFilterStage() : work (std::vector<float> (kMaxBlockSamples, 0.0f)), frequencies (std::vector<float> (kMaxBlockSamples, 0.0f))
{
    slots[0].filter = std::make_unique<BiquadFilter> (BiquadFilterType::HighPass, 2);
    slots[0].type = BiquadFilterType::HighPass;
    slots[0].mix = std::make_unique<QandelDSP::DryWet>();
    slots[1].filter = std::make_unique<BiquadFilter> (BiquadFilterType::LowPass, 2);
    slots[1].type = BiquadFilterType::LowPass;
    slots[1].mix = std::make_unique<QandelDSP::DryWet>();
}

void BiFilterStage::prepare (int channels, double rate)
{
    numChannels = channels;
    sampleRate = rate;
    for (auto& slot : slots)
    {
        slot.filter->prepare (channels, rate);
        slot.mix->fullGainAtCentre = false;
    }
}

void BiFilterStage::setTwoStages()
{
    for (auto& slot : slots)
        slot.filter->stageCount = std::min (2, slot.filter->maxStages);
}

void BiFilterStage::setPlacement (int slot, float value)
{
    getSlot (slot).placement = (int) std::lround (value);
}

void BiFilterStage::setFilterType (int slot, int choice)
{
    auto& s = getSlot (slot);
    const int first = slot == 2 ? BiquadFilterType::LowPass : BiquadFilterType::HighPass;
    int type = first;
    if (choice == 1)
        type = BiquadFilterType::Bell;
    else if (choice == 2)
        type = BiquadFilterType::Notch;

    s.type = (std::uint8_t) type;
    if (s.filter->type != type)
        s.filter->type = type;
}

void BiFilterStage::processFilter (float* buffer, int numSamples, int channel, BiquadFilter& filter, const FilterSlotBuffers& b,
                                   QandelDSP::DryWet& mix)
{
    const int n = std::clamp (numSamples, 0, kMaxBlockSamples);
    if (n == 0)
        return;

    std::copy (buffer, buffer + n, work.data());

    // The filter reads one frequency per update interval: only those notes become Hz.
    BiquadFilterParameters p { ParameterInput::fromBuffer (frequencies.data()), ParameterInput::fromBuffer (b.resonance),
                               ParameterInput::fromBuffer (b.gain) };
    const int interval = filter.updateInterval (n, p);
    for (int t = 0; t < n; t += interval)
    {
        frequencies[(size_t) t] = b.frequency[t];
        notesToFrequencies (frequencies.data() + t, 1);
    }

    filter.process (work.data(), n, channel, p);
    mix.process (buffer, work.data(), buffer, n, b.mix);
}

void BiFilterStage::processPlacement (int placement, float* buffer, int numSamples, int channel, const FilterSlotBuffers& slot1,
                                      const FilterSlotBuffers& slot2)
{
    if (slots[0].placement == placement)
        processFilter (buffer, numSamples, channel, *slots[0].filter, slot1, *slots[0].mix);
    if (slots[1].placement == placement)
        processFilter (buffer, numSamples, channel, *slots[1].filter, slot2, *slots[1].mix);
}

void BiFilterStage::processPre (float* buffer, int numSamples, int channel, const FilterSlotBuffers& slot1, const FilterSlotBuffers& slot2)
{
    processPlacement (Pre, buffer, numSamples, channel, slot1, slot2);
}

void BiFilterStage::processPost (float* buffer, int numSamples, int channel, const FilterSlotBuffers& slot1, const FilterSlotBuffers& slot2)
{
    processPlacement (Post, buffer, numSamples, channel, slot1, slot2);
}
