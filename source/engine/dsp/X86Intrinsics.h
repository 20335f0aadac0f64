#pragma once

// The x86 vector intrinsics, for the sources that choose an instruction set at run time.
//
// GCC 12's AVX-512 headers pass a deliberately undefined vector (_mm*_undefined_*) as the unused
// source of masked operations, and once inlined report it as used uninitialised (fixed in
// GCC 13). The report points into the headers, so it is turned off for them alone.
#if defined(__GNUC__) && defined(__x86_64__)
    #if ! defined(__clang__)
        #pragma GCC diagnostic push
        #pragma GCC diagnostic ignored "-Wuninitialized"
        #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
    #endif
    #include <immintrin.h>
    #if ! defined(__clang__)
        #pragma GCC diagnostic pop
    #endif
#endif
