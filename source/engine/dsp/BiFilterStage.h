#pragma once

#include "engine/dsp/BiquadFilter.h"
#include "engine/dsp/DryWet.h"

#include <algorithm>
#include <cmath>
#include <memory>

// What the kernel hands to one filter slot per block: per-sample buffers.
struct FilterSlotBuffers
{
    const float* frequency = nullptr; // note numbers
    const float* resonance = nullptr; // dB
    const float* gain = nullptr;      // dB
    const float* mix = nullptr;       // percent
    // Whether mix holds mixValue (a number) at every sample of the block, as the caller knows
    // without reading it.
    bool mixHolds = false;
    float mixValue = 0.0f;
    // The frequency before modulation (note numbers), where the caller has it: a jump of the
    // setting itself, rather than of its modulation, has the filter's state made anew.
    const float* setFrequency = nullptr;
};

// The product's two filters, each Off, before (Pre) or after (Post) the shaper, with a dry/wet mix.
class BiFilterStage
{
public:
    enum Placement
    {
        Off = 0,
        Pre = 1,
        Post = 2
    };

    struct Slot
    {
        std::unique_ptr<BiquadFilter> filter;
        int placement = Off;
        std::uint8_t type = BiquadFilterType::LowPass;
        std::unique_ptr<QandelDSP::DryWet> mix;
        // What a switch asked for (requestPlacement, requestFilterType), taken at a grid point.
        int wantedPlacement = Off;
        std::uint8_t wantedType = BiquadFilterType::LowPass;
        // While a switch fades (fadeDone >= 0 samples of it done): the path it left, with the
        // memory the running filter had, at leavingPlacement (Off when the slot was off).
        std::unique_ptr<BiquadFilter> leaving;
        int leavingPlacement = Off;
        int fadeDone = -1;
    };

    BiFilterStage();
    virtual ~BiFilterStage() = default;

    void prepare (int numChannels, double sampleRate);
    // Both filters run two sections in cascade.
    void setTwoStages();
    // slot is 1 or 2; placement = value rounded.
    void setPlacement (int slot, float value);
    // slot 1: 0 HighPass, 1 Bell, 2 Notch; slot 2: 0 LowPass, 1 Bell, 2 Notch. The memory survives.
    void setFilterType (int slot, int choice);
    // The same changes while audio runs: taken at the next grid point, where the slot crosses over
    // from the path it leaves to the new one in a fade of fadeLength samples (a slot turned on
    // fades in from its input, one turned off fades out to it, a moved or retyped one fades out
    // at its old place with its old type while it fades in at the new).
    void requestPlacement (int slot, float value);
    void requestFilterType (int slot, int choice);
    // Whether a requested switch waits for a grid point.
    bool switchWaiting() const noexcept
    {
        for (const auto& s : slots)
            if (s.wantedPlacement != s.placement || s.wantedType != s.type)
                return true;
        return false;
    }
    // Where the next block starts in the grid of design chunks (see BiquadFilter::setGridPhase).
    // A waiting switch begins when it is a grid point and the slot's last fade is over.
    void setGridPosition (int position) noexcept
    {
        blockGridPosition = position;
        if (position == 0 && switchWaiting())
            beginSwitches();
        for (auto& s : slots)
        {
            s.filter->setGridPhase (position);
            if (s.fadeDone >= 0)
                s.leaving->setGridPhase (position);
        }
    }
    // After every channel of a block: the fades move on by its samples.
    void finishBlock (int numSamples) noexcept
    {
        for (int k = 0; k < 2; ++k)
        {
            Slot& s = slots[k];
            if (s.fadeDone >= 0)
                s.fadeDone = s.fadeDone + numSamples >= fadeLength ? -1 : s.fadeDone + numSamples;
            // A slot that did not run has no design to go on from.
            designs[k].known = designs[k].known && designs[k].ran;
            designs[k].ran = false;
        }
    }
    // A filter whose frequency setting (its ramp after a jump of the knob) moves further than this
    // many semitones from one update to the next has its sections' state made anew for the new
    // design from the signal's last samples, as if the new design had always run: the state the
    // old design left would otherwise ring out of the new one. Modulation is left to move the
    // design as it always has.
    static constexpr float kLargestFollowedNoteStep = 1.0f;
    bool fading() const noexcept { return slots[0].fadeDone >= 0 || slots[1].fadeDone >= 0; }

    void processFilter (float* buffer, int numSamples, int channel, BiquadFilter& filter, const FilterSlotBuffers& buffers,
                        QandelDSP::DryWet& mix);
    void processPre (float* buffer, int numSamples, int channel, const FilterSlotBuffers& slot1, const FilterSlotBuffers& slot2);
    void processPost (float* buffer, int numSamples, int channel, const FilterSlotBuffers& slot1, const FilterSlotBuffers& slot2);

    // Channels firstChannel ... firstChannel + count - 1 at once (buffers[k] holds channel
    // firstChannel + k): each gets exactly what the one-channel calls give it, with the filters'
    // sections running side by side.
    // Inlined into the kernel's block, which calls them every block: the slots are reached without
    // a call of their own.
    void processPre (float* const* buffers, int firstChannel, int count, int numSamples, const FilterSlotBuffers& slot1,
                     const FilterSlotBuffers& slot2)
    {
        processPlacement (Pre, buffers, firstChannel, count, numSamples, slot1, slot2);
    }
    void processPost (float* const* buffers, int firstChannel, int count, int numSamples, const FilterSlotBuffers& slot1,
                      const FilterSlotBuffers& slot2)
    {
        processPlacement (Post, buffers, firstChannel, count, numSamples, slot1, slot2);
    }

    // slot is 1 or 2.
    Slot& getSlot (int slot) { return slots[slot == 2 ? 1 : 0]; }

    Slot slots[2];
    double sampleRate = 44100.0;
    int numChannels = 2;
    // The length of a switch's crossfade, whole grid cells.
    int fadeLength = 4 * kGridCellSamples;

private:
    [[gnu::always_inline]] void processPlacement (int placement, float* const* buffers, int firstChannel, int count, int numSamples,
                                                  const FilterSlotBuffers& slot1, const FilterSlotBuffers& slot2)
    {
        // At the block's first placement that runs a slot (after the Pre call, a Post one finds
        // every record made).
        if (fading())
            return processFadingPlacement (placement, buffers, firstChannel, count, numSamples, slot1, slot2);
        if (placement == Pre || (slots[0].placement != Pre && slots[1].placement != Pre))
            convertSlotNotes (numSamples, slot1, slot2);
        for (int c = 0; c < count; c += BiquadFilter::kMaxChannelsAtOnce)
        {
            const int group = std::min (BiquadFilter::kMaxChannelsAtOnce, count - c);
            if (slots[0].placement == placement)
                processFilterChannels (buffers + c, firstChannel + c, group, numSamples, *slots[0].filter, slot1, *slots[0].mix);
            if (slots[1].placement == placement)
                processFilterChannels (buffers + c, firstChannel + c, group, numSamples, *slots[1].filter, slot2, *slots[1].mix);
        }
    }
    // Channels firstChannel ... firstChannel + count - 1 (at most BiquadFilter::kMaxChannelsAtOnce).
    void processFilterChannels (float* const* buffers, int firstChannel, int count, int numSamples, BiquadFilter& filter,
                                const FilterSlotBuffers& slotBuffers, QandelDSP::DryWet& mix);
    // The filtering part of processFilterChannels: buffers filtered into wet, left as they are.
    [[gnu::always_inline]] inline void filterInto (float* const* buffers, float* const* wet, int firstChannel, int count, int n,
                                                   BiquadFilter& filter, const FilterSlotBuffers& b);
    // Takes every waiting switch whose slot is not fading.
    void beginSwitches() noexcept;
    std::uint8_t typeFor (int slot, int choice) const noexcept;
    // processPlacement while a slot fades.
    [[gnu::noinline]] void processFadingPlacement (int placement, float* const* buffers, int firstChannel, int count, int numSamples,
                                                   const FilterSlotBuffers& slot1, const FilterSlotBuffers& slot2);
    // A slot's design at the end of its last block and the signal's last two samples around it
    // (per channel: the input and the output, newest first), for a design that jumps.
    struct DesignHistory
    {
        float hertz = 0.0f, resonance = 0.0f, gain = 0.0f, setNote = 0.0f;
        bool known = false, ran = false;
        static constexpr int kChannels = 8;
        float input[kChannels][2] = {}, output[kChannels][2] = {};
    };
    DesignHistory designs[2];
    int blockGridPosition = 0;
public:
    // The block's first sample from which a jump of the frequency setting is followed (see
    // kLargestFollowedNoteStep); the owner sets it every block. Before it (the ramps a state sets
    // before audio runs, say) the designs move as they always have.
    int followJumpsFrom = 0;
private:
    // Whether the frequency setting jumps at update point u of a slot's block (head + u * interval).
    [[gnu::always_inline]] bool setJumps (int slot, const float* set, int head, int interval, int u) const noexcept
    {
        const DesignHistory& history = designs[slot];
        const int t = head + u * interval;
        if (u == 0 && ! history.known)
            return false;
        const float before = u == 0 ? history.setNote : set[t - interval];
        return t >= followJumpsFrom && std::abs (set[t] - before) > kLargestFollowedNoteStep;
    }
    // Runs an own filter's block cut at the update points where its design jumps (the first at
    // update point u), making the state anew at each.
    [[gnu::noinline]] void processAcrossJumps (int slot, float* const* buffers, float* const* wet, int firstChannel, int count, int n,
                                               BiquadFilter& filter, const FilterSlotBuffers& b, int head, int interval, int updates, int u);
    // The state of every channel's sections at sample t made for the design of (hertz, resonance,
    // gain) from the inputs and outputs before t, the old design's state giving the samples between
    // the sections.
    void remakeState (int slot, BiquadFilter& filter, const float* const* buffers, const float* const* wet, int firstChannel, int count,
                      int t, const BiquadCoefficients& before, const BiquadCoefficients& after);
    [[gnu::always_inline]] void rememberDesign (int slot, const float* const* buffers, const float* const* wet, int firstChannel, int count,
                                                int n, const FilterSlotBuffers& b, int head, int interval, int updates) noexcept
    {
        DesignHistory& history = designs[slot];
        history.ran = true;
        if (b.setFrequency == nullptr || b.resonance == nullptr || b.gain == nullptr || n < 2 || firstChannel + count > DesignHistory::kChannels)
            return rememberDesignSlowly (slot, buffers, wet, firstChannel, count, n, b, head, interval, updates);
        if (updates > 0)
        {
            const int last = head + (updates - 1) * interval;
            history.hertz = frequencies[(size_t) last];
            history.resonance = b.resonance[last];
            history.gain = b.gain[last];
            history.setNote = b.setFrequency[last];
            history.known = true;
        }
        for (int k = 0; k < count; ++k)
        {
            float* in = history.input[firstChannel + k];
            float* out = history.output[firstChannel + k];
            in[0] = buffers[k][n - 1];
            in[1] = buffers[k][n - 2];
            out[0] = wet[k][n - 1];
            out[1] = wet[k][n - 2];
        }
    }
    [[gnu::noinline]] void rememberDesignSlowly (int slot, const float* const* buffers, const float* const* wet, int firstChannel, int count,
                                                 int n, const FilterSlotBuffers& b, int head, int interval, int updates) noexcept;
    std::vector<float> leavingWork[BiquadFilter::kMaxChannelsAtOnce];
    std::vector<float> fadeWeights, fadeMix;

    std::vector<float> work[BiquadFilter::kMaxChannelsAtOnce];
    std::vector<float> frequencies;

    // The filter's inputs for a slot's buffers.
    BiquadFilterParameters inputsOf (const FilterSlotBuffers& b) const noexcept
    {
        return { ParameterInput::fromBuffer (frequencies.data()), ParameterInput::fromBuffer (b.resonance), ParameterInput::fromBuffer (b.gain) };
    }

    // A slot's last converted update notes (count -1 when there are none).
    struct ConvertedNotes
    {
        std::vector<float> notes, hertz;
        int count = -1;
    };
    ConvertedNotes convertedNotes[2];
    // The record of a filter from outside the slots (a fading path's), valid for one call.
    ConvertedNotes otherNotes;

    // Where a filter reads its frequencies in a block of n samples: from head on, every interval
    // samples, updates times.
    struct UpdatePoints
    {
        int head, interval, updates;
    };
    UpdatePoints updatePointsOf (const BiquadFilter& filter, const FilterSlotBuffers& b, int n) const noexcept
    {
        const BiquadFilterParameters p = inputsOf (b);
        const int head = filter.continuedSamples (n, p);
        const int interval = filter.updateInterval (n - head, p);
        return { head, interval, head < n ? (n - head + interval - 1) / interval : 0 };
    }
    // Whether a record holds the notes a block reads at its update points.
    static bool holdsNotes (const ConvertedNotes& converted, const float* notes, UpdatePoints u) noexcept;
    // The update notes of every slot that runs, made Hz in one pass into each slot's record; a
    // record that holds the block's notes already is left as it is.
    void convertSlotNotes (int numSamples, const FilterSlotBuffers& slot1, const FilterSlotBuffers& slot2) noexcept;
    // Both slots' notes side by side for that pass.
    std::vector<float> slotHertz;
};
