#include "engine/dsp/BiquadDesignBatch.h"
#include "engine/dsp/BiquadFilter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <limits>
#include <vector>

namespace
{
constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// The coefficients' bits, in the order b0, b1, b2, a1, a2.
std::vector<std::uint32_t> bitsOf (const BiquadCoefficients& c)
{
    return { std::bit_cast<std::uint32_t> (c.b0), std::bit_cast<std::uint32_t> (c.b1), std::bit_cast<std::uint32_t> (c.b2),
             std::bit_cast<std::uint32_t> (c.a1), std::bit_cast<std::uint32_t> (c.a2) };
}

std::vector<std::uint32_t> laneBits (const BiquadDesignBatch::Coefficients& c, int i)
{
    return { std::bit_cast<std::uint32_t> (c.b0[i]), std::bit_cast<std::uint32_t> (c.b1[i]), std::bit_cast<std::uint32_t> (c.b2[i]),
             std::bit_cast<std::uint32_t> (c.a1[i]), std::bit_cast<std::uint32_t> (c.a2[i]) };
}

// Every field a block step reads, as bits, with every NaN alike: the sign and payload a NaN
// gets depend on the order in which the compiler takes the operands of a product or sum.
std::vector<std::uint64_t> bitsOf (const BiquadSectionDesign& d)
{
    std::vector<std::uint64_t> bits;
    const auto add = [&bits] (const auto* values, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
        {
            const double x = (double) values[i];
            bits.push_back (x != x ? 0x7ff8000000000000ull : std::bit_cast<std::uint64_t> (x));
        }
    };
    for (const double* x : { &d.b0, &d.b1, &d.b2, &d.a1, &d.a2 })
        add (x, 1);
    add (d.fromZ1, std::size (d.fromZ1));
    add (d.fromZ2, std::size (d.fromZ2));
    add (d.floatImpulse, std::size (d.floatImpulse));
    add (d.endFromInput[0], std::size (d.endFromInput[0]));
    add (d.endFromInput[1], std::size (d.endFromInput[1]));
    add (d.endFromState, std::size (d.endFromState));
    return bits;
}

struct LaneInputs
{
    int type;
    std::vector<float> frequency, resonance, gain;
};

// Sweeps as a modulated filter makes them, edge values (limited, negative, signed zero, infinite
// frequencies; extreme resonances), mixed boost and cut, the shelves, and batches of every size.
const std::vector<LaneInputs>& laneCases()
{
    static const std::vector<LaneInputs> cases = {
        { BiquadFilterType::Bell, { 800, 850, 900, 950, 1000, 1100, 1200, 1300 }, { 3, 3, 3, 3, 3, 3, 3, 3 }, { 6, 6, 6, 6, 6, 6, 6, 6 } },
        { BiquadFilterType::Bell, { 800, 850, 900 }, { 3, 3, 3 }, { -6, -6, -6 } },
        { BiquadFilterType::Bell, { 800, 850, 900, 950 }, { 3, 3, 3, 3 }, { -6, 6, -0.0f, 0 } },
        { BiquadFilterType::LowPass, { 5000, 9000, 30000, 23520, 23519.99f, -5, -0.0f, 0 }, { 0, 1, 2, 3, 4, 5, 6, 7 }, { 0, 0, 0, 0, 0, 0, 0, 0 } },
        { BiquadFilterType::LowPass, { infinity, 1.0e-30f, 20, 7 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 } },
        { BiquadFilterType::HighPass, { 20, 40, 80, 160, 320, 640, 1280 }, { -12, -6, 0, 6, 12, 24, 48 }, { 0, 0, 0, 0, 0, 0, 0 } },
        { BiquadFilterType::BandPass, { 100, 2000, 0, -0.0f, 12000 }, { 200, -200, 1, 2, 3 }, { 0, 0, 0, 0, 0 } },
        { BiquadFilterType::Notch, { 5000, 5100 }, { 3, 3.5f }, { 0, 0 } },
        { BiquadFilterType::AllPass, { 300, 3000, 30, 20000, 1, 2, 3, 4 }, { 1, 2, 3, 4, 5, 6, 7, 8 }, { 0, 0, 0, 0, 0, 0, 0, 0 } },
        { BiquadFilterType::LowShelf, { 100, 200, 300 }, { 6, -6, 6 }, { 0, 0, 0 } },
        { BiquadFilterType::HighShelf, { 8000, 9000 }, { -3, -3 }, { 0, 0 } },
        { BiquadFilterType::Bell, { 1000, 2000, 4000, 8000, 16000, 23000, 100, 50 }, { 3, notANumber, 3, 3, 3, 3, 3, 3 }, { 6, 6, 6, 6, 6, 6, 6, 6 } },
    };
    return cases;
}
} // namespace

TEST (BiquadDesignBatch, LanesGiveTheCoefficientsOfOneDesignAtATime)
{
    for (const float rate : { 48000.0f, 44100.0f })
        for (const auto& c : laneCases())
        {
            BiquadCoefficients batch, single;
            batch.sampleRate = single.sampleRate = rate;
            const int count = (int) c.frequency.size();
            BiquadDesignBatch::Coefficients lanes;
            batch.computeLanes (c.frequency.data(), c.resonance.data(), c.gain.data(), c.type, count, lanes);
            for (int i = 0; i < count; ++i)
            {
                single.compute (c.frequency[(size_t) i], c.resonance[(size_t) i], c.gain[(size_t) i], c.type);
                EXPECT_EQ (laneBits (lanes, i), bitsOf (single)) << "type " << c.type << " lane " << i << " at " << rate;
            }
            EXPECT_EQ (bitsOf (batch), bitsOf (single)) << "type " << c.type << ": the last design is kept";
        }
}

namespace
{
// A design made in zeroed memory, so that two of them compare as whole objects, padding and all:
// a field added to the design and left out by either way of making it shows.
struct ZeroedDesign
{
    ZeroedDesign()
    {
        std::memset (storage, 0, sizeof (storage));
        design = new (storage) BiquadSectionDesign();
    }
    ~ZeroedDesign() { design->~BiquadSectionDesign(); }
    ZeroedDesign (const ZeroedDesign&) = delete;
    ZeroedDesign& operator= (const ZeroedDesign&) = delete;

    alignas (BiquadSectionDesign) unsigned char storage[sizeof (BiquadSectionDesign)];
    BiquadSectionDesign* design;
};
} // namespace

TEST (BiquadDesignBatch, LanesGiveTheBlockWeightsOfOneDesignAtATime)
{
    for (const auto& c : laneCases())
    {
        BiquadCoefficients calculator;
        calculator.sampleRate = 48000.0f;
        const int count = (int) c.frequency.size();
        BiquadDesignBatch::Coefficients lanes;
        calculator.computeLanes (c.frequency.data(), c.resonance.data(), c.gain.data(), c.type, count, lanes);
        // Non-finite coefficients as well: a design must not depend on its neighbours.
        if (count == 8)
        {
            lanes.a1[6] = notANumber;
            lanes.b2[7] = -infinity;
        }

        std::vector<ZeroedDesign> batch ((size_t) count);
        std::vector<BiquadSectionDesign*> at;
        for (auto& d : batch)
            at.push_back (d.design);
        BiquadDesignBatch::setDesigns (lanes, at.data(), count);

        for (int i = 0; i < count; ++i)
        {
            BiquadCoefficients one;
            one.b0 = lanes.b0[i];
            one.b1 = lanes.b1[i];
            one.b2 = lanes.b2[i];
            one.a1 = lanes.a1[i];
            one.a2 = lanes.a2[i];
            ZeroedDesign single;
            single.design->set (one);
            const BiquadSectionDesign& made = *batch[(size_t) i].design;
            EXPECT_EQ (bitsOf (made), bitsOf (*single.design)) << "type " << c.type << " lane " << i;
            // NaN aside (whose sign and payload may differ), the whole objects are alike.
            const auto bits = bitsOf (made);
            if (std::find (bits.begin(), bits.end(), 0x7ff8000000000000ull) == bits.end())
            {
                EXPECT_EQ (std::memcmp (&made, single.design, sizeof (BiquadSectionDesign)), 0) << "type " << c.type << " lane " << i;
            }
        }
    }
}

// A filter prepared for two channels makes a block's designs ahead, together; one prepared for
// a single channel makes them one at a time as it reaches them. Channel 0 through either must
// come out the same to the bit, over blocks of many lengths whose inputs sweep, hold still,
// repeat earlier values, turn NaN, change type, or start where the block before ended (so that
// its last design carries over while the slot it sits in gets a new one).
TEST (BiquadDesignBatch, DesigningAheadMatchesDesigningOnTheWay)
{
    const double fs = 48000.0;
    BiquadFilter ahead (BiquadFilterType::Bell, 2), onTheWay (BiquadFilterType::Bell, 2);
    ahead.prepare (2, fs);
    onTheWay.prepare (1, fs);

    int position = 0;
    float lastUpdate = 1000.0f;
    const int lengths[] = { 512, 512, 4096, 200, 64, 1000, 512, 512, 4096, 130, 512, 512, 448 };
    for (int block = 0; block < (int) std::size (lengths); ++block)
    {
        const int n = lengths[block];
        std::vector<float> frequency ((size_t) n), resonance ((size_t) n, 3.0f), gain ((size_t) n, 6.0f), x ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            const int t = position + i;
            const bool carriesOver = block % 2 == 1 && i < 64;
            frequency[(size_t) i] = carriesOver ? lastUpdate : block == 6 ? 700.0f : 300.0f + 100.0f * (float) ((t / 64 * 7) % 11);
            if (block == 3)
                gain[(size_t) i] = (t / 64) % 3 == 0 ? -6.0f : 6.0f; // boost and cut in one block
            x[(size_t) i] = (float) std::sin (0.05 * t);
        }
        if (n > 300)
        {
            gain[128] = std::numeric_limits<float>::quiet_NaN();
            frequency[256] = std::numeric_limits<float>::quiet_NaN();
        }
        const int type = block == 7 ? BiquadFilterType::LowShelf : block == 8 ? BiquadFilterType::HighPass : BiquadFilterType::Bell;
        ahead.type = onTheWay.type = type;

        const BiquadFilterParameters p { ParameterInput::fromBuffer (frequency.data()), ParameterInput::fromBuffer (resonance.data()),
                                         ParameterInput::fromBuffer (gain.data()) };
        std::vector<float> y = x;
        ahead.process (x.data(), n, 0, p);
        onTheWay.process (y.data(), n, 0, p);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (std::bit_cast<std::uint32_t> (x[(size_t) i]), std::bit_cast<std::uint32_t> (y[(size_t) i]))
                << "block " << block << " of " << n << " samples, sample " << i;
        position += n;
        lastUpdate = frequency[(size_t) ((n - 1) / 64 * 64)];
    }
}
