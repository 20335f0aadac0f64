#include "engine/parameters/Modulation.h"
#include "engine/parameters/ParameterBufferList.h"
#include "engine/parameters/Quessel2ParameterList.h"
#include "engine/dsp/AllocationCounter.h"
#include "engine/dsp/RangeConverters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace P = Quessel2ParameterIndex;

namespace
{
constexpr int blockSize = 64;

// The product's parameters with modulation copies and one kernel-owned list per stage, bound
// the way a kernel binds them.
struct RoutingFixture : ::testing::Test
{
    Quessel2ParameterList parameters;
    ParameterBufferList buffers { P::NumParameters };
    ModulationDestinationList sequencerList { ModulatorStage::Sequencer };
    std::vector<float> scratch = std::vector<float> (4096);
    std::vector<float> source = std::vector<float> (blockSize, 0.0f);
    std::vector<float> amount = std::vector<float> (blockSize, 0.0f);

    RoutingFixture()
    {
        for (const auto& m : modulatableParameterIndices())
            buffers.entries[(size_t) m.index]->allocateCopies (1);
        sequencerList.bindToParameters (parameters, &buffers);
    }

    void setPlain (int index, float value) { parameters.getParameter (index)->value->set (value, 0); }

    // A block of the parameter's smoothed values: still, or (moving) on a ramp to the top of its
    // range that moves them through the block.
    const float* smoothedBlock (Parameter& p, bool moving)
    {
        p.value->set (p.value->get(), 0);
        parameters.fillBuffers (blockSize, &buffers);
        if (moving)
            p.value->set (p.maximum * p.scale, 3 * blockSize);
        parameters.fillBuffers (blockSize, &buffers);
        return buffers.entries[(size_t) p.index]->source;
    }

    const float* route (const char* id, float sourceValue, float amountValue)
    {
        parameters.fillBuffers (blockSize, &buffers);
        std::fill (source.begin(), source.end(), sourceValue);
        std::fill (amount.begin(), amount.end(), amountValue);
        ModulationRouting routing;
        routing.destination = position (id);
        routing.amount = amount.data();
        routing.apply (blockSize, source.data(), scratch.data(), &sequencerList);
        return buffers.getBuffer (0, parameters.findParameter (id)->index);
    }

    int position (const std::string& id) const
    {
        for (size_t i = 0; i < sequencerList.destinations.size(); ++i)
            if (sequencerList.destinations[i].parameterID == id)
                return (int) i;
        return -1;
    }
};
} // namespace

TEST (ModulationDestinationList, StagesListTheirDestinationsInOrder)
{
    const ModulationDestinationList lfo1 (ModulatorStage::Lfo1), lfo2 (ModulatorStage::Lfo2),
        envelope (ModulatorStage::EnvelopeFollower), sequencer (ModulatorStage::Sequencer);
    EXPECT_EQ (lfo1.destinations.size(), 14u);
    EXPECT_EQ (lfo2.destinations.size(), 21u);
    EXPECT_EQ (envelope.destinations.size(), 28u);
    EXPECT_EQ (sequencer.destinations.size(), 33u);

    const std::vector<std::pair<size_t, const char*>> expected {
        { 0, "None" }, { 1, "InputGain" }, { 5, "DryWet" }, { 6, "Filter1Freq" }, { 13, "Filter2Mix" }, { 14, "Lfo1FreeRate" },
        { 20, "Lfo1Amount2" }, { 21, "Lfo2FreeRate" }, { 27, "Lfo2Amount2" }, { 28, "EnvelopeFollowerGain" }, { 32, "EnvelopeFollowerAmount2" },
    };
    for (const auto& [position, id] : expected)
        EXPECT_EQ (sequencer.destinations[position].parameterID, id);
    for (const auto& entry : sequencer.destinations)
    {
        EXPECT_EQ (entry.depth, 1.0f);
        EXPECT_EQ (entry.boundParameter, nullptr);
        EXPECT_EQ (entry.bufferList, nullptr);
    }

    EXPECT_EQ (getModulationDestinationList (ModulatorStage::Lfo2), getModulationDestinationList (ModulatorStage::Lfo2));
    EXPECT_EQ (getModulationDestinationList (7), nullptr);
}

TEST_F (RoutingFixture, BindingTakesBoundsDepthAndDomain)
{
    const auto& position = sequencerList.destinations[(size_t) this->position ("WaveshaperPosition")];
    EXPECT_EQ (position.minimum, 0.0f);
    EXPECT_EQ (position.maximum, 1.0f);
    EXPECT_FLOAT_EQ (position.depth, 0.01f);
    EXPECT_FALSE (position.noteDomain);

    const auto& freq = sequencerList.destinations[(size_t) this->position ("Filter1Freq")];
    EXPECT_TRUE (freq.noteDomain);
    EXPECT_EQ (freq.toNormalised, frequencyToNormalised);
    EXPECT_EQ (freq.bufferList, &buffers);

    const auto& rate = sequencerList.destinations[(size_t) this->position ("Lfo1SyncRate")];
    EXPECT_TRUE (rate.stepped);
    EXPECT_EQ (rate.minimum, 0.015625f);
    EXPECT_EQ (rate.maximum, 128.0f);
    EXPECT_FLOAT_EQ (rate.depth, 0.2f);

    // The form a routing adds in is chosen when the destination is bound; a musical frequency
    // keeps its range's ends in note numbers.
    using Form = ModulationDestination::Form;
    const std::pair<const char*, Form> forms[] = { { "Filter1Freq", Form::Notes },  { "Filter2Freq", Form::Notes },
                                                   { "WaveshaperPosition", Form::Linear }, { "DryWet", Form::Linear },
                                                   { "Lfo1FreeRate", Form::Cubic }, { "Lfo1SyncRate", Form::General } };
    for (const auto& [id, form] : forms)
        EXPECT_EQ (sequencerList.destinations[(size_t) this->position (id)].form, form) << id;
    EXPECT_EQ (freq.noteLo, frequencyToNote (freq.minimum));
    EXPECT_EQ (freq.noteHi, frequencyToNote (freq.maximum));

    // Binding a kernel's list leaves the process-wide list untouched, so that no instance's
    // parameters are reachable from another instance.
    for (const auto& entry : getModulationDestinationList (ModulatorStage::Sequencer)->destinations)
    {
        EXPECT_EQ (entry.boundParameter, nullptr);
        EXPECT_EQ (entry.bufferList, nullptr);
    }

    ModulationDestinationList unknown;
    unknown.addDestination ("None", 1, 0, 1);
    unknown.bind (parameters.getParameter (P::DryWet), "NoSuchId");
    EXPECT_EQ (unknown.destinations[0].boundParameter, nullptr);
}

TEST_F (RoutingFixture, LinearDestinationsMoveByTheirSpanAndClamp)
{
    setPlain (P::WaveshaperPosition, 0.25f);  // the blocks see plain x scale
    const float* b = route ("WaveshaperPosition", 1.0f, 100.0f);
    EXPECT_FLOAT_EQ (b[0], 1.0f);  // 0.25 + 1, clamped to 0...1

    setPlain (P::WaveshaperPosition, 0.25f);
    b = route ("WaveshaperPosition", 0.5f, 20.0f);
    EXPECT_FLOAT_EQ (b[10], 0.35f);

    setPlain (P::DryWet, 60.0f);
    b = route ("DryWet", -1.0f, 50.0f);
    EXPECT_FLOAT_EQ (b[0], 10.0f);
    b = route ("DryWet", -1.0f, 100.0f);
    EXPECT_FLOAT_EQ (b[0], 0.0f);
}

TEST_F (RoutingFixture, SilentSourceOrAmountLeavesTheParametersOwnValue)
{
    setPlain (P::DryWet, 60.0f);
    EXPECT_FLOAT_EQ (route ("DryWet", 0.0f, 100.0f)[5], 60.0f);
    EXPECT_FLOAT_EQ (route ("DryWet", 1.0f, 0.0f)[5], 60.0f);
}

TEST_F (RoutingFixture, NoteDomainFrequencyMovesInNormalisedSpaceAndReturnsNotes)
{
    setPlain (P::Filter1Freq, frequencyToNote (100.0f));
    const float* b = route ("Filter1Freq", 1.0f, 50.0f);

    const double lo = std::log (20.0), hi = std::log (20000.0);
    const double normalised = (std::log (100.0) - lo) / (hi - lo) + 0.5;
    const double expectedHz = std::exp (lo + normalised * (hi - lo));
    const double expectedNote = 69.0 + 12.0 * std::log2 (expectedHz / 440.0);
    EXPECT_NEAR (b[0], expectedNote, 0.01);

    // Pushed below the range, the filter lands on the lowest frequency of the range (20 Hz,
    // note 15.5), not on "20" read as a note number (26 Hz).
    setPlain (P::Filter1Freq, frequencyToNote (25.0f));
    b = route ("Filter1Freq", -1.0f, 100.0f);
    EXPECT_NEAR (noteToFrequency (b[0]), 20.0, 0.01);
}

TEST_F (RoutingFixture, SyncRateMovesByWholeListPositions)
{
    const auto& values = parameters.getParameter (P::Lfo1SyncRate)->values;
    setPlain (P::Lfo1SyncRate, values[8]);  // 1/2
    const float* b = route ("Lfo1SyncRate", 0.5f, 100.0f);
    for (int i = 0; i < blockSize; ++i)
        ASSERT_EQ (b[i], values[18]) << "1/24, a quotient of the list, at " << i;

    setPlain (P::Lfo1SyncRate, values[8]);
    b = route ("Lfo1SyncRate", 1.0f, 100.0f);
    EXPECT_EQ (b[0], values[20]);  // clamped at 1/64

    setPlain (P::Lfo1SyncRate, values[8]);
    b = route ("Lfo1SyncRate", -0.05f, 100.0f);
    EXPECT_EQ (b[0], values[7]);  // one position down, 1bar
}

TEST_F (RoutingFixture, CubicRateDestinationUsesItsConverters)
{
    setPlain (P::Lfo1FreeRate, 0.015625f);
    const float* b = route ("Lfo1FreeRate", 0.5f, 100.0f);
    EXPECT_NEAR (b[0], 0.015625 + 0.125 * (40.0 - 0.015625), 1e-3);
}

// A cubic destination sums in its normalised (cube-root) domain, per sample, whether the
// destination holds still or ramps; computed here in double from the range's formulas.
TEST_F (RoutingFixture, CubicDestinationSumsInTheCubeRootDomainPerSample)
{
    const double lo = 0.015625, hi = 40.0;
    const auto reference = [&] (double value, double modulation) {
        const double normalised = std::cbrt ((std::clamp (value, lo, hi) - lo) / (hi - lo));
        const double x = std::clamp (normalised + modulation, 0.0, 1.0);
        return lo + x * x * x * (hi - lo);
    };

    for (const bool ramping : { false, true })
    {
        ParameterSmoother& smoother = *parameters.getParameter (P::Lfo1FreeRate)->value->smoother;
        smoother.setTarget (2.0f, 0, false);
        parameters.fillBuffers (blockSize, &buffers);
        if (ramping)
            smoother.setTarget (12.0f, 200, false);
        parameters.fillBuffers (blockSize, &buffers);
        std::vector<float> before (buffers.readBuffer (0, P::Lfo1FreeRate), buffers.readBuffer (0, P::Lfo1FreeRate) + blockSize);

        for (int i = 0; i < blockSize; ++i)
        {
            source[(size_t) i] = std::sin (0.2f * (float) i);
            amount[(size_t) i] = 100.0f - 3.0f * (float) i;
        }
        ModulationRouting routing;
        routing.destination = position ("Lfo1FreeRate");
        routing.amount = amount.data();
        routing.apply (blockSize, source.data(), scratch.data(), &sequencerList);
        const float* b = buffers.readBuffer (0, P::Lfo1FreeRate);

        EXPECT_EQ (before.front() != before.back(), ramping);
        for (int i = 0; i < blockSize; ++i)
        {
            const double expected = reference (before[(size_t) i], 0.01 * source[(size_t) i] * amount[(size_t) i]);
            ASSERT_NEAR (b[i], expected, 1e-4 * std::max (1.0, expected)) << "ramping " << ramping << " sample " << i;
        }
    }
}

// One routing object over several blocks: a destination that holds still and then moves to
// another still value must follow each value.
TEST_F (RoutingFixture, CubicDestinationFollowsItsValueFromBlockToBlock)
{
    const double lo = 0.015625, hi = 40.0;
    ModulationRouting routing;
    routing.destination = position ("Lfo1FreeRate");
    routing.amount = amount.data();
    std::fill (source.begin(), source.end(), 0.25f);
    std::fill (amount.begin(), amount.end(), 40.0f);

    for (const float value : { 2.0f, 2.0f, 5.0f, 5.0f, 0.5f })
    {
        parameters.getParameter (P::Lfo1FreeRate)->value->smoother->setTarget (value, 0, false);
        parameters.fillBuffers (blockSize, &buffers);
        routing.apply (blockSize, source.data(), scratch.data(), &sequencerList);
        const double x = std::clamp (std::cbrt ((value - lo) / (hi - lo)) + 0.01 * 0.25 * 40.0, 0.0, 1.0);
        const double expected = lo + x * x * x * (hi - lo);
        EXPECT_NEAR (buffers.readBuffer (0, P::Lfo1FreeRate)[blockSize - 1], expected, 1e-4 * expected) << value;
    }
}

TEST (ModulationHelpers, ConstantZeroAndModulatableTable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const struct
    {
        std::vector<float> values;
        bool constant;
    } cases[] = {
        { { 0, 0, 0 }, true },
        { { 0, 0, 0.1f }, false },
        { { 0.1f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }, false },
        { { 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3 }, false },
        { { 2, 2, 2 }, true },
        { { 0, -0.0f, 0 }, true },
        { { 0, nan, 0 }, true }, // a minimum or maximum passes a later NaN over
        { { nan, 0, 0 }, false },
        { { 0 }, true },
        // The same inside whole vectors, not only in a short block's tail.
        { { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nan, 0, 0, 0, 0, 0, 0, -0.0f, 0, 0 }, true },
        { { 3, 3, 3, 3, 3, 3, 3, 3, 3, nan, 3, 3, 3, 3, 3, 3, 3, 3, nan, 3 }, true },
        { { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, infinity, 0, 0, 0, 0, 0, 0, 0, 0 }, false },
        { { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -infinity, 0, 0, 0, 0, 0, 0 }, false },
        { { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1e-30f, 0, 0, 0, 0 }, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isConstantZero (c.values.data(), (int) c.values.size()), c.constant) << c.values.size();

    const auto& table = modulatableParameterIndices();
    ASSERT_EQ (table.size(), 34u);
    EXPECT_EQ (table.front().index, 1);
    EXPECT_EQ (table[4].index, 0);
    EXPECT_EQ (table[27].index, 54);
    EXPECT_EQ (table[27].flag, 0);
    EXPECT_EQ (table.back().index, 103);
    EXPECT_EQ (table.back().flag, 1);
}

// Per-sample modulation of destinations that move themselves (a ramp) or hold still, through the
// note-domain and the cubic converters, against double-precision references of the mapping.
TEST_F (RoutingFixture, MovingAndStillDestinationsFollowTheMappingPerSample)
{
    const auto noteToHz = [] (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); };
    const auto hzToNote = [] (double hz) { return 69.0 + 12.0 * std::log2 (hz / 440.0); };

    for (const bool moving : { true, false })
    {
        // Filter1Freq: normalised position in log-frequency between 20 Hz and 20 kHz.
        parameters.fillBuffers (blockSize, &buffers);
        const auto& freq = sequencerList.destinations[(size_t) position ("Filter1Freq")];
        float* b = buffers.getBuffer (0, parameters.findParameter ("Filter1Freq")->index);
        std::vector<float> start (blockSize);
        for (int i = 0; i < blockSize; ++i)
        {
            start[(size_t) i] = moving ? 10.0f + 1.7f * (float) i : 60.0f; // from below the range to above it
            b[i] = start[(size_t) i];
            source[(size_t) i] = (float) std::sin (0.3 * i);
            amount[(size_t) i] = 40.0f + (float) i;
        }
        ModulationRouting routing;
        routing.destination = position ("Filter1Freq");
        routing.amount = amount.data();
        routing.apply (blockSize, source.data(), scratch.data(), &sequencerList);

        const double lo = hzToNote (freq.minimum), hi = hzToNote (freq.maximum);
        for (int i = 0; i < blockSize; ++i)
        {
            const double hz = std::clamp (noteToHz (start[(size_t) i]), (double) freq.minimum, (double) freq.maximum);
            const double x = std::clamp ((hzToNote (hz) - lo) / (hi - lo) + source[(size_t) i] * 0.01 * amount[(size_t) i], 0.0, 1.0);
            ASSERT_NEAR (b[i], lo + x * (hi - lo), 2.0e-3) << (moving ? "moving " : "still ") << i;
        }

        // Lfo1FreeRate: cubic mapping between its bounds.
        parameters.fillBuffers (blockSize, &buffers);
        const auto& rate = sequencerList.destinations[(size_t) position ("Lfo1FreeRate")];
        b = buffers.getBuffer (0, parameters.findParameter ("Lfo1FreeRate")->index);
        for (int i = 0; i < blockSize; ++i)
        {
            start[(size_t) i] = moving ? 0.01f + 0.7f * (float) i : 3.0f;
            b[i] = start[(size_t) i];
        }
        routing.destination = position ("Lfo1FreeRate");
        routing.apply (blockSize, source.data(), scratch.data(), &sequencerList);
        const double span = (double) rate.maximum - rate.minimum;
        for (int i = 0; i < blockSize; ++i)
        {
            const double v = std::clamp ((double) start[(size_t) i], (double) rate.minimum, (double) rate.maximum);
            const double x = std::clamp (std::cbrt ((v - rate.minimum) / span) + source[(size_t) i] * 0.01 * amount[(size_t) i], 0.0, 1.0);
            ASSERT_NEAR (b[i], rate.minimum + x * x * x * span, 1.0e-4 * span) << (moving ? "moving " : "still ") << i;
        }
    }
}

// Linear destinations per sample: each moves by source x amount % of its span, clamped to its
// bounds, from values inside, at and beyond the bounds, against a double-precision reference.
TEST_F (RoutingFixture, LinearDestinationsFollowTheSumPerSample)
{
    for (const char* id : { "DryWet", "WaveshaperPosition", "OutputGain", "WaveshaperFold" })
    {
        parameters.fillBuffers (blockSize, &buffers);
        const auto& entry = sequencerList.destinations[(size_t) position (id)];
        ASSERT_EQ (entry.toNormalised, nullptr) << id;
        ASSERT_FALSE (entry.stepped || entry.noteDomain) << id;

        float* b = buffers.getBuffer (0, parameters.findParameter (id)->index);
        const double lo = entry.minimum, hi = entry.maximum, span = hi - lo;
        std::vector<float> start (blockSize);
        for (int i = 0; i < blockSize; ++i)
        {
            start[(size_t) i] = (float) (lo - 0.2 * span + 1.4 * span * i / (blockSize - 1));
            b[i] = start[(size_t) i];
            source[(size_t) i] = (float) std::sin (0.37 * i);
            amount[(size_t) i] = -100.0f + 200.0f * (float) ((i * 7) % blockSize) / (float) blockSize;
        }
        ModulationRouting routing;
        routing.destination = position (id);
        routing.amount = amount.data();
        routing.apply (blockSize, source.data(), scratch.data(), &sequencerList);

        for (int i = 0; i < blockSize; ++i)
        {
            const double expected = std::clamp ((double) start[(size_t) i] + source[(size_t) i] * 0.01 * amount[(size_t) i] * span, lo, hi);
            ASSERT_NEAR (b[i], expected, 1.0e-6 * std::max (1.0, std::abs (expected))) << id << " sample " << i;
        }
    }
}

TEST_F (RoutingFixture, RoutingAndSmoothingAllocateNothing)
{
    for (auto* p : parameters.registered)
        p->value->set (p->maximum, 500);
    const float* first = route ("Filter1Freq", 0.3f, 40.0f);
    ASSERT_NE (first, nullptr);

    std::vector<ModulationRouting> routings;
    for (const char* id : { "Filter1Freq", "Lfo1SyncRate", "Lfo1FreeRate", "DryWet", "WaveshaperPosition" })
    {
        ModulationRouting routing;
        routing.destination = position (id);
        routing.amount = amount.data();
        routings.push_back (routing);
    }
    std::fill (source.begin(), source.end(), 0.5f);
    std::fill (amount.begin(), amount.end(), 60.0f);

    ScopedAllocationCounter counter;
    for (int block = 0; block < 4; ++block)
    {
        parameters.fillBuffers (blockSize, &buffers);
        for (const auto& routing : routings)
            routing.apply (blockSize, source.data(), scratch.data(), &sequencerList);
    }
    EXPECT_EQ (counter.count(), 0);
}

// The first routing of a block into a parameter reads its smoothed values and writes its copy in
// one pass; a routing into a copy already filled works in place. Both give the same bits, for
// every kind of destination, and a routing that moves between destinations (its kept conversions
// included) gives what a new one gives.
TEST_F (RoutingFixture, FirstRoutingFromSourceEqualsRoutingInPlace)
{
    ModulationRouting travelling;
    for (const char* id : { "Filter1Freq", "Filter2Freq", "DryWet", "InputGain", "Lfo1FreeRate", "Lfo1SyncRate", "Filter1Res", "Lfo1TimeShape" })
        for (const bool moving : { true, false })
        {
            Parameter& p = *parameters.findParameter (id);
            const int index = p.index;
            const float* smoothed = smoothedBlock (p, moving);
            ASSERT_NE (smoothed, nullptr) << id;
            ASSERT_EQ (smoothed[0] != smoothed[blockSize - 1], moving) << id;
            const std::vector<float> before (smoothed, smoothed + blockSize);

            for (int i = 0; i < blockSize; ++i)
            {
                source[(size_t) i] = (float) std::sin (0.29 * i);
                amount[(size_t) i] = 35.0f + (float) i;
            }
            ModulationRouting fresh;
            fresh.destination = travelling.destination = position (id);
            fresh.amount = travelling.amount = amount.data();

            fresh.apply (blockSize, source.data(), scratch.data(), &sequencerList);
            const float* routed = buffers.readBuffer (0, index);
            ASSERT_NE (routed, smoothed) << id << ": the routing must write the copy";
            const std::vector<float> fromSource (routed, routed + blockSize);
            EXPECT_TRUE (std::equal (before.begin(), before.end(), smoothed)) << id << ": the smoothed values must stay as they were";

            // The same block again, this time with the copy filled first.
            buffers.entries[(size_t) index]->copied[0] = false;
            float* b = buffers.getBuffer (0, index);
            travelling.apply (blockSize, source.data(), scratch.data(), &sequencerList);
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (std::bit_cast<std::uint32_t> (b[i]), std::bit_cast<std::uint32_t> (fromSource[(size_t) i]))
                    << id << (moving ? " moving" : " still") << " sample " << i;
        }
}

// An amount known to hold one value is not read per sample: every kind of destination, still or moving,
// routed from its smoothed values or in place, gets the bits it gets with the amount read per
// sample; and a held amount of zero (either sign) leaves the parameter as it was.
TEST_F (RoutingFixture, HeldAmountGivesThePerSampleBits)
{
    struct Case
    {
        float amount;
        bool inPlace;
    };
    const Case cases[] = { { 35.0f, false }, { 35.0f, true }, { -80.0f, false }, { -80.0f, true }, { 100.0f, true }, { 0.0f, false }, { -0.0f, true } };
    for (const char* id : { "Filter1Freq", "DryWet", "InputGain", "Lfo1FreeRate", "Lfo1SyncRate", "Filter1Res", "Lfo1TimeShape" })
        for (const bool moving : { true, false })
            for (const Case& c : cases)
            {
                Parameter& p = *parameters.findParameter (id);
                const int index = p.index;
                const float* smoothed = smoothedBlock (p, moving);
                const std::vector<float> before (smoothed, smoothed + blockSize);
                for (int i = 0; i < blockSize; ++i)
                    source[(size_t) i] = (float) std::sin (0.37 * i + 0.2);
                std::fill (amount.begin(), amount.end(), c.amount);

                std::vector<float> results[2];
                for (const bool held : { false, true })
                {
                    ParameterBuffer& entry = *buffers.entries[(size_t) index];
                    entry.copied[0] = false;
                    if (c.inPlace)
                        buffers.getBuffer (0, index);
                    ModulationRouting routing;
                    routing.destination = position (id);
                    routing.amount = amount.data();
                    // A held amount is taken from the routing: its buffer is not read.
                    std::fill (amount.begin(), amount.end(), held ? std::numeric_limits<float>::quiet_NaN() : c.amount);
                    routing.amountHolds = held;
                    routing.heldAmount = c.amount;
                    routing.apply (blockSize, source.data(), scratch.data(), &sequencerList);
                    const float* routed = buffers.readBuffer (0, index);
                    results[held ? 1 : 0].assign (routed, routed + blockSize);
                }
                for (int i = 0; i < blockSize; ++i)
                {
                    ASSERT_EQ (std::bit_cast<std::uint32_t> (results[1][(size_t) i]), std::bit_cast<std::uint32_t> (results[0][(size_t) i]))
                        << id << (moving ? " moving" : " still") << " amount " << c.amount << (c.inPlace ? " in place" : "") << " sample " << i;
                    if (c.amount == 0.0f)
                    {
                        ASSERT_EQ (results[1][(size_t) i], before[(size_t) i]) << id << " sample " << i;
                    }
                }
                // The source swings both ways, so some sample moves away from any one end of the range.
                if (c.amount != 0.0f && ! moving)
                {
                    EXPECT_FALSE (std::equal (before.begin(), before.end(), results[1].begin()))
                        << id << " amount " << c.amount << ": a held amount must still move the parameter";
                }
            }
}

// The one-pass forms (musical frequencies in note numbers, linear and cubic destinations) against
// the general passes, for destinations that move or hold still, routed from the smoothed values or
// in place, with the amount read per sample or held: the linear and cubic forms give the general
// path's bits; the note form, which skips the round trip through Hz, stays within its rounding.
TEST_F (RoutingFixture, OnePassFormsMatchTheGeneralPath)
{
    struct Kind
    {
        const char* id;
        float tolerance; // in the destination's units; 0 asks for the same bits
    };
    const Kind kinds[] = { { "Filter1Freq", 2.0e-3f }, { "Filter2Freq", 2.0e-3f }, { "DryWet", 0.0f }, { "InputGain", 0.0f },
                           { "WaveshaperFold", 0.0f }, { "Lfo1FreeRate", 0.0f }, { "Lfo1Smooth", 0.0f } };
    for (const Kind& kind : kinds)
        for (const bool moving : { true, false })
            for (const bool inPlace : { false, true })
                for (const bool held : { false, true })
                {
                    Parameter& p = *parameters.findParameter (kind.id);
                    const int index = p.index;
                    for (int i = 0; i < blockSize; ++i)
                        source[(size_t) i] = (float) std::sin (0.41 * i + 0.3);
                    // Large enough that some samples reach each end of the range.
                    for (int i = 0; i < blockSize; ++i)
                        amount[(size_t) i] = held ? 70.0f : 20.0f + 1.5f * (float) i;

                    std::vector<float> results[2];
                    for (const bool general : { false, true })
                    {
                        // Ramps from low in the range to high in it (a musical frequency's range
                        // in note numbers, as its buffers hold it).
                        const bool notes = kind.tolerance > 0.0f;
                        const float lo = notes ? frequencyToNote (p.minimum) : p.minimum * p.scale;
                        const float hi = notes ? frequencyToNote (p.maximum) : p.maximum * p.scale;
                        p.value->set (lo + 0.2f * (hi - lo), 0);
                        parameters.fillBuffers (blockSize, &buffers);
                        if (moving)
                            p.value->set (lo + 0.9f * (hi - lo), blockSize);
                        parameters.fillBuffers (blockSize, &buffers);
                        ParameterBuffer& entry = *buffers.entries[(size_t) index];
                        entry.copied[0] = false;
                        if (inPlace)
                            buffers.getBuffer (0, index);
                        ModulationRouting routing;
                        routing.destination = position (kind.id);
                        routing.amount = amount.data();
                        routing.amountHolds = held;
                        routing.heldAmount = amount[0];
                        if (general)
                            routing.applyGeneral (blockSize, source.data(), scratch.data(), &sequencerList);
                        else
                            routing.apply (blockSize, source.data(), scratch.data(), &sequencerList);
                        const float* routed = buffers.readBuffer (0, index);
                        results[general ? 1 : 0].assign (routed, routed + blockSize);
                    }
                    ASSERT_NE (results[0].front(), results[0].back()) << kind.id << ": the routing must move the parameter";
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const auto where = ::testing::Message() << kind.id << (moving ? " moving" : " still") << (inPlace ? " in place" : "")
                                                                << (held ? " held" : "") << " sample " << i;
                        if (kind.tolerance == 0.0f)
                            ASSERT_EQ (std::bit_cast<std::uint32_t> (results[0][(size_t) i]), std::bit_cast<std::uint32_t> (results[1][(size_t) i]))
                                << where << ": " << results[0][(size_t) i] << " vs " << results[1][(size_t) i];
                        else
                            ASSERT_NEAR (results[0][(size_t) i], results[1][(size_t) i], kind.tolerance) << where;
                    }
                }
}

// What a routing works out from its settings is kept between blocks, so a setting that changes
// must reach the next block: a new destination (the old one then holds its own values), a list
// bound to another instance's buffers, and destination 0.
TEST_F (RoutingFixture, ChangedSettingsTakeEffectInTheNextBlock)
{
    ParameterBufferList otherBuffers { P::NumParameters };
    for (const auto& m : modulatableParameterIndices())
        otherBuffers.entries[(size_t) m.index]->allocateCopies (1);
    setPlain (P::DryWet, 60.0f);
    setPlain (P::InputGain, 0.0f);
    std::fill (source.begin(), source.end(), 0.5f);
    std::fill (amount.begin(), amount.end(), 40.0f);

    ModulationRouting routing;
    routing.amount = amount.data();
    // Each block begins in both lists, so that no copy stays filled from an earlier block.
    const auto block = [&] (ParameterBufferList& into)
    {
        parameters.fillBuffers (blockSize, &into == &buffers ? &otherBuffers : &buffers);
        parameters.fillBuffers (blockSize, &into);
        routing.apply (blockSize, source.data(), scratch.data(), &sequencerList);
    };
    const auto movedIn = [&] (ParameterBufferList& in, int index)
    {
        const float* read = in.readBuffer (0, index);
        return read != in.entries[(size_t) index]->source && read[0] != in.entries[(size_t) index]->source[0];
    };

    struct Step
    {
        const char* what;
        std::function<void()> change;
        ParameterBufferList* into;
        int moved; // the parameter the block's routing moves, or -1
    };
    const Step steps[] = {
        { "first block", [&] { routing.destination = position ("DryWet"); }, &buffers, P::DryWet },
        { "same settings", [] {}, &buffers, P::DryWet },
        { "new destination", [&] { routing.destination = position ("InputGain"); }, &buffers, P::InputGain },
        { "list bound to other buffers", [&] { sequencerList.bindToParameters (parameters, &otherBuffers); }, &otherBuffers, P::InputGain },
        { "destination back", [&] { routing.destination = position ("DryWet"); }, &otherBuffers, P::DryWet },
        { "list bound back", [&] { sequencerList.bindToParameters (parameters, &buffers); }, &buffers, P::DryWet },
        { "no destination", [&] { routing.destination = 0; }, &buffers, -1 },
    };
    for (const Step& step : steps)
    {
        step.change();
        block (*step.into);
        for (ParameterBufferList* in : { &buffers, &otherBuffers })
            for (const int index : { (int) P::DryWet, (int) P::InputGain })
                EXPECT_EQ (in == step.into && index == step.moved, movedIn (*in, index))
                    << step.what << ": parameter " << index << (in == &otherBuffers ? " in the other buffers" : "");
    }
}

// A modulator's routings through one call, each amount read from its parameter's block buffer,
// give the bits that each routing applied on its own gives, with that buffer as its amount (held
// when the buffer is the smoother's own holding one value). Two routings into one destination
// add up in order; a routing without a destination is passed over; a silent output moves nothing.
TEST (ModulationRouting, EachRoutingOfAModulatorGivesWhatApplyGives)
{
    // One instance: parameters, buffers and a bound list.
    struct Instance
    {
        Quessel2ParameterList parameters;
        ParameterBufferList buffers { P::NumParameters };
        ModulationDestinationList list { ModulatorStage::Sequencer };
        Instance()
        {
            for (const auto& m : modulatableParameterIndices())
                buffers.entries[(size_t) m.index]->allocateCopies (1);
            list.bindToParameters (parameters, &buffers);
        }
        int position (const char* id) const
        {
            for (size_t i = 0; i < list.destinations.size(); ++i)
                if (list.destinations[i].parameterID == id)
                    return (int) i;
            return -1;
        }
    };
    struct Case
    {
        const char* what;
        const char* destinations[2];
        bool amountsRamp; // the amounts ramp through the block rather than hold
        bool silent;
        // The output holds one value (0 when silent), and applyEach is told so.
        bool held = false;
    };
    const Case cases[] = {
        { "two destinations", { "DryWet", "Filter1Freq" }, false, false },
        { "two destinations, ramping amounts", { "WaveshaperPosition", "Lfo1FreeRate" }, true, false },
        { "one destination twice", { "Filter2Freq", "Filter2Freq" }, false, false },
        { "one destination twice, ramping amounts", { "InputGain", "InputGain" }, true, false },
        { "first without destination", { "None", "Lfo1SyncRate" }, false, false },
        { "silent output", { "DryWet", "OutputGain" }, false, true },
        { "silent output, told it holds", { "DryWet", "OutputGain" }, false, true, true },
        { "held output, told it holds", { "DryWet", "Filter1Freq" }, true, false, true },
    };
    const int amountIndices[2] = { P::SequencerAmount1, P::SequencerAmount2 };
    std::vector<float> source (blockSize), scratch (4096);
    for (const Case& c : cases)
    {
        for (int i = 0; i < blockSize; ++i)
            source[(size_t) i] = c.silent ? 0.0f : c.held ? 0.4f : (float) std::sin (0.23 * i + 0.4);

        Instance each, alone;
        std::vector<float> results[2][2];
        for (Instance* instance : { &each, &alone })
        {
            auto& p = instance->parameters;
            p.getParameter (P::SequencerAmount1)->value->set (35.0f, 0);
            p.getParameter (P::SequencerAmount2)->value->set (-60.0f, 0);
            p.fillBuffers (blockSize, &instance->buffers);
            if (c.amountsRamp)
            {
                p.getParameter (P::SequencerAmount1)->value->set (90.0f, 2 * blockSize);
                p.getParameter (P::SequencerAmount2)->value->set (10.0f, 2 * blockSize);
            }
            p.fillBuffers (blockSize, &instance->buffers);

            ModulationRouting routings[2];
            for (int r = 0; r < 2; ++r)
                routings[r].destination = std::max (0, instance->position (c.destinations[r]));
            if (instance == &each)
            {
                ModulationRouting::applyEach (routings, amountIndices, 2, blockSize, source.data(), scratch.data(), &instance->list,
                                              instance->buffers, c.held);
            }
            else
            {
                for (int r = 0; r < 2; ++r)
                {
                    const ParameterBuffer& amountEntry = *instance->buffers.entries[(size_t) amountIndices[r]];
                    routings[r].amount = amountEntry.read;
                    routings[r].amountHolds = amountEntry.steady && amountEntry.read == amountEntry.source;
                    routings[r].heldAmount = amountEntry.steadyValue;
                    ASSERT_EQ (routings[r].amountHolds, ! c.amountsRamp) << c.what;
                    routings[r].apply (blockSize, source.data(), scratch.data(), &instance->list);
                }
            }
            for (int r = 0; r < 2; ++r)
                if (routings[r].destination != 0)
                {
                    const int index = p.findParameter (c.destinations[r])->index;
                    const float* read = instance->buffers.readBuffer (0, index);
                    EXPECT_EQ (read == instance->buffers.entries[(size_t) index]->source, c.silent) << c.what << ": routing " << r;
                    results[instance == &each ? 0 : 1][r].assign (read, read + blockSize);
                }
        }
        for (int r = 0; r < 2; ++r)
        {
            ASSERT_EQ (results[0][r].size(), results[1][r].size()) << c.what;
            for (size_t i = 0; i < results[0][r].size(); ++i)
                ASSERT_EQ (std::bit_cast<std::uint32_t> (results[0][r][i]), std::bit_cast<std::uint32_t> (results[1][r][i]))
                    << c.what << ": routing " << r << " sample " << i;
        }
    }
}
