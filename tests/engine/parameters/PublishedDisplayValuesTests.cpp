#include "../KernelTestFixture.h"
#include "../PassThroughKernel.h"

#include "engine/parameters/Quessel2ParameterIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace P = Quessel2ParameterIndex;

// Publishing remembers the last conversion of each parameter; a value that changes, holds and
// comes back must still be shown as its own normalised position every time.
TEST (PublishedDisplayValues, FollowValuesThatChangeHoldAndReturn)
{
    PassThroughKernel kernel;
    kernel.publishDisplay = true;
    // The LFO rate shows on a cubic scale: position = cbrt ((rate - min) / (max - min)).
    const auto expected = [] (double hz) { return std::cbrt ((hz - 0.015625) / (40.0 - 0.015625)); };

    for (const double hz : { 2.0, 2.0, 10.0, 10.0, 2.0, 0.5 })
    {
        kernel.setParameter (P::Lfo1FreeRate, (float) hz, 0);
        kernel.process (4096, 0, 0);
        kernel.process (64, 0, 0);
        EXPECT_NEAR (kernel.displayValues[P::Lfo1FreeRate][0].load(), expected (hz), 1e-5) << hz;
        kernel.process (64, 0, 0);
        EXPECT_NEAR (kernel.displayValues[P::Lfo1FreeRate][0].load(), expected (hz), 1e-5) << hz;
    }

    // A value that holds still is stored again every block, not only when it changes.
    kernel.displayValues[P::Lfo1FreeRate][0].store (-1.0f);
    kernel.process (64, 0, 0);
    EXPECT_NEAR (kernel.displayValues[P::Lfo1FreeRate][0].load(), expected (0.5), 1e-5);
}

// Each kind of parameter is shown as its range says: a frequency in Hz or a level in dB as it is,
// a plain range on a straight line, a scaled range in its unscaled units, a cubic range by the cube
// root of its position.
TEST (PublishedDisplayValues, ShowEveryKindOfRangeAsItsUnitsSay)
{
    struct Case
    {
        int index;
        float value;
        double shown;
        double tolerance;
    };
    const Case cases[] = {
        { P::Filter1Freq, 3000.0f, 3000.0, 0.05 },                                       // note numbers, shown in Hz
        { P::Filter2Res, 6.0f, 6.0, 1e-6 },                                              // dB, shown plain
        { P::DryWet, 30.0f, 0.3, 1e-6 },                                                 // straight line
        { P::InputGain, 6.0f, (6.0 + 12.0) / 48.0, 1e-6 },                               // dB, shown normalised
        { P::WaveshaperFold, 50.0f, 0.75, 1e-6 },                                        // scaled by 0.01 in the buffer
        { P::Lfo1FreeRate, 10.0f, std::cbrt ((10.0 - 0.015625) / (40.0 - 0.015625)), 1e-6 }, // cubic
        { P::Lfo2FreeRate, 100.0f, 1.0, 1e-6 },                                          // clamped to the range first
    };
    PassThroughKernel kernel;
    kernel.publishDisplay = true;
    for (const Case& c : cases)
        kernel.setParameter (c.index, c.value, 0);
    kernel.process (64, 0, 0);
    for (const Case& c : cases)
        EXPECT_NEAR (kernel.displayValues[(size_t) c.index][0].load(), c.shown, c.tolerance) << c.index;
}

// A kernel publishes its own list every block without comparing it entry by entry; publishing
// another list in between must not leave the kernel's next blocks publishing only that one.
TEST (PublishedDisplayValues, TheKernelsOwnListFollowsAnotherListPublishedBetweenBlocks)
{
    KernelHarness h;
    h.fillInput (sineSignal, 512);
    h.run (64);
    h.run (64);
    const std::vector<ModulatableParameter> onlyFilter { { P::Filter1Freq, 1 } };
    h.kernel->publishDisplayValues (h.kernel->bufferList.get(), onlyFilter);

    h.kernel->setParameter (P::DryWet, 30.0f, 0);
    h.run (64);
    h.run (64);
    EXPECT_NEAR (h.kernel->displayValues[P::DryWet][0].load(), 0.3, 1e-6);
}

namespace
{
int destinationIn (const ModulationDestinationList& list, const char* id)
{
    for (size_t i = 0; i < list.destinations.size(); ++i)
        if (list.destinations[i].parameterID == id)
            return (int) i;
    return 0;
}

// What a kernel shows the editor: every display slot of the listed parameters and every flag.
std::vector<std::uint32_t> shownBy (const Quessel2DSPKernel& kernel)
{
    std::vector<std::uint32_t> shown;
    for (const auto& item : modulatableParameterIndices())
        shown.push_back (std::bit_cast<std::uint32_t> (kernel.displayValues[(size_t) item.index][0].load()));
    for (auto* flag : kernel.modulatedFlags)
        shown.push_back (flag->load());
    return shown;
}
} // namespace

// Publishing reads again only the parameters whose buffers were touched since the last block.
// Whatever happens between blocks (ramps that start and end, modulation that starts, moves and
// stops, values changed while publishing is off, blocks of any length), the editor must read
// exactly what converting every parameter afresh would show: a second kernel, run alike, is made
// to do that after each block by publishing the list in another order.
TEST (PublishedDisplayValues, ShowWhatAFullPassShowsAfterEveryBlock)
{
    KernelHarness a, b;
    const auto& list = modulatableParameterIndices();
    const std::vector<ModulatableParameter> reordered (list.rbegin(), list.rend());
    const int lfo1 = P::Lfo1Destination1;
    const auto& lfoList = *a.kernel->stageLists[0];
    const auto& sequencerList = *a.kernel->stageLists[3];

    struct Step
    {
        int block;
        int index;     // a parameter to set, or -1
        float value;
        std::uint64_t ramp;
        int publish;   // -1 leaves publishing as it is, else turns it off (0) or on (1)
        int moves;     // a parameter whose shown value must have changed a block later, or -1
    };
    const Step steps[] = {
        { 0, P::DryWet, 50.0f, 0, -1, -1 },
        { 0, P::Lfo1State, 1.0f, 0, -1, -1 },
        { 0, P::Lfo1FreeRate, 3.0f, 0, -1, -1 },
        { 0, lfo1, (float) destinationIn (lfoList, "Filter1Freq"), 0, -1, -1 },
        { 0, P::Lfo1Amount1, 40.0f, 0, -1, -1 },
        { 4, P::InputGain, 6.0f, 300, -1, P::InputGain },            // a ramp over several blocks
        { 9, P::OutputGain, -4.0f, 0, -1, P::OutputGain },           // a jump, then held
        { 12, lfo1, (float) destinationIn (lfoList, "DryWet"), 0, -1, P::Filter1Freq }, // back to its own value
        { 16, P::Lfo1Amount1, 0.0f, 0, -1, P::DryWet },              // modulation stops
        { 19, P::Lfo1Amount1, 60.0f, 0, -1, P::DryWet },
        { 22, -1, 0.0f, 0, 0, -1 },                                  // publishing off...
        { 22, P::Filter1Freq, 3000.0f, 0, -1, -1 },
        { 23, P::Lfo1FreeRate, 9.0f, 0, -1, -1 },
        { 26, -1, 0.0f, 0, 1, P::Filter1Freq },                      // ...and on again
        { 29, lfo1, 0.0f, 0, -1, P::DryWet },                        // no destination
        { 31, P::SequencerState, 1.0f, 0, -1, -1 },
        { 31, P::SequencerDestination1, (float) destinationIn (sequencerList, "OutputGain"), 0, -1, -1 },
        { 31, P::SequencerAmount1, 30.0f, 0, -1, -1 },
        { 36, P::Filter2Freq, 700.0f, 500, -1, P::Filter2Freq },
    };
    // One block length throughout but for the last blocks: a new length rewrites every smoothed
    // buffer, which would hide what publishing skips.
    const int sizes[] = { 64, 17, 128, 1, 300, 64, 5 };

    a.fillInput (sineSignal, 512);
    b.fillInput (sineSignal, 512);
    // A block shows its first sample's values: a change is seen for sure one block after it.
    std::vector<std::uint32_t> previous = shownBy (*a.kernel), beforeSteps;
    std::vector<int> moving;
    for (int block = 0; block < 44; ++block)
    {
        std::vector<int> movingNow;
        for (const Step& step : steps)
        {
            if (step.block != block)
                continue;
            for (auto* h : { &a, &b })
            {
                if (step.index >= 0)
                    h->kernel->setParameter (step.index, step.value, step.ramp);
                if (step.publish >= 0)
                    h->kernel->publishDisplay = step.publish == 1;
            }
            if (step.moves >= 0)
                movingNow.push_back (step.moves);
        }

        const int n = block < 37 ? 64 : sizes[block % 7];
        a.run (n);
        b.run (n);
        b.kernel->publishDisplayValues (b.kernel->bufferList.get(), reordered);

        const std::vector<std::uint32_t> shown = shownBy (*a.kernel);
        ASSERT_EQ (shown, shownBy (*b.kernel)) << "block " << block;
        for (const int index : moving)
        {
            const auto at = (size_t) (std::find_if (list.begin(), list.end(), [index] (auto& m) { return m.index == index; }) - list.begin());
            EXPECT_NE (shown[at], beforeSteps[at]) << "block " << block << " parameter " << index << " must show its change";
        }
        moving = movingNow;
        beforeSteps = previous;
        previous = shown;
    }

    // The flags follow the destination choices: the sequencer's target alone is modulated now.
    EXPECT_EQ (a.kernel->modulatedFlags[P::OutputGain]->load(), 1);
    EXPECT_EQ (a.kernel->modulatedFlags[P::DryWet]->load(), 0);
    EXPECT_EQ (a.kernel->modulatedFlags[P::Filter1Freq]->load(), 0);
}

// Only an open editor reads what is published: a kernel nobody looks at leaves every display slot
// and flag as it is, block after block, and once an editor asks, its first block shows everything
// as a kernel that published all along shows it.
TEST (PublishedDisplayValues, NothingIsPublishedUntilAnEditorAsks)
{
    EXPECT_FALSE (Quessel2DSPKernel().publishDisplay.load()) << "a new kernel has no editor";

    KernelHarness watched, unwatched;
    unwatched.kernel->publishDisplay = false;
    const std::vector<std::uint32_t> untouched = shownBy (*unwatched.kernel);
    for (auto* h : { &watched, &unwatched })
    {
        h->set (P::Lfo1State, 1.0f);
        h->set (P::Lfo1FreeRate, 3.0f);
        h->set (P::Lfo1Destination1, (float) destinationIn (*h->kernel->stageLists[0], "DryWet"));
        h->set (P::Lfo1Amount1, 40.0f);
        h->set (P::OutputGain, -6.0f);
        h->fillInput (sineSignal, 512);
    }
    for (int block = 0; block < 20; ++block)
    {
        watched.run (64);
        unwatched.run (64);
        ASSERT_EQ (shownBy (*unwatched.kernel), untouched) << "block " << block;
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (unwatched.output[c], watched.output[c]) << "block " << block << ": the sound does not depend on an editor";
    }
    EXPECT_EQ (unwatched.kernel->displayValues[P::OutputMeter][0].load(), 0.0f) << "the meters measured nothing";
    ASSERT_NE (shownBy (*watched.kernel), untouched);

    unwatched.kernel->publishDisplay = true;
    watched.run (64);
    unwatched.run (64);
    EXPECT_EQ (shownBy (*unwatched.kernel), shownBy (*watched.kernel));
    EXPECT_EQ (unwatched.kernel->modulatedFlags[P::DryWet]->load(), 1);
    EXPECT_GT (unwatched.kernel->displayValues[P::OutputMeter][0].load(), 50.0f) << "the meters measure again";
}
