#include "engine/dsp/Noise.h"

namespace QandelDSP
{
void Noise::fill (float* values, int numSamples) noexcept
{
    std::uint32_t s = state;
    for (int i = 0; i < numSamples; ++i)
    {
        values[i] = (float) ((std::int32_t) (s & 0x7FFFFFFFu) - 0x40000000) * (1.0f / 1073741824.0f);
        s = s * 435898247u + 382842987u;
    }
    state = s;
}
} // namespace QandelDSP
