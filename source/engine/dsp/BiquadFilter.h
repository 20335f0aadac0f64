#pragma once

#include "engine/dsp/BiquadSection.h"
#include "engine/dsp/BiquadSectionDetail.h"
#include "engine/dsp/ProcessBlock.h"

struct BiquadFilterParameters
{
    ParameterInput frequency; // Hz
    ParameterInput resonance; // dB
    ParameterInput gain;      // dB
};

// A cascade of identical second-order sections per channel whose coefficients follow frequency,
// resonance and gain inputs, updated at most once per blockSize samples.
//
// Each section keeps two state words per channel (transposed direct form II). New coefficients
// never clear them, and neither does reset(): only a new prepare starts the sections from
// silence, so the ringing carries on through design and type changes.
class BiquadFilter : public MultiChannelProcessBlock<BiquadFilterParameters>
{
public:
    explicit BiquadFilter (int type = BiquadFilterType::LowPass, int stages = 1);

    void prepare (int numChannels, double sampleRate) override;
    void reset() override;
    void process (float* buffer, int numSamples, int channel, const BiquadFilterParameters& parameters) override;

    // process for inputs that hold still throughout the block, with the bits process gives them
    // for ParameterInput::constant inputs. A block of whole cells from a grid point (the usual one)
    // goes straight to its sections on the design for these inputs, without reading parameter
    // inputs or dividing by the cell; any other block goes the way process takes.
    void processHeld (float* buffer, int numSamples, int channel, float frequency, float resonance, float gain);

    // Channels firstChannel ... firstChannel + count - 1 at once, buffers[k] holding channel
    // firstChannel + k: each gets exactly what process gives it, and their sections run side by
    // side. At most kMaxChannelsAtOnce channels; more are processed one by one.
    static constexpr int kMaxChannelsAtOnce = 2;
    // The longest cascade a filter can be made with.
    static constexpr int kMaxStages = 8;
    void processChannels (float* const* buffers, int firstChannel, int count, int numSamples, const BiquadFilterParameters& parameters);
    // The same, reading channel firstChannel + k from inputs[k] (its buffer, or memory that overlaps
    // no buffer) and leaving the result in buffers[k].
    void processChannels (const float* const* inputs, float* const* buffers, int firstChannel, int count, int numSamples,
                          const BiquadFilterParameters& parameters);

    // The usual block of a filter slot straight to its cascade: whole cells from a grid point,
    // frequency and resonance as buffers, outputs that share no memory with each other. The bits
    // processChannels gives; false, with nothing done, for any other block (which then goes that
    // way).
    bool processWholeCells (const float* const* inputs, float* const* buffers, int firstChannel, int count, int numSamples,
                            const BiquadFilterParameters& parameters) noexcept;

    // Samples between coefficient updates for these inputs in a block of numSamples: blockSize
    // when frequency and resonance come as buffers (only their values at multiples of it are
    // read), else the whole block.
    int updateInterval (int numSamples, const BiquadFilterParameters& parameters) const noexcept
    {
        const int n = std::max (numSamples, 1);
        if (parameters.frequency.hasBuffer() && parameters.resonance.hasBuffer())
            return (int) std::clamp<std::uint64_t> (blockSize, 1, (std::uint64_t) n);
        return n;
    }

    // Where the block about to run starts in the owner's grid of cells of blockSize samples, 0 ...
    // blockSize - 1 (the owner's sample count since its last reset). Once set, designs are made only
    // at grid points, and a cell cut by the owner's blocks gives the bits it gives in one block of
    // its own: a block that starts inside a cell goes on with the cell's design until the next grid
    // point. Set once per block, before any channel runs; without it every block starts a chunk.
    void setGridPhase (int phase) noexcept
    {
        const int length = (int) std::clamp<std::uint64_t> (blockSize, 1, kMaxBlockSamples);
        gridPhase = phase >= 0 && phase < length ? phase : ((phase % length) + length) % length;
        onGrid = true;
        // Blocks of whole cells from a grid point, the usual ones, have no cell to follow.
        if ((gridPhase | (int) cellBegun) != 0)
            followCells();
    }
    // How many of a block's first samples finish the cell begun before it (at most numSamples).
    int continuedSamples (int numSamples, const BiquadFilterParameters&) const noexcept
    {
        if (! onGrid || gridPhase <= 0)
            return 0;
        return std::min (std::max (numSamples, 0), (int) std::clamp<std::uint64_t> (blockSize, 1, kMaxBlockSamples) - gridPhase);
    }

    // The section memory of another filter prepared alike, taken at a grid point (a switch hands
    // the running filter's memory to the path it fades out), and memory cleared.
    void copyStateFrom (const BiquadFilter& other) noexcept
    {
        if (other.delays.size() == delays.size())
            std::copy (other.delays.begin(), other.delays.end(), delays.begin());
    }
    void clearState() noexcept { std::fill (delays.begin(), delays.end(), 0.0f); }
    // The two state words (z1, z2 of the transposed direct form) of a channel's section, or null
    // for one the filter was not prepared with.
    float* sectionState (int channel, int section) noexcept
    {
        if (channel < 0 || channel >= preparedChannels || section < 0 || section >= maxStages)
            return nullptr;
        return sectionStates[(size_t) (channel * maxStages + section)];
    }

    int type;
    int stageCount;
    int maxStages;
    // The design calculator; holds the coefficients of the last design made.
    BiquadCoefficients coefficients;

private:
    // A design and the inputs it was made from. Every channel reads the same inputs at the
    // same sub-block, so the second channel finds the first one's designs here instead of
    // making them again; a parameter that holds still finds them in the next block too.
    struct CachedDesign
    {
        bool matches (float f, float r, float g, int t) const noexcept
        {
            return valid && frequency == f && resonance == r && gain == g && type == t;
        }

        float frequency = 0.0f, resonance = 0.0f, gain = 0.0f;
        int type = -1;
        bool valid = false;
        BiquadSectionDesign design;
    };

    static bool isUsable (float f, float r, float g) noexcept { return ! std::isnan (f) && std::isfinite (r) && std::isfinite (g); }
    bool hasDesignType() const noexcept { return type >= BiquadFilterType::LowPass && type <= BiquadFilterType::AllPass; }
    // The design for these inputs: the one in use when they match it (the usual case, checked
    // inline), else from the cache or made anew.
    [[gnu::always_inline]] const BiquadSectionDesign& designFor (int subBlock, float f, float r, float g) noexcept
    {
        return currentDesign().matches (f, r, g, type) ? currentDesign().design : changedDesignFor (subBlock, f, r, g);
    }
    const BiquadSectionDesign& changedDesignFor (int subBlock, float f, float r, float g) noexcept;
    // The most sub-blocks a block can have when the designs are chosen ahead.
    static constexpr int kMaxPlannedDesigns = kMaxBlockSamples / 64;
    // Below this many new designs the lanes cost more than making them one at a time.
    static constexpr int kFewestDesignsSideBySide = 4;
    // Chooses the design of every sub-block of length interval as designFor would, one after the
    // other, and makes the new ones together. Needs a slot for every sub-block, and frequency and
    // resonance as buffers (as every block of more than one design has them).
    void planDesigns (const BiquadFilterParameters& parameters, int interval, int subBlocks, const BiquadSectionDesign** chosen) noexcept;
    const CachedDesign& currentDesign() const noexcept { return currentSlot < 0 ? ownDesign : designs[(size_t) currentSlot]; }
    void invalidateDesigns() noexcept;
    void processOnGrid (const float* const* inputs, float* const* buffers, int firstChannel, int count, float* const* states, int sections,
                        int n, const BiquadFilterParameters& parameters) noexcept;
    // Chooses the design of the cell the block goes on with (see setGridPhase).
    void followCells() noexcept;
    // Samples start ... start + length - 1 of the cell begun at the last grid point, on its design.
    // The cell's inputs so far are kept, and the cell is run again from its start (from the state
    // words stored at its grid point) through the blocks up to the part's end, the inputs after it
    // read as 0, as the whole cell runs: a block's outputs depend on no later input, so the part
    // gets the whole cell's bits (but for the sign of an output of exactly 0, which the block steps
    // take from the signs of the later inputs they weigh by 0). The part that ends the cell is the
    // whole cell's run, and stores its state.
    void runPartOfCell (const BiquadSectionDesign& design, const float* const* inputs, float* const* buffers, int firstChannel, int count,
                        float* const* states, int sections, int start, int length) noexcept;
    // The block from a chunk start on, cut into chunks of updateInterval samples. Inlined: the usual
    // block has one chunk, and the calls below keep their room for many out of its way.
    [[gnu::always_inline]] inline void processChunks (const float* const* inputs, float* const* buffers, int count, float* const* states,
                                                      int sections, int n, const BiquadFilterParameters& parameters) noexcept;

    // Samples on one design: on the grid a cell at a time, as blocks of one cell run them.
    [[gnu::always_inline]] inline void processOneDesign (const BiquadSectionDesign& design, const float* const* inputs, float* const* buffers,
                                                         int count, float* const* states, int sections, int n) noexcept;
    // More than one cell on one design (processOneDesign's run for them).
    [[gnu::noinline]] void processCells (const BiquadSectionDesign& design, const float* const* inputs, float* const* buffers, int count,
                                         float* const* states, int sections, int n) noexcept;
    // A block whose inputs may call for a new design every chunk samples (less than the block).
    [[gnu::noinline]] void processDesignChanges (const float* const* inputs, float* const* buffers, int count, float* const* states,
                                                 int sections, int n, int chunk, const BiquadFilterParameters& parameters) noexcept;

    // The wide cascade for count channels of these many sections, as processBiquadCascadeRun would
    // take it (nullptr where it takes another way); looked up again only when the sections change.
    BiquadSectionDetail::WideCascade wideCascadeFor (int count, int sections) noexcept
    {
        if (sections != wideSections)
        {
            for (int c = 0; c < kMaxChannelsAtOnce; ++c)
                wideCascades[c] = BiquadSectionDetail::chosenWideCascade (c + 1, sections);
            wideSections = sections;
        }
        return wideCascades[count - 1];
    }
    // The state words of channels firstChannel ... firstChannel + count - 1 for these many sections,
    // as the cascades read them; fewer sections than the filter has are gathered into room.
    [[gnu::always_inline]] float* const* statesFor (int firstChannel, int count, int sections, float** room) noexcept
    {
        float* const* states = sectionStates.data() + firstChannel * maxStages;
        if (sections == maxStages || count == 1)
            return states;
        for (int c = 0; c < count; ++c)
            std::copy_n (states + c * maxStages, sections, room + c * sections);
        return room;
    }

    std::vector<float> delays;              // 2 words for channel c, section s at 2 * (c + s * channels)
    std::vector<float*> sectionStates;      // where channel c's section s keeps them, at c * maxStages + s
    std::vector<CachedDesign> designs;      // one per sub-block of a block, when there is more than one channel
    CachedDesign ownDesign;                 // where designs go that have no sub-block slot
    int currentSlot = -1;                   // the design in use: its slot, or -1 for ownDesign
    int gridPhase = 0;                      // see setGridPhase
    bool onGrid = false;
    std::vector<float> cellInputs;          // cellCapacity per channel: the inputs of the cell part-way done
    std::vector<float> cellOutputs;         // cellCapacity per channel at once: a part's rerun of its cell
    int cellCapacity = 0;                   // the cell length prepare made room for
    BiquadSectionDesign cellDesigns[2];     // the design of the cell the block goes on with, and of the one it begins
    int continuedCell = 0;                  // which of them the block goes on with
    bool cellBegun = false;                 // the block began a cell it did not finish
    bool continuedKnown = false;            // cellDesigns[continuedCell] holds the design of a cell not finished yet
    int preparedChannels = 0;
    BiquadSectionDetail::WideCascade wideCascades[kMaxChannelsAtOnce] = {};
    int wideSections = -1;
    const BiquadSectionDesign* heldCells[kMaxPlannedDesigns] = {}; // processHeld's design for every cell
    const BiquadSectionDesign* heldCellsDesign = nullptr;          // the design heldCells holds
};

// The stage calls it for every block: inlined there, its checks meet the ones the stage made.
[[gnu::always_inline]] inline bool BiquadFilter::processWholeCells (const float* const* inputs, float* const* buffers, int firstChannel,
                                                                   int count, int n, const BiquadFilterParameters& p) noexcept
{
    // The blocks processChannels runs in processChunks with a design every cell, planned together
    // where there is more than one, each through one call of the run's cascade.
    // Where the processor has no wide cascade (the portable level) this is the first thing known.
    const int sections = std::clamp (stageCount, 0, maxStages);
    if (count <= 0 || count > kMaxChannelsAtOnce)
        return false;
    const BiquadSectionDetail::WideCascade cascade = wideCascadeFor (count, sections);
    if (cascade == nullptr)
        return false;
    const int cell = (int) std::clamp<std::uint64_t> (blockSize, 1, kMaxBlockSamples);
    const int cells = n / cell;
    if (gridPhase != 0 || n <= 0 || n > kMaxBlockSamples || n != cells * cell || cell % BiquadSectionDesign::kBlock != 0 || firstChannel < 0
        || firstChannel + count > preparedChannels || ! p.frequency.hasBuffer() || ! p.resonance.hasBuffer()
        || (cells > 1 && (cells > kMaxPlannedDesigns || (size_t) cells > designs.size())))
        return false;
    if (count == 2 && buffers[0] < buffers[1] + n && buffers[1] < buffers[0] + n)
        return false;

    float* fewerSections[kMaxChannelsAtOnce * kMaxStages];
    float* const* states = statesFor (firstChannel, count, sections, fewerSections);
    const BiquadSectionDesign* chosen[kMaxPlannedDesigns];
    if (cells == 1)
        chosen[0] = &designFor (0, p.frequency.at (0), p.resonance.at (0), p.gain.at (0));
    else
        planDesigns (p, cell, cells, chosen);
    cascade (chosen, cells, cell / BiquadSectionDesign::kBlock, states, inputs, buffers, n, true);
    return true;
}
