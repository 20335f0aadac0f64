/*
 * Checks how a kernel takes parameter values in plain units, turns them into the targets its audio
 * code works with, and reports them back for display. Most tests use a small kernel with one
 * parameter of each kind, which records its callbacks instead of making sound; the modulation and
 * randomisation tests use a kernel with the full parameter set. Smoothed values move as buffers
 * are filled, so a test that looks at settled values first fills more samples than the ramp lasts.
 */
#include "engine/DSPKernel.h"
#include "PassThroughKernel.h"
#include "engine/dsp/RandomGenerator.h"
#include "engine/parameters/Modulation.h"
#include "engine/parameters/ParameterBufferList.h"
#include "engine/parameters/Quessel2ParameterIndex.h"
#include "engine/dsp/RangeConverters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

namespace
{
// Note number on the equal-tempered scale, where 440 Hz is 69 and an octave adds 12. The range
// limits used here, 20 and 20000 Hz, come to about 15.49 and 135.08.
double noteOf (double hertz)
{
    return 69.0 + 12.0 * std::log2 (hertz / 440.0);
}

// One parameter of every domain the kernel distinguishes.
namespace Slot
{
// These numbers are the indices the parameters are registered under. Display comes after the host
// parameters because it is an entry that cannot be set, and Count sizes the list and the buffers.
enum : int
{
    Scaled = 0,
    NoteFrequency = 1,
    ValueList = 2,
    SyncRate = 3,
    Switch = 4,
    LinearFrequency = 5,
    Display = 6,
    Count = 7
};
}

struct DomainList : ParameterList
{
    DomainList() : ParameterList (Slot::Count)
    {
        registerParameter (new Parameter (Slot::Scaled, "Scaled", ParameterRange (0, 100, ParameterUnit::Percent, {}, 0.01f), 0, 1));

        // The tests expect this parameter's target as a note number but its read-back in hertz.
        // LinearFrequency below has the same limits and stays in hertz in both.
        ParameterRange frequency (20, 20000, ParameterUnit::Frequency);
        frequency.toPlain = frequencyFromNormalised;
        frequency.toNormalised = frequencyToNormalised;
        registerParameter (new Parameter (Slot::NoteFrequency, "NoteFrequency", frequency, 1000, 1));

        ParameterRange list (0, 12, ParameterUnit::Integer);
        // Entry i holds half of i squared, so 3 gives 4.5 and 12 gives 72. Index and entry agree
        // only at 0 and 2, which lets a test tell a looked-up value from a bare index.
        for (int i = 0; i <= 12; ++i)
            list.values.push_back (0.5f * (float) i * (float) i);
        registerParameter (new Parameter (Slot::ValueList, "ValueList", list, 0, 1));

        // The parameter's value is an index into the fractions, so its range of 0 to 1 must match
        // the two entries. Index 1 selects 1/8.
        SyncRateRange sync;
        sync.fractions = { { 1, 4 }, { 1, 8 } };
        sync.minimum = 0;
        sync.maximum = 1;
        sync.mode = 0;
        registerParameter (new SyncRateParameter (Slot::SyncRate, "SyncRate", sync, { 1, 4 }, 0));

        registerParameter (new Parameter (Slot::Switch, "Switch", ParameterRange (0, 1, ParameterUnit::Switch, { ParameterFlags::Stepped }), 0, 0));
        registerParameter (new Parameter (Slot::LinearFrequency, "LinearFrequency",
                                          ParameterRange (20, 20000, ParameterUnit::Frequency, { ParameterFlags::LinearFrequency }), 100, 1));
        // Placed rather than registered: it has an index and two display slots, but setting or
        // reading it as a host parameter throws.
        placeEntry (new ParameterUI (Slot::Display, "Display", 2));
    }
    std::vector<int> getIndexSet() override { return { 0 }; }
};

struct DomainKernel : DSPKernel
{
    DomainKernel()
    {
        setParameterList (new DomainList());
        // The shortest ramp a smoothed change may take, in samples. The ramp test relies on it
        // lying between the 100 and 2000 it asks for.
        rampSamples = 881;
    }
    void reset() override { ++resets; }
    void parameterChanged (int index, float value) override { changes.emplace_back (index, value); }

    int resets = 0;
    std::vector<std::pair<int, float>> changes;
};

// The target in the audio code's own domain, not the plain value: 0.5 for Scaled at 50 percent. It
// is already the end value while a ramp is still running.
float targetOf (DSPKernel& kernel, int index)
{
    return kernel.parameterAt (index).value->get();
}

// Samples until a smoothed parameter's buffer first holds its target (within 4096 samples,
// filled in blocks as long as the buffers hold).
int rampLength (DSPKernel& kernel, ParameterBufferList& buffers, int index)
{
    const float target = targetOf (kernel, index);
    for (int done = 0; done < 4096; done += DSPKernel::maximumBlockSize)
    {
        kernel.parameterList->fillBuffers (DSPKernel::maximumBlockSize, &buffers);
        const float* b = buffers.getBuffer (0, index);
        // The exact comparison needs a ramp that lands on its target without rounding error, and a
        // start value that differs from it. Filling advances the ramp, so a change can be measured
        // once. A result of 881 means samples 0 to 880 were still on the way.
        for (int i = 0; i < DSPKernel::maximumBlockSize; ++i)
            if (b[i] == target)
                return done + i;
    }
    return -1;
}
} // namespace

TEST (DSPKernel, SetParameterMapsEveryDomain)
{
    struct Case
    {
        int index;
        float value;
        double expectedTarget;
        double expectedReadBack;
    };
    // Values outside the range are clamped before they are mapped: 150 percent becomes 100 and
    // then 1.0, and 5 Hz becomes 20 Hz. A list value is rounded for the lookup alone: 2.5 takes
    // entry 3, which is 4.5, yet reads back as 2.5.
    const Case cases[] = {
        { Slot::Scaled, 50.0f, 0.5, 50.0 },
        { Slot::Scaled, 150.0f, 1.0, 100.0 },
        { Slot::NoteFrequency, 440.0f, noteOf (440.0), 440.0 },
        { Slot::NoteFrequency, 30000.0f, noteOf (20000.0), 20000.0 },
        { Slot::NoteFrequency, 5.0f, noteOf (20.0), 20.0 },
        { Slot::ValueList, 12.6f, 0.5 * 144.0, 12.0 },
        { Slot::ValueList, -3.0f, 0.0, 0.0 },
        { Slot::ValueList, 2.5f, 0.5 * 9.0, 2.5 },
        { Slot::LinearFrequency, 440.0f, 440.0, 440.0 },
        { Slot::LinearFrequency, 30000.0f, 20000.0, 20000.0 },
        { Slot::Switch, 1.0f, 1.0, 1.0 },
        { Slot::Switch, 7.0f, 1.0, 1.0 },
    };
    for (const auto& c : cases)
    {
        // A fresh kernel for each case, so that no result depends on the value set before it.
        DomainKernel kernel;
        kernel.setParameter (c.index, c.value, 0);
        // The tolerances grow with the expected value but have a floor, since some expected values
        // are 0. A target near 0.5 may be off by 0.001 and one of 20000 by 20; a read-back may be
        // off by at least 0.01.
        EXPECT_NEAR (targetOf (kernel, c.index), c.expectedTarget, 1e-3 * std::max (1.0, std::abs (c.expectedTarget))) << c.index << " " << c.value;
        EXPECT_NEAR (kernel.getParameterValue (c.index), c.expectedReadBack, 1e-5 * std::max (1000.0, std::abs (c.expectedReadBack))) << c.index << " " << c.value;
    }
}

TEST (DSPKernel, SteppedChangesReachParameterChangedAtOnceAndSmoothedOnesNever)
{
    DomainKernel kernel;
    kernel.setParameter (Slot::SyncRate, 1.0f, 0);
    kernel.setParameter (Slot::Switch, 1.0f, 0);
    // Set last, and expected to leave no record: a smoothed value reaches the audio code through
    // its buffer instead of the callback.
    kernel.setParameter (Slot::Scaled, 20.0f, 0);

    ASSERT_EQ (kernel.changes.size(), 2u);
    EXPECT_EQ (kernel.changes[0].first, Slot::SyncRate);
    // The callback gets the mapped value, here the fraction 1/8, not the index 1 that was set.
    EXPECT_FLOAT_EQ (kernel.changes[0].second, 0.125f);
    EXPECT_EQ (kernel.changes[1].first, Slot::Switch);
    EXPECT_FLOAT_EQ (kernel.changes[1].second, 1.0f);
    EXPECT_EQ (kernel.getParameterValue (Slot::Switch), 1.0f);
}

TEST (DSPKernel, SmoothedChangesRampOverAtLeastTheKernelsRampLength)
{
    // The longer of the requested ramp and the kernel's own wins: requests of 0 and 100 both take
    // 881 samples, while 2000 is kept.
    for (const auto& [ramp, expected] : { std::pair<std::uint64_t, int> { 0, 881 }, { 100, 881 }, { 2000, 2000 } })
    {
        DomainKernel kernel;
        ParameterBufferList buffers (Slot::Count);
        // One block is filled before the change, so the ramp starts on a kernel that is already
        // running.
        kernel.parameterList->fillBuffers (64, &buffers);
        kernel.setParameter (Slot::Scaled, 50.0f, ramp);
        EXPECT_EQ (kernel.getParameterValue (Slot::Scaled), 50.0f) << "read back while the ramp still runs";
        EXPECT_EQ (rampLength (kernel, buffers, Slot::Scaled), expected) << ramp;
    }
}

TEST (DSPKernel, IndicesOutsideTheHostParametersThrow)
{
    DomainKernel kernel;
    // Count is one past the last index and -1 one before the first. Display lies inside the list,
    // so a plain bounds check would let it through.
    EXPECT_THROW (kernel.setParameter (Slot::Count, 1.0f, 0), std::out_of_range);
    EXPECT_THROW (kernel.setParameter (-1, 1.0f, 0), std::out_of_range);
    EXPECT_THROW (kernel.setParameter (Slot::Display, 1.0f, 0), std::out_of_range);
    EXPECT_THROW ((void) kernel.getParameterValue (Slot::Display), std::out_of_range);
}

TEST (DSPKernel, ProcessResetsOnceAfterARequest)
{
    DomainKernel kernel;
    kernel.process (64, 0, 0);
    EXPECT_EQ (kernel.resets, 0);
    kernel.needsReset = true;
    kernel.process (64, 0, 0);
    // The second call after the request shows that the first one cleared it; otherwise the count
    // would be 2.
    kernel.process (64, 0, 0);
    EXPECT_EQ (kernel.resets, 1);
}

TEST (DSPKernel, DisplaySlotsFollowTheParametersSlotCounts)
{
    DomainKernel kernel;
    // There is a place for each index, but it is null where the parameter has no display slots, so
    // code that reads one must check it first.
    ASSERT_EQ (kernel.displayValues.size(), (size_t) Slot::Count);
    EXPECT_NE (kernel.displayValues[Slot::Scaled], nullptr);
    EXPECT_EQ (kernel.displayValues[Slot::SyncRate], nullptr);
    ASSERT_NE (kernel.displayValues[Slot::Display], nullptr);
    EXPECT_EQ (kernel.displayValues[Slot::Display][1].load(), 0.0f);
    for (auto* flag : kernel.modulatedFlags)
        ASSERT_NE (flag, nullptr);
}

TEST (DSPKernel, PublishesNoteDomainFrequenciesInHertz)
{
    DomainKernel kernel;
    kernel.publishDisplay = true;
    ParameterBufferList buffers (Slot::Count);
    kernel.setParameter (Slot::NoteFrequency, 440.0f, 0);
    kernel.setParameter (Slot::Scaled, 25.0f, 0);
    kernel.setParameter (Slot::ValueList, 3.0f, 0);
    // The long fill runs past the 881-sample ramp, so the 64 samples filled next hold settled
    // values for publishing.
    kernel.parameterList->fillBuffers (4096, &buffers);
    kernel.parameterList->fillBuffers (64, &buffers);

    const std::vector<ModulatableParameter> list { { Slot::NoteFrequency, 1 }, { Slot::Scaled, 1 }, { Slot::ValueList, 1 } };
    kernel.publishDisplayValues (&buffers, list);

    // The slot holds a position from 0 to 1 on the note scale: 440 Hz lies at about 53.5 of 119.6
    // semitones, or 0.447. The list parameter likewise publishes its index over the range, 3 of
    // 12, and not the entry 4.5.
    const double expected = (noteOf (440.0) - noteOf (20.0)) / (noteOf (20000.0) - noteOf (20.0));
    EXPECT_NEAR (kernel.displayValues[Slot::NoteFrequency][0].load(), expected, 1e-3);
    EXPECT_NEAR (kernel.displayValues[Slot::Scaled][0].load(), 0.25, 1e-6);
    EXPECT_NEAR (kernel.displayValues[Slot::ValueList][0].load(), 3.0 / 12.0, 1e-6);

    // With publishing off the slots keep their last values.
    kernel.publishDisplay = false;
    // If this were published, the slot would change to 0.75.
    kernel.setParameter (Slot::Scaled, 75.0f, 0);
    kernel.parameterList->fillBuffers (4096, &buffers);
    kernel.publishDisplayValues (&buffers, list);
    EXPECT_NEAR (kernel.displayValues[Slot::Scaled][0].load(), 0.25, 1e-6);
}

TEST (DSPKernel, PublishingMarksEveryParameterADestinationChoiceTargets)
{
    namespace P = Quessel2ParameterIndex;
    PassThroughKernel kernel;
    kernel.publishDisplay = true;
    kernel.setParameter (P::Lfo1Destination1, 1.0f, 0); // InputGain
    // Two sources share one target, so the flag must read 1 and not a count of 2.
    kernel.setParameter (P::Lfo2Destination2, 1.0f, 0); // InputGain again
    kernel.setParameter (P::SequencerDestination1, 5.0f, 0);
    kernel.process (64, 0, 0);

    const auto& destinations = getModulationDestinationList (ModulatorStage::Sequencer)->destinations;
    // The choice is an index into the sequencer's own destination list, so its target is found
    // through the ID stored there.
    const int sequencerTarget = kernel.parameterList->findParameter (destinations[5].parameterID)->index;
    // Goes through the whole index range, so a flag set on a parameter nobody targets fails as
    // well.
    for (int index = 0; index < P::NumParameters; ++index)
    {
        const bool expected = index == P::InputGain || index == sequencerTarget;
        EXPECT_EQ (kernel.modulatedFlags[(size_t) index]->load(), expected ? 1 : 0) << index;
    }

    // Filter frequencies are shown as plain hertz.
    kernel.setParameter (P::Filter1Freq, 440.0f, 0);
    kernel.process (4096, 0, 0);
    kernel.process (64, 0, 0);
    EXPECT_NEAR (kernel.displayValues[P::Filter1Freq][0].load(), 440.0f, 0.05f);

    // The process-wide lists stay unbound.
    for (const auto& entry : destinations)
        EXPECT_EQ (entry.boundParameter, nullptr);
}

TEST (DSPKernel, RandomisationStaysInRangeAndSpreadsOverIt)
{
    PassThroughKernel kernel;
    // A fixed seed makes the averages below repeatable from run to run.
    RandomGenerator::seed (12345u);

    const int runs = 400;
    int switchesOn = 0, switches = 0;
    std::vector<double> positionSum (kernel.parameterList->registered.size(), 0.0);

    for (int run = 0; run < runs; ++run)
    {
        // Cleared each time, so the check after the call proves that this randomisation asked for
        // the reset.
        kernel.needsReset = false;
        const auto proposals = kernel.randomiseParameters();
        EXPECT_TRUE (kernel.needsReset.load());
        ASSERT_EQ (proposals.size(), kernel.parameterList->registered.size());

        for (size_t i = 0; i < proposals.size(); ++i)
        {
            const auto& [p, v] = proposals[i];
            // Proposals must come in registration order, because the sums below are kept by
            // position in that list.
            ASSERT_EQ (p, kernel.parameterList->registered[i]);
            ASSERT_GE (v, p->minimum) << p->identifier;
            ASSERT_LE (v, p->maximum) << p->identifier;
            if (p->unit == ParameterUnit::Integer || p->unit == ParameterUnit::Switch)
            {
                ASSERT_EQ (v, std::round (v)) << p->identifier;
            }
            if (p->unit == ParameterUnit::Switch)
            {
                ++switches;
                switchesOn += v == 1.0f ? 1 : 0;
            }
            // The place within the range, from 0 to 1, so parameters with different units can be
            // held to the same average.
            positionSum[i] += (v - p->minimum) / (p->maximum - p->minimum);
        }
    }

    EXPECT_NEAR ((double) switchesOn / switches, 0.499, 0.03);
    // Linear parameters land on average in the middle of their range, not at its top.
    for (size_t i = 0; i < positionSum.size(); ++i)
    {
        const Parameter* p = kernel.parameterList->registered[i];
        // A parameter with its own curve need not average at the middle of its plain range, and
        // switches were checked above. For an even spread, 400 runs put the average within about
        // 0.015 of 0.5 as a rule, so 0.06 leaves ample room.
        if (p->toPlain == nullptr && p->unit != ParameterUnit::Switch)
        {
            EXPECT_NEAR (positionSum[i] / runs, 0.5, 0.06) << p->identifier;
        }
    }
}
