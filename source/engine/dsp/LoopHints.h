#pragma once

// Hints for the loop that follows, spelled for the compiler that reads them. Clang has no
// counterpart it would take with the same meaning, so there they are nothing.
#if defined(__GNUC__) && ! defined(__clang__)
    // The loop's iterations carry no dependence through memory: GCC vectorises it without
    // run-time checks that its pointers overlap.
    #define TARVEL_LOOP_INDEPENDENT _Pragma ("GCC ivdep")
    // Keeps GCC from vectorising the function's loops.
    #define TARVEL_NOT_VECTORISED __attribute__ ((optimize ("no-tree-vectorize")))
#else
    #define TARVEL_LOOP_INDEPENDENT
    #define TARVEL_NOT_VECTORISED
#endif
