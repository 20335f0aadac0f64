#include "engine/Quessel2DSPKernel.h"

#include <algorithm>

// The switches made while audio plays: each waits for a grid point, then crosses over from the
// path it leaves to the one it takes in a fade of switchFadeLength samples (see SwitchFade). A
// fold mode switch with the DC blocker running measures the new mode's offset first (see
// foldMeasure).

void Quessel2DSPKernel::stopLfo (size_t l)
{
    lfos[l]->reset();
    std::fill (lfoOutputs[l].output.begin(), lfoOutputs[l].output.end(), 0.0f);
    lfoOutputs[l].enabled = false;
}

void Quessel2DSPKernel::stopEnvelopeFollower()
{
    std::fill (envelopeBuffer.begin(), envelopeBuffer.end(), 0.0f);
    envelopeFollower->reset();
    envelopeEnabled = false;
}

void Quessel2DSPKernel::processFadingDcBlocker (float* const* work, float** output, int first, int count, int n, bool clip)
{
    // The samples of the block inside the fade (it ends on a grid point), and the blocker's
    // weight at each: rising when it was turned on, falling when it was turned off.
    const int faded = dcFade.within (n, switchFadeLength);
    float* weights = fadeWeights.data();
    SwitchFade::newPathWeights (weights, dcFade.done, switchFadeLength, faded);
    if (! dcBlockerRunning)
        for (int i = 0; i < faded; ++i)
            weights[i] = 1.0f - weights[i];
    for (int k = 0; k < count; ++k)
        std::copy_n (work[k], n, fadeScratch[k].data());
    dcBlocker->processChannels (work, first, count, n, QandelDSP::DCBlockerParameters { dcBlockerCoefficient });
    for (int k = 0; k < count; ++k)
    {
        const float* dry = fadeScratch[k].data();
        float* out = work[k];
        for (int i = 0; i < faded; ++i)
            out[i] = out[i] * weights[i] + dry[i] * (1.0f - weights[i]);
        // Turned off, the samples after the fade are the chain's own.
        if (! dcBlockerRunning)
            std::copy (dry + faded, dry + n, out + faded);
    }
    outputMeter->processFinite (work, output, first, count, n, clip);
}

void Quessel2DSPKernel::processFadingShaper (float* const* work, int first, int count, int n, TableWaveshaperParameters shaping)
{
    // The shaping left (fold mode and table), on a copy, and the one taken, crossing over (the
    // shaper keeps no state).
    const int faded = shaperFade.within (n, switchFadeLength);
    float* weights = fadeWeights.data();
    SwitchFade::newPathWeights (weights, shaperFade.done, switchFadeLength, faded);
    float* leaving[2] = { fadeScratch[0].data(), fadeScratch[1].data() };
    for (int k = 0; k < count; ++k)
        std::copy_n (work[k], faded, leaving[k]);
    tableShaper->processChannels (work, first, count, n, shaping);
    const float* table = tableShaper->table;
    const std::uint64_t frames = tableShaper->frameCount;
    tableShaper->table = shapingLeft.table;
    tableShaper->frameCount = shapingLeft.frameCount;
    shaping.bipolar = shapingLeft.bipolar;
    tableShaper->processChannels (leaving, first, count, faded, shaping);
    tableShaper->table = table;
    tableShaper->frameCount = frames;
    for (int k = 0; k < count; ++k)
        for (int i = 0; i < faded; ++i)
            work[k][i] = work[k][i] * weights[i] + leaving[k][i] * (1.0f - weights[i]);
}

void Quessel2DSPKernel::processMeasuringShaper (float* const* work, int first, int count, int n, TableWaveshaperParameters shaping)
{
    // The mode asked for, on a copy, against the one played, summed over the measured samples.
    const int measured = foldMeasure.within (n, foldMeasureLength);
    float* other[2] = { fadeScratch[0].data(), fadeScratch[1].data() };
    for (int k = 0; k < count; ++k)
        std::copy_n (work[k], measured, other[k]);
    tableShaper->processChannels (work, first, count, n, shaping);
    shaping.bipolar = ! bipolarShaping;
    tableShaper->processChannels (other, first, count, measured, shaping);
    for (int k = 0; k < count && first + k < kFoldMeasuredChannels; ++k)
    {
        double sum = 0.0;
        for (int i = 0; i < measured; ++i)
            sum += (double) other[k][i] - (double) work[k][i];
        foldOffsetSums[(size_t) (first + k)] += sum;
    }
}

void Quessel2DSPKernel::applyFoldGlide (float* const* work, int first, int count, int n) noexcept
{
    // The offset's weight: the crossfade's new path weight, then a straight line down to nothing.
    const int length = switchFadeLength + foldGlideLength;
    const int within = foldGlide.within (n, length);
    float* weights = fadeWeights.data();
    const int fading = std::clamp (switchFadeLength - foldGlide.done, 0, within);
    SwitchFade::newPathWeights (weights, foldGlide.done, switchFadeLength, fading);
    for (int i = fading; i < within; ++i)
        weights[i] = (float) (length - (foldGlide.done + i)) / (float) foldGlideLength;
    for (int k = 0; k < count && first + k < kFoldMeasuredChannels; ++k)
    {
        const float offset = foldOffsets[(size_t) (first + k)];
        for (int i = 0; i < within; ++i)
            work[k][i] -= offset * weights[i];
    }
}

void Quessel2DSPKernel::routeModulatorFading (int first, int count, const int* amounts, int n, const float* source,
                                              ModulationDestinationList* list) noexcept
{
    float* faded = fadeScratch[0].data();
    float* weights = fadeWeights.data();
    for (int k = 0; k < count; ++k)
    {
        RoutingSwitch& s = routingSwitches[(size_t) (first + k)];
        if (! s.fade.running())
        {
            ModulationRouting::applyEach (&routingAt (first + k), amounts + k, 1, n, source, scratchBuffer.data(), list, *bufferList);
            continue;
        }
        const int within = s.fade.within (n, switchFadeLength);
        SwitchFade::newPathWeights (weights, s.fade.done, switchFadeLength, within);
        for (int i = 0; i < n; ++i)
            faded[i] = i < within ? source[i] * weights[i] : source[i];
        ModulationRouting::applyEach (&routingAt (first + k), amounts + k, 1, n, faded, scratchBuffer.data(), list, *bufferList);
        for (int i = 0; i < n; ++i)
            faded[i] = i < within ? source[i] * (1.0f - weights[i]) : 0.0f;
        ModulationRouting::applyEach (&s.leaving, amounts + k, 1, n, faded, scratchBuffer.data(), list, *bufferList);
    }
}

void Quessel2DSPKernel::beginSwitches() noexcept
{
    for (int r = 0; r < kRoutings; ++r)
    {
        RoutingSwitch& s = routingSwitches[(size_t) r];
        ModulationRouting& routing = routingAt (r);
        if (s.fade.running() || s.wanted == routing.destination)
            continue;
        s.leaving = routing;
        routing.destination = s.wanted;
        s.fade.begin();
        ++routingFadesRunning;
        ++fadesRunning;
    }
    if (! dcFade.running() && dcBlockerRunning != dcBlockerEnabled.load (std::memory_order_relaxed))
    {
        dcBlockerRunning = ! dcBlockerRunning;
        // Turned on, it starts from silence rather than from the signal it last saw.
        if (dcBlockerRunning)
            dcBlocker->reset();
        dcFade.begin();
        ++fadesRunning;
    }
    const bool foldAsked = bipolarShaping != bipolarFold.load (std::memory_order_relaxed);
    // Asked back before it was taken, the measured offset is of no use.
    foldMeasured = foldMeasured && foldAsked;
    if (foldAsked && ! shaperFade.running() && ! foldMeasure.running() && ! foldGlide.running())
    {
        if (dcBlockerRunning && ! foldMeasured)
        {
            foldOffsetSums.fill (0.0);
            foldMeasure.begin();
        }
        else
        {
            shapingLeft = { bipolarShaping, tableShaper->table, tableShaper->frameCount, false };
            bipolarShaping = ! bipolarShaping;
            shaperFade.begin();
            if (foldMeasured)
            {
                foldGlide.begin();
                ++fadesRunning;
            }
            foldMeasured = false;
        }
        ++fadesRunning;
    }
    // A modulator turned on runs from here with its output fading in; one turned off runs on
    // while its output fades out, and stops at the fade's end.
    const auto begin = [this] (ModulatorSwitch& s, bool& running)
    {
        if (s.fade.running() || s.wanted == running)
            return;
        s.fadingOut = ! s.wanted;
        running = true;
        s.fade.begin();
        ++fadesRunning;
    };
    begin (lfoSwitches[0], lfoOutputs[0].enabled);
    begin (lfoSwitches[1], lfoOutputs[1].enabled);
    begin (envelopeSwitch, envelopeEnabled);
    begin (sequencerSwitch, sequencerStage->enabled);
}

void Quessel2DSPKernel::finishSwitches (int n) noexcept
{
    const auto endedAfter = [this, n] (SwitchFade::Fade& fade, int length)
    {
        if (! fade.advance (n, length))
            return false;
        --fadesRunning;
        return true;
    };
    const auto ended = [this, &endedAfter] (SwitchFade::Fade& fade) { return endedAfter (fade, switchFadeLength); };
    for (auto& s : routingSwitches)
        if (ended (s.fade))
            --routingFadesRunning;
    ended (dcFade);
    if (ended (shaperFade) && shapingLeft.keptTable)
    {
        tables.releaseLeavingTable();
        shapingLeft.keptTable = false;
    }
    if (endedAfter (foldMeasure, foldMeasureLength))
    {
        for (size_t c = 0; c < foldOffsets.size(); ++c)
            foldOffsets[c] = (float) (foldOffsetSums[c] / foldMeasureLength);
        foldMeasured = true;
    }
    endedAfter (foldGlide, switchFadeLength + foldGlideLength);
    for (size_t l = 0; l < 2; ++l)
        if (ended (lfoSwitches[l].fade) && lfoSwitches[l].fadingOut)
            stopLfo (l);
    if (ended (envelopeSwitch.fade) && envelopeSwitch.fadingOut)
        stopEnvelopeFollower();
    if (ended (sequencerSwitch.fade) && sequencerSwitch.fadingOut)
        sequencerStage->enabled = false;
    // A switch asked for while its fade ran begins at the next grid point.
    switchesAsked = switchesAsked || switchWaiting();
}

void Quessel2DSPKernel::fadeRunningModulatorOutput (float* output, int n, const ModulatorSwitch& s) noexcept
{
    const int faded = s.fade.within (n, switchFadeLength);
    float* weights = fadeWeights.data();
    SwitchFade::newPathWeights (weights, s.fade.done, switchFadeLength, faded);
    for (int i = 0; i < faded; ++i)
        output[i] *= s.fadingOut ? 1.0f - weights[i] : weights[i];
    // Faded out, the output is silent until the modulator stops at the block's end.
    if (s.fadingOut)
        std::fill (output + faded, output + n, 0.0f);
}
