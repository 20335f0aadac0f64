#pragma once

// The sanitizers bring allocators of their own, which must not be bypassed: there only
// operator new is counted.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define TARVEL_COUNTS_MALLOC 0
#else
 #define TARVEL_COUNTS_MALLOC 1
#endif

// Counts heap allocations made on the current thread while an instance is alive. The test binary
// replaces the global operator new (every form) and, outside sanitizer builds, the C allocation
// functions (malloc, calloc, realloc and the aligned forms) to feed the count.
struct ScopedAllocationCounter
{
    static constexpr bool countsMalloc = TARVEL_COUNTS_MALLOC != 0;

    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

    // Allocations on this thread since construction.
    long count() const;

private:
    long startCount;
};
