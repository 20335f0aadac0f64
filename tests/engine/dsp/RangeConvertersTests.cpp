#include "engine/dsp/FastMath.h"
#include "engine/dsp/RangeConverters.h"
#include "engine/parameters/ParameterTypes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
double referenceNoteToHz (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }
double referenceHzToNote (double hz) { return 69.0 + 12.0 * std::log2 (hz / 440.0); }

float convert (RangeConverter converter, float minimum, float maximum, float value)
{
    converter (minimum, maximum, &value, 1);
    return value;
}
} // namespace

TEST (RangeConverters, NoteNumbersFollowTheMidiConvention)
{
    for (float note : { -24.0f, 0.0f, 21.0f, 60.0f, 69.0f, 100.0f, 127.0f, 135.0f })
        EXPECT_NEAR (noteToFrequency (note), referenceNoteToHz (note), referenceNoteToHz (note) * 2e-5) << note;
    for (float hz : { 20.0f, 100.0f, 440.0f, 1000.0f, 20000.0f })
        EXPECT_NEAR (frequencyToNote (hz), referenceHzToNote (hz), 1e-3) << hz;

    EXPECT_EQ (noteToFrequency (-1500.0f), 0.0f);
    EXPECT_EQ (noteToFrequency (-2000.0f), 0.0f);
    EXPECT_EQ (noteToFrequency (2000.0f), noteToFrequency (1499.0f));
    EXPECT_EQ (frequencyToNote (0.0f), -1500.0f);
    EXPECT_EQ (frequencyToNote (-5.0f), -1500.0f);

    std::vector<float> v { 33.0f, 69.0f, 81.0f };
    notesToFrequencies (v.data(), 3);
    EXPECT_NEAR (v[0], 55.0, 1e-3);
    EXPECT_NEAR (v[1], 440.0, 1e-2);
    EXPECT_NEAR (v[2], 880.0, 2e-2);
    frequenciesToNotes (v.data(), 3);
    EXPECT_NEAR (v[0], 33.0, 1e-3);
    EXPECT_NEAR (v[2], 81.0, 1e-3);
}

// Notes converted many at a time (eight to a vector, the rest one by one) give the bits each
// note gives converted alone, wherever it lies in the buffer; NaN and the extremes included.
TEST (RangeConverters, NotesToFrequenciesGivesTheSameBitsInAnyBatch)
{
    std::vector<float> notes;
    for (int i = 0; i < 61; ++i)
        notes.push_back (-40.0f + 3.37f * (float) i);
    notes[5] = std::numeric_limits<float>::quiet_NaN();
    notes[17] = 2000.0f;
    notes[29] = -2000.0f;

    for (const int count : { 1, 7, 8, 9, 16, 23, 61 })
        for (const int offset : { 0, 3 })
        {
            if (offset + count > (int) notes.size())
                continue;
            std::vector<float> batch (notes.begin() + offset, notes.begin() + offset + count);
            notesToFrequencies (batch.data(), count);
            for (int i = 0; i < count; ++i)
            {
                float alone = notes[(size_t) (offset + i)];
                notesToFrequencies (&alone, 1);
                ASSERT_EQ (std::bit_cast<std::uint32_t> (batch[(size_t) i]), std::bit_cast<std::uint32_t> (alone))
                    << "count " << count << " offset " << offset << " value " << i;
            }
        }
}

// Whatever the count, every note gets the bits of the scalar exp of its scaled value: the values
// after the last whole vector of eight go through a vector of their own, with idle lanes.
TEST (RangeConverters, NotesToFrequenciesMatchTheScalarExpForEveryRest)
{
    // The converter's scale into exp's argument and out of it, as the note domain defines them.
    constexpr float exponent = 0.057762265f, factor = 8.175799f;
    std::vector<float> notes;
    for (int i = 0; i < 23; ++i)
        notes.push_back (-30.0f + 7.91f * (float) i);
    notes[2] = std::numeric_limits<float>::quiet_NaN();
    notes[6] = 2000.0f;
    notes[12] = -2000.0f;
    notes[20] = std::numeric_limits<float>::infinity();

    for (int count = 1; count <= (int) notes.size(); ++count)
    {
        std::vector<float> batch (notes.begin(), notes.begin() + count);
        batch.push_back (-1.0f); // past the end: must stay as it is
        notesToFrequencies (batch.data(), count);
        for (int i = 0; i < count; ++i)
        {
            const float expected = FastMath::exp (notes[(size_t) i] * exponent) * factor;
            ASSERT_EQ (std::bit_cast<std::uint32_t> (batch[(size_t) i]), std::bit_cast<std::uint32_t> (expected))
                << "count " << count << " value " << i;
        }
        EXPECT_EQ (batch[(size_t) count], -1.0f) << "count " << count;
    }
}

TEST (RangeConverters, NoteDomainRangeIsGeometric)
{
    const double geometricMiddle = std::sqrt (20.0 * 20000.0);
    EXPECT_NEAR (convert (frequencyFromNormalised, 20, 20000, 0.5f), geometricMiddle, 0.5);
    EXPECT_NEAR (convert (frequencyFromNormalised, 20, 20000, 0.0f), 20.0, 1e-3);
    EXPECT_NEAR (convert (frequencyFromNormalised, 20, 20000, 1.0f), 20000.0, 1.0);
    EXPECT_NEAR (convert (frequencyToNormalised, 20, 20000, 1000.0f), std::log (50.0) / std::log (1000.0), 1e-4);
    EXPECT_NEAR (convert (frequencyToNormalised, 20, 20000, 5.0f), 0.0, 1e-6);       // clamped first
    EXPECT_NEAR (convert (frequencyToNormalised, 20, 20000, 30000.0f), 1.0, 1e-5);

    EXPECT_EQ (convert (frequencyFromNormalised, 20, 20000, 1.3f), convert (frequencyFromNormalised, 20, 20000, 1.0f));
    EXPECT_EQ (convert (frequencyFromNormalised, 20, 20000, -0.2f), convert (frequencyFromNormalised, 20, 20000, 0.0f));
}

TEST (RangeConverters, CubicRangeRoundTrips)
{
    EXPECT_NEAR (convert (cubicFromNormalised, 0, 16000, 0.5f), 2000.0, 1e-2);
    EXPECT_NEAR (convert (cubicToNormalised, 0, 16000, 250.0f), 0.25, 1e-6);
    EXPECT_EQ (convert (cubicFromNormalised, 0, 16000, 1.3f), 16000.0f);
    EXPECT_EQ (convert (cubicFromNormalised, 0, 16000, -0.2f), 0.0f);

    std::vector<float> v (4096);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = (float) i / 4095.0f;
    const std::vector<float> original = v;
    cubicFromNormalised (0.015625f, 40.0f, v.data(), (int) v.size());
    for (size_t i = 0; i < v.size(); i += 97)
        EXPECT_NEAR (v[i], 0.015625 + std::pow ((double) original[i], 3.0) * (40.0 - 0.015625), 1e-4);
    cubicToNormalised (0.015625f, 40.0f, v.data(), (int) v.size());
    for (size_t i = 0; i < v.size(); i += 97)
        EXPECT_NEAR (v[i], original[i], 1e-4);
}

// The one-value form must give what the buffer form gives, bit for bit, or a destination's
// normalised value would depend on whether it held still.
TEST (RangeConverters, CubicOneValueEqualsTheBufferForm)
{
    std::vector<float> values { -5.0f, 0.0f, 0.015625f, 0.02f, 0.5f, 1.0f, 2.0f, 7.25f, 39.99f, 40.0f, 41.0f, 1.0e30f };
    for (int i = 0; i < 300; ++i)
        values.push_back (0.015625f + 0.1337f * (float) i);
    std::vector<float> buffer = values;
    cubicToNormalised (0.015625f, 40.0f, buffer.data(), (int) buffer.size());
    for (size_t i = 0; i < values.size(); ++i)
        ASSERT_EQ (cubicToNormalisedValue (0.015625f, 40.0f, values[i]), buffer[i]) << values[i];
}
