#include "engine/dsp/BiFilterStage.h"
#include "engine/dsp/VectorLevel.h"

#include "engine/dsp/RangeConverters.h"
#include "engine/dsp/SwitchFade.h"

#include <bit>
#include <cstdint>

namespace
{
// takeWetOf for a stereo pair whose buffers share no memory, in one loop.
[[gnu::always_inline]] inline void takeWetPairOf (float* __restrict left, float* __restrict right, const float* __restrict wetLeft,
                                                  const float* __restrict wetRight, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        left[i] = left[i] * 0.0f + wetLeft[i];
        right[i] = right[i] * 0.0f + wetRight[i];
    }
}

// The linear dry/wet mix where it is 100 % wet at every sample, for count channels at once: its
// weight, percent * 0.01 limited to 0...1, is 1 exactly when the product reaches 1 (NaN gives 0).
// Each channel then gets dry * (1 - 1) + wet * 1, sample for sample what the general mix computes
// there: the dry side still contributes its signed zero (or NaN), so the result is not simply the
// wet signal. The wet samples are the stage's own, apart from every buffer.
[[gnu::always_inline]] inline void takeWetOf (float* const* buffers, const float* const* wet, int count, int n) noexcept
{
    // The usual call: a stereo pair in one loop.
    if (count == 2 && (buffers[0] >= buffers[1] + n || buffers[1] >= buffers[0] + n))
        return takeWetPairOf (buffers[0], buffers[1], wet[0], wet[1], n);
    for (int c = 0; c < count; ++c)
    {
        float* __restrict out = buffers[c];
        const float* __restrict in = wet[c];
        for (int i = 0; i < n; ++i)
            out[i] = out[i] * 0.0f + in[i];
    }
}

TARVEL_VECTORISED (void, takeWet, (float* const* buffers, const float* const* wet, int count, int n), (buffers, wet, count, n))
{
    takeWetOf (buffers, wet, count, n);
}

// takeWet where the mix is 100 % wet at every sample; whether it was (else nothing is written).
// One call checks and mixes every channel.
TARVEL_VECTORISED (bool, mixIfFullyWet, (const float* mixPercent, float* const* buffers, const float* const* wet, int count, int n),
                   (mixPercent, buffers, wet, count, n))
{
    int fullyWet = 0;
    for (int i = 0; i < n; ++i)
        fullyWet += mixPercent[i] * 0.01f >= 1.0f ? 1 : 0;
    if (fullyWet != n)
        return false;
    takeWetOf (buffers, wet, count, n);
    return true;
}
} // namespace

BiFilterStage::BiFilterStage()
    : frequencies (std::vector<float> (kMaxBlockSamples, 0.0f)), slotHertz (std::vector<float> (2 * kMaxBlockSamples, 0.0f))
{
    slots[0].filter = std::make_unique<BiquadFilter> (BiquadFilterType::HighPass, 2);
    slots[0].type = BiquadFilterType::HighPass;
    slots[0].mix = std::make_unique<QandelDSP::DryWet>();
    slots[1].filter = std::make_unique<BiquadFilter> (BiquadFilterType::LowPass, 2);
    slots[1].type = BiquadFilterType::LowPass;
    slots[1].mix = std::make_unique<QandelDSP::DryWet>();
    for (auto& slot : slots)
    {
        slot.wantedPlacement = slot.placement;
        slot.wantedType = slot.type;
        slot.leaving = std::make_unique<BiquadFilter> (slot.type, 2);
    }
    for (auto& w : work)
        w.assign (kMaxBlockSamples, 0.0f);
    for (auto& w : leavingWork)
        w.assign (kMaxBlockSamples, 0.0f);
    fadeWeights.assign (kMaxBlockSamples, 0.0f);
    fadeMix.assign (kMaxBlockSamples, 0.0f);
    for (auto* c : { &convertedNotes[0], &convertedNotes[1], &otherNotes })
    {
        c->notes.assign (kMaxBlockSamples, 0.0f);
        c->hertz.assign (kMaxBlockSamples, 0.0f);
    }
}

void BiFilterStage::prepare (int channels, double rate)
{
    numChannels = channels;
    sampleRate = rate;
    for (auto& slot : slots)
    {
        slot.filter->prepare (channels, rate);
        slot.leaving->prepare (channels, rate);
        slot.mix->fullGainAtCentre = false;
        slot.fadeDone = -1;
    }
    fadeLength = SwitchFade::lengthFor (rate);
    for (auto& d : designs)
        d = DesignHistory {};
}

void BiFilterStage::setTwoStages()
{
    for (auto& slot : slots)
    {
        slot.filter->stageCount = std::min (2, slot.filter->maxStages);
        slot.leaving->stageCount = slot.filter->stageCount;
    }
}

void BiFilterStage::setPlacement (int slot, float value)
{
    auto& s = getSlot (slot);
    s.placement = s.wantedPlacement = (int) std::lround (value);
}

std::uint8_t BiFilterStage::typeFor (int slot, int choice) const noexcept
{
    if (choice == 1)
        return BiquadFilterType::Bell;
    if (choice == 2)
        return BiquadFilterType::Notch;
    return slot == 2 ? BiquadFilterType::LowPass : BiquadFilterType::HighPass;
}

void BiFilterStage::setFilterType (int slot, int choice)
{
    auto& s = getSlot (slot);
    const std::uint8_t type = typeFor (slot, choice);
    s.type = s.wantedType = type;
    if (s.filter->type != type)
        s.filter->type = type;
}

void BiFilterStage::requestPlacement (int slot, float value)
{
    getSlot (slot).wantedPlacement = (int) std::lround (value);
}

void BiFilterStage::requestFilterType (int slot, int choice)
{
    getSlot (slot).wantedType = typeFor (slot, choice);
}

void BiFilterStage::beginSwitches() noexcept
{
    for (auto& s : slots)
    {
        if (s.fadeDone >= 0 || (s.wantedPlacement == s.placement && s.wantedType == s.type))
            continue;
        const bool wasRunning = s.placement == Pre || s.placement == Post;
        const bool runs = s.wantedPlacement == Pre || s.wantedPlacement == Post;
        // The path left goes on, fading out, with the memory and the type it had.
        s.leavingPlacement = wasRunning ? s.placement : Off;
        if (wasRunning)
        {
            s.leaving->copyStateFrom (*s.filter);
            s.leaving->type = s.filter->type;
        }
        // A filter that starts anew, or at another place, starts from silence: its memory is
        // of another signal. Retyped in place it keeps its memory, as the path it continues.
        if (! wasRunning || s.wantedPlacement != s.placement)
            s.filter->clearState();
        s.placement = s.wantedPlacement;
        s.type = s.wantedType;
        s.filter->type = s.type;
        designs[&s == &slots[1] ? 1 : 0].known = false;
        s.fadeDone = wasRunning || runs ? 0 : -1;
    }
}

void BiFilterStage::processFadingPlacement (int placement, float* const* buffers, int firstChannel, int count, int numSamples,
                                            const FilterSlotBuffers& slot1, const FilterSlotBuffers& slot2)
{
    const int n = std::clamp (numSamples, 0, kMaxBlockSamples);
    if (n == 0)
        return;
    convertSlotNotes (n, slot1, slot2);
    for (int s = 0; s < 2; ++s)
    {
        Slot& slot = slots[s];
        const FilterSlotBuffers& b = s == 0 ? slot1 : slot2;
        const bool newHere = slot.placement == placement;
        const bool oldHere = slot.fadeDone >= 0 && slot.leavingPlacement == placement;
        if (! oldHere)
        {
            if (! newHere)
                continue;
            if (slot.fadeDone < 0)
            {
                for (int c = 0; c < count; c += BiquadFilter::kMaxChannelsAtOnce)
                    processFilterChannels (buffers + c, firstChannel + c, std::min (BiquadFilter::kMaxChannelsAtOnce, count - c), n,
                                           *slot.filter, b, *slot.mix);
                continue;
            }
        }
        // The samples of the block inside the fade; it ends on a grid point.
        const int faded = std::min (n, fadeLength - slot.fadeDone);
        float* weights = fadeWeights.data();
        SwitchFade::newPathWeights (weights, slot.fadeDone, fadeLength, faded);
        const float* mixPercent = b.mix;
        float* mix = fadeMix.data();
        for (int c = 0; c < count; c += BiquadFilter::kMaxChannelsAtOnce)
        {
            const int group = std::min (BiquadFilter::kMaxChannelsAtOnce, count - c);
            float* wet[BiquadFilter::kMaxChannelsAtOnce];
            float* leavingWet[BiquadFilter::kMaxChannelsAtOnce];
            for (int k = 0; k < group; ++k)
            {
                wet[k] = work[(size_t) k].data();
                leavingWet[k] = leavingWork[(size_t) k].data();
            }
            if (newHere)
                filterInto (buffers + c, wet, firstChannel + c, group, n, *slot.filter, b);
            // The path left runs to the fade's end only.
            filterInto (buffers + c, newHere ? leavingWet : wet, firstChannel + c, group, oldHere ? faded : 0, *slot.leaving, b);
            if (newHere && oldHere)
            {
                // Both paths here: their outputs cross over, then the slot's mix as usual.
                for (int k = 0; k < group; ++k)
                    for (int i = 0; i < faded; ++i)
                        wet[k][i] = wet[k][i] * weights[i] + leavingWet[k][i] * (1.0f - weights[i]);
                std::copy_n (mixPercent, n, mix);
            }
            else
            {
                // One path here: its mix fades in (or out) against the slot's input.
                for (int i = 0; i < faded; ++i)
                    mix[i] = mixPercent[i] * (newHere ? weights[i] : 1.0f - weights[i]);
                std::copy_n (mixPercent + faded, n - faded, mix + faded);
            }
            // A path that only fades out is not mixed after the fade's end: the slot's input stays.
            const int mixed = newHere ? n : faded;
            for (int k = 0; k < group; ++k)
                slot.mix->process (buffers[c + k], wet[k], buffers[c + k], mixed, mix);
        }
    }
}

void BiFilterStage::processFilter (float* buffer, int numSamples, int channel, BiquadFilter& filter, const FilterSlotBuffers& b,
                                   QandelDSP::DryWet& mix)
{
    processFilterChannels (&buffer, channel, 1, numSamples, filter, b, mix);
}

void BiFilterStage::processFilterChannels (float* const* buffers, int firstChannel, int count, int numSamples, BiquadFilter& filter,
                                           const FilterSlotBuffers& b, QandelDSP::DryWet& mix)
{
    const int n = std::clamp (numSamples, 0, kMaxBlockSamples);
    count = std::clamp (count, 0, BiquadFilter::kMaxChannelsAtOnce);
    if (n == 0 || count == 0)
        return;

    float* wet[BiquadFilter::kMaxChannelsAtOnce];
    for (int c = 0; c < count; ++c)
        wet[c] = work[(size_t) c].data();
    filterInto (buffers, wet, firstChannel, count, n, filter, b);

    if (! mix.fullGainAtCentre)
    {
        // A mix known to hold one value is checked once rather than sample by sample.
        if (b.mixHolds && b.mixValue * 0.01f >= 1.0f)
            return takeWet (buffers, wet, count, n);
        if (! b.mixHolds && mixIfFullyWet (b.mix, buffers, wet, count, n))
            return;
    }
    for (int c = 0; c < count; ++c)
        mix.process (buffers[c], wet[c], buffers[c], n, b.mix);
}

void BiFilterStage::filterInto (float* const* buffers, float* const* wet, int firstChannel, int count, int n, BiquadFilter& filter,
                                const FilterSlotBuffers& b)
{
    if (n <= 0 || count <= 0)
        return;

    // The filter reads one frequency per update interval: only those notes become Hz, converted
    // together in one pass. A slot's calls in the block usually find them converted already
    // (convertSlotNotes).
    const BiquadFilterParameters p = inputsOf (b);
    // The first samples may go on with the design from before the block: the filter reads
    // frequencies only from the next grid point on.
    const auto [head, interval, updates] = updatePointsOf (filter, b, n);

    // The notes already converted are taken where every one matches; else all are converted anew.
    const bool ownFilter = &filter == slots[0].filter.get() || &filter == slots[1].filter.get();
    ConvertedNotes& converted = ownFilter ? convertedNotes[&filter == slots[1].filter.get() ? 1 : 0] : otherNotes;
    if (! ownFilter || ! holdsNotes (converted, b.frequency, { head, interval, updates }))
    {
        // Each note read goes both to the record and to the Hz it becomes.
        float* notes = converted.notes.data();
        float* hertz = converted.hertz.data();
        for (int t = head, u = 0; t < n; t += interval, ++u)
            notes[u] = hertz[u] = b.frequency[t];
        notesToFrequencies (hertz, updates);
        // A filter from outside the slots leaves nothing behind to be found.
        converted.count = ownFilter ? updates : -1;
    }
    for (int t = head, u = 0; t < n; t += interval)
        frequencies[(size_t) t] = converted.hertz[(size_t) u++];

    const int slot = ! ownFilter ? -1 : (&filter == slots[1].filter.get() ? 1 : 0);
    // The usual block goes straight to the cascade; any other takes the general way.
    int jump = updates;
    if (slot >= 0 && b.setFrequency != nullptr && b.resonance != nullptr && b.gain != nullptr)
    {
        jump = 0;
        while (jump < updates && ! setJumps (slot, b.setFrequency, head, interval, jump))
            ++jump;
    }
    if (jump < updates)
        processAcrossJumps (slot, buffers, wet, firstChannel, count, n, filter, b, head, interval, updates, jump);
    else if (! filter.processWholeCells (buffers, wet, firstChannel, count, n, p))
        filter.processChannels (buffers, wet, firstChannel, count, n, p);
    if (slot >= 0)
        rememberDesign (slot, buffers, wet, firstChannel, count, n, b, head, interval, updates);
}

void BiFilterStage::processAcrossJumps (int slot, float* const* buffers, float* const* wet, int firstChannel, int count, int n,
                                        BiquadFilter& filter, const FilterSlotBuffers& b, int head, int interval, int updates, int u)
{
    const DesignHistory& history = designs[slot];
    const bool remakes = firstChannel + count <= DesignHistory::kChannels;
    // The filter through samples begin ... end - 1, from a grid point unless begin is the block's start.
    const auto runPart = [&] (int begin, int end)
    {
        if (begin > 0)
            filter.setGridPhase (0);
        const float* from[BiquadFilter::kMaxChannelsAtOnce];
        float* at[BiquadFilter::kMaxChannelsAtOnce];
        for (int c = 0; c < count; ++c)
        {
            from[c] = buffers[c] + begin;
            at[c] = wet[c] + begin;
        }
        const BiquadFilterParameters part { ParameterInput::fromBuffer (frequencies.data() + begin), ParameterInput::fromBuffer (b.resonance + begin),
                                            ParameterInput::fromBuffer (b.gain + begin) };
        filter.processChannels (from, at, firstChannel, count, end - begin, part);
    };
    BiquadCoefficients before, after;
    before.sampleRate = after.sampleRate = (float) sampleRate;
    int start = 0;
    for (; u < updates; ++u)
    {
        if (! setJumps (slot, b.setFrequency, head, interval, u))
            continue;
        const int t = head + u * interval;
        if (t > start)
        {
            runPart (start, t);
            start = t;
        }
        const int previous = t - interval;
        if (u == 0)
            before.compute (history.hertz, history.resonance, history.gain, filter.type);
        else
            before.compute (frequencies[(size_t) previous], b.resonance[previous], b.gain[previous], filter.type);
        after.compute (frequencies[(size_t) t], b.resonance[t], b.gain[t], filter.type);
        if (remakes)
            remakeState (slot, filter, buffers, wet, firstChannel, count, t, before, after);
    }
    runPart (start, n);
}

void BiFilterStage::remakeState (int slot, BiquadFilter& filter, const float* const* buffers, const float* const* wet, int firstChannel,
                                 int count, int t, const BiquadCoefficients& before, const BiquadCoefficients& after)
{
    const DesignHistory& history = designs[slot];
    const int sections = std::clamp (filter.stageCount, 1, 2);
    for (int k = 0; k < count; ++k)
    {
        const int channel = firstChannel + k;
        // Sample t - back of the input and output: in the block, or kept from the blocks before.
        const auto inputAt = [&] (int back) { return t - back >= 0 ? buffers[k][t - back] : history.input[channel][back - t - 1]; };
        const double x1 = inputAt (1), x2 = inputAt (2);
        const double y1 = t >= 1 ? wet[k][t - 1] : history.output[channel][0];
        float* first = filter.sectionState (channel, 0);
        float* second = sections == 2 ? filter.sectionState (channel, 1) : nullptr;
        if (first == nullptr || (sections == 2 && second == nullptr))
            continue;
        // Between two sections: the first one's last output, from its state under the old design
        // (z2 = b2 x1 - a2 u1).
        double u1 = y1;
        if (sections == 2)
        {
            if (std::abs (before.a2) < 1.0e-3)
                continue;
            u1 = (before.b2 * x1 - first[1]) / before.a2;
        }
        // A section's state for the new design from its last two inputs and its last output, taken
        // as held: continuing the output's last slope instead would, at a low cut-off (poles near
        // 1), carry the signal's swing on past its level.
        const auto remake = [&after] (float* z, double in1, double in2, double out)
        {
            const double z1 = after.b1 * in1 + after.b2 * in2 - (after.a1 + after.a2) * out;
            const double z2 = after.b2 * in1 - after.a2 * out;
            if (std::isfinite (z1) && std::isfinite (z2))
            {
                z[0] = (float) z1;
                z[1] = (float) z2;
            }
        };
        remake (first, x1, x2, u1);
        if (sections == 2)
            remake (second, u1, u1, y1);
    }
}

void BiFilterStage::rememberDesignSlowly (int slot, const float* const* buffers, const float* const* wet, int firstChannel, int count,
                                          int n, const FilterSlotBuffers& b, int head, int interval, int updates) noexcept
{
    DesignHistory& history = designs[slot];
    if (updates > 0 && b.resonance != nullptr && b.gain != nullptr)
    {
        const int last = head + (updates - 1) * interval;
        history.hertz = frequencies[(size_t) last];
        history.resonance = b.resonance[last];
        history.gain = b.gain[last];
        history.setNote = b.setFrequency != nullptr ? b.setFrequency[last] : 0.0f;
        history.known = b.setFrequency != nullptr;
    }
    for (int k = 0; k < count && firstChannel + k < DesignHistory::kChannels; ++k)
    {
        float* in = history.input[firstChannel + k];
        float* out = history.output[firstChannel + k];
        in[1] = n >= 2 ? buffers[k][n - 2] : in[0];
        out[1] = n >= 2 ? wet[k][n - 2] : out[0];
        in[0] = buffers[k][n - 1];
        out[0] = wet[k][n - 1];
    }
}

bool BiFilterStage::holdsNotes (const ConvertedNotes& converted, const float* notes, UpdatePoints u) noexcept
{
    if (converted.count != u.updates)
        return false;
    for (int t = u.head, k = 0; k < u.updates; t += u.interval, ++k)
        if (std::bit_cast<std::uint32_t> (notes[t]) != std::bit_cast<std::uint32_t> (converted.notes[(size_t) k]))
            return false;
    return true;
}

void BiFilterStage::convertSlotNotes (int numSamples, const FilterSlotBuffers& slot1, const FilterSlotBuffers& slot2) noexcept
{
    // Each conversion is a chain of dependent steps that the filter's design waits for: both
    // slots' notes in one pass wait once, and a slot after the shaper finds its own ready.
    const int n = std::clamp (numSamples, 0, kMaxBlockSamples);
    int from[2] = {}, counts[2] = { -1, -1 };
    int total = 0;
    for (int s = 0; s < 2; ++s)
    {
        const FilterSlotBuffers& b = s == 0 ? slot1 : slot2;
        if ((slots[s].placement != Pre && slots[s].placement != Post) || b.frequency == nullptr)
            continue;
        const UpdatePoints u = updatePointsOf (*slots[s].filter, b, n);
        ConvertedNotes& converted = convertedNotes[s];
        if (holdsNotes (converted, b.frequency, u))
            continue;
        from[s] = total;
        counts[s] = u.updates;
        for (int t = u.head, k = 0; k < u.updates; t += u.interval, ++k)
            converted.notes[(size_t) k] = slotHertz[(size_t) total++] = b.frequency[t];
    }
    if (counts[0] < 0 && counts[1] < 0)
        return;
    notesToFrequencies (slotHertz.data(), total);
    for (int s = 0; s < 2; ++s)
        if (counts[s] >= 0)
        {
            std::copy_n (slotHertz.data() + from[s], counts[s], convertedNotes[s].hertz.data());
            convertedNotes[s].count = counts[s];
        }
}

void BiFilterStage::processPre (float* buffer, int numSamples, int channel, const FilterSlotBuffers& slot1, const FilterSlotBuffers& slot2)
{
    processPlacement (Pre, &buffer, channel, 1, numSamples, slot1, slot2);
}

void BiFilterStage::processPost (float* buffer, int numSamples, int channel, const FilterSlotBuffers& slot1, const FilterSlotBuffers& slot2)
{
    processPlacement (Post, &buffer, channel, 1, numSamples, slot1, slot2);
}
