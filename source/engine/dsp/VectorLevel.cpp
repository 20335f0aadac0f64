#include "engine/dsp/VectorLevel.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace
{
VectorLevel detectSupported() noexcept
{
#if TARVEL_VECTOR_LEVELS
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    const bool avx512 = avx2 && __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512bw")
                        && __builtin_cpu_supports ("avx512cd") && __builtin_cpu_supports ("avx512dq")
                        && __builtin_cpu_supports ("avx512vl");
    return avx512 ? VectorLevel::avx512 : (avx2 ? VectorLevel::avx2 : VectorLevel::standard);
#else
    return VectorLevel::standard;
#endif
}

VectorLevel lower (VectorLevel a, VectorLevel b) noexcept { return (int) a < (int) b ? a : b; }

// The cap the environment asks for; no cap when unset or not understood.
VectorLevel environmentCap() noexcept
{
    const char* text = std::getenv ("TARVEL_VECTOR_LEVEL");
    if (text == nullptr)
        return VectorLevel::avx512;
    for (const auto level : { VectorLevel::standard, VectorLevel::avx2, VectorLevel::avx512 })
        if (std::strcmp (text, vectorLevelName (level)) == 0)
            return level;
    return VectorLevel::avx512;
}

} // namespace

// -1 until first asked for; constant-initialised, so it is there before any static constructor.
std::atomic<int> VectorLevelDetail::activeLevel { -1 };

int VectorLevelDetail::initialLevel() noexcept
{
    using VectorLevelDetail::activeLevel;
    const int level = (int) lower (supportedVectorLevel(), environmentCap());
    int expected = -1;
    // Another thread may have set it (a cap, or the same first reading) in the meantime.
    if (! activeLevel.compare_exchange_strong (expected, level, std::memory_order_relaxed))
        return expected;
    return level;
}

namespace
{
// Read the environment when the library starts rather than on the first call, which may come
// from the audio thread.
[[maybe_unused]] const int startupLevel = (int) activeVectorLevel();
} // namespace

VectorLevel supportedVectorLevel() noexcept
{
    static const VectorLevel supported = detectSupported();
    return supported;
}

VectorLevel setVectorLevelCap (VectorLevel cap) noexcept
{
    const VectorLevel level = lower (supportedVectorLevel(), cap);
    VectorLevelDetail::activeLevel.store ((int) level, std::memory_order_relaxed);
    return level;
}

const char* vectorLevelName (VectorLevel level) noexcept
{
    switch (level)
    {
        case VectorLevel::avx512: return "avx512";
        case VectorLevel::avx2: return "avx2";
        default: return "default";
    }
}
