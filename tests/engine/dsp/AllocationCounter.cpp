/*
 * Replaces the global allocation functions so that a test can ask how many heap requests its own
 * thread made. The operator new forms go through allocate or allocateAligned, which note the
 * request and then fetch memory by a route that does not count again; the C functions, where
 * replaced, note it themselves. Two thread-local numbers link these functions to
 * ScopedAllocationCounter, which switches counting on and reads the difference. Releasing memory
 * is not counted.
 */
#include "AllocationCounter.h"

#include <cerrno>
#include <cstdlib>
#include <new>

#if TARVEL_COUNTS_MALLOC
// glibc's own allocator under its internal names: the malloc family below counts and then
// hands over to it, and free stays glibc's, which matches.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
}
#endif

namespace
{
// A depth, not a flag: when an inner counter ends, an outer one on the same thread goes on
// counting.
thread_local int activeCounters = 0;
// A running total that is not reset. If an outer counter starts at 5 and an inner one at 7, a
// total of 8 reads as 3 and 1.
thread_local long allocations = 0;

// Runs inside malloc itself, so it must not allocate: that would call back into it without end.
void noteAllocation() noexcept
{
    if (activeCounters > 0)
        ++allocations;
}

// Uncounted: operator new counts once itself.
void* rawAllocate (std::size_t size) noexcept
{
#if TARVEL_COUNTS_MALLOC
    return __libc_malloc (size);
#else
    return std::malloc (size);
#endif
}

void* rawAllocateAligned (std::size_t alignment, std::size_t size) noexcept
{
#if TARVEL_COUNTS_MALLOC
    return __libc_memalign (alignment, size);
#else
    return std::aligned_alloc (alignment, size);
#endif
}

void* allocate (std::size_t size)
{
    noteAllocation();
    // A size of 0 becomes 1 because malloc (0) may return null, which would be taken here for
    // exhausted memory.
    if (void* p = rawAllocate (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
    const auto align = static_cast<std::size_t> (alignment);
    // aligned_alloc wants a multiple of the alignment: 100 bytes at 64 become 163 / 64 * 64 = 128,
    // and 0 bytes become 64.
    const std::size_t rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
    if (void* p = rawAllocateAligned (align, rounded))
        return p;
    throw std::bad_alloc();
}
} // namespace

#if TARVEL_COUNTS_MALLOC
// JUCE's containers and buffers (HeapBlock, MidiBuffer, Array) allocate through malloc, not
// operator new: those count too.
extern "C"
{
void* malloc (std::size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

// Each call counts once, even if the block is resized where it stands.
void* realloc (void* p, std::size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    // A power of two shares no bit with the number below it: 24 passes the first test with 8-byte
    // pointers, but 24 & 23 is 16, so it is refused, uncounted.
    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    noteAllocation();
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *result = p;
    return 0;
}
}
#endif

ScopedAllocationCounter::ScopedAllocationCounter() : startCount (allocations) { ++activeCounters; }

ScopedAllocationCounter::~ScopedAllocationCounter() { --activeCounters; }

// Call it on the thread that made the counter, since the total belongs to the calling thread.
long ScopedAllocationCounter::count() const { return allocations - startCount; }

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The exception must end here, as leaving a noexcept function would terminate the program. The
    // failed request still counts.
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, alignment); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, alignment); } catch (...) { return nullptr; }
}

// Every form can end in free, aligned ones included, because memory from both raw allocators is
// released that way.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
