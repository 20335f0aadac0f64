#include "engine/dsp/TableWaveshaperLanes.h"
#include "engine/dsp/VectorLevel.h"

#include <cstdint>
#include <limits>

#if defined(__GNUC__) && defined(__x86_64__)
    #include "engine/dsp/X86Intrinsics.h"

namespace
{
using TableShaperVectors::Frames;

// Frames are 2048 samples: the first sample of frame a is a << 11.
constexpr int frameShift = 11;
static_assert ((std::uint64_t) 1 << frameShift == TableWaveshaper::frameSize);

    #define TARVEL_AVX2 [[gnu::always_inline]] __attribute__ ((target ("avx2"))) static
    #define TARVEL_AVX512 [[gnu::always_inline]] __attribute__ ((target ("avx2,avx512f"))) static

// The pairs (table[at], table[at + 1]) of lanes a and b (a's in the low half), each read as one
// 64-bit load. The wide versions read their pairs this way rather than with gather instructions:
// the whole kernel ran about 3 % faster in 512-sample blocks with AVX-512 and with AVX2
// (KernelBench), the gathers' many micro-operations holding up the rest of the block. The
// indices leave their register through the stack; the compiler takes some out with extractions,
// which ran faster than forcing every one through memory.
[[gnu::always_inline]] __attribute__ ((target ("avx2"))) inline __m128 pairsOf (const float* table, const std::uint32_t* lane, int a,
                                                                                  int b) noexcept
{
    const __m128 low = _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (table + lane[a])));
    return _mm_loadh_pi (low, reinterpret_cast<const __m64*> (table + lane[b]));
}

[[gnu::always_inline]] __attribute__ ((target ("avx2"))) inline __m256 joined (__m128 low, __m128 high) noexcept
{
    return _mm256_insertf128_ps (_mm256_castps128_ps256 (low), high, 1);
}

// Eight lanes with AVX2. A lane mask is a vector with every bit of a lane set or clear.
struct Avx2Lanes
{
    static constexpr int width = 8;
    // Runs of up to four groups inside the frames are read together (see shapeInside).
    static constexpr int mostGroups = 4;
    using Floats = __m256;
    using Ints = __m256i;
    using Mask = __m256i;

    TARVEL_AVX2 Floats load (const float* p) noexcept { return _mm256_loadu_ps (p); }
    TARVEL_AVX2 void store (float* p, Floats x) noexcept { _mm256_storeu_ps (p, x); }
    TARVEL_AVX2 Floats splat (float x) noexcept { return _mm256_set1_ps (x); }
    TARVEL_AVX2 Ints splatInt (int x) noexcept { return _mm256_set1_epi32 (x); }
    TARVEL_AVX2 Floats zero() noexcept { return _mm256_setzero_ps(); }
    TARVEL_AVX2 Floats add (Floats a, Floats b) noexcept { return _mm256_add_ps (a, b); }
    TARVEL_AVX2 Floats sub (Floats a, Floats b) noexcept { return _mm256_sub_ps (a, b); }
    TARVEL_AVX2 Floats mul (Floats a, Floats b) noexcept { return _mm256_mul_ps (a, b); }
    TARVEL_AVX2 Floats div (Floats a, Floats b) noexcept { return _mm256_div_ps (a, b); }
    TARVEL_AVX2 Floats min (Floats a, Floats b) noexcept { return _mm256_min_ps (a, b); }
    TARVEL_AVX2 Floats max (Floats a, Floats b) noexcept { return _mm256_max_ps (a, b); }
    TARVEL_AVX2 Floats magnitude (Floats x) noexcept { return _mm256_and_ps (x, _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff))); }
    TARVEL_AVX2 Ints truncated (Floats x) noexcept { return _mm256_cvttps_epi32 (x); }
    TARVEL_AVX2 Floats toFloats (Ints x) noexcept { return _mm256_cvtepi32_ps (x); }
    TARVEL_AVX2 Ints addInts (Ints a, Ints b) noexcept { return _mm256_add_epi32 (a, b); }
    TARVEL_AVX2 Ints framesStart (Ints frame) noexcept { return _mm256_slli_epi32 (frame, frameShift); }

    TARVEL_AVX2 Mask atMost (Floats a, Floats b) noexcept { return _mm256_castps_si256 (_mm256_cmp_ps (a, b, _CMP_LE_OQ)); }
    TARVEL_AVX2 Mask below (Floats a, Floats b) noexcept { return _mm256_castps_si256 (_mm256_cmp_ps (a, b, _CMP_LT_OQ)); }
    TARVEL_AVX2 Mask atLeast (Floats a, Floats b) noexcept { return _mm256_castps_si256 (_mm256_cmp_ps (a, b, _CMP_GE_OQ)); }
    TARVEL_AVX2 Mask greaterInts (Ints a, Ints b) noexcept { return _mm256_cmpgt_epi32 (a, b); }
    TARVEL_AVX2 Mask both (Mask a, Mask b) noexcept { return _mm256_and_si256 (a, b); }
    TARVEL_AVX2 bool all (Mask m) noexcept { return _mm256_movemask_ps (_mm256_castsi256_ps (m)) == 0xff; }
    TARVEL_AVX2 bool none (Mask m) noexcept { return _mm256_testz_si256 (m, m) != 0; }
    // x where the mask is set, +0 elsewhere.
    TARVEL_AVX2 Floats keep (Mask m, Floats x) noexcept { return _mm256_and_ps (x, _mm256_castsi256_ps (m)); }
    // a + b where the mask is set, a elsewhere.
    TARVEL_AVX2 Ints addWhere (Mask m, Ints a, Ints b) noexcept { return _mm256_add_epi32 (a, _mm256_and_si256 (m, b)); }

    // The pairs (table[at], table[at + 1]) of the eight lanes, split into the lanes' first and
    // second samples: lanes 0, 1, 4, 5 go to one vector and 2, 3, 6, 7 to the other, so that the
    // in-lane shuffles that split the pairs give samples 0...7 in order.
    TARVEL_AVX2 void readPairs (const float* table, Ints at, Floats& first, Floats& second) noexcept
    {
        alignas (32) std::uint32_t lane[8];
        _mm256_store_si256 (reinterpret_cast<__m256i*> (lane), at);
        const __m256 low = joined (pairsOf (table, lane, 0, 1), pairsOf (table, lane, 4, 5));
        const __m256 high = joined (pairsOf (table, lane, 2, 3), pairsOf (table, lane, 6, 7));
        first = _mm256_shuffle_ps (low, high, _MM_SHUFFLE (2, 0, 2, 0));
        second = _mm256_shuffle_ps (low, high, _MM_SHUFFLE (3, 1, 3, 1));
    }
};

// Sixteen lanes with AVX-512: half the vector work per sample of Avx2Lanes. A lane mask is a mask
// register.
struct Avx512Lanes
{
    static constexpr int width = 16;
    static constexpr int mostGroups = 4;
    using Floats = __m512;
    using Ints = __m512i;
    using Mask = __mmask16;

    TARVEL_AVX512 Floats load (const float* p) noexcept { return _mm512_loadu_ps (p); }
    TARVEL_AVX512 void store (float* p, Floats x) noexcept { _mm512_storeu_ps (p, x); }
    TARVEL_AVX512 Floats splat (float x) noexcept { return _mm512_set1_ps (x); }
    TARVEL_AVX512 Ints splatInt (int x) noexcept { return _mm512_set1_epi32 (x); }
    TARVEL_AVX512 Floats zero() noexcept { return _mm512_setzero_ps(); }
    TARVEL_AVX512 Floats add (Floats a, Floats b) noexcept { return _mm512_add_ps (a, b); }
    TARVEL_AVX512 Floats sub (Floats a, Floats b) noexcept { return _mm512_sub_ps (a, b); }
    TARVEL_AVX512 Floats mul (Floats a, Floats b) noexcept { return _mm512_mul_ps (a, b); }
    TARVEL_AVX512 Floats div (Floats a, Floats b) noexcept { return _mm512_div_ps (a, b); }
    TARVEL_AVX512 Floats min (Floats a, Floats b) noexcept { return _mm512_min_ps (a, b); }
    TARVEL_AVX512 Floats max (Floats a, Floats b) noexcept { return _mm512_max_ps (a, b); }
    TARVEL_AVX512 Floats magnitude (Floats x) noexcept
    {
        return _mm512_castsi512_ps (_mm512_and_si512 (_mm512_castps_si512 (x), _mm512_set1_epi32 (0x7fffffff)));
    }
    TARVEL_AVX512 Ints truncated (Floats x) noexcept { return _mm512_cvttps_epi32 (x); }
    TARVEL_AVX512 Floats toFloats (Ints x) noexcept { return _mm512_cvtepi32_ps (x); }
    TARVEL_AVX512 Ints addInts (Ints a, Ints b) noexcept { return _mm512_add_epi32 (a, b); }
    TARVEL_AVX512 Ints framesStart (Ints frame) noexcept { return _mm512_slli_epi32 (frame, frameShift); }

    TARVEL_AVX512 Mask atMost (Floats a, Floats b) noexcept { return _mm512_cmp_ps_mask (a, b, _CMP_LE_OQ); }
    TARVEL_AVX512 Mask below (Floats a, Floats b) noexcept { return _mm512_cmp_ps_mask (a, b, _CMP_LT_OQ); }
    TARVEL_AVX512 Mask atLeast (Floats a, Floats b) noexcept { return _mm512_cmp_ps_mask (a, b, _CMP_GE_OQ); }
    TARVEL_AVX512 Mask greaterInts (Ints a, Ints b) noexcept { return _mm512_cmpgt_epi32_mask (a, b); }
    TARVEL_AVX512 Mask both (Mask a, Mask b) noexcept { return a & b; }
    TARVEL_AVX512 bool all (Mask m) noexcept { return m == (Mask) 0xffff; }
    TARVEL_AVX512 bool none (Mask m) noexcept { return m == 0; }
    TARVEL_AVX512 Floats keep (Mask m, Floats x) noexcept { return _mm512_maskz_mov_ps (m, x); }
    TARVEL_AVX512 Ints addWhere (Mask m, Ints a, Ints b) noexcept { return _mm512_mask_add_epi32 (a, m, a, b); }

    // Four quarters, a lowest.
    TARVEL_AVX512 __m512 joinedFour (__m128 a, __m128 b, __m128 c, __m128 d) noexcept
    {
        return _mm512_castpd_ps (_mm512_insertf64x4 (_mm512_castpd256_pd512 (_mm256_castps_pd (joined (a, b))), _mm256_castps_pd (joined (c, d)), 1));
    }

    // As Avx2Lanes::readPairs: lanes 0, 1, 4, 5, 8, 9, 12, 13 go to one vector and 2, 3, 6, 7, 10,
    // 11, 14, 15 to the other, so that in-lane shuffles split the pairs into samples 0...15 in order
    // (a two-source permute across the whole vector costs more here).
    TARVEL_AVX512 void readPairs (const float* table, Ints at, Floats& first, Floats& second) noexcept
    {
        alignas (64) std::uint32_t lane[16];
        _mm512_store_si512 (lane, at);
        const __m512 low = joinedFour (pairsOf (table, lane, 0, 1), pairsOf (table, lane, 4, 5), pairsOf (table, lane, 8, 9),
                                       pairsOf (table, lane, 12, 13));
        const __m512 high = joinedFour (pairsOf (table, lane, 2, 3), pairsOf (table, lane, 6, 7), pairsOf (table, lane, 10, 11),
                                        pairsOf (table, lane, 14, 15));
        first = _mm512_shuffle_ps (low, high, _MM_SHUFFLE (2, 0, 2, 0));
        second = _mm512_shuffle_ps (low, high, _MM_SHUFFLE (3, 1, 3, 1));
    }
};

    #undef TARVEL_AVX2
    #undef TARVEL_AVX512

namespace eight
{
using Lanes = Avx2Lanes;
    #define TARVEL_LANES_TARGET __attribute__ ((target ("avx2")))
    #include "TableWaveshaperGroups.inc"
    #undef TARVEL_LANES_TARGET
} // namespace eight

// On a processor with AVX-512 the shaper runs a fifth to a quarter faster than with eight lanes alone
// (ShaperBench).
namespace sixteen
{
using Lanes = Avx512Lanes;
    #define TARVEL_LANES_TARGET __attribute__ ((target ("avx2,avx512f")))
    #include "TableWaveshaperGroups.inc"
    #undef TARVEL_LANES_TARGET
} // namespace sixteen

template <bool bipolar, int Channels>
int shapeVectors (float* const* buffers, const float* positions, const float* folds, const Frames& f, int n, bool wide) noexcept
{
    int done = wide ? sixteen::shapeGroups<bipolar, Channels> (buffers, positions, folds, f.table, f.lastFrame, n) : 0;
    if (n - done < 8)
        return done;
    float* rest[Channels];
    for (int c = 0; c < Channels; ++c)
        rest[c] = buffers[c] + done;
    done += eight::shapeGroups<bipolar, Channels> (rest, positions + done, folds + done, f.table, f.lastFrame, n - done);
    return done;
}
} // namespace

namespace TableShaperVectors
{
Width widthInUse() noexcept
{
    // The level in use, which a cap may hold below what the processor has.
    switch (activeVectorLevel())
    {
        case VectorLevel::avx512: return Width::sixteen;
        case VectorLevel::avx2: return Width::eight;
        default: return Width::none;
    }
}

int shape (float* const* buffers, int channels, const float* positions, const float* folds, const Frames& f, int n, bool wide) noexcept
{
    if (channels == 2)
        return f.bipolar ? shapeVectors<true, 2> (buffers, positions, folds, f, n, wide)
                         : shapeVectors<false, 2> (buffers, positions, folds, f, n, wide);
    return f.bipolar ? shapeVectors<true, 1> (buffers, positions, folds, f, n, wide)
                     : shapeVectors<false, 1> (buffers, positions, folds, f, n, wide);
}
} // namespace TableShaperVectors

#else

namespace TableShaperVectors
{
Width widthInUse() noexcept
{
    return Width::none;
}

int shape (float* const*, int, const float*, const float*, const Frames&, int, bool) noexcept { return 0; }
} // namespace TableShaperVectors

#endif
