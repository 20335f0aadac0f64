#pragma once

#include <atomic>

// The instruction-set level the hot loops run at: the highest the processor has, unless capped.
// The cap comes from the environment variable TARVEL_VECTOR_LEVEL ("default", "avx2" or
// "avx512"), read once when the library starts, or from setVectorLevelCap (tests), so that every
// level the machine has can be run and compared, sanitizer builds included.
enum class VectorLevel : int
{
    standard = 0, // the x86-64 baseline (SSE2)
    avx2 = 1,     // AVX2 with fused multiply-adds
    avx512 = 2    // x86-64-v4: AVX-512 F, BW, CD, DQ and VL
};

// The highest level this processor runs.
VectorLevel supportedVectorLevel() noexcept;

namespace VectorLevelDetail
{
extern std::atomic<int> activeLevel; // -1 until first read
int initialLevel() noexcept;
} // namespace VectorLevelDetail

// The level in use: a relaxed atomic load, inlined into every call of a vectorised function.
inline VectorLevel activeVectorLevel() noexcept
{
    const int level = VectorLevelDetail::activeLevel.load (std::memory_order_relaxed);
    return (VectorLevel) (level >= 0 ? level : VectorLevelDetail::initialLevel());
}

// Caps the level in use (never above what the processor has) and returns the level now in use.
// Call it while no audio is processed: a block in flight may run partly at either level.
VectorLevel setVectorLevelCap (VectorLevel cap) noexcept;

// "default", "avx2", "avx512".
const char* vectorLevelName (VectorLevel level) noexcept;

// Functions whose loops are compiled once per level and picked by the level in use at each call.
// In place of
//     void f (float* x, int n) noexcept { body }
// a source file writes
//     TARVEL_VECTORISED (void, f, (float* x, int n), (x, n)) { body }
// and for a member function, declared in its class with TARVEL_VECTORISED_MEMBER_DECLARATIONS,
//     TARVEL_VECTORISED_MEMBER (void, Class, f, (float* x, int n), (x, n)) { body }
// The body is compiled into a version per level, the standard one where the target has no others.
// Each version is a function of its own: inlined into its caller, the standard version's loops
// would see the caller's locals, whose escaped addresses keep them from vectorising.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__)
    #define TARVEL_VECTOR_LEVELS 1
    #define TARVEL_TARGET_AVX2 __attribute__ ((target ("avx2")))
    #define TARVEL_TARGET_AVX512 __attribute__ ((target ("arch=x86-64-v4")))
    #define TARVEL_VECTOR_LEVEL_SWITCH(call_standard, call_avx2, call_avx512) \
        switch (activeVectorLevel())                                         \
        {                                                                    \
            case VectorLevel::avx512: return call_avx512;                    \
            case VectorLevel::avx2: return call_avx2;                        \
            default: return call_standard;                                   \
        }
    #define TARVEL_VECTORISED(result, name, params, args)                                                      \
        [[gnu::always_inline]] static inline result name##VectorBody params noexcept;                         \
        [[gnu::noinline]] static result name##Standard params noexcept { return name##VectorBody args; }      \
        TARVEL_TARGET_AVX2 static result name##Avx2 params noexcept { return name##VectorBody args; }         \
        TARVEL_TARGET_AVX512 static result name##Avx512 params noexcept { return name##VectorBody args; }     \
        result name params noexcept { TARVEL_VECTOR_LEVEL_SWITCH (name##Standard args, name##Avx2 args, name##Avx512 args) } \
        [[gnu::always_inline]] static inline result name##VectorBody params noexcept
    #define TARVEL_VECTORISED_MEMBER_DECLARATIONS(result, name, params) \
        [[gnu::always_inline]] inline result name##VectorBody params noexcept; \
        [[gnu::noinline]] result name##Standard params noexcept;               \
        TARVEL_TARGET_AVX2 result name##Avx2 params noexcept;                  \
        TARVEL_TARGET_AVX512 result name##Avx512 params noexcept;
    #define TARVEL_VECTORISED_MEMBER(result, type, name, params, args)                                         \
        result type::name##Standard params noexcept { return name##VectorBody args; }                         \
        TARVEL_TARGET_AVX2 result type::name##Avx2 params noexcept { return name##VectorBody args; }          \
        TARVEL_TARGET_AVX512 result type::name##Avx512 params noexcept { return name##VectorBody args; }      \
        result type::name params noexcept { TARVEL_VECTOR_LEVEL_SWITCH (name##Standard args, name##Avx2 args, name##Avx512 args) } \
        [[gnu::always_inline]] inline result type::name##VectorBody params noexcept
#else
    #define TARVEL_VECTOR_LEVELS 0
    #define TARVEL_VECTORISED(result, name, params, args) result name params noexcept
    #define TARVEL_VECTORISED_MEMBER_DECLARATIONS(result, name, params)
    #define TARVEL_VECTORISED_MEMBER(result, type, name, params, args) result type::name params noexcept
#endif
