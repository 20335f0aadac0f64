#include "engine/dsp/BiquadFilter.h"

#include "engine/dsp/BiquadDesignBatch.h"

#include <algorithm>
#include <cmath>

BiquadFilter::BiquadFilter (int filterType, int stages)
    : type (filterType), stageCount (std::clamp (stages, 0, kMaxStages)), maxStages (std::clamp (stages, 0, kMaxStages))
{
}

void BiquadFilter::prepare (int channels, double rate)
{
    ProcessBlock::prepare (channels, rate);
    coefficients.sampleRate = (float) rate;

    preparedChannels = std::max (channels, 0);
    delays.assign ((size_t) (2 * preparedChannels * std::max (maxStages, 0)), 0.0f);
    sectionStates.resize ((size_t) (preparedChannels * std::max (maxStages, 0)));
    for (int c = 0; c < preparedChannels; ++c)
        for (int s = 0; s < maxStages; ++s)
            sectionStates[(size_t) (c * maxStages + s)] = delays.data() + 2 * (c + s * preparedChannels);
    // One cell per channel: the grid's cells are short (64 samples), so these stay small.
    cellCapacity = (int) std::clamp<std::uint64_t> (blockSize, 1, kMaxBlockSamples);
    cellInputs.assign ((size_t) preparedChannels * (size_t) cellCapacity, 0.0f);
    cellOutputs.assign ((size_t) std::min (preparedChannels, kMaxChannelsAtOnce) * (size_t) cellCapacity, 0.0f);
    cellBegun = continuedKnown = false;
    designs.assign (preparedChannels > 1 ? (size_t) (kMaxBlockSamples / 64) : 0u, CachedDesign {});
    invalidateDesigns();
}

void BiquadFilter::reset()
{
    // The section memory is kept on purpose (see the class comment).
}

void BiquadFilter::invalidateDesigns() noexcept
{
    for (auto& d : designs)
        d.valid = false;
    ownDesign.valid = false;
    currentSlot = -1;
}

const BiquadSectionDesign& BiquadFilter::changedDesignFor (int subBlock, float f, float r, float g) noexcept
{
    // NaN inputs keep the current design instead of poisoning the filter; an infinite frequency
    // is limited like any other out-of-range frequency. A type without a design keeps it too.
    if (! isUsable (f, r, g) || ! hasDesignType())
        return currentDesign().design;

    const bool hasSlot = subBlock >= 0 && (size_t) subBlock < designs.size();
    CachedDesign* slot = hasSlot ? &designs[(size_t) subBlock] : &ownDesign;
    if (! slot->matches (f, r, g, type))
    {
        coefficients.compute (f, r, g, type);
        slot->frequency = f;
        slot->resonance = r;
        slot->gain = g;
        slot->type = type;
        slot->valid = true;
        slot->design.set (coefficients);
    }
    currentSlot = hasSlot ? subBlock : -1;
    return slot->design;
}

void BiquadFilter::planDesigns (const BiquadFilterParameters& p, int interval, int subBlocks, const BiquadSectionDesign** chosen) noexcept
{
    // The new designs' inputs side by side as they are found, and where each design goes.
    float pendingFrequency[kMaxPlannedDesigns], pendingResonance[kMaxPlannedDesigns], pendingGain[kMaxPlannedDesigns];
    BiquadSectionDesign* pending[kMaxPlannedDesigns];
    int pendingCount = 0;
    // The design the block starts with, from the block before, may sit in a slot this block
    // makes anew; the sub-blocks before that slot still need it as it was.
    const int carried = currentSlot;
    int carriedUntil = 0; // the sub-blocks before this one use it
    // What every sub-block asks the same way, asked once.
    const int designType = type;
    const bool designable = hasDesignType();
    const float* const gains = p.gain.hasBuffer() ? p.gain.buffer : nullptr;
    const CachedDesign* current = &currentDesign();
    for (int s = 0; s < subBlocks; ++s)
    {
        const int t = s * interval;
        const float f = p.frequency.buffer[t], r = p.resonance.buffer[t], g = gains != nullptr ? gains[t] : p.gain.value;
        if (! isUsable (f, r, g) || ! designable || current->matches (f, r, g, designType))
        {
            chosen[s] = &current->design;
            carriedUntil = currentSlot == carried ? s + 1 : carriedUntil;
            continue;
        }
        CachedDesign& slot = designs[(size_t) s];
        if (! slot.matches (f, r, g, designType))
        {
            if (s == carried && carriedUntil > 0)
            {
                // Not made yet, so its old design is still here to keep.
                ownDesign = slot;
                for (int k = 0; k < carriedUntil; ++k)
                    chosen[k] = &ownDesign.design;
            }
            // Its inputs go in now, so that later sub-blocks find it; its design follows below.
            slot.frequency = f;
            slot.resonance = r;
            slot.gain = g;
            slot.type = designType;
            slot.valid = true;
            pendingFrequency[pendingCount] = f;
            pendingResonance[pendingCount] = r;
            pendingGain[pendingCount] = g;
            pending[pendingCount++] = &slot.design;
        }
        currentSlot = s;
        current = &slot;
        chosen[s] = &slot.design;
    }

    for (int first = 0; first < pendingCount; first += BiquadDesignBatch::kLanes)
    {
        const int count = std::min (BiquadDesignBatch::kLanes, pendingCount - first);
        if (count < kFewestDesignsSideBySide)
        {
            for (int i = first; i < first + count; ++i)
            {
                coefficients.compute (pendingFrequency[i], pendingResonance[i], pendingGain[i], type);
                pending[i]->set (coefficients);
            }
            continue;
        }
        BiquadDesignBatch::Coefficients lanes;
        coefficients.computeLanes (pendingFrequency + first, pendingResonance + first, pendingGain + first, type, count, lanes);
        BiquadDesignBatch::setDesigns (lanes, pending + first, count);
    }
}

void BiquadFilter::processOneDesign (const BiquadSectionDesign& design, const float* const* inputs, float* const* buffers, int count,
                                     float* const* states, int sections, int n) noexcept
{
    // Settings that hold still keep one design for a whole block, yet on the grid the state is
    // still stored in float at every grid point, as blocks of one cell store it: where the host's
    // blocks end must not move the rounding. A run of one design clears the non-finite state words
    // after it, as a run of several does.
    if (! onGrid || (std::uint64_t) n <= blockSize)
    {
        const BiquadSectionDesign* only[1] = { &design };
        processBiquadCascadeRun (only, n, sections, count, states, inputs, buffers, n);
        return;
    }
    processCells (design, inputs, buffers, count, states, sections, n);
}

void BiquadFilter::processCells (const BiquadSectionDesign& design, const float* const* inputs, float* const* buffers, int count,
                                 float* const* states, int sections, int n) noexcept
{
    const int interval = (int) std::clamp<std::uint64_t> (blockSize, 1, kMaxBlockSamples);
    const BiquadSectionDesign* everyInterval[kMaxPlannedDesigns];
    std::fill_n (everyInterval, std::min ((n + interval - 1) / interval, kMaxPlannedDesigns), &design);
    const int longest = kMaxPlannedDesigns * interval;
    for (int t = 0; t < n; t += longest)
    {
        const float* from[kMaxChannelsAtOnce];
        float* at[kMaxChannelsAtOnce];
        for (int c = 0; c < count; ++c)
        {
            from[c] = inputs[c] + t;
            at[c] = buffers[c] + t;
        }
        processBiquadCascadeRun (everyInterval, interval, sections, count, states, from, at, std::min (longest, n - t));
    }
}

void BiquadFilter::processChunks (const float* const* inputs, float* const* buffers, int count, float* const* states, int sections, int n,
                                  const BiquadFilterParameters& p) noexcept
{
    const int chunk = updateInterval (n, p);
    if (chunk >= n)
        processOneDesign (designFor (0, p.frequency.at (0), p.resonance.at (0), p.gain.at (0)), inputs, buffers, count, states, sections, n);
    else
        processDesignChanges (inputs, buffers, count, states, sections, n, chunk, p);
}

void BiquadFilter::processDesignChanges (const float* const* inputs, float* const* buffers, int count, float* const* states, int sections,
                                         int n, int chunk, const BiquadFilterParameters& p) noexcept
{
    const int subBlocks = (n + chunk - 1) / chunk;
    const BiquadSectionDesign* chosen[kMaxPlannedDesigns];
    if (subBlocks <= kMaxPlannedDesigns && (size_t) subBlocks <= designs.size())
    {
        // One call for the whole run of designs: it keeps consecutive designs' blocks going side by
        // side, and clears non-finite state words after each (a non-finite input would otherwise
        // stay in the recursion for good).
        planDesigns (p, chunk, subBlocks, chosen);
        processBiquadCascadeRun (chosen, chunk, sections, count, states, inputs, buffers, n);
        return;
    }

    for (int t = 0, subBlock = 0; t < n; t += chunk, ++subBlock)
    {
        // Each design as it is made: designFor may make a later one where this one lies.
        const float* from[kMaxChannelsAtOnce];
        float* at[kMaxChannelsAtOnce];
        for (int c = 0; c < count; ++c)
        {
            from[c] = inputs[c] + t;
            at[c] = buffers[c] + t;
        }
        processOneDesign (designFor (subBlock, p.frequency.at (t), p.resonance.at (t), p.gain.at (t)), from, at, count, states, sections,
                          std::min (chunk, n - t));
    }
}

void BiquadFilter::processChannels (float* const* buffers, int firstChannel, int count, int numSamples, const BiquadFilterParameters& p)
{
    processChannels (buffers, buffers, firstChannel, count, numSamples, p);
}

void BiquadFilter::processChannels (const float* const* inputs, float* const* buffers, int firstChannel, int count, int numSamples,
                                    const BiquadFilterParameters& p)
{
    const int n = limitLength (numSamples);
    if (n == 0 || count <= 0 || firstChannel < 0 || firstChannel + count > preparedChannels)
        return;
    if (count > kMaxChannelsAtOnce)
    {
        for (int c = 0; c < count; c += kMaxChannelsAtOnce)
            processChannels (inputs + c, buffers + c, firstChannel + c, std::min (kMaxChannelsAtOnce, count - c), n, p);
        return;
    }

    const int sections = std::clamp (stageCount, 0, maxStages);
    float* fewerSections[kMaxChannelsAtOnce * kMaxStages];
    float* const* states = statesFor (firstChannel, count, sections, fewerSections);

    // A block of whole cells from a grid point runs as blocks always have.
    // A cell longer than prepare made room for (blockSize raised since) runs off the grid until the
    // next prepare rather than past the cell buffers.
    const std::uint64_t cell = std::clamp<std::uint64_t> (blockSize, 1, kMaxBlockSamples);
    if (onGrid && cell <= (std::uint64_t) cellCapacity && (gridPhase > 0 || (std::uint64_t) n % cell != 0))
    {
        processOnGrid (inputs, buffers, firstChannel, count, states, sections, n, p);
        return;
    }
    processChunks (inputs, buffers, count, states, sections, n, p);
}

void BiquadFilter::processOnGrid (const float* const* inputs, float* const* buffers, int firstChannel, int count, float* const* states,
                                  int sections, int n, const BiquadFilterParameters& p) noexcept
{
    const int cell = (int) std::clamp<std::uint64_t> (blockSize, 1, kMaxBlockSamples);
    const float* from[kMaxChannelsAtOnce];
    float* at[kMaxChannelsAtOnce];
    const auto startAt = [&] (int t)
    {
        for (int c = 0; c < count; ++c)
        {
            from[c] = inputs[c] + t;
            at[c] = buffers[c] + t;
        }
    };

    // The samples up to the next grid point finish the cell begun before this block, with its design.
    const int head = continuedSamples (n, p);
    if (head > 0)
    {
        startAt (0);
        runPartOfCell (cellDesigns[continuedCell], from, at, firstChannel, count, states, sections, gridPhase, head);
        if (gridPhase + head == cell)
            continuedKnown = false;
    }

    // Whole cells, as blocks of the grid's length would run them.
    const int whole = (n - head) / cell * cell;
    const auto later = [] (const ParameterInput& input, int by)
    { return input.hasBuffer() ? ParameterInput::fromBuffer (input.buffer + by) : input; };
    if (whole > 0)
    {
        startAt (head);
        processChunks (from, at, count, states, sections, whole,
                       BiquadFilterParameters { later (p.frequency, head), later (p.resonance, head), later (p.gain, head) });
    }

    // A cell begun here and finished by a later block: its design is made at its grid point, and
    // kept for the blocks that go on with it (the designs made meanwhile may take its place).
    const int tail = head + whole;
    if (tail < n)
    {
        startAt (tail);
        BiquadSectionDesign& begun = cellDesigns[continuedCell ^ 1];
        begun = designFor (-1, p.frequency.at (tail), p.resonance.at (tail), p.gain.at (tail));
        cellBegun = true;
        runPartOfCell (begun, from, at, firstChannel, count, states, sections, 0, n - tail);
    }
}

void BiquadFilter::followCells() noexcept
{
    // The cell the last block began is the one this block goes on with.
    if (cellBegun)
    {
        continuedCell ^= 1;
        cellBegun = false;
        continuedKnown = true;
    }
    if (gridPhase == 0)
        continuedKnown = false; // the owner's count started afresh: the cell begun is left
    else if (! continuedKnown)
    {
        // No cell was begun on the grid (the first block, or the owner's count started afresh
        // mid-cell): the design in use goes on.
        cellDesigns[continuedCell] = currentDesign().design;
        continuedKnown = true;
    }
}

void BiquadFilter::runPartOfCell (const BiquadSectionDesign& design, const float* const* inputs, float* const* buffers, int firstChannel,
                                  int count, float* const* states, int sections, int start, int length) noexcept
{
    constexpr int kBlock = BiquadSectionDesign::kBlock;
    const int cell = (int) std::clamp<std::uint64_t> (blockSize, 1, kMaxBlockSamples);
    const int end = start + length;
    const bool endsCell = end >= cell;
    // Whole blocks of the cell up to the part's end; the cell's own length where that is shorter
    // (a cell of no whole number of blocks ends as the whole cell's run ends it).
    const int run = endsCell ? cell : std::min ((end + kBlock - 1) / kBlock * kBlock, cell);

    const float* kept[kMaxChannelsAtOnce];
    float* rerun[kMaxChannelsAtOnce];
    for (int c = 0; c < count; ++c)
    {
        float* cellInput = cellInputs.data() + (size_t) (firstChannel + c) * (size_t) cellCapacity;
        std::copy (inputs[c], inputs[c] + length, cellInput + start);
        std::fill (cellInput + end, cellInput + run, 0.0f);
        kept[c] = cellInput;
        rerun[c] = cellOutputs.data() + (size_t) c * (size_t) cellCapacity;
    }

    // Before the cell ends, its run starts from a copy of the state words, which stay as the grid
    // point left them.
    float startWords[kMaxChannelsAtOnce * kMaxStages][2];
    float* fromStart[kMaxChannelsAtOnce * kMaxStages];
    for (int k = 0; k < count * sections; ++k)
    {
        startWords[k][0] = states[k][0];
        startWords[k][1] = states[k][1];
        fromStart[k] = startWords[k];
    }

    // The interval is the cell's, as for whole cells: it decides how the cascade computes.
    const BiquadSectionDesign* runDesigns[1] = { &design };
    processBiquadCascadeRun (runDesigns, cell, sections, count, endsCell ? states : fromStart, kept, rerun, run);
    for (int c = 0; c < count; ++c)
        std::copy (rerun[c] + start, rerun[c] + end, buffers[c]);
}

void BiquadFilter::processHeld (float* buffer, int numSamples, int channel, float frequency, float resonance, float gain)
{
    const int n = limitLength (numSamples);
    if (n == 0 || channel < 0 || channel >= preparedChannels)
        return;
    // Whole cells from a grid point, as processChannels tells them; the cell is nearly always a
    // power of two, whose multiples need no division.
    const auto cell = (std::uint64_t) std::clamp<std::uint64_t> (blockSize, 1, kMaxBlockSamples);
    const auto length = (std::uint64_t) n;
    const bool wholeCells = (cell & (cell - 1)) == 0 ? (length & (cell - 1)) == 0 : length % cell == 0;
    if (onGrid && cell <= (std::uint64_t) cellCapacity && (gridPhase > 0 || ! wholeCells))
    {
        process (buffer, n, channel,
                 BiquadFilterParameters { ParameterInput::constant (frequency), ParameterInput::constant (resonance),
                                          ParameterInput::constant (gain) });
        return;
    }
    const float* input = buffer;
    const BiquadSectionDesign& design = designFor (0, frequency, resonance, gain);
    const int sections = std::clamp (stageCount, 0, maxStages);
    float* const* states = sectionStates.data() + channel * maxStages;
    // On the grid, a cell at a time as processOneDesign runs them, straight to the run's cascade.
    const BiquadSectionDetail::WideCascade cascade = wideCascadeFor (1, sections);
    const auto cells = (int) (length / cell);
    if (onGrid && wholeCells && cascade != nullptr && cell % BiquadSectionDesign::kBlock == 0 && cells <= kMaxPlannedDesigns)
    {
        // The design of every cell, filled again only when the design in use moves.
        if (heldCellsDesign != &design)
        {
            std::fill_n (heldCells, kMaxPlannedDesigns, &design);
            heldCellsDesign = &design;
        }
        cascade (heldCells, cells, (int) cell / BiquadSectionDesign::kBlock, states, &input, &buffer, n, true);
        return;
    }
    processOneDesign (design, &input, &buffer, 1, states, sections, n);
}

void BiquadFilter::process (float* buffer, int numSamples, int channel, const BiquadFilterParameters& p)
{
    const float* input = buffer;
    processChannels (&input, &buffer, channel, 1, numSamples, p);
}
