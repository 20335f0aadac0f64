/*
 * Each test drives two or more meters over the same input in the same irregular blocks and demands
 * that they agree. One meter takes the path under test and another serves as the reference, so no
 * expected output or level is written out by hand. Meters keep state between calls, so every
 * combination of pass and channel starts with new ones and feeds the blocks in sample order.
 * Levels are compared after each block, while outputs are collected in full and compared at the
 * end, mostly as bits.
 */
#include "engine/dsp/PeakMeter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

// The output pass writes what processClipped writes, except that every non-finite sample becomes
// 0, and measures the same levels (non-finite samples already count as silence there).
TEST (PeakMeter, FinitePassZeroesOnlyNonFiniteSamples)
{
    std::vector<float> input (1000);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 1.7f * std::sin (0.021f * (float) i);
    // With the block lengths below, this sample is a block of its own, so a block holding nothing
    // but a NaN is covered.
    input[0] = std::numeric_limits<float>::quiet_NaN();
    input[63] = -std::numeric_limits<float>::quiet_NaN();
    input[64] = std::numeric_limits<float>::infinity();
    input[500] = -std::numeric_limits<float>::infinity();
    // The largest and the smallest positive finite floats must not be mistaken for non-finite
    // samples.
    input[999] = std::numeric_limits<float>::max();
    input[998] = std::numeric_limits<float>::denorm_min();

    for (const bool clip : { true, false })
        for (const int channel : { 0, 1, 2 })
        {
            PeakMeter plain, finite;
            std::vector<float> expected (input.size()), actual (input.size());
            // Blocks grow as 1, 4, 13, 40, 121 and 364, then 457 for what is left of the 1000
            // samples. The cap uses the already advanced position, because the step's expressions
            // run from left to right.
            for (int at = 0, n = 1; at < (int) input.size(); at += n, n = std::min (n * 3 + 1, (int) input.size() - at))
            {
                plain.processClipped (input.data() + at, expected.data() + at, n, channel, clip);
                finite.processFinite (input.data() + at, actual.data() + at, n, channel, clip);
                // Both levels are checked for channel 2 as well, which has no level of its own and
                // must affect the two alike.
                for (int c = 0; c < 2; ++c)
                    ASSERT_EQ (finite.levels[c], plain.levels[c]);
            }
            for (size_t i = 0; i < input.size(); ++i)
            {
                // The test looks at what processClipped wrote, not at the input: an infinity that
                // clipping made finite is expected as that finite value.
                const float want = std::isfinite (expected[i]) ? expected[i] : 0.0f;
                // Comparing bits also tells 0 from -0, which == would let pass.
                ASSERT_EQ (std::bit_cast<std::uint32_t> (actual[i]), std::bit_cast<std::uint32_t> (want))
                    << "sample " << i << (clip ? " clipped" : " copied") << " channel " << channel;
            }
        }
}

// A call for a run of channels writes and measures what one call per channel does: each channel
// its own input, output, history and level, with the channels past the measured two still written.
TEST (PeakMeter, ChannelRunCallMatchesOneCallPerChannel)
{
    constexpr int length = 3000;
    std::vector<float> inputs[2] { std::vector<float> (length), std::vector<float> (length) };
    std::vector<float> factors (length);
    for (int i = 0; i < length; ++i)
    {
        // The factor runs from 1 to 5 on successive samples, so neighbours differ strongly, while
        // the other input changes its amplitude only every 700 samples.
        inputs[0][(size_t) i] = 1.3f * std::sin (0.019f * (float) i) * (float) (1 + i % 5);
        inputs[1][(size_t) i] = 0.4f * std::sin (0.007f * (float) i) * (float) (1 + (i / 700) % 3);
        factors[(size_t) i] = 0.25f + 0.001f * (float) (i % 900);
    }
    inputs[0][70] = std::numeric_limits<float>::quiet_NaN();
    inputs[1][2100] = -std::numeric_limits<float>::infinity();
    // One round covers 2266 samples; the second is cut short when its 1024 is capped to the 461
    // left.
    const int lengths[] = { 64, 1, 63, 128, 17, 1024, 64, 200, 5, 700 };

    enum Pass { Finite, FiniteClip, OneGain, GainPerSample };
    struct Case
    {
        Pass pass;
        int first, count;
    };
    // The last three cases leave the measured channels: 1 and 2, then 2 and 3, then -1 and 0.
    // Those without a level must still be written, and the levels of the others must come out
    // right.
    const Case cases[] = { { Finite, 0, 2 }, { FiniteClip, 0, 2 }, { OneGain, 0, 2 }, { GainPerSample, 0, 2 }, { FiniteClip, 0, 1 },
                           { GainPerSample, 1, 1 }, { FiniteClip, 1, 2 }, { OneGain, 2, 2 }, { Finite, -1, 2 } };
    for (const Case& test : cases)
    {
        PeakMeter each, together;
        std::vector<float> expected[2] { std::vector<float> (length), std::vector<float> (length) };
        std::vector<float> actual[2] { std::vector<float> (length), std::vector<float> (length) };
        for (int at = 0, b = 0; at < length; ++b)
        {
            const int n = std::min (lengths[b % 10], length - at);
            const float* blockFactors = test.pass == GainPerSample ? factors.data() + at : nullptr;
            // The arrays are indexed from the start of the run, not by channel number: with first
            // 1 and count 2, inputs[1] feeds channel 2.
            const float* in[2] = { inputs[0].data() + at, inputs[1].data() + at };
            float* out[2] = { actual[0].data() + at, actual[1].data() + at };
            if (test.pass == Finite || test.pass == FiniteClip)
                together.processFinite (in, out, test.first, test.count, n, test.pass == FiniteClip);
            else
                together.processScaled (in, out, test.first, test.count, n, blockFactors, 0.6f);
            for (int k = 0; k < test.count; ++k)
            {
                float* want = expected[k].data() + at;
                if (test.pass == Finite || test.pass == FiniteClip)
                    each.processFinite (in[k], want, n, test.first + k, test.pass == FiniteClip);
                else
                    each.processScaled (in[k], want, n, test.first + k, blockFactors, 0.6f);
            }
            // Both levels are compared even when the case leaves one or both out, so a write to
            // the wrong level shows up, in the block where it happens.
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ (std::bit_cast<std::uint32_t> (together.levels[c]), std::bit_cast<std::uint32_t> (each.levels[c]))
                    << "pass " << test.pass << " first " << test.first << " count " << test.count << " block " << b << " channel " << c;
            at += n;
        }
        for (int k = 0; k < test.count; ++k)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (std::bit_cast<std::uint32_t> (actual[k][(size_t) i]), std::bit_cast<std::uint32_t> (expected[k][(size_t) i]))
                    << "pass " << test.pass << " first " << test.first << " count " << test.count << " channel " << k << " sample " << i;
    }
}

// While nobody reads the levels the passes only write: the same output bits for every pass, the
// levels held. Measuring again starts from silence, as a new meter does, so a peak from before the
// pause is not shown.
TEST (PeakMeter, PausedMeasuringWritesTheSameOutputAndStartsAgainFromSilence)
{
    constexpr int length = 2600;
    std::vector<float> input (length), factors (length);
    for (int i = 0; i < length; ++i)
    {
        // The drop to a twentieth at sample 1000 is about 26 dB, which gives the margin of 20
        // checked after the pause its room.
        input[(size_t) i] = 1.7f * std::sin (0.023f * (float) i) * (i < 1000 ? 1.0f : 0.05f);
        factors[(size_t) i] = 0.5f + 0.0005f * (float) (i % 700);
    }
    input[333] = std::numeric_limits<float>::infinity();
    input[1500] = std::numeric_limits<float>::quiet_NaN();
    const int lengths[] = { 64, 17, 300, 1, 128, 63 };
    // Both must stay sums of the lengths above: one round is 573, and 64 + 17 + 300 more gives
    // 954. If pauseTo were not a block start, the check at that position would be skipped without
    // a failure.
    const int pauseFrom = 954, pauseTo = 1227; // block starts; the loud part ends inside the pause

    enum Pass { Finite, FiniteClip, OneGain, GainPerSample, ClipOnly };
    for (const Pass pass : { Finite, FiniteClip, OneGain, GainPerSample, ClipOnly })
    {
        PeakMeter always, paused, fresh;
        // freshOut only gives the third meter somewhere to write; it is not compared.
        std::vector<float> expected (length), actual (length), freshOut (length);
        const auto run = [&] (PeakMeter& meter, std::vector<float>& out, int at, int n)
        {
            const float* in = input.data() + at;
            float* o = out.data() + at;
            if (pass == Finite || pass == FiniteClip)
                meter.processFinite (in, o, n, 0, pass == FiniteClip);
            else if (pass == ClipOnly)
                meter.processClipped (in, o, n, 0, true);
            else
                meter.processScaled (in, o, n, 0, pass == GainPerSample ? factors.data() + at : nullptr, 0.8f);
        };
        float heldLevel = 0.0f;
        for (int at = 0, b = 0; at < length; ++b)
        {
            const int n = std::min (lengths[b % 6], length - at);
            // No call is made before the pause, so a new meter has to start out measuring. From
            // pauseTo on, true is set again before every block, and the repeats must not restart
            // the history, since fresh keeps its own.
            const bool measuring = at < pauseFrom || at >= pauseTo;
            if (measuring && ! (at < pauseFrom))
                paused.setMeasuring (true);
            else if (! measuring)
                paused.setMeasuring (false);
            run (always, expected, at, n);
            run (paused, actual, at, n);
            // Starting here with the same block cuts gives fresh exactly the samples that paused
            // has measured since the pause.
            if (at >= pauseTo)
                run (fresh, freshOut, at, n);
            // Overwritten until the pause, this ends as the level after the block from 654 to 953.
            if (at < pauseFrom)
                heldLevel = paused.levels[0];
            else if (! measuring)
                ASSERT_EQ (paused.levels[0], heldLevel) << "pass " << pass << " block " << b << ": the level holds";
            else
            {
                ASSERT_EQ (std::bit_cast<std::uint32_t> (paused.levels[0]), std::bit_cast<std::uint32_t> (fresh.levels[0]))
                    << "pass " << pass << " block " << b << ": measures what a new meter measures";
                if (at == pauseTo)
                {
                    // This shows that the match with fresh means something: the block ends at
                    // sample 1526, so the window of the unpaused meter must still reach back to
                    // the loud samples before 1000.
                    EXPECT_GT (always.levels[0], paused.levels[0] + 20.0f)
                        << "pass " << pass << ": the loud part is still in the window of a meter that never paused";
                }
            }
            at += n;
        }
        // The whole length is compared, so the blocks written during the pause and the ones on
        // either side of it are included.
        for (int i = 0; i < length; ++i)
            ASSERT_EQ (std::bit_cast<std::uint32_t> (actual[(size_t) i]), std::bit_cast<std::uint32_t> (expected[(size_t) i]))
                << "pass " << pass << " sample " << i;
    }
}
