/*
 * Replaces the program's global operator new and delete, and on glibc without a sanitizer also
 * malloc, calloc, realloc and free, so that heap allocations can be counted. Each hook bumps a
 * per-thread counter while that thread is armed, then hands the request to the real allocator. An
 * AllocationCounter arms its thread for its lifetime and reports the growth of that counter since
 * it was built, so allocations on other threads do not show up.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TARVO_COUNT_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TARVO_COUNT_MALLOC 0
#endif
#endif
#ifndef TARVO_COUNT_MALLOC
#if defined(__GLIBC__)
// __GLIBC__ comes from the C library's own headers, so this test has to stay below the includes.
#define TARVO_COUNT_MALLOC 1
#else
#define TARVO_COUNT_MALLOC 0
#endif
#endif

namespace
{
// Plain thread-local values: no constructor runs, so they are usable from the first allocation on.
thread_local bool armed = false;
thread_local std::size_t count = 0;

void noteAllocation() noexcept
{
    if (armed)
        ++count;
}

void* allocate (std::size_t size)
{
#if ! TARVO_COUNT_MALLOC
    noteAllocation();   // otherwise malloc itself counts
#endif

    // malloc (0) may return null, which would look like a failure here, so an empty request asks
    // for one byte.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    // Counted in both configurations, because posix_memalign is not among the functions replaced
    // below.
    noteAllocation();
    const auto align = static_cast<std::size_t> (alignment);
    void* p = nullptr;

    // posix_memalign wants at least pointer alignment: with 8-byte pointers, a request for 4 is
    // raised to 8. It reports failure through its result, not through p.
    if (posix_memalign (&p, align < sizeof (void*) ? sizeof (void*) : align, size == 0 ? 1 : size) == 0)
        return p;

    throw std::bad_alloc();
}
}   // namespace

#if TARVO_COUNT_MALLOC
// glibc supports replacing malloc; these forward to its own allocator.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t n, std::size_t size)
    {
        noteAllocation();
        return __libc_calloc (n, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        // Every call counts as one allocation, even one that shrinks the block or leaves it in
        // place.
        noteAllocation();
        return __libc_realloc (p, size);
    }

    // Replaced together with the three above so that each block goes back to the allocator it came
    // from. Frees are not counted.
    void free (void* p) { __libc_free (p); }
}
#endif

void* operator new (std::size_t size) { return allocate (size); }

void* operator new[] (std::size_t size) { return operator new (size); }

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The throwing form does the work and the counting; its exception must not leave this noexcept
    // function, so failure becomes null.
    try
    {
        return operator new (size);
    }
    catch (...)
    {
        return nullptr;
    }
}

void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }

// All the delete forms end in free, which takes blocks from malloc and posix_memalign alike, so
// size and alignment can be ignored.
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

namespace tarvo::test
{
// The old state is read before arming. Counters can nest: an inner one restores armed to true when
// it goes, and the outer one's count includes what the inner one saw.
AllocationCounter::AllocationCounter() noexcept : startCount (count), wasArmed (armed) { armed = true; }

AllocationCounter::~AllocationCounter() { armed = wasArmed; }

std::size_t AllocationCounter::getCount() const noexcept { return count - startCount; }

bool AllocationCounter::countsMalloc() noexcept { return TARVO_COUNT_MALLOC != 0; }
}   // namespace tarvo::test
