#pragma once

// GCC contracts a * b + c into a fused multiply-add in C++ even in ISO mode (only its C front
// end stops in ISO mode), and the AVX2 and AVX-512 versions would then round differently from
// the SSE2 one. Including this header first in a file turns contraction off for the whole
// file, so every version computes exactly what the SSE2 version computes.
#if defined(__GNUC__) && ! defined(__clang__)
    #pragma GCC optimize ("fp-contract=off")
#endif

// Hot loops are written with TARVEL_VECTORISED (VectorLevel.h): one version per instruction set,
// the one in use picked at each call, so a level can be capped and every level is built in every
// configuration, sanitizer builds included.
#include "engine/dsp/VectorLevel.h"
