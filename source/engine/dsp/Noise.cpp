#include "engine/dsp/Noise.h"
#include "engine/dsp/VectorLevel.h"

#include <cstring>

namespace QandelDSP
{
namespace
{
constexpr std::uint32_t kMultiplier = 435898247u;
constexpr std::uint32_t kIncrement = 382842987u;
constexpr int kLanes = 8;

// A step that advances the sequence by several states at once: s -> s * multiplier + increment,
// the single step composed with itself (modulo 2^32, as every step is).
struct Leap
{
    std::uint32_t multiplier = 1u, increment = 0u;
};

constexpr Leap leapOf (int steps)
{
    Leap leap;
    for (int i = 0; i < steps; ++i)
        leap = { leap.multiplier * kMultiplier, leap.increment * kMultiplier + kIncrement };
    return leap;
}

constexpr Leap kLeap = leapOf (kLanes);

[[gnu::always_inline]] inline float valueOf (std::uint32_t s) noexcept
{
    return (float) ((std::int32_t) (s & 0x7FFFFFFFu) - 0x40000000) * (1.0f / 1073741824.0f);
}

typedef std::uint32_t StateLanes __attribute__ ((vector_size (4 * kLanes)));
typedef std::int32_t IntLanes __attribute__ ((vector_size (4 * kLanes)));
typedef float ValueLanes __attribute__ ((vector_size (4 * kLanes)));

// The sequence is one long chain of multiplies; kLanes chains kLanes states apart run side by
// side instead, each leaping kLanes states per step, and give exactly the same values.
TARVEL_VECTORISED (std::uint32_t, fillFrom, (std::uint32_t s, float* values, int n), (s, values, n))
{
    int i = 0;
    if (n >= 2 * kLanes)
    {
        StateLanes lanes;
        lanes[0] = s;
        for (int j = 1; j < kLanes; ++j)
            lanes[j] = lanes[j - 1] * kMultiplier + kIncrement;
        for (; i + kLanes <= n; i += kLanes)
        {
            const IntLanes centred = (IntLanes) (lanes & 0x7FFFFFFFu) - 0x40000000;
            const ValueLanes v = __builtin_convertvector (centred, ValueLanes) * (1.0f / 1073741824.0f);
            std::memcpy (values + i, &v, sizeof v);
            lanes = lanes * kLeap.multiplier + kLeap.increment;
        }
        s = lanes[0];
    }
    for (; i < n; ++i)
    {
        values[i] = valueOf (s);
        s = s * kMultiplier + kIncrement;
    }
    return s;
}
} // namespace

void Noise::fill (float* values, int numSamples) noexcept
{
    state = fillFrom (state, values, numSamples);
}
} // namespace QandelDSP
