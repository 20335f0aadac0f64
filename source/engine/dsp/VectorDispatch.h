#pragma once

// Hot loops are compiled several times and the best version for the running processor is
// picked when the library loads (SSE2 everywhere, AVX2, AVX-512).
//
// GCC contracts a * b + c into a fused multiply-add in C++ even in ISO mode (only its C front
// end stops in ISO mode), and the AVX2 and AVX-512 versions would then round differently from
// the SSE2 one. Including this header first in a file turns contraction off for the whole
// file, so every version computes exactly what the SSE2 version computes.
#if defined(__GNUC__) && ! defined(__clang__)
    #pragma GCC optimize ("fp-contract=off")
#endif

// The sanitizers' runtimes are not ready when the loader resolves the clones, so sanitizer
// builds keep the one default version.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__) \
    && ! defined(__SANITIZE_THREAD__) && ! defined(__SANITIZE_ADDRESS__)
    #define TARVEL_VECTOR_CLONES __attribute__ ((target_clones ("default", "avx2", "arch=x86-64-v4")))
#else
    #define TARVEL_VECTOR_CLONES
#endif
