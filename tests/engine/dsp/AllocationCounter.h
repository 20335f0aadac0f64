#pragma once

// Counts heap allocations made on the current thread while an instance is alive. The test binary
// replaces the global operator new (every form) to feed the count.
struct ScopedAllocationCounter
{
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

    // Allocations on this thread since construction.
    long count() const;

private:
    long startCount;
};
